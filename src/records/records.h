#pragma once
// The record kit: declare a record's JSON form once and get a strict reader and a writer in key order.
//
//     enum class SortDirection { Asc, Desc };
//     constexpr auto json_enum(SortDirection) {
//         return records::enum_names<SortDirection>("SortDirection", "asc", "desc");
//     }
//
//     struct SortCriterion {
//         SortKey key{};
//         SortDirection direction{};
//         std::optional<std::string> label;   // optional: missing or null is absent
//         double weight = 1.0;                // default: missing keeps 1.0, null is refused
//
//         static constexpr auto json_record() {
//             using records::field;
//             return records::record<SortCriterion>("SortCriterion",
//                 field("key", &SortCriterion::key).required(),
//                 field("direction", &SortCriterion::direction).required(),
//                 field("label", &SortCriterion::label).omit_absent(),   // written only when present
//                 field("weight", &SortCriterion::weight));
//         }
//     };
//
//     Result<SortCriterion> c = records::read_json<SortCriterion>(value);   // object or [key, direction, …]
//     Json out = records::write_json(c.value());                             // {"key":…, "direction":…,
//     "weight":1.0} std::string text = records::write_pretty(c.value());                  // two-space layout
//     of the stores
//
// Field options: .required(), .null_is_default(), .omit_absent(), .omit_empty(), .omit_zero(), .read_only(),
// .via(reader, writer) for a conversion of its own (e.g. .via(read_f32_volume, write_f32_volume)).
// Record options: .objects_only() (no array form), .last_key_wins() (repeated keys allowed).
// Nested records, enumerations, std::optional, std::vector, std::map<std::string, T>, bool, integers
// (whole numbers only), double/float (any finite number in their range) and free Json all read and
// write by their type.
//
// Text to JSON: parse_json(text) lets a repeated key's last value win; parse_json(text,
// DuplicateKeys::Keep) keeps both so that records refuse it with "duplicate field `{}`".
// read_json_text<T>(text, duplicates) does both steps.
//
// Stores: records::StoreFile (store_file.h) with settings::in_data_root() / in_content_dir() (paths.h).
#include "records/fields.h"
#include "records/parse.h"
#include "records/read.h"
#include "records/write.h"

namespace qv::records {

// JSON text straight to a record: the parse's refusal or the reader's.
template <class T>
Result<T> read_json_text(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins) {
    auto value = parse_json(text, duplicates);
    if (!value) return std::move(value).error();
    return read_json<T>(*value);
}

}  // namespace qv::records
