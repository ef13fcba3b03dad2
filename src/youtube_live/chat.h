#pragma once
// The network side of reading one live video's chat: the interface keeps the token and the client
// identity and hands them back on every poll, so nothing is kept here between calls.
#include <string>
#include <string_view>

#include "base/result.h"
#include "youtube_live/pages.h"

namespace qv::youtube_live {

// Loads the chat's pop-out page: {"context": {...}, "continuation": "..."} as compact JSON.
Result<std::string> open_live_chat(std::string_view video_id);

// One batch of chat: {"actions": [...], "continuation": text or null, "timeoutMs": number or null}.
Result<std::string> poll_live_chat(const std::string& continuation, const LiveChatContext& identity);

// The members of a get_live_chat answer, as poll_live_chat writes them.
Json live_chat_page(const Json& answer);

}  // namespace qv::youtube_live
