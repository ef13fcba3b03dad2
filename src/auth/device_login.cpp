/*
 * Signs the user in with a device code: it asks the service for a code, opens the confirmation
 * page and polls for the token on a detached thread. That thread stores the token and user in the
 * session file, then clears the flow, or leaves a final status on it. Cancelling and signing out
 * stop the poller through its token, which is checked again under the session lock before each
 * write. Where both locks are needed, the session lock is taken before the state's mutex.
 */
#include "auth/device_login.h"

#include <algorithm>
#include <thread>

#include "account/account_client.h"
#include "auth/session_refresh.h"
#include "shell/events.h"

namespace qv::auth {

namespace {

using namespace std::chrono_literals;

// The access token is required: a success answer without it fails to parse and ends the sign-in
// with a "token parse" error.
struct TokenResponse {
    std::string access_token;
    std::optional<std::string> token_type;

    static constexpr auto json_record() {
        using records::field;
        return records::record<TokenResponse>("TokenResponse",
                                              field("access_token", &TokenResponse::access_token).required(),
                                              field("token_type", &TokenResponse::token_type))
            .objects_only();
    }
};

struct DeviceErrorResponse {
    std::string error;

    static constexpr auto json_record() {
        return records::record<DeviceErrorResponse>("DeviceErrorResponse",
                                                    records::field("error", &DeviceErrorResponse::error))
            .objects_only();
    }
};

// Longer waits than this mean a broken answer; bounding them keeps the arithmetic of the schedule safe.
constexpr std::chrono::seconds kLongestInterval{86'400};

// Zero becomes one second, so the poller never spins without a pause; 5 stays 5 and 200000 is cut
// to 86400.
std::chrono::seconds first_interval(std::uint64_t seconds) {
    if (seconds == 0) return 1s;
    return std::chrono::seconds(std::min<std::uint64_t>(seconds, kLongestInterval.count()));
}

// The service's count is unsigned but seconds are signed, so a huge value would turn negative when
// converted. It is capped at the largest count instead, and the caller's saturating add keeps the
// deadline from wrapping.
std::chrono::seconds expiry_of(std::uint64_t seconds) {
    constexpr auto most = std::chrono::seconds::max().count();
    return std::chrono::seconds(seconds > std::uint64_t(most) ? most : std::int64_t(seconds));
}

LoginFlowView final_flow(const char* status) {
    return LoginFlowView{status, std::nullopt, std::nullopt, std::nullopt};
}

// Stores the token, then the user the service reports for it. False when the poller was stopped
// meanwhile (the sign-in was cancelled, replaced or signed out) and nothing was written.
Result<bool> store_signed_in_session(const std::stop_token& poller, const std::string& token) {
    {
        // The session lock covers only the check and the write, and is released before the user
        // lookup so that a network wait does not block other users of the file.
        auto cycle = lock_session_file();
        if (poller.stop_requested()) return false;
        SessionFile session = load_session_file();
        session.access_token = token;
        TRY(save_session_file(session));
    }
    SessionLookup lookup = fetch_session(token);
    auto cycle = lock_session_file();
    if (poller.stop_requested()) return false;
    // Read again because the file may have changed while the lock was released during the lookup.
    SessionFile session = load_session_file();
    // A lookup that brings no user does not fail the sign-in; the token stored above stays.
    if (auto* user = std::get_if<UserInfo>(&lookup)) session.user = std::move(*user);
    TRY(save_session_file(session));
    return true;
}

// Runs on its own thread until the sign-in completes, fails, expires or is stopped. Only a missing
// answer, "authorization_pending" and "slow_down" lead to another round.
void poll_device_token(AuthState& state, DeviceCodeResponse code, std::stop_token poller) {
    runtime::TaskClock& clock = state.clock();
    const auto deadline = runtime::saturating_add(clock.now(), expiry_of(code.expires_in));
    auto interval = first_interval(code.interval);
    const Json body{
        {"device_code", code.device_code}, {"client_id", kClientId}, {"grant_type", kDeviceCodeGrant}};
    for (;;) {
        // Checked before the wait, so one last request can go out after the deadline. With an
        // expiry of 10 s, an interval of 5 s and instant answers, requests go out at 5, 10 and 15
        // s, and then the flow expires.
        if (clock.now() > deadline) return update_login_flow(state, poller, final_flow("expired"));
        // The wait comes before the first request too. False means the poller was stopped, and
        // whoever stopped it has dealt with the flow.
        if (!clock.sleep_for(poller, interval)) return;

        auto request = net::HttpRequest::json("POST", account::account_url("/api/auth/device/token"), body);
        request.stop = poller;
        auto answer = account::send_to_account(request);
        if (poller.stop_requested()) return;
        if (!answer) continue;  // no network: keep trying until the code runs out

        if (!answer->ok()) {
            // Stays empty when the body is unreadable or is not the expected object; the sign-in
            // then ends with the bare "device/token: " text.
            std::string code_text;
            if (!answer->body_failure)
                if (auto failure = records::read_json_text<DeviceErrorResponse>(answer->body))
                    code_text = std::move(failure->error);
            if (code_text == "authorization_pending") continue;
            if (code_text == "slow_down") {
                // The longer interval holds for all later rounds, and the cap keeps repeated
                // requests to slow down from growing it without limit.
                interval = std::min(interval + kSlowDownStep, kLongestInterval);
                continue;
            }
            if (code_text == "access_denied") return update_login_flow(state, poller, final_flow("denied"));
            if (code_text == "expired_token") return update_login_flow(state, poller, final_flow("expired"));
            return fail_login_flow(state, poller, "device/token: " + code_text);
        }

        if (answer->body_failure)
            return fail_login_flow(state, poller, "token parse: " + *answer->body_failure);
        auto token = records::read_json_text<TokenResponse>(answer->body);
        if (!token) return fail_login_flow(state, poller, "token parse: " + token.error_text());
        auto stored = store_signed_in_session(poller, token->access_token);
        if (!stored) return fail_login_flow(state, poller, stored.error_text());
        // False means the poller was stopped before the session was complete, so the flow is no
        // longer its to clear.
        if (*stored) finish_login_flow(state, poller);
        return;
    }
}

// Failures carry a prefix that tells the stages apart: "device/code: " for the request or its
// status, "device/code parse: " for a body that cannot be used.
Result<DeviceCodeResponse> request_device_code() {
    auto request = net::HttpRequest::json("POST", account::account_url("/api/auth/device/code"),
                                          Json{{"client_id", kClientId}});
    auto answer = account::send_to_account(request);
    if (!answer) return error("device/code: " + answer.error_text());
    if (!answer->ok()) return error("device/code: HTTP " + account::status_text(answer->status));
    if (answer->body_failure) return error("device/code parse: " + *answer->body_failure);
    auto code = records::read_json_text<DeviceCodeResponse>(answer->body);
    if (!code) return error("device/code parse: " + code.error_text());
    // The page is opened in the user's browser on the service's word: only the service's own https
    // pages are taken.
    if (!account::is_account_service_page(code->verification_uri_complete))
        return error(
            "device/code parse: verification_uri_complete is not an https page of the account service");
    return code;
}

}  // namespace

// The result of opening the page is ignored: the event and the pending flow both carry the address
// and code, so the user can still go there by hand.
Result<std::string> start_device_login(AuthState& state) {
    DeviceCodeResponse code = TRY(request_device_code());
    (void)state.open_page(code.verification_uri_complete);
    emit_event(kDeviceCodeEvent,
               Json{{"userCode", code.user_code}, {"verificationUri", code.verification_uri_complete}});

    LoginFlow flow{LoginFlowView{"pending", code.user_code, code.verification_uri_complete, std::nullopt},
                   {}};
    // Taken before the flow is moved into the state; afterwards the local stop source is no longer
    // usable.
    std::stop_token poller = flow.poller.get_token();
    // In place before the poller runs, so its first change lands on its own flow.
    install_login_flow(state, std::move(flow));
    // Counted before the thread exists. Counting inside it would let the destructor see zero and
    // finish while the thread was about to use the state.
    state.poller_started();
    // The code and token are copied because this function returns while the thread runs; the state
    // is held by reference, kept alive by the destructor's wait.
    std::thread([&state, code, poller] {
        poll_device_token(state, code, poller);
        state.poller_ended();
    }).detach();

    emit_auth_state_changed(state);
    return code.user_code;
}

void cancel_device_login(AuthState& state) {
    take_login_flow(state);
    emit_auth_state_changed(state);
}

void sign_out(AuthState& state) {
    // The service is told first, while the token is still at hand. Its answer is ignored, so
    // signing out also works without a network.
    if (auto token = load_session_file().access_token) {
        net::HttpRequest request;
        request.method = "POST";
        request.url = account::account_url("/api/auth/sign-out");
        account::set_bearer(request, *token);
        (void)account::send_to_account(request);
    }
    {
        // The poller is stopped under the session's lock, so a sign-in finishing right now cannot
        // write its token back after the file is gone.
        auto cycle = lock_session_file();
        // Takes the state's mutex inside the session lock. Code that already holds that mutex must
        // not wait for the session lock, or the two could deadlock.
        take_login_flow(state);
        remove_session_file();
    }
    emit_auth_state_changed(state);
}

// Here a page that does not open is reported, since opening it is all the command does.
Result<void> open_account_page(AuthState& state) {
    auto opened = state.open_page(account::account_url("/account"));
    if (!opened) return error("Não foi possível abrir o link: " + opened.error_text());
    return {};
}

}  // namespace qv::auth
