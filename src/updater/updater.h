#pragma once
// Update checks and installs: the state the interface shows, the start-up check and the commands.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/command.h"

namespace qv {

enum class UpdatePhase { Idle, Checking, UpToDate, Available, Downloading, Ready, Error };

struct UpdateProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};

struct UpdaterRecord {
    UpdatePhase status = UpdatePhase::Idle;
    std::optional<std::string> available_version;
    std::optional<UpdateProgress> progress;
    std::optional<std::string> error;
    bool block_at_launch = false;
};

class UpdaterState {
  public:
    UpdaterRecord snapshot() const;
    // Changes the record under the lock, then emits "updater://state-changed" with a fresh snapshot.
    void change(const std::function<void(UpdaterRecord&)>& edit);

  private:
    mutable std::mutex m_mutex;
    UpdaterRecord m_record;
};

// The `UpdaterStatus` payload: status, currentVersion, availableVersion, progress, error, blockAtLaunch.
Json updater_status_json(const UpdaterRecord& record);

// The check with its time limit (8 seconds); answers an error only when the facility cannot be set up.
Result<void> check_for_update(UpdaterState& state, bool request_launch_block,
                              std::chrono::milliseconds limit = std::chrono::seconds(8));

// Started once by the setup hook.
void startup_update_check(UpdaterState& state);

std::vector<CommandDef> updater_commands();

// The release notes of the latest release, or null.
Json fetch_release_notes();

}  // namespace qv
