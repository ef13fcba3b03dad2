#include "records/read.h"

#include <charconv>
#include <cmath>

namespace qv::records {

namespace {

// Shortest text that reads back as the same double, with ".0" on whole values.
std::string float_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string text(buffer, end);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + Json(value.get<std::string>()).dump();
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

}  // namespace qv::records
