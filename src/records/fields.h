#pragma once
// Declaring a record's JSON form once: its name, its fields in key order, and for each field whether
// it is required, defaulted or optional and how it is written. The readers (read.h) and writers
// (write.h) are generated from this one list; see records.h for a worked example.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/json.h"
#include "base/result.h"

namespace qv::records {

// How a missing key or a null value is read.
enum class Presence {
    Required,     // the key must be there; null is a type error (unless the member is a free Json)
    Default,      // missing keeps the member's default; null is a type error
    NullDefault,  // missing or null keeps the member's default
    Optional,     // std::optional member: missing or null is absent
};

// When a field is written.
enum class WriteRule {
    Always,      // always written; an absent optional is written as null
    OmitAbsent,  // an absent optional is left out
    OmitEmpty,   // left out when absent, false, an empty text or an empty list/map
    OmitZero,    // a number left out when it equals 0 (-0.0 included; NaN is written, as null)
    Never,       // read only: kept out of the written form
};

template <class T>
struct is_std_optional : std::false_type {};
template <class T>
struct is_std_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_std_optional_v = is_std_optional<T>::value;

template <class T, class M>
struct Field {
    using Record = T;
    using Member = M;
    using Reader = Result<M> (*)(const Json&);
    using Writer = Json (*)(const M&);

    std::string_view key;
    M T::*member;
    Presence presence;
    WriteRule write = WriteRule::Always;
    Reader read_with = nullptr;   // replaces the member type's own reader
    Writer write_with = nullptr;  // replaces the member type's own writer
    bool collapse_repeats = false;

    constexpr Field required() const { return with_presence(Presence::Required); }
    constexpr Field null_is_default() const { return with_presence(Presence::NullDefault); }
    constexpr Field omit_absent() const { return with_write(WriteRule::OmitAbsent); }
    constexpr Field omit_empty() const { return with_write(WriteRule::OmitEmpty); }
    constexpr Field omit_zero() const { return with_write(WriteRule::OmitZero); }
    constexpr Field read_only() const { return with_write(WriteRule::Never); }
    // A conversion of its own for this field only (e.g. a 32-bit volume, a text kept as a number).
    constexpr Field via(Reader reader, Writer writer) const {
        Field copy = *this;
        copy.read_with = reader;
        copy.write_with = writer;
        return copy;
    }
    // A key that an object anywhere in this field's value repeats keeps its last value, however the
    // document was parsed (a stored editor job).
    constexpr Field repeats_collapsed() const {
        Field copy = *this;
        copy.collapse_repeats = true;
        return copy;
    }

  private:
    constexpr Field with_presence(Presence p) const {
        Field copy = *this;
        copy.presence = p;
        return copy;
    }
    constexpr Field with_write(WriteRule w) const {
        Field copy = *this;
        copy.write = w;
        return copy;
    }
};

// A field read from `key` into `member`: std::optional members are optional, every other member keeps
// its default member initializer when the key is missing. Chain .required(), .omit_absent(), … to change.
template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
    return Field<T, M>{key, member, is_std_optional_v<M> ? Presence::Optional : Presence::Default};
}

template <class T, class... F>
struct RecordSpec {
    std::string_view name;  // "ModalEscConfig": refusals say "struct ModalEscConfig"
    std::tuple<F...> fields;
    bool array_form = true;         // also read [v1, v2, …] in field order
    bool refuse_duplicates = true;  // a key seen twice (DuplicateKeys::Keep) is "duplicate field `{}`"

    static constexpr std::size_t size = sizeof...(F);

    constexpr RecordSpec objects_only() const {
        RecordSpec copy = *this;
        copy.array_form = false;
        return copy;
    }
    constexpr RecordSpec last_key_wins() const {
        RecordSpec copy = *this;
        copy.refuse_duplicates = false;
        return copy;
    }
};

template <class T, class... F>
constexpr RecordSpec<T, F...> record(std::string_view name, F... fields) {
    static_assert((std::is_same_v<typename F::Record, T> && ...), "every field must belong to the record");
    return RecordSpec<T, F...>{name, std::tuple<F...>{fields...}};
}

// A record is any type with `static constexpr auto json_record()`, or with a specialization of
// RecordOf<T> holding `static constexpr auto json_record()` (for types that cannot be changed).
template <class T>
struct RecordOf;

template <class T, class = void>
struct has_member_record : std::false_type {};
template <class T>
struct has_member_record<T, std::void_t<decltype(T::json_record())>> : std::true_type {};

template <class T, class = void>
struct has_trait_record : std::false_type {};
template <class T>
struct has_trait_record<T, std::void_t<decltype(RecordOf<T>::json_record())>> : std::true_type {};

template <class T>
inline constexpr bool is_record_v = has_member_record<T>::value || has_trait_record<T>::value;

template <class T>
constexpr auto record_spec() {
    if constexpr (has_member_record<T>::value)
        return T::json_record();
    else
        return RecordOf<T>::json_record();
}

// An enumeration written as the exact name of its value; values are 0, 1, 2, … in name order.
template <class E, std::size_t N>
struct EnumSpec {
    std::string_view name;  // "JobPriority": type refusals say "enum JobPriority"
    std::array<std::string_view, N> names;
    bool unit_objects = false;  // also read {"name": null}

    constexpr EnumSpec also_unit_objects() const {
        EnumSpec copy = *this;
        copy.unit_objects = true;
        return copy;
    }

    constexpr std::string_view name_of(E value) const { return names[static_cast<std::size_t>(value)]; }
    constexpr std::optional<E> from_name(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }
};

// Declared beside the enumeration, found by argument-dependent lookup:
//     constexpr auto json_enum(JobPriority) { return records::enum_names<JobPriority>("JobPriority", "low",
//     "medium", "high"); }
template <class E, class... S>
constexpr EnumSpec<E, sizeof...(S)> enum_names(std::string_view name, S... names) {
    return EnumSpec<E, sizeof...(S)>{name, {std::string_view(names)...}};
}

template <class E, class = void>
struct has_enum_spec : std::false_type {};
template <class E>
struct has_enum_spec<E, std::void_t<decltype(json_enum(E{}))>> : std::true_type {};

template <class E>
inline constexpr bool is_named_enum_v = std::is_enum_v<E>&& has_enum_spec<E>::value;

template <class E>
constexpr auto enum_spec() {
    return json_enum(E{});
}

}  // namespace qv::records
