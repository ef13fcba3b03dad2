#include "storage/disk_watch.h"

#include <mutex>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "shell/events.h"

namespace qv::storage {

namespace {

// A recording's owner reacts to its stop signal; the signal leaves the map first, so it fires once.
void stop_recording_by_id(LibraryState& library, const std::string& id) {
    std::optional<std::stop_source> stop;
    {
        std::lock_guard lock(library.recording_children_mutex);
        auto found = library.recording_stops.find(id);
        if (found == library.recording_stops.end()) return;
        stop = std::move(found->second);
        library.recording_stops.erase(found);
    }
    stop->request_stop();
}

}  // namespace

void DiskWatch::stop_running_recordings() {
    std::vector<std::string> ids;
    {
        std::lock_guard lock(m_library.recording_children_mutex);
        for (const auto& [id, stop] : m_library.recording_stops) ids.push_back(id);
    }
    for (const auto& id : ids) stop_recording_by_id(m_library, id);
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

void watch_disk_space(LibraryState& library, std::stop_token stop, std::chrono::milliseconds period) {
    DiskWatch watch(library);
    do {
        (void)watch.check();
    } while (runtime::sleep_for(stop, period));
}

}  // namespace qv::storage
