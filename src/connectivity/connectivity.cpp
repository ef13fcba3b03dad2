/*
 * Finds out whether the account service answers, stores the result as a flag and tells the
 * interface. The watch loop and the connectivity_check command share the same steps: probe, store
 * and announce, then refresh the session if the flag went from offline to online. The flag starts
 * as online, so a first check that succeeds does not refresh.
 */
#include "connectivity/connectivity.h"

#include <utility>

#include "account/account_client.h"
#include "auth/session_refresh.h"
#include "runtime/worker_pool.h"
#include "shell/events.h"

namespace qv {

ConnectivityState::ConnectivityState() : ConnectivityState(runtime::system_task_clock()) {}

// The clock is kept by reference and must outlive the state.
ConnectivityState::ConnectivityState(runtime::TaskClock& clock) : m_clock(clock) {}

bool ConnectivityState::online() const {
    std::lock_guard lock(m_mutex);
    return m_online;
}

bool ConnectivityState::exchange(bool online) {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_online, online);
}

namespace connectivity {

namespace {

// Two checks that both see the network come back: only the first to store its result refreshes.
bool came_back(ConnectivityState& state, bool online) {
    // The store must stay on the left of the &&: with the operands swapped, an offline result
    // would be neither stored nor announced. When two checks both find the network back, the first
    // gets false as the old flag and returns true; the second gets true and returns false.
    return !set_connectivity(state, online) && online;
}

Result<Json> get_connectivity(CommandContext& context) {
    return Json(context.state<ConnectivityState>().online());
}

Result<Json> connectivity_check(CommandContext& context) {
    auto& state = context.state<ConnectivityState>();
    const bool online = check_connectivity(state);
    if (came_back(state, online)) {
        // Answer now; the refresh finishes on its own.
        AuthState& auth = context.state<AuthState>();
        // The task holds only a reference, so the AuthState must still exist when it runs.
        runtime::spawn([&auth] { (void)auth::refresh_session(auth); });
    }
    return Json(online);
}

}  // namespace

bool probe_connectivity(std::stop_token stop) {
    // The answer's head is enough; its body is not wanted.
    net::HttpRequest request = net::HttpRequest::get(account::account_base_url());
    request.stop = stop;
    request.on_head = [](const net::HttpResponseHead&) { return false; };
    auto answer = account::auth_http_client().send(request);
    // Since on_head ends the transfer early, send may report an error even though the service
    // replied; response_started tells that case from no reply.
    return answer || answer.error().response_started;
}

bool check_connectivity(ConnectivityState& state, std::stop_token stop) {
    if (probe_connectivity(stop)) return true;
    // A stop during the wait also gives false, which then says nothing about the network.
    if (!state.clock().sleep_for(stop, kSecondProbeDelay)) return false;
    return probe_connectivity(stop);
}

bool set_connectivity(ConnectivityState& state, bool online) {
    const bool previous = state.exchange(online);
    emit_event(kConnectivityChangedEvent, Json(online));
    return previous;
}

void watch_connectivity(ConnectivityState& state, AuthState& auth, std::stop_token stop) {
    for (;;) {
        const bool online = check_connectivity(state, stop);
        // Tested before the result is stored, so that a check cut short by the stop is not
        // announced as offline.
        if (stop.stop_requested()) return;
        if (came_back(state, online)) (void)auth::refresh_session(auth);
        if (!state.clock().sleep_for(stop, online ? kOnlineRecheck : kOfflineRecheck)) return;
    }
}

std::vector<CommandDef> connectivity_commands() {
    return {
        command("get_connectivity", CommandKind::Sync, get_connectivity),
        command("connectivity_check", CommandKind::Async, connectivity_check),
    };
}

}  // namespace connectivity

}  // namespace qv
