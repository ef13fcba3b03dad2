#pragma once
// Whether the account service can be reached: one flag, checked by a start-up task now and then and
// on the interface's request, announced after every check as "connectivity://changed". Whenever it
// turns from offline to online the account session is refreshed.
#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "auth/auth_state.h"
#include "runtime/task_clock.h"
#include "shell/command.h"

namespace qv {

inline constexpr const char* kConnectivityChangedEvent = "connectivity://changed";

class ConnectivityState {
  public:
    // The real clock; tests give their own to see and step the watch's waits.
    ConnectivityState();
    explicit ConnectivityState(runtime::TaskClock& clock);

    runtime::TaskClock& clock() { return m_clock; }
    bool online() const;
    // Stores the new flag and gives the old one, in one step.
    bool exchange(bool online);

  private:
    runtime::TaskClock& m_clock;
    mutable std::mutex m_mutex;
    bool m_online = true;  // until a check says otherwise
};

namespace connectivity {

inline constexpr std::chrono::seconds kSecondProbeDelay{2};
inline constexpr std::chrono::seconds kOnlineRecheck{18'000};
inline constexpr std::chrono::seconds kOfflineRecheck{30};

// GET of the service's base address: any answer at all, whatever its status, means reachable.
bool probe_connectivity(std::stop_token stop = {});
// One probe, and when it fails a second one two seconds later.
bool check_connectivity(ConnectivityState& state, std::stop_token stop = {});
// Stores the flag, emits "connectivity://changed" (also when nothing changed) and gives the old flag.
bool set_connectivity(ConnectivityState& state, bool online);

// Checks from the start on, every five hours while online and every thirty seconds while offline;
// the return of the network refreshes the session before the next wait. Ends only on `stop`.
void watch_connectivity(ConnectivityState& state, AuthState& auth, std::stop_token stop = {});

// get_connectivity and connectivity_check.
std::vector<CommandDef> connectivity_commands();

}  // namespace connectivity

}  // namespace qv
