#pragma once
// Live clips: "extract_live_clip" cuts a window out of a running recording (or out of any finished
// item) into a clip item of its own. The command checks the request, reserves the folder and the item,
// opens the activity event and answers the clip's id at once; a job of its own (not the dispatcher)
// then cuts the clip, copies the chat around it and finishes the item.
//
//     auto id = TRY(extract_live_clip(states, {.recording_id = rec, .title = "Lance",
//                                              .start_seconds = 60, .end_seconds = 90}));
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "live_clip/runner.h"
#include "records/fields.h"
#include "shell/command.h"
#include "shell/states.h"

namespace qv::live_clip {

// Chat kept on each side of the clip, in seconds.
inline constexpr double kChatContextSeconds = 180;

struct ExtractLiveClipPayload {
    std::string recording_id;  // compared byte for byte
    std::string title;         // trimmed before every use
    double start_seconds = 0;
    double end_seconds = 0;
    std::optional<double> target_duration;  // positive: the last N seconds already recorded

    static constexpr auto json_record() {
        using records::field;
        using P = ExtractLiveClipPayload;
        return records::record<P>("ExtractLiveClipPayload",                           //
                                  field("recordingId", &P::recording_id).required(),  //
                                  field("title", &P::title).required(),               //
                                  field("startSeconds", &P::start_seconds).required(),
                                  field("endSeconds", &P::end_seconds).required(),
                                  field("targetDuration", &P::target_duration));
    }
};

// Answers the clip item's id before anything is cut; the job runs on a thread of its own.
Result<std::string> extract_live_clip(ManagedStates& states, const ExtractLiveClipPayload& payload);

// The whole job on the calling thread: snapshot, cut, chat copy, finish.
void run_live_clip_job(LiveClipJob job);

// Clip jobs whose threads have not returned yet (they have no handle to join).
int running_live_clip_jobs();

// The source's chat records within 180 s of the cut window, each object with a numeric "t" moved to
// the clip's timeline (t - actual_start); every other record is dropped.
std::vector<Json> clip_chat_records(const std::vector<Json>& records, const CutWindow& cut);

std::vector<CommandDef> live_clip_commands();

}  // namespace qv::live_clip
