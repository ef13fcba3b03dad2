/*
 * Stores the connection flag before announcing it, so a listener that then reads AppState does not
 * find the old value.
 */
#include "shell/app_state.h"

#include "shell/events.h"

namespace qv {

Json backend_status_json(bool connected) {
    return Json{{"connected", connected}};
}

void set_backend_connected(AppState& state, bool connected) {
    state.set_connected(connected);
    emit_event("backend://status", backend_status_json(connected));
}

}  // namespace qv
