#pragma once
// One JSON type for the whole core: objects keep the order in which keys were written,
// so every record serializes in its own key order.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

using Json = nlohmann::ordered_json;

// Compact text for the wire; invalid UTF-8 is replaced instead of throwing.
inline std::string dump_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Two-space pretty text, the layout of every store.
inline std::string dump_pretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Parses a document; on failure the parser's message without its "[json.exception.…] " tag.
inline Result<Json> parse_json(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& failure) {
        std::string_view message = failure.what();
        if (message.starts_with("[")) {
            auto end = message.find("] ");
            if (end != std::string_view::npos) message.remove_prefix(end + 2);
        }
        return error(std::string(message));
    }
}

}  // namespace qv
