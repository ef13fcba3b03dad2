/*
 * Lays caption pictures and chat boxes over a rendered video in a second ffmpeg run.
 * run_overlay_pass takes the lists from the job or waits for them as files in the job folder,
 * drops entries with unusable names, and has build_overlay_command turn the rest into concat
 * lists, a filter graph and arguments. It then writes the lists, runs ffmpeg inside the folder and
 * renames the result over the rendered video. Pictures and lists are named relative to that
 * folder, so it has to be the child's working directory. The used files go only after the rename
 * has succeeded.
 */
#include "editor/overlay_pass.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "editor/file_bytes.h"
#include "editor/filter_text.h"
#include "editor/filter_transition.h"
#include "library/dispatcher.h"
#include "library/library_state.h"
#include "merge/progress.h"
#include "records/store_file.h"
#include "tools/ffmpeg_args.h"
#include "tools/ffmpeg_error.h"
#include "tools/proc_log.h"

namespace qv::editor {

namespace fs = std::filesystem;
using caption_burn::CaptionFrameRef;

namespace {

// Fills the gaps between captions; ffmpeg opens it by this name, so it has to be in the job folder
// before the run.
constexpr const char* kCaptionBlank = "cap_blank.png";
constexpr const char* kCaptionList = "frames.txt";
constexpr const char* kCaptionsFile = "captions.json";
constexpr const char* kRecipeFile = "caption_recipe.json";
constexpr const char* kChatFile = "chat.json";
// ffmpeg cannot write to the video it is reading, so the result gets a name of its own until the
// final rename.
constexpr const char* kOverlaidFile = "cap_out.mp4";

void push(std::vector<std::string>& args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
}

// The number is the box's place in the usable lists. remove_used_files builds the names again from
// the same places, so the order of the boxes must not change in between.
std::string chat_list_name(std::size_t i) {
    return "chat" + std::to_string(i) + ".txt";
}

std::string message_mask_list_name(std::size_t i) {
    return "chatmsg" + std::to_string(i) + ".txt";
}

bool message_blur_wanted(const ChatBoxRender& box) {
    return box.msg_blur > 0 && !box.msg_masks.empty();
}

// The strength of a box's blurs, in pixels of a frame `height` high.
double blur_sigma(double blur, std::uint32_t height) {
    // A blur of 1 gives sigma 20 in a frame 1920 high and 11.25 in one 1080 high; the floor of 0.5
    // keeps a faint blur from vanishing in small frames.
    return max_of(blur * 20 * height / 1920, 0.5);
}

// Rounded half away from zero, then down to even.
std::int64_t even_below(std::int64_t value) {
    // The second modulo keeps the remainder at 0 or 1 for negative values too: −3 becomes −4, not
    // −2.
    return value - (value % 2 + 2) % 2;
}

// A fraction of 0.255 of 1000 pixels rounds to 255 and drops to 254. The side is never below 2, so
// a zero fraction still gives a size that crop and scale can work with.
std::int64_t pixel_side(double fraction, std::uint32_t frame) {
    const std::int64_t side = std::min<std::int64_t>(round_to_integer(frame * fraction), frame);
    return std::max<std::int64_t>(even_below(side), 2);
}

// The side has to be final before the place, because it decides how much room is left. In a frame
// of 1080 a side of 300 leaves 780, so a fraction of 0.9 (972) is held at 780 and the box stays
// whole.
std::int64_t pixel_place(double fraction, std::uint32_t frame, std::int64_t side) {
    const std::int64_t room = std::max<std::int64_t>(frame - side, 0);
    const std::int64_t at = std::clamp<std::int64_t>(round_to_integer(frame * fraction), 0, room);
    return std::max<std::int64_t>(even_below(at), 0);
}

double box_start(const ChatBoxRender& box) {
    return max_of(box.start_seconds, 0);
}

double box_life(const ChatBoxRender& box, double total) {
    // The end is cut at the video's length: start 2, end 10 and a total of 8 give 6 s. A box that
    // ends before it starts still gets 0.05 s, so the transition texts get a positive life.
    return max_of(min_of(box.end_seconds, total) - box_start(box), 0.05);
}

bool frame_usable(const CaptionFrameRef& frame) {
    return is_job_file_name(frame.file);
}

void remove_in(const fs::path& folder, const std::string& name) {
    // A name with a path separator or a leading dot is left alone, which keeps the removal inside
    // the folder.
    if (!is_job_file_name(name)) return;
    // A file that is already gone is no failure, so the error is dropped.
    std::error_code ignored;
    fs::remove(folder / name, ignored);
}

// Sleeps `pause` unless cancelled first; false when cancelled.
bool pause_unless_cancelled(std::stop_token cancel, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only the end of the pause or a stop request ends the wait,
    // and the latter wakes it at once.
    woken.wait_for(lock, cancel, pause, [] { return false; });
    return !cancel.stop_requested();
}

template <class List>
using ListReader = std::function<std::optional<List>(std::string_view)>;

// Tells the empty list of a cancelled wait from the empty list of one that ran out of time.
struct Waited {
    bool cancelled = false;
};

// Reads `name` of the folder until it parses, looking every poll up to the limit; an empty list after it.
template <class List>
List wait_for_list(const fs::path& folder, const char* name, const ListReader<List>& read,
                   const OverlayWaits& waits, std::stop_token cancel, Waited& waited) {
    const auto deadline = std::chrono::steady_clock::now() + waits.limit;
    while (!cancel.stop_requested()) {
        const records::FileText file = records::read_whole_file(folder / name);
        // A file that is absent, or only half written and so not yet valid JSON, counts as not
        // there yet and is read again at the next poll.
        if (file.failure == 0) {
            if (auto list = read(file.text)) return std::move(*list);
        }
        const auto now = std::chrono::steady_clock::now();
        // Checked after the read, so even a limit of zero looks at the file once.
        if (now >= deadline) return {};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast above cuts off fractions of a millisecond; the extra one makes the last pause
        // reach the deadline instead of looping with pauses of zero.
        if (!pause_unless_cancelled(cancel, std::min(waits.poll, left + std::chrono::milliseconds(1)))) break;
    }
    // Only a stop request leads here, through the loop's condition or an interrupted pause;
    // running out of time returns above.
    waited.cancelled = true;
    return {};
}

std::optional<std::vector<CaptionFrameRef>> read_caption_list(std::string_view text) {
    auto document = records::parse_json(text);
    if (!document) return std::nullopt;
    auto frames = records::read_json<std::vector<CaptionFrameRef>>(*document);
    if (!frames) return std::nullopt;
    return std::move(*frames);
}

std::optional<std::vector<ChatBoxRender>> read_chat_list(std::string_view text) {
    auto boxes = read_chat_boxes_text(text);
    if (!boxes) return std::nullopt;
    return std::move(*boxes);
}

// Every file the pass used, in the order they go after success.
void remove_used_files(const fs::path& folder, const OverlayLists& lists) {
    for (const CaptionFrameRef& frame : lists.captions) remove_in(folder, frame.file);
    for (const char* name : {kCaptionBlank, kCaptionList, kCaptionsFile, kRecipeFile})
        remove_in(folder, name);
    for (std::size_t i = 0; i < lists.boxes.size(); ++i) {
        const ChatBoxRender& box = lists.boxes[i];
        for (const CaptionFrameRef& frame : box.frames) remove_in(folder, frame.file);
        remove_in(folder, box.blank_file);
        if (box.mask_file) remove_in(folder, *box.mask_file);
        remove_in(folder, chat_list_name(i));
        for (const CaptionFrameRef& mask : box.msg_masks) remove_in(folder, mask.file);
        remove_in(folder, message_mask_list_name(i));
    }
    remove_in(folder, kChatFile);
}

ActivityState* activity_of(ManagedStates& states) {
    return states.has<ActivityState>() ? &states.get<ActivityState>() : nullptr;
}

}  // namespace

bool overlay_pass_wanted(const EditorJob& job) {
    // A pending flag counts even with an empty list, because the pictures can still arrive as
    // files while the pass waits.
    return !job.caption_frames.empty() || job.caption_pending || !job.chat_boxes.empty() || job.chat_pending;
}

float render_progress_share(const EditorJob& job) {
    // With overlays to come, the first render ends at 70 so that the bar has room left for the
    // second run.
    return overlay_pass_wanted(job) ? 70.0f : 100.0f;
}

bool is_job_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    // Names go unescaped between the single quotes of a concat list, so quotes, slashes,
    // backslashes and spaces must stay out of this set.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

// Expects frames in time order and fills the time between them with the blank. One frame from 1 to
// 3 s in a total of 5 s becomes blank 1.000, frame 2.000, blank 2.000 and the closing blank.
std::string write_frame_list(std::span<const CaptionFrameRef> frames, std::string_view blank, double total) {
    std::string text = "ffconcat version 1.0\n";
    const auto entry = [&](std::string_view file, double seconds) {
        text += "file '";
        text += file;
        text += "'\nduration ";
        text += fixed_text(seconds, 3);
        text += '\n';
    };
    double cursor = 0;
    for (const CaptionFrameRef& frame : frames) {
        // Durations are written in whole milliseconds, so a gap of one millisecond or less gets no
        // entry.
        if (frame.start > cursor + 0.001 && frame.start - cursor > 0.001) entry(blank, frame.start - cursor);
        // A frame with no length, or a negative one, is still shown for 0.02 s.
        entry(frame.file, max_of(frame.end - frame.start, 0.02));
        // A frame that ends earlier than one before it leaves the cursor in place, so time already
        // covered gets no blank.
        if (frame.end > cursor || std::isnan(cursor)) cursor = frame.end;
    }
    if (total > cursor + 0.001 && total - cursor > 0.001) entry(blank, total - cursor);
    // The concat reader needs a further entry for the duration before it to take effect. It also
    // gives a list without frames a picture to open.
    text += "file '";
    text += blank;
    text += "'\n";
    return text;
}

ChatPixelBox chat_box_pixel_box(const ChatBoxRender& box, std::uint32_t width, std::uint32_t height) {
    ChatPixelBox pixels;
    pixels.w = pixel_side(box.width, width);
    pixels.h = pixel_side(box.height, height);
    pixels.x = pixel_place(box.x, width, pixels.w);
    pixels.y = pixel_place(box.y, height, pixels.h);
    return pixels;
}

std::pair<std::string, std::string> chat_box_position_exprs(const ChatBoxRender& box, std::int64_t w,
                                                            std::int64_t h, std::int64_t x, std::int64_t y,
                                                            double total) {
    if (!box.transition) return {integer_text(x), integer_text(y)};
    const double start = box_start(box);
    const double life = box_life(box, total);
    const auto zoom = transition_zoom_factor(*box.transition, start, life);
    const auto slide = transition_slide_offsets(*box.transition, start, life);
    if (!zoom && !slide) return {integer_text(x), integer_text(y)};
    // These views point into the strings of zoom and slide, so both have to live until the
    // position texts are built.
    const auto zoom_text = zoom ? std::optional<std::string_view>(*zoom) : std::nullopt;
    const auto slide_x = slide ? std::optional<std::string_view>(slide->x) : std::nullopt;
    const auto slide_y = slide ? std::optional<std::string_view>(slide->y) : std::nullopt;
    return {overlay_position_expr(x, w, zoom_text, slide_x), overlay_position_expr(y, h, zoom_text, slide_y)};
}

// A bad picture name costs only that picture, but a bad blank or mask name drops the whole box,
// since each of the box's lists refers to the blank. A box left without pictures stays and shows
// its blank throughout.
OverlayLists usable_overlay_lists(std::vector<CaptionFrameRef> captions, std::vector<ChatBoxRender> boxes) {
    OverlayLists lists;
    std::erase_if(captions, [](const CaptionFrameRef& frame) { return !frame_usable(frame); });
    lists.captions = std::move(captions);
    for (ChatBoxRender& box : boxes) {
        if (!is_job_file_name(box.blank_file)) continue;
        if (box.mask_file && !is_job_file_name(*box.mask_file)) continue;
        std::erase_if(box.frames, [](const CaptionFrameRef& frame) { return !frame_usable(frame); });
        std::erase_if(box.msg_masks, [](const CaptionFrameRef& frame) { return !frame_usable(frame); });
        lists.boxes.push_back(std::move(box));
    }
    return lists;
}

// Touches no file: the texts of the lists are returned beside the arguments, and the caller has to
// write them before ffmpeg starts. The captions come first, then each box in list order, so a
// later box covers an earlier one.
OverlayCommand build_overlay_command(const OverlayLists& lists, const fs::path& input, std::uint32_t width,
                                     std::uint32_t height, double total, tools::EncoderKind encoder) {
    OverlayCommand command;
    auto& args = command.args;
    push(args, {"-y", "-hide_banner", "-loglevel", "info", "-nostats", "-progress", "pipe:1", "-i",
                input.string()});
    std::string graph;
    // The label names the picture composed so far, and next is the number of the input about to be
    // added. Each stage adds one "-i", reads the label, replaces it with its own output and raises
    // next; if one of these steps is skipped, later stages read the wrong input or picture.
    std::string label = "0:v";
    std::int64_t next = 1;
    const std::string frame_w = integer_text(width);
    const std::string frame_h = integer_text(height);

    if (!lists.captions.empty()) {
        command.lists.emplace_back(kCaptionList, write_frame_list(lists.captions, kCaptionBlank, total));
        // With "-safe 1" the concat reader refuses absolute paths and unusual characters, which
        // names passed by is_job_file_name do not have.
        push(args, {"-f", "concat", "-safe", "1", "-i", kCaptionList});
        graph += fill_template(
            "[{0}:v]scale={1}:{2}:flags=bilinear,format=rgba,setsar=1[cap];[{3}][cap]"
            "overlay=0:0[vcap];",
            {integer_text(next), frame_w, frame_h, label});
        label = "vcap";
        ++next;
    }
    for (std::size_t i = 0; i < lists.boxes.size(); ++i) {
        const ChatBoxRender& box = lists.boxes[i];
        const std::string index = std::to_string(i);
        const ChatPixelBox pixels = chat_box_pixel_box(box, width, height);
        command.lists.emplace_back(chat_list_name(i), write_frame_list(box.frames, box.blank_file, total));
        const auto [x, y] = chat_box_position_exprs(box, pixels.w, pixels.h, pixels.x, pixels.y, total);
        const double start = box_start(box);
        const double end = min_of(box.end_seconds, total);
        // The length equals that of box_life, so the blurred patches fade in step with the
        // pictures above them.
        const std::string fades =
            box.transition ? transition_fade_filters(*box.transition, true, start, max_of(end - start, 0.05))
                           : std::string();
        if (box.blur > 0 && box.mask_file) {
            // The mask is a single picture, so it is looped to last as long as the video;
            // "shortest=1" in the blend stops this endless input from keeping the graph running.
            push(args, {"-loop", "1", "-i", *box.mask_file});
            const double sigma = blur_sigma(box.blur, height);
            // One copy of the picture stays as the ground while the other is cropped to the box
            // and blurred. The mask is multiplied into that copy's alpha, so the blur shows only
            // where the mask is light. Crop and overlay use the same x and y, which keeps a moving
            // patch above the pixels it was taken from.
            graph += fill_template(
                "[{0}]split[bg{1}a][bg{1}b];[bg{1}b]crop={2}:{3}:x={4}:y={5},gblur=sigma={6}[bl{1}];"
                "[{7}:v]scale={2}:{3},format=gray[mk{1}];[bl{1}]format=rgba,split[blc1{1}][blc2{1}];"
                "[blc2{1}]alphaextract[bla{1}];[bla{1}][mk{1}]blend=all_mode=multiply:shortest=1[blam{1}];"
                "[blc1{1}][blam{1}]alphamerge{8}[blm{1}];"
                "[bg{1}a][blm{1}]overlay={4}:{5}:enable='between(t,{9},{10})'[vbl{1}];",
                {label, index, integer_text(pixels.w), integer_text(pixels.h), x, y, fixed_text(sigma, 2),
                 integer_text(next), fades, fixed_text(start, 3), fixed_text(end, 3)});
            label = "vbl" + index;
            ++next;
        }
        // Behind the bubbles, over what the box's own blur left: their masks follow the stack's looks.
        if (message_blur_wanted(box)) {
            command.lists.emplace_back(message_mask_list_name(i),
                                       write_frame_list(box.msg_masks, box.blank_file, total));
            // These masks change over time, so they come as a timed list and need no loop.
            push(args, {"-f", "concat", "-safe", "1", "-i", message_mask_list_name(i)});
            // Works like the blur above, except that the grey of the mask becomes the patch's
            // alpha directly.
            graph += fill_template(
                "[{0}]split[mg{1}a][mg{1}b];[mg{1}b]crop={2}:{3}:x={4}:y={5},gblur=sigma={6},format=rgba[mb{"
                "1}];"
                "[{7}:v]scale={2}:{3},format=gray[mm{1}];[mb{1}][mm{1}]alphamerge{8}[mbm{1}];"
                "[mg{1}a][mbm{1}]overlay={4}:{5}:enable='between(t,{9},{10})'[vmb{1}];",
                {label, index, integer_text(pixels.w), integer_text(pixels.h), x, y,
                 fixed_text(blur_sigma(box.msg_blur, height), 2), integer_text(next), fades,
                 fixed_text(start, 3), fixed_text(end, 3)});
            label = "vmb" + index;
            ++next;
        }
        // Added after both blurs, so the box's own pictures lie on top of them and stay sharp.
        push(args, {"-f", "concat", "-safe", "1", "-i", chat_list_name(i)});
        std::string motion;
        if (box.transition) {
            const double life = box_life(box, total);
            motion = transition_fade_filters(*box.transition, true, start, life);
            // The size is worked out for each frame: a picture 200 wide at factor 1.25 becomes
            // 250. It grows from its top left corner, and the position texts shift it back by half
            // the growth so that it stays centred.
            if (auto zoom = transition_zoom_factor(*box.transition, start, life))
                motion += fill_template(
                    ",scale=w='max(2,ceil(iw*({0})))':h='max(2,ceil(ih*({0})))':eval=frame", {*zoom});
            // A listed picture is one frame held for its span: without a steady rate the fade and the
            // zoom would be computed once, at the picture's start, and never move.
            if (!motion.empty()) motion = ",fps=30" + motion;
        }
        graph += fill_template("[{0}:v]format=rgba,setsar=1{1}[ch{2}];[{3}][ch{2}]overlay={4}:{5}[vch{2}];",
                               {integer_text(next), motion, index, label, x, y});
        label = "vch" + index;
        ++next;
    }
    // Each stage ends in a semicolon, and the join below adds its own, so the last one is removed.
    // The graph is expected to hold at least one stage; run_overlay_pass returns earlier when
    // there is nothing to lay over.
    if (!graph.empty()) graph.pop_back();
    // The null filter changes no pixel; it gives the last label the fixed name that "-map" uses.
    graph = tools::add_vaapi_upload(encoder, graph + ";[" + label + "]null[v]", "[v]");
    // The question mark makes the sound optional, so a video without an audio stream does not
    // fail.
    push(args, {"-filter_complex", graph, "-map", "[v]", "-map", "0:a?"});
    tools::push_video_encoder_args(args, encoder, 20);
    // The lists end in an extra entry and may outlast the video, so "-t" cuts the result at the
    // total. The sound is not touched by the overlays and is copied as it is.
    push(args, {"-c:a", "copy", "-t", fixed_text(total, 3), "-movflags", "+faststart", kOverlaidFile});
    return command;
}

// Cancellation and failures up to the end of the ffmpeg run delete the rendered video along with
// the partial result, while NothingToDo leaves it as the finished output. The output path has to
// be absolute, because ffmpeg resolves it from the job folder and the rename from this process's
// own directory.
Result<OverlayPassEnd> run_overlay_pass(const OverlayPassRequest& request) {
    const EditorJob& job = request.job;
    const fs::path& folder = request.job_folder;
    Waited waited;
    std::vector<CaptionFrameRef> captions = job.caption_frames;
    // Lists stored in the job win; the folder is only watched when the list is empty and marked as
    // pending. A wait that runs out leaves it empty, and the pass goes on with what it has.
    // Captions and chat each get the full time limit.
    if (captions.empty() && job.caption_pending)
        captions = wait_for_list<std::vector<CaptionFrameRef>>(folder, kCaptionsFile, read_caption_list,
                                                               request.waits, request.cancel, waited);
    std::vector<ChatBoxRender> boxes = job.chat_boxes;
    if (!waited.cancelled && boxes.empty() && job.chat_pending)
        boxes = wait_for_list<std::vector<ChatBoxRender>>(folder, kChatFile, read_chat_list, request.waits,
                                                          request.cancel, waited);
    const fs::path overlaid = folder / kOverlaidFile;
    const auto give_up = [&] {
        std::error_code ignored;
        fs::remove(overlaid, ignored);
        fs::remove(request.output, ignored);
    };
    if (waited.cancelled || request.cancel.stop_requested()) {
        give_up();
        return OverlayPassEnd::Cancelled;
    }
    const OverlayLists lists = usable_overlay_lists(std::move(captions), std::move(boxes));
    // Tested after the filtering, so lists that held only unusable names also end here, before
    // anything is written.
    if (lists.captions.empty() && lists.boxes.empty()) return OverlayPassEnd::NothingToDo;

    const OverlayCommand command = build_overlay_command(lists, request.output, request.width, request.height,
                                                         request.total_seconds, request.encoder);
    for (const auto& [name, text] : command.lists) {
        if (int code = write_file_bytes(folder / name, text, false)) {
            give_up();
            return error(std::string(name == kCaptionList ? "Erro ao escrever frames da legenda: "
                                                          : "Erro ao escrever frames do chat: ") +
                         std::strerror(code));
        }
    }

    process::SpawnOptions run{.program = request.ffmpeg.program, .args = command.args};
    run.working_dir = folder;
    ActivityState* activity = activity_of(request.states);
    // Has to come before start_child, which takes the options by move.
    if (activity) activity::record_child_command(*activity, request.item_id, run);
    // Both the log and the reader are fed while the child runs, so they have to outlive the wait
    // below; the log is closed only after it.
    tools::CappedLog log;
    auto reader = merge::report_render_progress(request.item_id, request.total_seconds, request.share);
    run.stdout_sink = merge::progress_sink(reader);
    run.stderr_sink = tools::capture_into(log);
    run.stop = request.cancel;
    if (request.states.has<LibraryState>())
        run.publish = library::running_job_pid_publisher(request.states.get<LibraryState>());

    auto started = process::start_child(std::move(run));
    if (!started) {
        give_up();
        return error("Erro ao rodar a legenda: " + started.error_text());
    }
    const process::ChildExit exit = started->wait();
    std::string text = tools::finish_capped_log(std::move(log));
    // Stored before the outcome is judged, so cancelled and failed runs keep their log too.
    if (activity) activity::update_running_details(*activity, request.item_id, {.log = text});
    // A stopped child also exits without success, so the stop request is tested first; otherwise a
    // cancellation would be reported as an ffmpeg error.
    if (request.cancel.stop_requested()) {
        give_up();
        return OverlayPassEnd::Cancelled;
    }
    if (!exit.success()) {
        give_up();
        return error("Legenda/chat: " + tools::classify_ffmpeg_error(text));
    }
    std::error_code failure;
    // The rename replaces the rendered video in one step, but only works when the job folder and
    // the output are on the same file system.
    fs::rename(overlaid, request.output, failure);
    if (failure) return error("Erro ao finalizar legenda: " + failure.message());
    // Comes last because the pictures cannot be made again from the result; until the rename has
    // succeeded they are still needed for another try.
    remove_used_files(folder, lists);
    return OverlayPassEnd::Replaced;
}

}  // namespace qv::editor
