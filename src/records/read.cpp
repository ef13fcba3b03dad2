/*
 * Builds the refusal texts that the reading templates return when a JSON value does not fit. The
 * type, value and length refusals share one pattern, what was found and then what was expected,
 * and the first two name the found value through describe_unexpected. Nothing here keeps state or
 * decides whether a value is acceptable; the callers do that.
 */
#include "records/read.h"

#include "records/write.h"

namespace qv::records {

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        // Unsigned numbers are read as such, since those above the signed 64-bit maximum would
        // come out negative through the branch above.
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            // Dumping adds the quotes and escapes. The replace handler substitutes invalid UTF-8,
            // where the default handler would throw while an error is being described.
            return "string " +
                   Json(value.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

UserError invalid_type(const Json& value, std::string_view expected) {
    return error("invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected));
}

UserError invalid_value(const Json& value, std::string_view expected) {
    return error("invalid value: " + describe_unexpected(value) + ", expected " + std::string(expected));
}

UserError invalid_length(std::size_t length, std::string_view expected) {
    return error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

UserError missing_field(std::string_view key) {
    return error("missing field `" + std::string(key) + "`");
}

UserError duplicate_field(std::string_view key) {
    return error("duplicate field `" + std::string(key) + "`");
}

// `names` must point to at least `count` entries. Two names give "expected `a` or `b`", three give
// "expected one of `a`, `b`, `c`".
UserError unknown_variant(std::string_view text, const std::string_view* names, std::size_t count) {
    std::string expected;
    if (count == 0) {
        expected = "there are no variants";
        return error("unknown variant `" + std::string(text) + "`, " + expected);
    }
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (count == 1) {
        expected = quoted(names[0]);
    } else if (count == 2) {
        expected = quoted(names[0]) + " or " + quoted(names[1]);
    } else {
        expected = "one of ";
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) expected += ", ";
            expected += quoted(names[i]);
        }
    }
    return error("unknown variant `" + std::string(text) + "`, expected " + expected);
}

namespace detail {

// read_record passes the count of all declared fields, optional ones included, even though only a
// missing required field leads to this text.
std::string record_length_text(std::string_view name, std::size_t fields) {
    return "struct " + std::string(name) + " with " + std::to_string(fields) +
           (fields == 1 ? " element" : " elements");
}

}  // namespace detail

}  // namespace qv::records
