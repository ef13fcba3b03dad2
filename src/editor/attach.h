#pragma once
// What the interface draws for a queued edit after start_editor: the caption pictures (with
// "captions.json") and the chat boxes (with "chat.json"), written into the edit's job folder and
// recorded in its edit job, which then no longer waits for them.
//
//     TRY(attach_editor_captions(states, {.id = id, .frames = frames}));   // cap_0000.png, …
//     TRY(attach_editor_chat(states, {.id = id, .boxes = boxes}));         // chatblank0.png, chat0_0000.png,
//     …
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "caption_burn/caption_job.h"
#include "editor/chat_box.h"
#include "editor/motion.h"
#include "records/records.h"
#include "shell/states.h"

namespace qv::editor {

// At most this many chat pictures are attached in one call.
inline constexpr std::size_t kMaxChatPictures = 8000;

// The content folder joined with the item's fileName up to its first "/" (not checked for existence).
// "Item não encontrado", "Item sem arquivo", "Pasta do job inválida".
Result<std::filesystem::path> resolve_editor_job_dir(ManagedStates& states, const std::string& id);

struct AttachCaptionsArgs {
    std::string id;
    std::vector<caption_burn::CaptionFrameInput> frames;
    std::optional<std::string> blank;
};

// Writes cap_blank.png and cap_{i:04}.png for the frames that decode (a bad one leaves a gap in the
// numbering), replaces "captions.json", records the list in the item and clears captionPending; the
// recipe goes once "library.json" holds that. An item without an edit job is refused untouched.
Result<void> attach_editor_captions(ManagedStates& states, const AttachCaptionsArgs& args);

// Writes cap_{i:04}.png for each frame whose trimmed base64 decodes to some bytes (a bad one leaves a
// gap in the numbering); the written ones in input order.
std::vector<caption_burn::CaptionFrameRef> write_caption_pictures(
    const std::vector<caption_burn::CaptionFrameInput>& frames, const std::filesystem::path& job_dir);

// The recipe start_editor stored, as it was sent.
Result<Json> get_caption_recipe(ManagedStates& states, const std::string& id);

struct ChatFrameInput {
    std::string path;
    double start = 0;
    double end = 0;

    static constexpr auto json_record() {
        using records::field;
        using F = ChatFrameInput;
        return records::record<F>("ChatFrameInput", field("path", &F::path).required(),
                                  field("start", &F::start).required(), field("end", &F::end).required());
    }
};

struct ChatBoxInput {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double start_seconds = 0;
    double end_seconds = 0;
    double blur = 0;
    std::string blank_path;
    std::optional<std::string> mask_path;  // used only with a blur above 0
    std::optional<RegionTransition> transition;
    std::vector<ChatFrameInput> frames;
    double msg_blur = 0;
    std::vector<ChatFrameInput> msg_masks;  // used only with a msg_blur above 0

    static constexpr auto json_record() {
        using records::field;
        using B = ChatBoxInput;
        return records::record<B>(
            "ChatBoxInput", field("x", &B::x).required(), field("y", &B::y).required(),
            field("width", &B::width).required(), field("height", &B::height).required(),
            field("startSeconds", &B::start_seconds).required(),
            field("endSeconds", &B::end_seconds).required(), field("blur", &B::blur),
            field("blankPath", &B::blank_path).required(), field("maskPath", &B::mask_path),
            field("transition", &B::transition), field("frames", &B::frames).required(),
            field("msgBlur", &B::msg_blur), field("msgMasks", &B::msg_masks));
    }
};

struct AttachChatArgs {
    std::string id;
    std::vector<ChatBoxInput> boxes;
};

// Moves each usable box's staged pictures into the job folder (chatblank{i}.png, chatmask{i}.png,
// chat{i}_{j:04}.png, chatmsg{i}_{j:04}.png), writes "chat.json" whole and records the boxes in the
// item, clearing chatPending. A box with bad geometry or times, no frames, a picture that is not a
// staged file, or a failed move of its blank or a frame is left out; a mask that fails to move only
// takes its blur away. More than kMaxChatPictures pictures, or an item without an edit job, is refused with
// nothing moved.
Result<void> attach_editor_chat(ManagedStates& states, const AttachChatArgs& args);

}  // namespace qv::editor
