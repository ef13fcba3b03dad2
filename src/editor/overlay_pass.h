#pragma once
// The second pass of an edit's render: the caption pictures and chat boxes the interface draws, laid
// over the first pass's video. The render calls it once its first pass has produced a video; with
// nothing attached or pending it has nothing to do and the first pass's video is the result. Pictures
// still to come are waited for (looking every poll, up to a limit); a cancel ends the wait and the
// second ffmpeg within one poll.
//
//     auto end = TRY(run_overlay_pass(request));   // NothingToDo, Replaced (request.output overwritten)
//                                                   // or Cancelled
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "caption_burn/caption_job.h"
#include "editor/chat_box.h"
#include "editor/job.h"
#include "media/probe.h"
#include "shell/states.h"
#include "tools/encoder_kind.h"

namespace qv::editor {

// Captions or chat boxes belong to the job, attached or still to come.
bool overlay_pass_wanted(const EditorJob& job);

// The first pass's share of the render's progress: 70 when an overlay pass follows, else 100.
float render_progress_share(const EditorJob& job);

// How long the pass waits for pictures still to come, and how often it looks.
struct OverlayWaits {
    std::chrono::milliseconds limit{900'000};
    std::chrono::milliseconds poll{250};
};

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
    std::stop_token cancel{};
    OverlayWaits waits{};
};

enum class OverlayPassEnd { NothingToDo, Replaced, Cancelled };

// On an error or a cancel the pass has removed "cap_out.mp4" and the first pass's video (both stay
// when only the final rename failed); the pictures and lists stay for another try.
Result<OverlayPassEnd> run_overlay_pass(const OverlayPassRequest& request);

// A name the pass may read, list and remove in the job folder: one plain name of [A-Za-z0-9._-] that
// does not start with ".", so it can neither leave the folder nor break a list line.
bool is_job_file_name(std::string_view name);

// The ffconcat list of timed pictures: `blank` fills the gaps up to `total` seconds and closes the list.
std::string write_frame_list(std::span<const caption_burn::CaptionFrameRef> frames, std::string_view blank,
                             double total);

// A chat box in pixels of a width × height frame: even sides of at least 2, inside the frame.
struct ChatPixelBox {
    std::int64_t w = 2;
    std::int64_t h = 2;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const ChatPixelBox&) const = default;
};
ChatPixelBox chat_box_pixel_box(const ChatBoxRender& box, std::uint32_t width, std::uint32_t height);

// The overlay x and y of a box: plain integers, or expressions when its transition zooms or slides.
std::pair<std::string, std::string> chat_box_position_exprs(const ChatBoxRender& box, std::int64_t w,
                                                            std::int64_t h, std::int64_t x, std::int64_t y,
                                                            double total);

// What is overlaid: the captions and boxes whose names are usable (a frame or box with another name
// is left out).
struct OverlayLists {
    std::vector<caption_burn::CaptionFrameRef> captions;
    std::vector<ChatBoxRender> boxes;
};
OverlayLists usable_overlay_lists(std::vector<caption_burn::CaptionFrameRef> captions,
                                  std::vector<ChatBoxRender> boxes);

// The second ffmpeg's arguments and the list files it reads ("frames.txt", "chat{i}.txt",
// "chatmsg{i}.txt"), all named relative to the job folder it runs in.
struct OverlayCommand {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> lists;  // file name, text
};
OverlayCommand build_overlay_command(const OverlayLists& lists, const std::filesystem::path& input,
                                     std::uint32_t width, std::uint32_t height, double total,
                                     tools::EncoderKind encoder);

}  // namespace qv::editor
