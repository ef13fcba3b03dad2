#pragma once
// Reading the session back from the account service, the refresh that keeps the stored profile
// current and forgets a token the service rejects, and the task that refreshes every five hours.
#include <chrono>
#include <stop_token>
#include <string>
#include <variant>

#include "auth/auth_state.h"
#include "auth/session_store.h"
#include "base/result.h"

namespace qv::auth {

inline constexpr std::chrono::seconds kSessionRefreshPeriod{18'000};

// The service answered 401: the token is no longer valid.
struct TokenRejected {};

// The session's user, a rejected token, or why the request gave neither ("get-session: {}",
// "get-session: HTTP {}", "get-session parse: {}").
using SessionLookup = std::variant<UserInfo, TokenRejected, UserError>;

// GET "/api/auth/get-session" with the token as bearer.
SessionLookup fetch_session(const std::string& token);

// With no stored token: the status, and nothing is sent, written or announced. A rejected token
// removes the session; any other outcome keeps it (a user received replaces the stored one) and
// rewrites it. Answers the status afterwards, or the save's error text (nothing is then announced).
Result<AuthStatus> refresh_session(AuthState& state);

// Every five hours, while a token is stored, a refresh whose answer is dropped. The first one comes
// five hours after the start. Ends only when `stop` is requested.
void refresh_session_periodically(AuthState& state, std::stop_token stop = {});

}  // namespace qv::auth
