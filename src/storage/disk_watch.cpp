/*
 * Polls the disk state, emits it each time, and stops recordings on the change from not low to
 * low. For the readings low, low, fine, low, check stops them at the first and the fourth.
 */
#include "storage/disk_watch.h"

#include <mutex>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shell/events.h"

namespace qv::storage {

void DiskWatch::stop_running_recordings() {
    std::vector<std::string> ids;
    {
        // Only the ids are copied under the lock: stopping waits for the recording to end, and
        // holding the mutex meanwhile would block whoever else needs the map.
        std::lock_guard lock(m_library.job_handles_mutex);
        for (const auto& [id, handle] : m_library.job_handles) ids.push_back(id);
    }
    for (const auto& id : ids) m_stop_recording(id);
}

settings::DiskStatus DiskWatch::check() {
    auto status = settings::read_disk_status();
    emit_event("disk://status", settings::disk_status_json(status));
    if (!status.low) {
        m_previous_low = false;
    } else if (!m_previous_low) {
        stop_running_recordings();
        m_previous_low = true;
    }
    return status;
}

void watch_disk_space(LibraryState& library, StopRecording stop_recording, std::stop_token stop,
                      std::chrono::milliseconds period) {
    DiskWatch watch(library, std::move(stop_recording));
    do {
        (void)watch.check();
    } while (runtime::sleep_for(stop, period));
}

}  // namespace qv::storage
