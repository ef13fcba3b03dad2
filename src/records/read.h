#pragma once
// Reading typed values out of JSON with the reader's own refusal texts:
//   "invalid type: null, expected a string"          a value of the wrong JSON type
//   "invalid value: integer `300`, expected u8"      a whole number out of the member's range
//   "missing field `key`"                            a required field left out
//   "duplicate field `key`"                          a record key given twice (DuplicateKeys::Keep)
//   "unknown variant `x`, expected one of `a`, `b`, `c`"
//   "invalid length 1, expected struct X with 3 elements" / "… expected fewer elements in array"
// Whole-number members refuse fractions and exponents (1080.0, 7e2) as "floating point".
#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/fields.h"
#include "records/parse.h"

namespace qv::records {

// How a JSON value is named in a refusal: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_unexpected(const Json& value);

// "invalid type: {unexpected}, expected {expected}"
UserError invalid_type(const Json& value, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
UserError invalid_value(const Json& value, std::string_view expected);
// "invalid length {length}, expected {expected}"
UserError invalid_length(std::size_t length, std::string_view expected);
// "missing field `{key}`", "duplicate field `{key}`"
UserError missing_field(std::string_view key);
UserError duplicate_field(std::string_view key);
// "unknown variant `{text}`, expected one of `a`, `b`" (or "expected `a`", "expected `a` or `b`")
UserError unknown_variant(std::string_view text, const std::string_view* names, std::size_t count);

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

// A free JSON value: anything, null included, taken as it is.
template <>
struct JsonRead<Json> {
    static Result<Json> read(const Json& v) { return v; }
};

template <class T>
constexpr const char* integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return "i8";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else
        return "i64";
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

// Any JSON number, whole or not. A value that is not finite (only a tree built in memory can hold
// one) is refused: it could only be written as null, which would not read back.
template <>
struct JsonRead<double> {
    static Result<double> read(const Json& v) {
        if (!v.is_number()) return invalid_type(v, "f64");
        const double wide = v.get<double>();
        if (!std::isfinite(wide)) return invalid_value(v, "a finite f64");
        return wide;
    }
};

// Any JSON number, taken to the nearest 32-bit value. A number that would round to infinity
// (1e39) is refused for the same reason as a non-finite f64.
template <>
struct JsonRead<float> {
    static Result<float> read(const Json& v) {
        if (!v.is_number()) return invalid_type(v, "f32");
        const double wide = v.get<double>();
        // Halfway between the largest float and 2^128: from here on the nearest float is infinity.
        constexpr double overflow = 0x1.ffffffp+127;
        if (!std::isfinite(wide) || std::fabs(wide) >= overflow)
            return invalid_value(v, "a number in the f32 range");
        return static_cast<float>(wide);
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

// A list: one refused element refuses the whole list.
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

// A map keyed by text; a key given twice keeps its last value.
template <class T>
struct JsonRead<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> read(const Json& v) {
        if (!v.is_object()) return invalid_type(v, "a map");
        std::map<std::string, T> out;
        for (const auto& [key, element] : v.items()) {
            auto item = JsonRead<T>::read(element);
            if (!item) return std::move(item).error();
            out.insert_or_assign(key, std::move(item).value());
        }
        return out;
    }
};

// An enumeration with json_enum(): its exact name as a string; with the spec's unit_objects also
// {"name": null}.
template <class E>
struct JsonRead<E, std::enable_if_t<is_named_enum_v<E>>> {
    static Result<E> read(const Json& v) {
        static constexpr auto spec = enum_spec<E>();
        if (v.is_string()) return by_name(v.get_ref<const std::string&>());
        if (spec.unit_objects && v.is_object()) {
            if (v.size() != 1) return invalid_value(v, "map with a single key");
            auto only = v.begin();
            if (!only.value().is_null()) return invalid_type(only.value(), "unit variant");
            return by_name(only.key());
        }
        return invalid_type(v, "enum " + std::string(spec.name));
    }

  private:
    static Result<E> by_name(const std::string& text) {
        static constexpr auto spec = enum_spec<E>();
        if (auto value = spec.from_name(text)) return *value;
        return unknown_variant(text, spec.names.data(), spec.names.size());
    }
};

namespace detail {

template <class F>
Result<void> read_field(const F& f, const Json& value, typename F::Record& out) {
    using M = typename F::Member;
    if (value.is_null()) {
        if (f.presence == Presence::NullDefault) return {};
        if constexpr (is_std_optional_v<M>) {
            if (f.presence == Presence::Optional) {
                out.*f.member = std::nullopt;
                return {};
            }
        }
    }
    Json collapsed;
    if (f.collapse_repeats) collapsed = collapse_duplicate_keys(value);
    const Json& source = f.collapse_repeats ? collapsed : value;
    auto read = f.read_with ? f.read_with(source) : JsonRead<M>::read(source);
    if (!read) return std::move(read).error();
    out.*f.member = std::move(read).value();
    return {};
}

template <class Spec, std::size_t... I>
int field_index(const Spec& spec, std::string_view key, std::index_sequence<I...>) {
    int found = -1;
    (void)((std::get<I>(spec.fields).key == key ? (found = static_cast<int>(I), true) : false) || ...);
    return found;
}

template <class Spec, class T, std::size_t... I>
Result<void> read_field_at(const Spec& spec, std::size_t index, const Json& value, T& out,
                           std::index_sequence<I...>) {
    Result<void> result;
    (void)((index == I ? (result = read_field(std::get<I>(spec.fields), value, out), true) : false) || ...);
    return result;
}

template <class Spec, std::size_t... I>
const std::string_view* first_missing_required(const Spec& spec, const std::bitset<Spec::size>& seen,
                                               std::index_sequence<I...>) {
    const std::string_view* missing = nullptr;
    (void)(((std::get<I>(spec.fields).presence == Presence::Required && !seen[I])
                ? (missing = &std::get<I>(spec.fields).key, true)
                : false) ||
           ...);
    return missing;
}

std::string record_length_text(std::string_view name, std::size_t fields);

}  // namespace detail

// Reads a declared record from an object (or, unless objects_only, from an array of its values in
// field order). Unknown keys are skipped with their values; the first error anywhere is the answer.
template <class T>
Result<T> read_record(const Json& v) {
    static constexpr auto spec = record_spec<T>();
    using Spec = std::remove_cv_t<decltype(spec)>;
    constexpr auto indices = std::make_index_sequence<Spec::size>{};
    T out{};
    if (v.is_object()) {
        std::bitset<Spec::size> seen;
        for (const auto& [key, value] : *v.template get_ptr<const Json::object_t*>()) {
            int index = detail::field_index(spec, key, indices);
            if (index < 0) continue;
            if (seen[index] && spec.refuse_duplicates) return duplicate_field(key);
            seen.set(index);
            if (auto read = detail::read_field_at(spec, index, value, out, indices); !read)
                return std::move(read).error();
        }
        if (auto missing = detail::first_missing_required(spec, seen, indices))
            return missing_field(*missing);
        return out;
    }
    if (v.is_array() && spec.array_form) {
        const auto& elements = *v.template get_ptr<const Json::array_t*>();
        const std::size_t given = elements.size();
        for (std::size_t i = 0; i < given && i < Spec::size; ++i)
            if (auto read = detail::read_field_at(spec, i, elements[i], out, indices); !read)
                return std::move(read).error();
        if (given < Spec::size) {
            std::bitset<Spec::size> seen;
            for (std::size_t i = 0; i < given; ++i) seen.set(i);
            if (detail::first_missing_required(spec, seen, indices))
                return invalid_length(given, detail::record_length_text(spec.name, Spec::size));
        }
        if (given > Spec::size) return invalid_length(given, "fewer elements in array");
        return out;
    }
    return invalid_type(v, "struct " + std::string(spec.name));
}

template <class T>
struct JsonRead<T, std::enable_if_t<is_record_v<T>>> {
    static Result<T> read(const Json& v) { return read_record<T>(v); }
};

}  // namespace qv::records
