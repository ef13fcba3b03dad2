#pragma once
// The account session: the access token given at sign-in and the user as the service last described
// it, kept only in "session.json" (mode 0600) in the data root. Nothing holds it in memory: every user
// reads the file afresh. The token is a secret: it goes out only in the Authorization header of
// requests to the account service, never into an event, an answer, an error text or a log.
//
// Load-change-save sequences hold lock_session_file() (never across a network request), so a
// sign-out is never undone by a refresh or sign-in that was in flight.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::auth {

// One user as the account service describes it.
struct UserInfo {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> image;
    bool email_verified = false;

    bool operator==(const UserInfo&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using U = UserInfo;
        return records::record<U>("UserInfo", field("id", &U::id).required(),
                                  field("email", &U::email).required(), field("name", &U::name).required(),
                                  field("image", &U::image), field("emailVerified", &U::email_verified))
            .objects_only();
    }
};

// The content of "session.json"; snake_case keys, both always written (null when absent).
struct SessionFile {
    std::optional<std::string> access_token;
    std::optional<UserInfo> user;

    static constexpr auto json_record() {
        using records::field;
        using S = SessionFile;
        return records::record<S>("SessionFile", field("access_token", &S::access_token),
                                  field("user", &S::user))
            .objects_only();
    }
};

// "session.json" in the data root, or the data root's error text.
Result<std::filesystem::path> session_path();

// Never fails: a missing data root or file, unreadable text, broken JSON or an invalid user record
// all read as an empty session (no token, no user).
SessionFile load_session_file();

// Writes the whole record privately and atomically. Errors: the data root's text unchanged, or
// "Erro ao salvar sessão: {cause}".
Result<void> save_session_file(const SessionFile& session);

// Deletes "session.json"; every failure is ignored.
void remove_session_file();

// Serialises load-change-save sequences on "session.json" within the process.
[[nodiscard]] std::unique_lock<std::mutex> lock_session_file();

// The stored token when it is not blank after trimming; the untrimmed token is what is sent.
std::optional<std::string> session_access_token();

// The service rejected `token`: the session goes, unless another sign-in has replaced the token
// meanwhile. Answers whether the file was removed.
bool forget_rejected_token(const std::string& token);

}  // namespace qv::auth
