#pragma once
// The platform's web API as its own web client calls it: one POST of a JSON body that carries the
// client's identity, answered with JSON. A refusal (403 or 429) is told apart from every other failure
// so callers can answer "BLOCKED:" texts.
//
//     auto reply = post_innertube("live_chat/get_live_chat", {{"continuation", token}}, context);
//     if (reply.kind == InnertubeReply::Kind::Blocked) return error(blocked_error("consulta do chat"));
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.h"
#include "youtube_live/pages.h"

namespace qv::youtube_live {

struct InnertubeReply {
    enum class Kind { Value, Blocked, NoAnswer };
    Kind kind = Kind::NoAnswer;
    Json value;  // set for Value
};

// The request JSON is {"context": {"client": {...}}} with each member of an object `body` copied over
// the top level. The endpoint's segments and the key are percent-encoded into the address.
InnertubeReply post_innertube(std::string_view endpoint, const Json& body, const LiveChatContext& identity,
                              std::stop_token stop = {});

// "BLOCKED: {subject}": the form of every refusal by the platform, which the interface backs off from.
std::string blocked_error(std::string_view subject);

}  // namespace qv::youtube_live
