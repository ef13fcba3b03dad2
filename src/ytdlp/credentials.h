#pragma once
// The credential arguments of a yt-dlp run: the user's cookies file (never for the video platform,
// where cookies make the site offer only low qualities) and the Twitch token (only for Twitch's own
// hosts). The token never stands on the command line, where any user of the machine can read it: it
// goes into a private (0600) temporary configuration file that yt-dlp reads through
// "--config-locations", so the printable command line holds nothing secret either.
//
//     std::vector<std::string> args{"-J", "--no-playlist"};
//     auto credentials = TRY(push_ytdlp_auth_args(load_download_credentials(), args, url));
//     args.insert(args.end(), {"--", url});
//     run_child(...);  // `credentials` lives until the child has ended
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace qv::ytdlp {

// What the saved credentials are at the moment of a run (filled by the download-credentials store).
struct DownloadCredentials {
    std::optional<std::filesystem::path> cookies_file;  // only when the file exists
    std::optional<std::string> twitch_token;            // as stored, only when not blank
};

// Owns the temporary configuration file of one run, if any; removes it when it goes away.
class YtdlpCredentialFile {
  public:
    YtdlpCredentialFile() = default;
    explicit YtdlpCredentialFile(std::filesystem::path file) : m_file(std::move(file)) {}
    YtdlpCredentialFile(YtdlpCredentialFile&& other) noexcept
        : m_file(std::exchange(other.m_file, std::nullopt)) {}
    YtdlpCredentialFile& operator=(YtdlpCredentialFile&& other) noexcept;
    YtdlpCredentialFile(const YtdlpCredentialFile&) = delete;
    YtdlpCredentialFile& operator=(const YtdlpCredentialFile&) = delete;
    ~YtdlpCredentialFile();

    const std::optional<std::filesystem::path>& path() const { return m_file; }

  private:
    void remove_file();
    std::optional<std::filesystem::path> m_file;
};

// Appends "--cookies" and the file unless the address is the video platform's, then, for an address on
// Twitch's hosts, "--config-locations" and a new private file holding the Authorization header.
// Error: "Erro ao preparar o token da Twitch para o yt-dlp: {}" when that file cannot be written.
Result<YtdlpCredentialFile> push_ytdlp_auth_args(const DownloadCredentials& credentials,
                                                 std::vector<std::string>& args, std::string_view url);

// The header line yt-dlp's configuration file carries: --add-header 'Authorization: OAuth {token}'.
std::string twitch_header_config(std::string_view token);

// `text` as one word of yt-dlp's configuration syntax (POSIX shell quoting), whatever it holds.
std::string config_quoted(std::string_view text);

}  // namespace qv::ytdlp
