/*
 * Holds the sign-in in progress and reports it, together with the stored session, to the
 * interface. Changes are made under the state's mutex and announced after it is released, because
 * the announcement takes a snapshot that locks the same mutex. A poller proves that the flow is
 * still its own through its stop token, which is stopped whenever the flow is replaced or removed.
 */
#include "auth/auth_state.h"

#include "opener/opener.h"
#include "shell/events.h"

namespace qv {

AuthState::AuthState() : AuthState(runtime::system_task_clock(), opener::open_url) {}

AuthState::AuthState(runtime::TaskClock& clock, auth::PageOpener opener)
    : m_clock(clock), m_opener(std::move(opener)) {}

// Two steps with two mutexes. The flow's mutex must be free again before the wait, since a poller
// may need it to finish; the wait then lasts until the count of running pollers is zero.
AuthState::~AuthState() {
    {
        std::lock_guard lock(mutex);
        if (flow) flow->poller.request_stop();
    }
    std::unique_lock lock(m_pollers_mutex);
    m_pollers_done.wait(lock, [this] { return m_pollers == 0; });
}

void AuthState::poller_started() {
    std::lock_guard lock(m_pollers_mutex);
    ++m_pollers;
}

void AuthState::poller_ended() {
    std::lock_guard lock(m_pollers_mutex);
    --m_pollers;
    m_pollers_done.notify_all();
}

namespace auth {

namespace {

Json flow_json(const LoginFlowView& flow) {
    Json out{{"status", flow.status}};
    if (flow.user_code) out["userCode"] = *flow.user_code;
    if (flow.verification_uri) out["verificationUri"] = *flow.verification_uri;
    if (flow.error) out["error"] = *flow.error;
    return out;
}

}  // namespace

Json auth_status_json(const AuthStatus& status) {
    return Json{{"signedIn", status.signed_in},
                {"user", status.user ? records::write_json(*status.user) : Json(nullptr)},
                {"flow", status.flow ? flow_json(*status.flow) : Json(nullptr)}};
}

AuthStatus snapshot_auth_status(AuthState& state) {
    SessionFile session = load_session_file();
    AuthStatus status;
    // An empty stored token counts as signed out.
    status.signed_in = session.access_token && !session.access_token->empty();
    status.user = std::move(session.user);
    std::lock_guard lock(state.mutex);
    if (state.flow) status.flow = state.flow->view;
    return status;
}

AuthStatus emit_auth_state_changed(AuthState& state) {
    AuthStatus status = snapshot_auth_status(state);
    emit_event(kAuthStateChangedEvent, auth_status_json(status));
    return status;
}

void install_login_flow(AuthState& state, LoginFlow flow) {
    std::lock_guard lock(state.mutex);
    // Overwriting the flow would not stop its poller: destroying a stop_source requests nothing,
    // so the stop has to be explicit.
    if (state.flow) state.flow->poller.request_stop();
    state.flow = std::move(flow);
}

void take_login_flow(AuthState& state) {
    std::lock_guard lock(state.mutex);
    if (state.flow) state.flow->poller.request_stop();
    state.flow.reset();
}

void update_login_flow(AuthState& state, const std::stop_token& poller, LoginFlowView view) {
    {
        std::lock_guard lock(state.mutex);
        // Stopping happens under this lock, so a stopped poller can never slip a change in here.
        if (poller.stop_requested()) return;
        if (state.flow) state.flow->view = std::move(view);
    }
    emit_auth_state_changed(state);
}

void fail_login_flow(AuthState& state, const std::stop_token& poller, std::string text) {
    update_login_flow(state, poller, LoginFlowView{"error", std::nullopt, std::nullopt, std::move(text)});
}

void finish_login_flow(AuthState& state, const std::stop_token& poller) {
    {
        std::lock_guard lock(state.mutex);
        // The stop check and the removal share one lock, so a flow installed by a newer sign-in
        // cannot be removed by an older poller.
        if (poller.stop_requested() || !state.flow) return;
        state.flow->poller.request_stop();
        state.flow.reset();
    }
    emit_auth_state_changed(state);
}

}  // namespace auth

}  // namespace qv
