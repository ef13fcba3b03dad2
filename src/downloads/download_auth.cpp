/*
 * Saves, clears and reports the download credentials behind a set of interface commands. The
 * command handlers are thin: they check or read their input and pass it to save_auth_file() or
 * write_cookies_file(), which replace the stored file. After a successful change an event goes out
 * whose status is read back from disk, so it has to be emitted after the write. Status and event
 * carry two booleans, not the secrets.
 */
#include "downloads/download_auth.h"

#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "records/atomic_file.h"
#include "records/named_file.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::downloads {

namespace {

namespace fs = std::filesystem;

constexpr const char* kReadError = "Erro ao ler o arquivo de cookies: ";
// A browser's export of every cookie it keeps stays well below this.
constexpr std::uint64_t kMaxCookiesFileBytes = 16u << 20;

struct CookiesArgs {
    std::string content;
};

struct CookiesPathArgs {
    std::string path;
};

struct TokenArgs {
    std::string token;
};

// Shared by setting and clearing: nullopt is stored as null. A failed save returns before the
// event, so listeners hear only of a change that reached the file.
Result<void> set_token(std::optional<std::string> token) {
    AuthFile auth = load_auth_file();
    auth.twitch_oauth = std::move(token);
    TRY(save_auth_file(auth));
    emit_download_auth_changed();
    return {};
}

Result<Json> get_download_auth_status(CommandContext&) {
    return download_auth_status_json(download_auth_status());
}

Result<void> set_cookies(CommandContext&, const CookiesArgs& args) {
    return write_cookies_file(args.content);
}

// The source is read and checked completely before anything is written, so a refused file leaves
// the saved cookies as they were.
Result<void> set_cookies_from_path(CommandContext&, const CookiesPathArgs& args) {
    return write_cookies_file(TRY(read_cookies_source(args.path)));
}

Result<void> clear_cookies(CommandContext&) {
    fs::path file = TRY(cookies_path());
    std::error_code failed;
    // symlink_status() looks at the entry itself, so a dangling link is removed too, although
    // cookies_file_exists() reports it as absent. When nothing is there, the command still
    // succeeds and announces the status.
    if (fs::symlink_status(file, failed).type() != fs::file_type::not_found && !failed) {
        fs::remove(file, failed);
        if (failed) return error("Erro ao remover cookies: " + failed.message());
    }
    emit_download_auth_changed();
    return {};
}

Result<void> set_twitch_token(CommandContext&, const TokenArgs& args) {
    // Pasted blanks are cut before storing: " abc " is saved as "abc". A blank token is an error
    // and does not clear the saved one; clear_twitch_token() does that.
    std::string token = trim_white_space(args.token);
    if (token.empty()) return error("Token vazio");
    return set_token(std::move(token));
}

Result<void> clear_twitch_token(CommandContext&) {
    return set_token(std::nullopt);
}

}  // namespace

DownloadAuthStatus download_auth_status() {
    return DownloadAuthStatus{cookies_file_exists(), has_twitch_token(load_auth_file())};
}

Json download_auth_status_json(const DownloadAuthStatus& status) {
    Json out = Json::object();
    out["cookiesSet"] = status.cookies_set;
    out["twitchTokenSet"] = status.twitch_token_set;
    return out;
}

void emit_download_auth_changed() {
    emit_event("download-auth://changed", download_auth_status_json(download_auth_status()));
}

Result<void> save_auth_file(const AuthFile& auth) {
    // auth_json_path() only computes a path, so the folder has to be made here before the write.
    TRY(settings::ensure_data_root());
    fs::path file = TRY(auth_json_path());
    std::string text;
    // The text is complete before the file is touched, so a token that cannot be serialized leaves
    // the old "auth.json" in place and comes back as an error, not as an exception.
    try {
        Json record = Json::object();
        record["twitch_oauth"] = auth.twitch_oauth ? Json(*auth.twitch_oauth) : Json(nullptr);
        text = record.dump(2);
    } catch (const Json::exception& failure) {
        return error(std::string("Erro ao serializar auth: ") + failure.what());
    }
    if (auto written = records::write_private_file_atomic(file, std::move(text)); !written)
        return error("Erro ao salvar auth: " + written.error_text());
    return {};
}

Result<void> write_cookies_file(const std::string& text) {
    // Trimming serves only this test, which comes first so that blank input creates no folder.
    if (trim_white_space(text).empty()) return error("Arquivo de cookies vazio");
    fs::path folder = TRY(auth_dir());
    std::error_code failed;
    // An existing folder is no error here, so the call can be repeated on every save.
    fs::create_directories(folder, failed);
    if (failed) return error("Erro ao criar diretório auth: " + failed.message());
    fs::path file = TRY(cookies_path());
    if (auto written = records::write_private_file_atomic(file, text); !written)
        return error("Erro ao salvar cookies: " + written.error_text());
    emit_download_auth_changed();
    return {};
}

Result<std::string> read_cookies_source(const std::string& path) {
    std::error_code failed;
    // Gives a folder its own error text. A link to a folder is not caught here, because
    // symlink_status() does not follow it; Links::Refuse below deals with links.
    if (fs::symlink_status(path, failed).type() == fs::file_type::directory)
        return error(std::string(kReadError) + "o caminho é uma pasta");
    auto text = records::read_named_file(path, kMaxCookiesFileBytes, records::Links::Refuse);
    if (!text) return error(std::string(kReadError) + text.error_text());
    // The data root holds the session, the account keys and the credentials themselves.
    if (settings::below_data_root(path))
        return error(std::string(kReadError) + "arquivo interno do programa");
    // Checked last, on the bytes already read: cookies that pass are returned unchanged, with no
    // conversion from other encodings.
    if (!is_valid_utf8(*text)) return error(std::string(kReadError) + "o conteúdo não é texto UTF-8 válido");
    return text;
}

// The command names and argument keys are what the interface sends, so renaming one here means
// changing its callers too. Each arg() ties a key to the struct field its handler reads.
std::vector<CommandDef> download_auth_commands() {
    return {
        command("get_download_auth_status", CommandKind::Sync, get_download_auth_status),
        command<CookiesArgs>("set_cookies", CommandKind::Sync, set_cookies,
                             arg("content", &CookiesArgs::content)),
        command<CookiesPathArgs>("set_cookies_from_path", CommandKind::Async, set_cookies_from_path,
                                 arg("path", &CookiesPathArgs::path)),
        command("clear_cookies", CommandKind::Sync, clear_cookies),
        command<TokenArgs>("set_twitch_token", CommandKind::Sync, set_twitch_token,
                           arg("token", &TokenArgs::token)),
        command("clear_twitch_token", CommandKind::Sync, clear_twitch_token),
    };
}

}  // namespace qv::downloads
