#pragma once
// Reading records straight from simdjson's parsed form, with no JSON tree in between: the large stores
// ("library.json") load this way. The rules are read.h's, rule for rule, but no refusal texts are kept
// here: a value this reader does not take (a refusal, a repeated key, a record in array form, a type
// with a reader of its own) goes to read.h's reader on that value's JSON tree, which answers with its
// own text. simdjson takes exactly the documents the reference parser takes (strict UTF-8, no lone
// surrogates, whole numbers up to 64 bits, nesting up to kMaxJsonDepth); any other it refuses, and the
// reference parser gives the refusal and its place.
//
//     std::size_t dropped = 0;
//     auto items = records::fast::read_array_text<LibraryItem>(text, read_library_item, dropped);
//     if (!items) …   // not a JSON array simdjson read: take the reference path
#include <simdjson.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "records/fields.h"
#include "records/parse.h"
#include "records/read.h"
#include "records/store_file.h"

namespace qv::records::fast {

using Element = simdjson::dom::element;

namespace detail {
// While a field whose repeated keys are collapsed is read: records take each key's last value, and the
// trees made for readers of their own are made the same way.
inline thread_local bool t_collapsing = false;
inline DuplicateKeys tree_duplicates() {
    return t_collapsing ? DuplicateKeys::LastWins : DuplicateKeys::Keep;
}
struct Collapsing {
    Collapsing() { t_collapsing = true; }
    ~Collapsing() { t_collapsing = false; }
    Collapsing(const Collapsing&) = delete;
    Collapsing& operator=(const Collapsing&) = delete;
};
}  // namespace detail

// Parses `text` and hands its root to `use`; false when simdjson refuses the text.
bool parse(std::string_view text, const std::function<void(Element)>& use);

// The element as a JSON tree, numbers of the kinds the reference parser gives.
Json to_json(Element element, DuplicateKeys duplicates = DuplicateKeys::Keep);

template <class T, class = void>
struct Read {
    // Types with readers of their own read their JSON tree.
    static bool read(Element e, T& out) {
        auto value = JsonRead<T>::read(to_json(e, detail::tree_duplicates()));
        if (!value) return false;
        out = std::move(value).value();
        return true;
    }
};

template <class T>
bool read_value(Element e, T& out) {
    return Read<T>::read(e, out);
}

template <>
struct Read<std::string> {
    static bool read(Element e, std::string& out) {
        std::string_view text;
        if (e.get_string().get(text)) return false;
        out.assign(text);
        return true;
    }
};

template <>
struct Read<bool> {
    static bool read(Element e, bool& out) { return !e.get_bool().get(out); }
};

template <>
struct Read<Json> {
    static bool read(Element e, Json& out) {
        out = to_json(e, detail::tree_duplicates());
        return true;
    }
};

template <class T>
struct Read<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool read(Element e, T& out) {
        if (e.type() == simdjson::dom::element_type::UINT64) {
            std::uint64_t n = e.get_uint64().value_unsafe();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(n);
            return true;
        }
        if (e.type() != simdjson::dom::element_type::INT64) return false;
        std::int64_t n = e.get_int64().value_unsafe();
        if constexpr (std::is_unsigned_v<T>) {
            if (n < 0 ||
                static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return false;
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                return false;
        }
        out = static_cast<T>(n);
        return true;
    }
};

// Any number, as the reference reader takes it as a 64-bit float.
inline bool number_value(Element e, double& out) {
    switch (e.type()) {
        case simdjson::dom::element_type::INT64:
            out = static_cast<double>(e.get_int64().value_unsafe());
            return true;
        case simdjson::dom::element_type::UINT64:
            out = static_cast<double>(e.get_uint64().value_unsafe());
            return true;
        case simdjson::dom::element_type::DOUBLE:
            out = e.get_double().value_unsafe();
            return true;
        default:
            return false;
    }
}

template <>
struct Read<double> {
    static bool read(Element e, double& out) { return number_value(e, out) && std::isfinite(out); }
};

template <>
struct Read<float> {
    static bool read(Element e, float& out) {
        double wide = 0;
        constexpr double overflow = 0x1.ffffffp+127;  // as read.h: from here on the nearest float is infinity
        if (!number_value(e, wide) || !std::isfinite(wide) || std::fabs(wide) >= overflow) return false;
        out = static_cast<float>(wide);
        return true;
    }
};

template <class T>
struct Read<std::optional<T>> {
    static bool read(Element e, std::optional<T>& out) {
        if (e.is_null()) {
            out.reset();
            return true;
        }
        T inner{};
        if (!Read<T>::read(e, inner)) return false;
        out = std::move(inner);
        return true;
    }
};

template <class T>
struct Read<std::vector<T>> {
    static bool read(Element e, std::vector<T>& out) {
        simdjson::dom::array array;
        if (e.get_array().get(array)) return false;
        out.clear();
        out.reserve(array.size());
        for (Element element : array) {
            T item{};
            if (!Read<T>::read(element, item)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }
};

template <class E>
struct Read<E, std::enable_if_t<is_named_enum_v<E>>> {
    static bool read(Element e, E& out) {
        static constexpr auto spec = enum_spec<E>();
        std::string_view text;
        if (e.get_string().get(text)) return false;  // {"name": null} is read.h's
        auto value = spec.from_name(text);
        if (!value) return false;
        out = *value;
        return true;
    }
};

namespace detail {

template <class F>
bool read_field(const F& f, Element value, typename F::Record& out) {
    using M = typename F::Member;
    if (f.collapse_repeats && !t_collapsing) {
        Collapsing collapsing;
        return read_field(f, value, out);
    }
    if (value.is_null()) {
        if (f.presence == Presence::NullDefault) return true;
        if constexpr (is_std_optional_v<M>) {
            if (f.presence == Presence::Optional) {
                out.*f.member = std::nullopt;
                return true;
            }
        }
    }
    if (f.read_with) {
        auto read = f.read_with(to_json(value, tree_duplicates()));
        if (!read) return false;
        out.*f.member = std::move(read).value();
        return true;
    }
    M member{};
    if (!Read<M>::read(value, member)) return false;
    out.*f.member = std::move(member);
    return true;
}

template <class Spec, class T, std::size_t... I>
bool read_field_at(const Spec& spec, std::size_t index, Element value, T& out, std::index_sequence<I...>) {
    bool read = false;
    (void)((index == I ? (read = read_field(std::get<I>(spec.fields), value, out), true) : false) || ...);
    return read;
}

template <class Spec, std::size_t... I>
constexpr std::array<std::string_view, Spec::size> field_keys(const Spec& spec, std::index_sequence<I...>) {
    return {std::get<I>(spec.fields).key...};
}

}  // namespace detail

template <class T>
struct Read<T, std::enable_if_t<is_record_v<T>>> {
    static bool read(Element e, T& out) {
        static constexpr auto spec = record_spec<T>();
        using Spec = std::remove_cv_t<decltype(spec)>;
        constexpr auto indices = std::make_index_sequence<Spec::size>{};
        simdjson::dom::object object;
        if (e.get_object().get(object)) return false;  // the array form is read.h's
        out = T{};
        // Keys mostly come in the order the writer puts them: the field after the last one found is
        // tried first.
        static constexpr auto keys = detail::field_keys(spec, indices);
        std::size_t next = 0;
        const auto index_of = [&](std::string_view key) {
            const int index = next < keys.size() && keys[next] == key
                                  ? static_cast<int>(next)
                                  : records::detail::field_index(spec, key, indices);
            if (index >= 0) next = static_cast<std::size_t>(index) + 1;
            return index;
        };
        std::bitset<Spec::size> seen;
        if (detail::t_collapsing) {
            // Only a key's last value is read, as if the earlier ones were never there.
            std::array<Element, Spec::size> last{};
            for (auto [key, value] : object) {
                int index = index_of(key);
                if (index < 0) continue;
                seen.set(index);
                last[index] = value;
            }
            for (std::size_t index = 0; index < Spec::size; ++index)
                if (seen[index] && !detail::read_field_at(spec, index, last[index], out, indices))
                    return false;
            return records::detail::first_missing_required(spec, seen, indices) == nullptr;
        }
        for (auto [key, value] : object) {
            int index = index_of(key);
            if (index < 0) continue;
            if (seen[index] && spec.refuse_duplicates) return false;
            seen.set(index);
            if (!detail::read_field_at(spec, index, value, out, indices)) return false;
        }
        return records::detail::first_missing_required(spec, seen, indices) == nullptr;
    }
};

// A JSON array of T read straight from its text: each element by this reader, or, when it does not
// take it, by `read_element` on the element's JSON tree (whose refusal drops it, counted in `dropped`).
// None when simdjson refuses the text or the value is not an array: the reference path decides then.
template <class T, class Reader>
std::optional<std::vector<T>> read_array_text(std::string_view text, Reader read_element,
                                              std::size_t& dropped) {
    std::optional<std::vector<T>> out;
    parse(text, [&](Element root) {
        simdjson::dom::array array;
        if (root.get_array().get(array)) return;
        out.emplace();
        out->reserve(array.size());
        for (Element element : array) {
            T item{};
            if (Read<T>::read(element, item)) {
                out->push_back(std::move(item));
                continue;
            }
            Result<T> read = read_element(to_json(element));
            if (read)
                out->push_back(std::move(read).value());
            else
                ++dropped;
        }
    });
    return out;
}

// A store holding one array, read as library::load_store_list reads it (refused elements dropped; an
// unreadable file, a value that is not an array or a dropped element marks the store damaged), the fast
// way first.
template <class T, class Reader>
std::vector<T> load_store_array(StoreFile& store, Reader read_element) {
    auto text = store.read_text();
    if (text.state != LoadState::Read) return {};
    std::size_t dropped = 0;
    auto list = read_array_text<T>(text.value, read_element, dropped);
    if (!list) {
        auto document = parse_json(text.value, DuplicateKeys::Keep);
        if (!document || !document->is_array()) {
            store.mark_damaged();
            return {};
        }
        list = read_tolerant_array<T>(*document, read_element, &dropped);
    }
    if (dropped > 0) store.mark_damaged();
    return std::move(*list);
}

}  // namespace qv::records::fast
