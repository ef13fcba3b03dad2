#pragma once
// Free JSON that the core receives and writes back (chat records, answers built from platform JSON)
// is written compactly with every object's keys in ascending byte order, at every depth.
#include <string>

#include "base/json.h"

namespace qv {

// Invalid UTF-8 is replaced instead of throwing.
inline std::string dump_sorted_compact(const Json& value) {
    // nlohmann's plain json keeps objects in a sorted map.
    const nlohmann::json sorted = value;
    return sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv
