#pragma once
// Sending something to the account service under the user's session and turning every outcome into a
// small result the interface words itself: {ok: true}, or {ok: false, code[, retryAfterSeconds]}.
// Support requests and activity reports both go this road; neither ever answers an error text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_state.h"
#include "base/json.h"

namespace qv::support {

struct SubmitOutcome {
    bool ok = false;
    std::string code;                                 // only when not ok
    std::optional<std::int64_t> retry_after_seconds;  // only with "rateLimited"

    static SubmitOutcome accepted() { return {true, {}, std::nullopt}; }
    static SubmitOutcome failed(std::string code) { return {false, std::move(code), std::nullopt}; }
};

Json submit_outcome_json(const SubmitOutcome& outcome);

// The service's error answer. A body that cannot be read or parsed (a key given twice included)
// counts as one with neither key.
struct ErrorBody {
    std::optional<std::string> error;
    std::optional<Json> retry_after_seconds;  // a number, whole or not
};
ErrorBody read_error_body(std::string_view text);

// A number rounded up to a whole one and held within the signed 64-bit range; anything else is 0.
std::int64_t retry_after_of(const std::optional<Json>& value);

// The code for an error the service named, or none when the app does not know it.
using NamedErrorCodes = std::function<std::optional<std::string>(std::string_view error)>;

struct Submission {
    std::string path;  // under the account service's base address
    Json body;         // sent compactly with the JSON content type
    NamedErrorCodes named_error_code;
    std::function<void()> on_accepted{};  // after a 2xx answer, before {ok: true}
};

// "signedOut" without a usable token (nothing is sent) or on 401 (the session is then forgotten and
// the new state announced); "offline" without an answer, or for an error the app does not name;
// "rateLimited" for "rate_limited" or a 429 without a named error. A named error wins over the status.
SubmitOutcome submit_signed_in(AuthState& auth, const Submission& submission);

}  // namespace qv::support
