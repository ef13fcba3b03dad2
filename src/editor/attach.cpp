/*
 * Puts the caption pictures and chat boxes of a queued edit into its job folder and records them
 * in its library item. Both paths run in the same order: find the folder, bring in the pictures,
 * replace a JSON side file, then change the item, so a failed side file leaves the item as it was.
 * Caption pictures arrive as base64 and are decoded by several threads; chat pictures arrive as
 * paths of staged files and are moved. A bad picture costs its frame or its box, while a failure
 * in the later steps ends the call with an error.
 */
#include "editor/attach.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "editor/file_bytes.h"
#include "editor/staging.h"
#include "library/annotations.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "records/parse.h"
#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::editor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecipeFile = "caption_recipe.json";
// Counts the calling thread too, so at most three helpers are started.
constexpr std::size_t kCaptionWriters = 4;
constexpr std::size_t kFramesPerWriter = 16;

// "cap_0007.png"-style names: at least four digits, zero-padded.
std::string numbered_name(std::string_view prefix, std::size_t number, std::string_view suffix) {
    char digits[24];
    // Four is a minimum width: 7 gives "0007" and 12345 stays "12345". The buffer has room for the
    // 20 digits of the largest 64-bit number.
    std::snprintf(digits, sizeof digits, "%04zu", number);
    return std::string(prefix) + digits + std::string(suffix);
}

// Both attach calls pass true for `edit_job_required`, so an item without an edit job is refused
// before anything is written or moved; resolve_editor_job_dir passes false.
Result<fs::path> job_dir_of(ManagedStates& states, const std::string& id, bool edit_job_required) {
    const fs::path content = TRY(settings::ensure_content_dir());
    auto item = library::find_library_item(states.get<LibraryState>(), id);
    if (!item) return error("Item não encontrado");
    if (!item->file_name) return error("Item sem arquivo");
    const std::string& name = *item->file_name;
    // "abc/video.mp4" gives "abc"; without a "/" find answers npos and the whole name is taken as
    // the folder.
    const std::string folder = name.substr(0, name.find('/'));
    // The name comes from "library.json": it must stay one folder of the content folder.
    if (folder.empty() || folder == "." || folder == ".." || folder.find('\0') != std::string::npos)
        return error("Pasta do job inválida");
    if (edit_job_required && !item->editor_job) return error("Item não é uma edição");
    return content / folder;
}

// Writes "{name}.tmp" and renames it over `name`, so a reader sees the old file, none, or the new one.
Result<void> replace_side_file(const fs::path& folder, const std::string& name, std::string_view text,
                               std::string_view write_failure, std::string_view finish_failure) {
    const fs::path target = folder / name;
    // The temporary file sits beside its target, so the rename stays inside one folder and can
    // replace the old file in a single step.
    const fs::path temporary = folder / (name + ".tmp");
    if (int code = write_file_bytes(temporary, text, false))
        return error(std::string(write_failure) + ": " + std::strerror(code));
    std::error_code failure;
    fs::rename(temporary, target, failure);
    if (failure) return error(std::string(finish_failure) + ": " + failure.message());
    return {};
}

// Text that does not decode and text that decodes to zero bytes both answer nullopt, so callers
// have one case for "no picture".
std::optional<std::string> decoded_picture(std::string_view base64) {
    const std::string_view trimmed = trim_ascii(base64);
    // White space outside ASCII is made of bytes from 0x80 up in UTF-8. When both end bytes are
    // below that, the ASCII trim has already removed everything there was to remove.
    const bool plain_ends = trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) < 0x80 &&
                                                static_cast<unsigned char>(trimmed.back()) < 0x80);
    // Other white space than ASCII's only costs a copy.
    auto bytes = plain_ends ? decode_base64_strict(trimmed) : decode_base64_strict(trim_white_space(trimmed));
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(bytes).value();
}

// Chat pictures are taken only from our own staging folder, under the names staging gives.
bool is_staged_picture(const std::string& path) {
    const fs::path file(path);
    return is_staging_name(file.filename().string()) && is_staged_file(file);
}

// The finite check is needed beside the comparisons: an infinite width would pass "> 0", and a NaN
// blur would go through std::clamp unchanged. The span must have a length, so a box from 5 to 5
// seconds is refused.
bool box_usable(const ChatBoxInput& box) {
    const bool finite = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
                        std::isfinite(box.height) && std::isfinite(box.blur) && std::isfinite(box.msg_blur) &&
                        std::isfinite(box.start_seconds) && std::isfinite(box.end_seconds);
    return finite && box.width > 0 && box.height > 0 && box.end_seconds > box.start_seconds &&
           !box.frames.empty();
}

// Counting, checking and moving share these two conditions, so a mask that will not be used is
// neither checked nor moved, and a bad path in it cannot cost the box.
bool mask_wanted(const ChatBoxInput& box) {
    return box.mask_path && box.blur > 0;
}

