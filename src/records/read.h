#pragma once
// Reading typed values out of JSON with the reader's own refusal texts
// ("invalid type: null, expected a string", "invalid value: integer `300`, expected u8").
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace qv::records {

// How a JSON value is named in a refusal: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const Json& value);

// "invalid type: {unexpected}, expected {expected}"
UserError invalid_type(const Json& value, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
UserError invalid_value(const Json& value, std::string_view expected);

template <class T, class = void>
struct JsonRead;  // static Result<T> read(const Json&)

template <class T>
Result<T> read_json(const Json& value) {
    return JsonRead<T>::read(value);
}

template <>
struct JsonRead<std::string> {
    static Result<std::string> read(const Json& v) {
        if (!v.is_string()) return invalid_type(v, "a string");
        return v.get<std::string>();
    }
};

template <>
struct JsonRead<bool> {
    static Result<bool> read(const Json& v) {
        if (!v.is_boolean()) return invalid_type(v, "a boolean");
        return v.get<bool>();
    }
};

template <>
struct JsonRead<Json> {
    static Result<Json> read(const Json& v) { return v; }
};

template <class T>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else return "i64";
}

// Whole numbers only: a fraction such as 1080.0 is refused as a floating point.
template <class T>
struct JsonRead<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Result<T> read(const Json& v) {
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return invalid_value(v, integer_name<T>());
            return static_cast<T>(n);
        }
        if (v.is_number_integer()) {
            auto n = v.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (n < 0) return invalid_value(v, integer_name<T>());
                if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return invalid_value(v, integer_name<T>());
            } else {
                if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    return invalid_value(v, integer_name<T>());
            }
            return static_cast<T>(n);
        }
        return invalid_type(v, integer_name<T>());
    }
};

template <>
struct JsonRead<double> {
    static Result<double> read(const Json& v) {
        if (!v.is_number()) return invalid_type(v, "f64");
        return v.get<double>();
    }
};

template <>
struct JsonRead<float> {
    static Result<float> read(const Json& v) {
        if (!v.is_number()) return invalid_type(v, "f32");
        return static_cast<float>(v.get<double>());
    }
};

// An optional value: null reads as absent.
template <class T>
struct JsonRead<std::optional<T>> {
    static Result<std::optional<T>> read(const Json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto inner = JsonRead<T>::read(v);
        if (!inner) return std::move(inner).error();
        return std::optional<T>(std::move(inner).value());
    }
};

template <class T>
struct JsonRead<std::vector<T>> {
    static Result<std::vector<T>> read(const Json& v) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& element : v) {
            auto item = JsonRead<T>::read(element);
            if (!item) return std::move(item).error();
            out.push_back(std::move(item).value());
        }
        return out;
    }
};

template <class T>
struct JsonRead<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> read(const Json& v) {
        if (!v.is_object()) return invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (const auto& [key, element] : v.items()) {
            auto item = JsonRead<T>::read(element);
            if (!item) return std::move(item).error();
            out[key] = std::move(item).value();
        }
        return out;
    }
};

}  // namespace qv::records
