#pragma once
// The sign-in state as the interface sees it: the device-code sign-in in progress (held in AuthState)
// and the session of "session.json". Every change is announced as "auth://state-changed".
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "auth/session_store.h"
#include "base/json.h"
#include "base/result.h"
#include "runtime/task_clock.h"

namespace qv {

namespace auth {

inline constexpr const char* kAuthStateChangedEvent = "auth://state-changed";

// What the interface sees of a sign-in: "pending", "expired", "denied" or "error".
struct LoginFlowView {
    std::string status;
    std::optional<std::string> user_code;         // only while pending
    std::optional<std::string> verification_uri;  // only while pending
    std::optional<std::string> error;             // only with "error"
};

struct LoginFlow {
    LoginFlowView view;
    std::stop_source poller;  // stops this sign-in's poller at its next wait
};

struct AuthStatus {
    bool signed_in = false;  // a stored token that is not the empty string
    std::optional<UserInfo> user;
    std::optional<LoginFlowView> flow;
};

// {"signedIn", "user" (all five keys) or null, "flow" or null}; the flow's absent fields are left out.
Json auth_status_json(const AuthStatus& status);

// Opens an address in the system's browser.
using PageOpener = std::function<Result<void>(const std::string& url)>;

}  // namespace auth

// At most one sign-in in progress. The lock is held only to read, replace or take the flow.
class AuthState {
  public:
    // The real clock and the desktop's opener; tests give their own.
    AuthState();
    AuthState(runtime::TaskClock& clock, auth::PageOpener opener);
    // Stops the sign-in in progress and waits for its poller to let go of this state.
    ~AuthState();
    AuthState(const AuthState&) = delete;
    AuthState& operator=(const AuthState&) = delete;

    runtime::TaskClock& clock() { return m_clock; }
    Result<void> open_page(const std::string& url) const { return m_opener(url); }

    // Kept by every poller thread while it runs.
    void poller_started();
    void poller_ended();

    std::mutex mutex;
    std::optional<auth::LoginFlow> flow;

  private:
    runtime::TaskClock& m_clock;
    auth::PageOpener m_opener;
    std::mutex m_pollers_mutex;
    std::condition_variable m_pollers_done;
    int m_pollers = 0;
};

namespace auth {

// Reads "session.json" first, then copies the flow under the lock.
AuthStatus snapshot_auth_status(AuthState& state);
// Emits "auth://state-changed" with a fresh snapshot and gives that snapshot.
AuthStatus emit_auth_state_changed(AuthState& state);

// Puts a new sign-in in place; a previous one's poller is stopped.
void install_login_flow(AuthState& state, LoginFlow flow);
// Removes the sign-in in progress, if any, and stops its poller.
void take_login_flow(AuthState& state);

// The poller `poller` changes the flow it belongs to, then announces the state. A poller that was
// stopped (its flow replaced, cancelled or signed out) changes and announces nothing.
void update_login_flow(AuthState& state, const std::stop_token& poller, LoginFlowView view);
void fail_login_flow(AuthState& state, const std::stop_token& poller, std::string text);
// The poller's sign-in completed: its flow goes (when it is still the current one).
void finish_login_flow(AuthState& state, const std::stop_token& poller);

}  // namespace auth

}  // namespace qv
