#pragma once
// Writing typed values as JSON: records in their declared key order, enumerations as their names,
// floating-point numbers in the shortest text that reads back to the same value (a whole value keeps
// ".0"), a number that is not finite as null. 32-bit floats are written at their own precision, so a
// volume of 0.1f is 0.1, not 0.10000000149011612.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "records/fields.h"

namespace qv::records {

// "1.0", "0.1", "1e+20": the shortest text that reads back as `value` ("NaN", "inf" when not finite).
std::string float_text(double value);

// A 64-bit float as JSON: null when not finite.
Json f64_json(double value);
// A 32-bit float as JSON: its shortest 32-bit text taken as the 64-bit number; null when not finite.
Json f32_json(float value);

template <class T, class = void>
struct JsonWrite;  // static Json write(const T&)

template <class T>
Json write_json(const T& value) {
    return JsonWrite<T>::write(value);
}

// Two-space pretty text (the stores' layout, no newline at the end) and compact text (answers, events).
template <class T>
std::string write_pretty(const T& value) {
    return dump_pretty(write_json(value));
}
template <class T>
std::string write_compact(const T& value) {
    return dump_compact(write_json(value));
}

template <>
struct JsonWrite<Json> {
    static Json write(const Json& v) { return v; }
};

template <>
struct JsonWrite<bool> {
    static Json write(bool v) { return Json(v); }
};

template <>
struct JsonWrite<std::string> {
    static Json write(const std::string& v) { return Json(v); }
};

template <class T>
struct JsonWrite<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json write(T v) { return Json(v); }
};

template <>
struct JsonWrite<double> {
    static Json write(double v) { return f64_json(v); }
};

template <>
struct JsonWrite<float> {
    static Json write(float v) { return f32_json(v); }
};

template <class T>
struct JsonWrite<std::optional<T>> {
    static Json write(const std::optional<T>& v) { return v ? JsonWrite<T>::write(*v) : Json(nullptr); }
};

template <class T>
struct JsonWrite<std::vector<T>> {
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        auto& elements = *out.get_ptr<Json::array_t*>();
        elements.reserve(v.size());
        for (const auto& element : v) elements.push_back(JsonWrite<T>::write(element));
        return out;
    }
};

namespace detail {

using ObjectEntries = Json::object_t::Container;

// Appends without the ordered map's search for an existing key: the caller's keys are distinct.
inline void append_member(Json& object, std::string key, Json value) {
    static_cast<ObjectEntries&>(*object.get_ptr<Json::object_t*>())
        .emplace_back(std::move(key), std::move(value));
}

template <class M>
bool is_empty_value(const M& value) {
    if constexpr (is_std_optional_v<M>)
        return !value.has_value();
    else if constexpr (std::is_same_v<M, bool>)
        return !value;
    else if constexpr (requires { value.empty(); })
        return value.empty();
    else
        return false;
}

// Whether the field's write rule keeps `value`; both writers ask this, so their output never differs.
template <class F>
bool is_written(const F& f, const typename F::Member& value) {
    switch (f.write) {
        case WriteRule::Never:
            return false;
        case WriteRule::OmitAbsent:
            if constexpr (is_std_optional_v<typename F::Member>) return value.has_value();
            return true;
        case WriteRule::OmitEmpty:
            return !is_empty_value(value);
        case WriteRule::OmitZero:
            if constexpr (std::is_arithmetic_v<typename F::Member>) return value != 0;
            return true;
        case WriteRule::Always:
            return true;
    }
    return true;
}

template <class F>
void write_field(const F& f, const typename F::Record& record, Json& out) {
    const auto& value = record.*f.member;
    if (!is_written(f, value)) return;
    append_member(out, std::string(f.key),
                  f.write_with ? f.write_with(value) : JsonWrite<typename F::Member>::write(value));
}

}  // namespace detail

// Keys in the map's order (ascending for std::map).
template <class T>
struct JsonWrite<std::map<std::string, T>> {
    static Json write(const std::map<std::string, T>& v) {
        Json out = Json::object();
        for (const auto& [key, element] : v) detail::append_member(out, key, JsonWrite<T>::write(element));
        return out;
    }
};

template <class E>
struct JsonWrite<E, std::enable_if_t<is_named_enum_v<E>>> {
    static Json write(E v) {
        static constexpr auto spec = enum_spec<E>();
        return Json(std::string(spec.name_of(v)));
    }
};

template <class T>
Json write_record(const T& record) {
    static constexpr auto spec = record_spec<T>();
    Json out = Json::object();
    std::apply([&](const auto&... f) { (detail::write_field(f, record, out), ...); }, spec.fields);
    return out;
}

template <class T>
struct JsonWrite<T, std::enable_if_t<is_record_v<T>>> {
    static Json write(const T& v) { return write_record(v); }
};

}  // namespace qv::records
