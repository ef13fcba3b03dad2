/*
 * Finds the saved download credentials under the data root and reads them for a download. The path
 * functions build on each other and pass on a failure to resolve the root, while the readers turn
 * such a failure into "nothing saved". load_download_credentials() joins both sources, and each
 * may be absent without affecting the other.
 */
#include "downloads/credentials.h"

#include <system_error>

#include "base/json.h"
#include "base/utf8.h"
#include "records/parse.h"
#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::downloads {

Result<std::filesystem::path> auth_json_path() {
    return TRY(settings::resolve_data_root()) / "auth.json";
}

Result<std::filesystem::path> auth_dir() {
    return TRY(settings::resolve_data_root()) / "auth";
}

Result<std::filesystem::path> cookies_path() {
    return TRY(auth_dir()) / "cookies.txt";
}

bool cookies_file_exists() {
    auto path = cookies_path();
    if (!path) return false;
    // The error_code overload does not throw; a failed lookup counts as no file, and so does a
    // link whose target is gone.
    std::error_code ignored;
    return std::filesystem::exists(*path, ignored);
}

AuthFile load_auth_file() {
    auto path = auth_json_path();
    if (!path) return {};
    const auto file = records::read_whole_file(*path);
    if (file.failure != 0 || !is_valid_utf8(file.text)) return {};
    auto value = records::parse_json(file.text);
    if (!value || !value->is_object()) return {};
    auto token = value->find("twitch_oauth");
    if (token == value->end() || token->is_null()) return {};
    if (!token->is_string()) return {};
    return AuthFile{token->get<std::string>()};
}

bool has_twitch_token(const AuthFile& auth) {
    return auth.twitch_oauth && !trim_white_space(*auth.twitch_oauth).empty();
}

ytdlp::DownloadCredentials load_download_credentials() {
    ytdlp::DownloadCredentials credentials;
    AuthFile auth = load_auth_file();
    // The trimmed text only decides whether there is a token; the stored text is handed on
    // unchanged.
    if (has_twitch_token(auth)) credentials.twitch_token = std::move(auth.twitch_oauth);
    if (auto path = cookies_path(); path && cookies_file_exists()) credentials.cookies_file = *path;
    return credentials;
}

}  // namespace qv::downloads
