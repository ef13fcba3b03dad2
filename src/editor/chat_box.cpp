/*
 * Turns lists of chat boxes into JSON text and back, relying on the record type's field table for
 * both directions.
 */
#include "editor/chat_box.h"

namespace qv::editor {

std::string serialize_chat_boxes(const std::vector<ChatBoxRender>& boxes) {
    return records::write_compact(boxes);
}

std::string serialize_chat_boxes_pretty(const std::vector<ChatBoxRender>& boxes) {
    return records::write_pretty(boxes);
}

Result<std::vector<ChatBoxRender>> read_chat_boxes_text(std::string_view text) {
    // Keeps repeated keys so the record reader can refuse them.
    auto document = TRY(records::parse_json(text, records::DuplicateKeys::Keep));
    return records::read_json<std::vector<ChatBoxRender>>(document);
}

}  // namespace qv::editor
