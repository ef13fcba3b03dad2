#pragma once
// Where the download credentials live and what is saved now: "auth.json" (the Twitch token) in the
// data root and "auth/cookies.txt" (the cookies text for yt-dlp). Nothing is kept in memory: every call
// reads the files afresh, and writers replace them whole, so any thread may read without a lock.
//
//     auto credentials = downloads::load_download_credentials();   // never fails
//     auto auth = TRY(ytdlp::push_ytdlp_auth_args(credentials, args, url));
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "ytdlp/credentials.h"

namespace qv::downloads {

// "auth.json" in the data root; the folder "auth"; "cookies.txt" in it. None is created.
Result<std::filesystem::path> auth_json_path();
Result<std::filesystem::path> auth_dir();
Result<std::filesystem::path> cookies_path();

// An entry (of any kind, links followed) exists at cookies_path().
bool cookies_file_exists();

struct AuthFile {
    std::optional<std::string> twitch_oauth;  // as stored
};

// A missing, unreadable or malformed "auth.json" reads as no token.
AuthFile load_auth_file();

// A token that is not blank after trimming is saved.
bool has_twitch_token(const AuthFile& auth);

// The token as stored when it is not blank after trimming; the cookies path when an entry exists there.
ytdlp::DownloadCredentials load_download_credentials();

}  // namespace qv::downloads
