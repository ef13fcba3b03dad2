#include "auth/session_refresh.h"

#include "account/account_client.h"

namespace qv::auth {

namespace {

// The get-session answer: "user" must be a complete user record (null is refused).
struct SessionResponse {
    UserInfo user;

    static constexpr auto json_record() {
        return records::record<SessionResponse>("SessionResponse",
                                                records::field("user", &SessionResponse::user).required())
            .objects_only();
    }
};

}  // namespace

SessionLookup fetch_session(const std::string& token) {
    auto request = net::HttpRequest::get(account::account_url("/api/auth/get-session"));
    account::set_bearer(request, token);
    auto answer = account::send_to_account(request);
    if (!answer) return error("get-session: " + answer.error_text());
    if (answer->status == 401) return TokenRejected{};
    if (!answer->ok()) return error("get-session: HTTP " + account::status_text(answer->status));
    if (answer->body_failure) return error("get-session parse: " + *answer->body_failure);
    auto session = records::read_json_text<SessionResponse>(answer->body);
    if (!session) return error("get-session parse: " + session.error_text());
    return std::move(session->user);
}

Result<AuthStatus> refresh_session(AuthState& state) {
    auto token = load_session_file().access_token;
    if (!token) return snapshot_auth_status(state);

    SessionLookup outcome = fetch_session(*token);
    if (std::holds_alternative<TokenRejected>(outcome)) {
        forget_rejected_token(*token);
        return emit_auth_state_changed(state);
    }
    {
        auto cycle = lock_session_file();
        // Read again so that what others wrote meanwhile is kept. When the token is no longer the one
        // asked about (a sign-out or another sign-in landed meanwhile), this answer is stale: nothing
        // of it is written, so a sign-out is never undone.
        SessionFile session = load_session_file();
        if (session.access_token == token) {
            if (auto* user = std::get_if<UserInfo>(&outcome)) session.user = std::move(*user);
            TRY(save_session_file(session));
        }
    }
    // The status announced is the status answered.
    return emit_auth_state_changed(state);
}

void refresh_session_periodically(AuthState& state, std::stop_token stop) {
    while (state.clock().sleep_for(stop, kSessionRefreshPeriod)) {
        if (load_session_file().access_token) (void)refresh_session(state);
    }
}

}  // namespace qv::auth
