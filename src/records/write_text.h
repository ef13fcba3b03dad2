#pragma once
// Typed values written straight to JSON text, with no tree in between: byte for byte what
// dump_pretty / dump_compact make of write_json(value), for the large stores and their events.
//
//     std::string file = records::write_text(items, records::Layout::Pretty);    // "library.json"
//     std::string event = records::write_text(items, records::Layout::Compact);
//
// A field with a writer of its own, a free Json member and a 32-bit float go through their JSON value.
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.h"
#include "records/fields.h"
#include "records/write.h"

namespace qv::records {

enum class Layout { Compact, Pretty };

template <class T>
inline constexpr bool is_record_list_v = false;
template <class T>
inline constexpr bool is_record_list_v<std::vector<T>> = is_record_v<T>;

class TextOut {
  public:
    explicit TextOut(Layout layout) : m_layout(layout) {}
    // Text that goes on inside containers opened elsewhere: `depth` of them, with elements before it
    // unless `first` (one run of a list written in parts).
    TextOut(Layout layout, int depth, bool first) : m_layout(layout), m_depth(depth), m_first(first) {}

    void raw(std::string_view text) { m_text.append(text); }
    void reserve(std::size_t bytes) { m_text.reserve(bytes); }
    void string(std::string_view text);
    void number(double value);
    void number(std::int64_t value);
    void number(std::uint64_t value);
    void json(const Json& value);

    // Containers: open, then item() before each element or key(), then close.
    void open(char bracket) {
        m_text += bracket;
        ++m_depth;
        m_first = true;
    }
    void item() {
        if (!m_first) m_text += ',';
        m_first = false;
        newline();
    }
    void key(std::string_view name) {
        item();
        string(name);
        m_text += m_layout == Layout::Pretty ? ": " : ":";
    }
    void close(char bracket) {
        --m_depth;
        if (!m_first) newline();  // an empty container stays "[]" / "{}"
        m_first = false;
        m_text += bracket;
    }

    std::string take() { return std::move(m_text); }

  private:
    void newline() {
        if (m_layout != Layout::Pretty) return;
        m_text += '\n';
        m_text.append(static_cast<std::size_t>(m_depth) * 2, ' ');
    }

    Layout m_layout;
    std::string m_text;
    int m_depth = 0;
    bool m_first = true;
};

// The compact text of a pretty one made here (`size_hint`: the bytes to reserve, 0 for the pretty
// text's size): byte for byte the compact text of the same value, in a fraction of the time.
std::string compact_from_pretty(std::string_view pretty, std::size_t size_hint = 0);

template <class T, class = void>
struct TextWrite {
    // Types without a direct writer: their JSON value.
    static void write(const T& v, TextOut& out) { out.json(write_json(v)); }
};

template <class T>
void write_value_text(const T& value, TextOut& out) {
    TextWrite<T>::write(value, out);
}

// Runs `part(0)` … `part(parts - 1)` at once, on threads of their own and the caller's; rethrows the
// first failure once all are done.
void run_in_parts(std::size_t parts, const std::function<void(std::size_t)>& part);

// Into how many parts work of `amount` is cut, a part being worth a thread when it is about
// `amount_per_part` (a few milliseconds): one for small work, at most four, never more than the cores.
std::size_t parts_for(std::size_t amount, std::size_t amount_per_part);
inline constexpr std::size_t kElementsPerPart = 2000;

// A list written a run of elements per thread and joined: the text write_value_text makes, in a fraction
// of the time for a large list (`size_hint`: the bytes expected, 0 when unknown).
template <class T>
std::string write_list_text(const std::vector<T>& list, Layout layout, std::size_t size_hint = 0) {
    const std::size_t parts = parts_for(list.size(), kElementsPerPart);
    if (parts <= 1) {
        TextOut out(layout);
        out.reserve(size_hint);
        write_value_text(list, out);
        return out.take();
    }
    // The first part is made room for the whole text and the others are joined to it.
    std::vector<std::string> texts(parts);
    run_in_parts(parts, [&](std::size_t part) {
        const std::size_t from = list.size() * part / parts, to = list.size() * (part + 1) / parts;
        TextOut out(layout, 1, from == 0);
        out.reserve((part == 0 ? size_hint : size_hint / parts) + size_hint / 16);
        if (part == 0) out.raw("[");
        for (std::size_t i = from; i < to; ++i) {
            out.item();
            TextWrite<T>::write(list[i], out);
        }
        texts[part] = out.take();
    });
    std::size_t size = 2;
    for (const auto& text : texts) size += text.size();
    std::string joined = std::move(texts[0]);
    joined.reserve(size);
    for (std::size_t part = 1; part < parts; ++part) {
        joined += texts[part];
        texts[part] = std::string();
    }
    joined += layout == Layout::Pretty ? "\n]" : "]";
    return joined;
}

template <class T>
std::string write_text(const T& value, Layout layout) {
    if constexpr (is_record_list_v<T>) {
        return write_list_text(value, layout);
    } else {
        TextOut out(layout);
        write_value_text(value, out);
        return out.take();
    }
}

template <>
struct TextWrite<bool> {
    static void write(bool v, TextOut& out) { out.raw(v ? "true" : "false"); }
};

template <>
struct TextWrite<std::string> {
    static void write(const std::string& v, TextOut& out) { out.string(v); }
};

template <class T>
struct TextWrite<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void write(T v, TextOut& out) {
        if constexpr (std::is_signed_v<T>)
            out.number(static_cast<std::int64_t>(v));
        else
            out.number(static_cast<std::uint64_t>(v));
    }
};

template <>
struct TextWrite<double> {
    static void write(double v, TextOut& out) {
        if (std::isfinite(v))
            out.number(v);
        else
            out.raw("null");
    }
};

template <class T>
struct TextWrite<std::optional<T>> {
    static void write(const std::optional<T>& v, TextOut& out) {
        if (v)
            TextWrite<T>::write(*v, out);
        else
            out.raw("null");
    }
};

template <class T>
struct TextWrite<std::vector<T>> {
    static void write(const std::vector<T>& v, TextOut& out) {
        out.open('[');
        for (const auto& element : v) {
            out.item();
            TextWrite<T>::write(element, out);
        }
        out.close(']');
    }
};

template <class T>
struct TextWrite<std::map<std::string, T>> {
    static void write(const std::map<std::string, T>& v, TextOut& out) {
        out.open('{');
        for (const auto& [key, element] : v) {
            out.key(key);
            TextWrite<T>::write(element, out);
        }
        out.close('}');
    }
};

template <class E>
struct TextWrite<E, std::enable_if_t<is_named_enum_v<E>>> {
    static void write(E v, TextOut& out) {
        static constexpr auto spec = enum_spec<E>();
        out.string(spec.name_of(v));
    }
};

namespace detail {

template <class F>
void write_field_text(const F& f, const typename F::Record& record, TextOut& out) {
    using M = typename F::Member;
    const auto& value = record.*f.member;
    if (!is_written(f, value)) return;
    out.key(f.key);
    // A field whose own writer is its type's writer is written directly too.
    if (f.write_with && f.write_with != static_cast<typename F::Writer>(&write_json<M>))
        out.json(f.write_with(value));
    else
        TextWrite<M>::write(value, out);
}

}  // namespace detail

template <class T>
struct TextWrite<T, std::enable_if_t<is_record_v<T>>> {
    static void write(const T& v, TextOut& out) {
        static constexpr auto spec = record_spec<T>();
        out.open('{');
        std::apply([&](const auto&... f) { (detail::write_field_text(f, v, out), ...); }, spec.fields);
        out.close('}');
    }
};

}  // namespace qv::records
