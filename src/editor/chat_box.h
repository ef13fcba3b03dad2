#pragma once
// One chat box attached to an edit: where and when it shows (the render's units) and the pictures
// the interface drew for it, by file name in the edit's job folder. Kept in the job's "chatBoxes"
// and in the job folder's "chat.json". "maskFile" is always written (null without a mask);
// "transition" only when present, "msgBlur" and "msgMasks" only with a blur behind the messages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "caption_burn/caption_job.h"
#include "editor/motion.h"
#include "records/records.h"

namespace qv::editor {

struct ChatBoxRender {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double start_seconds = 0;
    double end_seconds = 0;
    double blur = 0;  // 0..1, behind the box
    std::string blank_file;
    std::optional<std::string> mask_file;
    std::vector<caption_burn::CaptionFrameRef> frames;  // in display order
    std::optional<RegionTransition> transition;
    double msg_blur = 0;  // 0..1, behind each message's bubble
    // White where the bubbles are, one picture per look of the stack; the blank fills the gaps.
    std::vector<caption_burn::CaptionFrameRef> msg_masks;

    bool operator==(const ChatBoxRender&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using B = ChatBoxRender;
        return records::record<B>("ChatBoxRender",                                      //
                                  field("x", &B::x).required(),                         //
                                  field("y", &B::y).required(),                         //
                                  field("width", &B::width).required(),                 //
                                  field("height", &B::height).required(),               //
                                  field("startSeconds", &B::start_seconds).required(),  //
                                  field("endSeconds", &B::end_seconds).required(),      //
                                  field("blur", &B::blur),                              //
                                  field("blankFile", &B::blank_file).required(),        //
                                  field("maskFile", &B::mask_file),                     //
                                  field("frames", &B::frames).required(),               //
                                  field("transition", &B::transition).omit_absent(),    //
                                  field("msgBlur", &B::msg_blur).omit_zero(),           //
                                  field("msgMasks", &B::msg_masks).omit_empty());
    }
};

// The boxes as their own document: compact ("chat.json"), or with a two-space indent.
std::string serialize_chat_boxes(const std::vector<ChatBoxRender>& boxes);
std::string serialize_chat_boxes_pretty(const std::vector<ChatBoxRender>& boxes);

// The text of a "chat.json": a key of a record given twice is refused there ("duplicate field `x`").
Result<std::vector<ChatBoxRender>> read_chat_boxes_text(std::string_view text);

}  // namespace qv::editor