bool message_masks_wanted(const ChatBoxInput& box) {
    return box.msg_blur > 0 && !box.msg_masks.empty();
}

// The blank and the box mask are not counted. With 100 frames and 20 message masks the count is
// 120, or 100 when msg_blur is 0.
std::size_t picture_count(const ChatBoxInput& box) {
    return box.frames.size() + (message_masks_wanted(box) ? box.msg_masks.size() : 0);
}

bool all_staged(const std::vector<ChatFrameInput>& frames) {
    return std::all_of(frames.begin(), frames.end(),
                       [](const ChatFrameInput& frame) { return is_staged_picture(frame.path); });
}

// Must cover each path that move_chat_box moves: that function does no check of its own.
bool pictures_staged(const ChatBoxInput& box) {
    if (!is_staged_picture(box.blank_path)) return false;
    if (mask_wanted(box) && !is_staged_picture(*box.mask_path)) return false;
    if (message_masks_wanted(box) && !all_staged(box.msg_masks)) return false;
    return all_staged(box.frames);
}

// The bubble masks under their job names; none (and the moved ones removed) when one fails to move.
std::vector<caption_burn::CaptionFrameRef> move_message_masks(const ChatBoxInput& box,
                                                              const std::string& number,
                                                              const fs::path& job_dir) {
    std::vector<caption_burn::CaptionFrameRef> moved;
    for (std::size_t j = 0; j < box.msg_masks.size(); ++j) {
        const ChatFrameInput& mask = box.msg_masks[j];
        std::string file = numbered_name("chatmsg" + number + "_", j, ".png");
        if (!library::move_file_or_copy(mask.path, job_dir / file)) {
            std::error_code ignored;
            // All or none: the caller turns the message blur on only for a list that is not empty,
            // so a partial set must not be returned.
            for (const auto& done : moved) fs::remove(job_dir / done.file, ignored);
            return {};
        }
        moved.push_back({std::move(file), mask.start, mask.end});
    }
    return moved;
}

// Moves the box's pictures into the job folder; none when the blank or a frame could not be moved.
std::optional<ChatBoxRender> move_chat_box(const ChatBoxInput& box, std::size_t i, const fs::path& job_dir) {
    // `i` is the box's place in the request, not among the kept ones: if box 0 is left out, the
    // next one still uses chatblank1.png and chat1_0000.png.
    const std::string number = std::to_string(i);
    ChatBoxRender render;
    render.x = box.x;
    render.y = box.y;
    render.width = box.width;
    render.height = box.height;
    render.start_seconds = box.start_seconds;
    render.end_seconds = box.end_seconds;
    render.blur = std::clamp(box.blur, 0.0, 1.0);
    render.blank_file = "chatblank" + number + ".png";
    if (!library::move_file_or_copy(box.blank_path, job_dir / render.blank_file)) return std::nullopt;
    if (mask_wanted(box)) {
        const std::string mask = "chatmask" + number + ".png";
        // A failed move is not an error here; the box goes on with no mask_file.
        if (library::move_file_or_copy(*box.mask_path, job_dir / mask)) render.mask_file = mask;
    }
    render.frames.reserve(box.frames.size());
    for (std::size_t j = 0; j < box.frames.size(); ++j) {
        const ChatFrameInput& frame = box.frames[j];
        std::string file = numbered_name("chat" + number + "_", j, ".png");
        if (!library::move_file_or_copy(frame.path, job_dir / file)) return std::nullopt;
        render.frames.push_back({std::move(file), frame.start, frame.end});
    }
    if (message_masks_wanted(box)) {
        render.msg_masks = move_message_masks(box, number, job_dir);
        // Set only after the masks have moved; otherwise the render keeps its default. A value of
        // 1.7 becomes 1.
        if (!render.msg_masks.empty()) render.msg_blur = std::clamp(box.msg_blur, 0.0, 1.0);
    }
    // A transition whose two ends are both None has no effect, so it is not recorded.
    if (box.transition &&
        (box.transition->in_kind != TransitionKind::None || box.transition->out_kind != TransitionKind::None))
        render.transition = box.transition;
    return render;
}

// The list and the pending flag change together in one library change. An item that has no edit
// job by then is left as it is.
Result<void> set_item_caption_frames(LibraryState& library, const std::string& id,
                                     std::vector<caption_burn::CaptionFrameRef> frames) {
    return library::change_item_in_place(library, id, [&](library::LibraryItem& item) {
        if (!item.editor_job) return;
        item.editor_job->caption_frames = std::move(frames);
        item.editor_job->caption_pending = false;
    });
}

}  // namespace

