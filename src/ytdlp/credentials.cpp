/*
 * Adds the cookies and token arguments that suit an address to a yt-dlp command line. A token is
 * written to a temporary configuration file and only the path of that file becomes an argument.
 * The returned object owns the file and deletes it on destruction, so callers hold it until the
 * child has ended.
 */
#include "ytdlp/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sites/web_address.h"

namespace qv::ytdlp {

namespace fs = std::filesystem;

namespace {

std::string system_text(int code) {
    return std::generic_category().message(code);
}

Result<fs::path> write_private_temp_file(std::string_view content) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) return error(ec.message());
    // mkstemp overwrites the six X characters in place, so afterwards this string is the real
    // path.
    std::string name = (folder / "qv-ytdlp-XXXXXX").string();
    // mkstemp creates the file 0600 and exclusively, so no other user can read or swap it.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return error(system_text(errno));
    Result<fs::path> outcome = fs::path(name);
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    for (std::string_view rest = content; !rest.empty();) {
        // write may take fewer bytes than offered, so the loop continues with the rest, and an
        // interrupted call is repeated.
        const ssize_t wrote = ::write(fd, rest.data(), rest.size());
        if (wrote < 0 && errno == EINTR) continue;
        // A result of 0 counts as an I/O error, because retrying it could loop forever.
        if (wrote <= 0) {
            outcome = error(system_text(wrote < 0 ? errno : EIO));
            break;
        }
        rest.remove_prefix(std::size_t(wrote));
    }
    // close can report a delayed write error; an error found earlier is kept.
    if (::close(fd) != 0 && outcome) outcome = error(system_text(errno));
    if (!outcome) ::unlink(name.c_str());
    return outcome;
}

}  // namespace

YtdlpCredentialFile& YtdlpCredentialFile::operator=(YtdlpCredentialFile&& other) noexcept {
    // Without this test a self-move would delete the file it still owns. Emptying the source
    // afterwards leaves one owner to remove the file.
    if (this != &other) {
        remove_file();
        m_file = std::exchange(other.m_file, std::nullopt);
    }
    return *this;
}

YtdlpCredentialFile::~YtdlpCredentialFile() {
    remove_file();
}

void YtdlpCredentialFile::remove_file() {
    if (!m_file) return;
    std::error_code ec;
    fs::remove(*m_file, ec);
    m_file.reset();
}

// Inside single quotes only the quote itself is special, so it's becomes 'it'\''s'.
std::string config_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";  // close, an escaped quote, reopen
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string twitch_header_config(std::string_view token) {
    return "--add-header " + config_quoted("Authorization: OAuth " + std::string(token)) + "\n";
}

Result<YtdlpCredentialFile> push_ytdlp_auth_args(const DownloadCredentials& credentials,
                                                 std::vector<std::string>& args, std::string_view url) {
    if (credentials.cookies_file && !sites::is_youtube_url(url))
        args.insert(args.end(), {"--cookies", credentials.cookies_file->string()});
    // An object without a file means success with nothing to remove later.
    if (!credentials.twitch_token || !sites::is_twitch_address(url)) return YtdlpCredentialFile();

    // The declaration makes yt-dlp read the file as UTF-8 whatever the locale.
    auto file =
        write_private_temp_file("# coding: utf-8\n" + twitch_header_config(*credentials.twitch_token));
    if (!file) return error("Erro ao preparar o token da Twitch para o yt-dlp: " + file.error_text());
    args.insert(args.end(), {"--config-locations", file->string()});
    return YtdlpCredentialFile(std::move(file).value());
}

}  // namespace qv::ytdlp
