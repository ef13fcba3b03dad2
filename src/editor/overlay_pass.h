#pragma once
// The second pass of an edit's render: the caption pictures and chat boxes the interface draws, laid
// over the first pass's video. The render calls it once its first pass has produced a video; with
// nothing attached or pending it has nothing to do and the first pass's video is the result.
//
//     auto end = TRY(run_overlay_pass(request));   // NothingToDo, or Replaced (request.output overwritten)
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "editor/job.h"
#include "media/probe.h"
#include "shell/states.h"
#include "tools/encoder_kind.h"

namespace qv::editor {

// Captions or chat boxes belong to the job, attached or still to come.
bool overlay_pass_wanted(const EditorJob& job);

// The first pass's share of the render's progress: 70 when an overlay pass follows, else 100.
float render_progress_share(const EditorJob& job);

struct OverlayPassRequest {
    ManagedStates& states;
    std::string item_id;
    std::filesystem::path job_folder;
    std::filesystem::path output;  // the first pass's video; replaced by the overlaid one
    const EditorJob& job;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double total_seconds = 0;
    float share = 100;  // progress already reported
    tools::EncoderKind encoder{};
    media::FfmpegTool ffmpeg;
};

enum class OverlayPassEnd { NothingToDo, Replaced };

// On an error the render removes the first pass's video and ends with the text.
Result<OverlayPassEnd> run_overlay_pass(const OverlayPassRequest& request);

}  // namespace qv::editor