// Decoding dominates for thousands of frames: a few threads share them, each frame keeping its place.
std::vector<caption_burn::CaptionFrameRef> write_caption_pictures(
    const std::vector<caption_burn::CaptionFrameInput>& frames, const fs::path& job_dir) {
    // One slot for each frame, sized before the threads start. Each thread writes only the slots
    // whose index it drew, so no lock is needed and the input order survives.
    std::vector<std::optional<caption_burn::CaptionFrameRef>> slots(frames.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter hands out each index once; a thread that draws one past the end
        // stops.
        for (std::size_t i = next++; i < frames.size(); i = next++) {
            auto bytes = decoded_picture(frames[i].base64);
            // The slot stays empty and the number is not reused: if the second of three frames is
            // bad, the files are cap_0000.png and cap_0002.png.
            if (!bytes) continue;
            std::string file = numbered_name("cap_", i, ".png");
            if (write_file_bytes(job_dir / file, *bytes, false) != 0) continue;
            slots[i] = caption_burn::CaptionFrameRef{std::move(file), frames[i].start, frames[i].end};
        }
    };
    // One helper for each 16 full frames: 15 frames give none, 40 give two, 1000 give three.
    // hardware_concurrency may answer 0 when the number is unknown, and then the calling thread
    // does all the work.
    const std::size_t helpers = std::min<std::size_t>(
        {kCaptionWriters - 1, frames.size() / kFramesPerWriter, std::thread::hardware_concurrency()});
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    // Destroying a jthread joins it, so this waits for the helpers; reading the slots before it
    // would race with their writes.
    threads.clear();
    std::vector<caption_burn::CaptionFrameRef> written;
    for (auto& slot : slots)
        if (slot) written.push_back(std::move(*slot));
    return written;
}

Result<fs::path> resolve_editor_job_dir(ManagedStates& states, const std::string& id) {
    return job_dir_of(states, id, false);
}

Result<void> attach_editor_captions(ManagedStates& states, const AttachCaptionsArgs& args) {
    const fs::path job_dir = TRY(job_dir_of(states, args.id, true));
    // The blank is optional to the end: one that does not decode or cannot be written is passed
    // over and the frames still go in.
    if (args.blank) {
        if (auto blank = decoded_picture(*args.blank))
            (void)write_file_bytes(job_dir / "cap_blank.png", *blank, false);
    }
    std::vector<caption_burn::CaptionFrameRef> written = write_caption_pictures(args.frames, job_dir);
    // The text is made from `written` before the next step moves the list away.
    TRY(replace_side_file(job_dir, "captions.json", caption_burn::serialize_caption_frames(written),
                          "Erro ao gravar legenda", "Erro ao finalizar legenda"));
    TRY(set_item_caption_frames(states.get<LibraryState>(), args.id, std::move(written)));
    // Only now: while "library.json" still says pending, the recipe is what the interface draws from.
    std::error_code ignored;
    fs::remove(job_dir / kRecipeFile, ignored);
    return {};
}

// Works for an item without an edit job too. Once attach_editor_captions has removed the recipe,
// this answers the "não encontrada" error.
Result<Json> get_caption_recipe(ManagedStates& states, const std::string& id) {
    const fs::path job_dir = TRY(resolve_editor_job_dir(states, id));
    auto file = records::read_whole_file(job_dir / kRecipeFile);
    if (file.failure != 0)
        return error("Receita de legenda não encontrada: " + std::string(std::strerror(file.failure)));
    auto recipe = records::parse_json(file.text);
    if (!recipe) return error("Receita de legenda inválida: " + recipe.error_text());
    return std::move(recipe).value();
}

Result<void> attach_editor_chat(ManagedStates& states, const AttachChatArgs& args) {
    const fs::path job_dir = TRY(job_dir_of(states, args.id, true));
    // The sum covers the whole request, boxes that will be left out included, and is checked
    // before any move: three boxes of 3000 frames make 9000 and are refused.
    std::size_t pictures = 0;
    for (const auto& box : args.boxes) pictures += picture_count(box);
    if (pictures > kMaxChatPictures)
        return error("Imagens de chat demais: " + std::to_string(pictures) + " (máximo " +
                     std::to_string(kMaxChatPictures) + ")");

    std::vector<ChatBoxRender> kept;
    for (std::size_t i = 0; i < args.boxes.size(); ++i) {
        const ChatBoxInput& box = args.boxes[i];
        // Every picture is checked before the first one moves: a refused box leaves its files in place.
        if (!box_usable(box) || !pictures_staged(box)) continue;
        if (auto render = move_chat_box(box, i, job_dir)) kept.push_back(std::move(*render));
    }
    // Written even when no box was kept, so the list from an earlier call does not remain.
    TRY(replace_side_file(job_dir, "chat.json", serialize_chat_boxes(kept), "Erro ao gravar chat",
                          "Erro ao finalizar chat"));
    return library::set_item_chat_boxes(states.get<LibraryState>(), args.id, std::move(kept));
}

}  // namespace qv::editor
