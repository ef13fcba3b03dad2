#pragma once
// The disk watch: every 8 seconds the interface gets "disk://status", and when free space falls below
// the guard's limit every running recording is asked to stop, once per low episode, so a recording
// cannot fill the disk to the last byte. Started once by the setup hook.
#include <chrono>
#include <stop_token>

#include "library/library_state.h"
#include "settings/disk_space.h"

namespace qv::storage {

inline constexpr std::chrono::milliseconds kDiskWatchPeriod = std::chrono::seconds(8);

// Armed until a check finds the disk low (then the recordings are stopped and it is fired); fired
// until a check finds it not low.
class DiskWatch {
  public:
    explicit DiskWatch(LibraryState& library) : m_library(library) {}

    // Reads and emits the status, stops the recordings on entering the low state, answers the status.
    settings::DiskStatus check();

  private:
    void stop_running_recordings();

    LibraryState& m_library;
    bool m_previous_low = false;
};

// Checks at once, then again `period` after the end of each check, until `stop` (never, in the app).
void watch_disk_space(LibraryState& library, std::stop_token stop,
                      std::chrono::milliseconds period = kDiskWatchPeriod);

}  // namespace qv::storage
