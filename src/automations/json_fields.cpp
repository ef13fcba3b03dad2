/*
 * Checks the shape of free-form JSON members, building any error from the offending value, and
 * hands accepted values back unchanged.
 */
#include "automations/json_fields.h"

#include "records/read.h"

namespace qv::automations {

Result<Json> read_json_object(const Json& value) {
    if (!value.is_object()) return records::invalid_type(value, "a map");
    return value;
}

Result<Json> read_text_object(const Json& value) {
    if (!value.is_object()) return records::invalid_type(value, "a map");
    // An empty object passes, having no member to fail.
    for (const auto& [key, member] : value.items())
        if (!member.is_string()) return records::invalid_type(member, "a string");
    return value;
}

Json write_json_value(const Json& value) {
    return value;
}

}  // namespace qv::automations
