#pragma once
// The extract dialog's remembered answers: one entry per library item, newest first, at most 80, in
// "extract_memory.json" of the data root and announced as "extract-memory://changed".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automations/json_fields.h"
#include "automations/record_store.h"
#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::automations {

inline constexpr const char* kExtractMemoryChangedEvent = "extract-memory://changed";
inline constexpr std::size_t kExtractMemoryKept = 80;

struct ExtractMemory {
    std::string item_id;
    std::vector<std::string> targets;  // other items cut together with this one
    std::optional<std::string> profile_id;
    std::optional<std::string> mode;      // "separate" or "join"
    std::optional<std::string> grouping;  // "perTarget" or "all"
    Json answers = Json::object();        // target item id -> that target's review answers
    std::int64_t updated_at = 0;

    static constexpr auto json_record() {
        using records::field;
        using M = ExtractMemory;
        return records::record<M>(
                   "ExtractMemory", field("itemId", &M::item_id).required(), field("targets", &M::targets),
                   field("profileId", &M::profile_id).omit_absent(), field("mode", &M::mode).omit_absent(),
                   field("grouping", &M::grouping).omit_absent(),
                   field("answers", &M::answers).via(read_json_object, write_json_value),
                   field("updatedAt", &M::updated_at).required())
            .last_key_wins();
    }
};

}  // namespace qv::automations

namespace qv {

class ExtractMemoryState : public automations::RecordStore<automations::ExtractMemory> {
  public:
    // "extract_memory.json" in the data root; empty until load(), which neither sorts nor caps.
    ExtractMemoryState();
    explicit ExtractMemoryState(records::StoreLocation where);
};

namespace automations {

// Stamps the entry with `now_ms`, puts it in place of the item's entry (or first), orders the list by
// stamp, newest first, and keeps 80 entries; the entry just set is never the one dropped.
Result<void> set_extract_memory(ExtractMemoryState& state, ExtractMemory entry, std::int64_t now_ms);

// After an item is deleted: its entries go, and so does its id in the other entries' targets and
// answers. Saved and announced only when something changed; a failed save is not reported and the
// change stays in memory.
void forget_item_in_extract_memory(ExtractMemoryState& state, const std::string& item_id);

// When all content is cleared: a list that is not empty is emptied, saved and announced; a failed save
// is not reported.
void clear_extract_memory(ExtractMemoryState& state);

}  // namespace automations

}  // namespace qv
