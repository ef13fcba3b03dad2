/*
 * Holds one process-wide flag, off at start and atomic so threads can share it.
 */
#include "base/automation.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<bool> g_automation{false};
}

bool automation_mode() {
    return g_automation.load();
}
void set_automation_mode(bool enabled) {
    g_automation.store(enabled);
}

}  // namespace qv
