#pragma once
// JSON text to a `Json` tree, keeping what the records need to see: whole numbers stay integers
// (1080 is an integer, 1080.0 and 7e2 are floating point), and a key that an object repeats is
// either collapsed (last value wins, first position kept) or kept twice so that a strict record
// reader can refuse it with "duplicate field `{}`".
//
//     auto args = parse_json(text);                          // last occurrence wins
//     auto file = parse_json(text, DuplicateKeys::Keep);     // "config.json": records refuse repeats
//
// Refusals read like "trailing characters at line 1 column 5", "EOF while parsing a value at line 1
// column 0", "expected value at line 2 column 3"; nesting deeper than 128 levels is refused with
// "recursion limit exceeded".
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace qv::records {

enum class DuplicateKeys {
    LastWins,  // the later value replaces the earlier one in the earlier one's place
    Keep,      // both entries stay in the object, in document order (only record readers may see this)
};

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins);

// A copy of `value` in which every repeated key keeps only its last value (at its first position).
Json collapse_duplicate_keys(const Json& value);

}  // namespace qv::records
