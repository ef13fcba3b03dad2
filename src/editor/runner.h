#pragma once
// The dispatcher's job for a queued edit: checks the job, makes its render inputs, runs one ffmpeg
// whose filter graph composes every scene, region, layer and track into the job folder's video (with
// "library://progress", the command line and the log in the item's running details, a cancel that
// kills its group), then the overlay pass (waiting for pictures still to come as `waits` says), and
// answers the item's outcome with the video's length, size and thumbnail.
//
//     edit_job_runners().editor = editor::run_editor_job;     // installed once at start-up
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "editor/filter_graph.h"
#include "editor/job.h"
#include "editor/overlay_pass.h"
#include "editor/render_inputs.h"
#include "library/dispatcher.h"
#include "shell/states.h"
#include "tools/encoder_kind.h"

namespace qv::editor {

// What the render hands back: complete (length, thumbnail, size), error (the user's text) or cancelled.
using RenderOutcome = library::JobOutcome;

RenderOutcome run_editor_render(ManagedStates& states, const std::string& item_id,
                                const std::filesystem::path& job_folder, const std::string& folder_name,
                                EditorJob job, std::stop_token cancel, const OverlayWaits& waits = {});

// The dispatcher's signature around run_editor_render.
library::JobOutcome run_editor_job(const EditorJob& job, library::JobContext& context);

// Everything the first pass's command is made of.
struct FirstPassRequest {
    std::filesystem::path source;  // absolute
    std::vector<RenderScene> scenes;
    std::vector<RenderAsset> assets;
    std::vector<RenderAudio> audios;
    std::vector<RenderAudioRange> master_ranges;
    float master_volume = 1;
    std::uint32_t width = 1080;
    std::uint32_t height = 1920;
    double total_seconds = 0;
    tools::EncoderKind encoder = tools::EncoderKind::Cpu;
    std::optional<std::uint32_t> threads;  // the CPU limit's thread count
    std::optional<std::string> readrate;
    std::filesystem::path output;
};

struct FirstPassCommand {
    std::vector<std::string> args;
    EditorGraphInputs inputs;
    std::vector<RenderScene> scenes;  // regions with their video input numbers
    std::string video_label;          // "[voutF]" or "[outv]"
    std::string audio_label;          // "[aoutF]" or "[outa]"
};

// The arguments after the program: fixed options, thread limits, the scene clips (each its own cut of
// the source with the join overlaps), overlays, layers, tracks, masks and borders, region videos, the
// graph, the mapped labels, the encoder, "-t" T, the sound and the output.
FirstPassCommand build_first_pass_command(FirstPassRequest request);

// The frame size: 1080 × 1920, or with preserveOriginal the source's size rounded down to even
// numbers (the encoder and the row stacking need them).
struct OutputSize {
    std::uint32_t width = 1080;
    std::uint32_t height = 1920;
    bool operator==(const OutputSize&) const = default;
};
OutputSize render_output_size(bool preserve_original, std::optional<std::uint32_t> source_width,
                              std::optional<std::uint32_t> source_height);

// The line the log ends with when a render is cancelled; none before ffmpeg reported any output.
std::string cancel_log_line(std::optional<double> last_output_time, double total_seconds);

// Deletes the staged layer and track files and the compiled source the job named: only regular files
// directly inside the staging or compiled folder, and none that `keep` holds (canonical paths that
// other waiting edits still name).
void remove_render_temporaries(const EditorJob& job, const std::filesystem::path& content,
                               const std::set<std::filesystem::path>& keep);

}  // namespace qv::editor
