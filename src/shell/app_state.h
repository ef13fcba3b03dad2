#pragma once
// The backend-connected flag the interface watches through "backend://status".
#include <mutex>

#include "base/json.h"

namespace qv {

class AppState {
  public:
    bool connected() const {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }
    void set_connected(bool connected) {
        std::lock_guard lock(m_mutex);
        m_connected = connected;
    }

  private:
    mutable std::mutex m_mutex;
    bool m_connected = false;
};

// {"connected": flag}
Json backend_status_json(bool connected);

// Stores the flag and emits "backend://status" on every call, also when the flag did not change.
void set_backend_connected(AppState& state, bool connected);

}  // namespace qv
