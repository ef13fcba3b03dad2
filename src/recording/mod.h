#pragma once
// Starting and stopping live recordings. "start_recording" (and the live monitor) make a "recording"
// item whose media is an HLS playlist that grows while the stream runs; "stop_recording" (and the disk
// watch) end it. At start-up the recordings left running by the last run are finalised.
//
//     auto id = TRY(begin_recording(states, {.url = "https://www.twitch.tv/canal", .title = "Canal"}));
//     TRY(stop_recording_by_id(states, id));
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::recording {

struct RecordingRequest {
    std::string url{};
    std::string title{};  // blank: "Gravação"
    std::optional<std::vector<std::string>> clip_channels{};
    std::optional<std::vector<std::string>> mark_channels{};
    std::optional<std::vector<std::string>> chat_channels{};
    std::optional<std::uint32_t> max_height{};
    std::optional<std::string> extract_automation_id{};
    std::optional<std::string> end_automation_id{};
};

inline constexpr const char* kDefaultRecordingTitle = "Gravação";

// Creates the folder, the item, the activity event and the stop handle, starts the recording task on
// a thread of its own and answers the item's id at once.
Result<std::string> begin_recording(ManagedStates& states, const RecordingRequest& request);

// Signals the recording's task; a "processing" recording without a task to signal is finalised here.
// "Gravação {id} não está ativa" otherwise.
Result<void> stop_recording_by_id(ManagedStates& states, const std::string& item_id);

// Start-up: finalises, one after the other in list order, every recording still "processing".
void finalize_interrupted_recordings(ManagedStates& states);

std::vector<CommandDef> recording_commands();

}  // namespace qv::recording
