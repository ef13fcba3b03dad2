#pragma once
// Readers for the free-form members of the automation records: objects kept member for member in the
// order read, and an object whose values must all be texts.
#include "base/json.h"
#include "base/result.h"

namespace qv::automations {

// Any JSON object, as it is; anything else (null included) is refused.
Result<Json> read_json_object(const Json& value);
// A JSON object whose every value is a text.
Result<Json> read_text_object(const Json& value);
// The value as it is.
Json write_json_value(const Json& value);

}  // namespace qv::automations
