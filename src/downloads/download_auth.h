#pragma once
// Saving and clearing the download credentials, and the six commands the interface uses for them.
// The token and the cookies text are secrets: answers, events and error texts only ever say whether
// each one is set.
//
//     TRY(save_auth_file(AuthFile{"token"}));          // "auth.json", 0600, replaced whole
//     TRY(write_cookies_file(text));                   // "auth/cookies.txt", then "download-auth://changed"
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "downloads/credentials.h"
#include "shell/command.h"

namespace qv::downloads {

struct DownloadAuthStatus {
    bool cookies_set = false;
    bool twitch_token_set = false;
};

// Never fails: what is saved now.
DownloadAuthStatus download_auth_status();
// {"cookiesSet","twitchTokenSet"}
Json download_auth_status_json(const DownloadAuthStatus& status);
// "download-auth://changed" with the status read afresh; a delivery failure is dropped.
void emit_download_auth_changed();

// Pretty "auth.json" holding only "twitch_oauth" (null without a token); other keys are not kept.
Result<void> save_auth_file(const AuthFile& auth);

// The text exactly as given, unless it is blank ("Arquivo de cookies vazio"); announces on success.
Result<void> write_cookies_file(const std::string& text);

// The whole file as UTF-8 text. Only a regular file reached without a final symbolic link and lying
// outside the data root is read, so neither a folder nor a link to a secret becomes the cookies.
Result<std::string> read_cookies_source(const std::string& path);

std::vector<CommandDef> download_auth_commands();

}  // namespace qv::downloads
