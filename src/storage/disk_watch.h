#pragma once
// The disk watch: every 8 seconds the interface gets "disk://status", and when free space falls below
// the guard's limit every running recording is asked to stop, once per low episode, so a recording
// cannot fill the disk to the last byte. Started once by the setup hook.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "library/library_state.h"
#include "settings/disk_space.h"

namespace qv::storage {

inline constexpr std::chrono::milliseconds kDiskWatchPeriod = std::chrono::seconds(8);

// Stops the recording of one item and answers when that is done (the recording module's
// stop_recording_by_id); its outcome does not matter here.
using StopRecording = std::function<void(const std::string& item_id)>;

// Armed until a check finds the disk low (then the recordings are stopped and it is fired); fired
// until a check finds it not low.
class DiskWatch {
  public:
    DiskWatch(LibraryState& library, StopRecording stop_recording)
        : m_library(library), m_stop_recording(std::move(stop_recording)) {}

    // Reads and emits the status, stops the recordings on entering the low state, answers the status.
    settings::DiskStatus check();

  private:
    void stop_running_recordings();

    LibraryState& m_library;
    StopRecording m_stop_recording;
    bool m_previous_low = false;
};

// Checks at once, then again `period` after the end of each check, until `stop` (never, in the app).
void watch_disk_space(LibraryState& library, StopRecording stop_recording, std::stop_token stop,
                      std::chrono::milliseconds period = kDiskWatchPeriod);

}  // namespace qv::storage
