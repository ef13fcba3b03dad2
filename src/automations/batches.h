#pragma once
// Automation batches: the runs of one profile over cut pieces whose results are joined into one item,
// newest inserted first, in "automation_batches.json" of the data root and announced as
// "automation-batches://changed". At most 50 finished batches are kept; at start-up a batch left
// joining without any joined item named is marked failed.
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

inline constexpr const char* kAutomationBatchesChangedEvent = "automation-batches://changed";
inline constexpr std::size_t kFinishedBatchesKept = 50;
inline constexpr const char* kBatchInterruptedReason = "Interrompido (app fechado)";

// Finished from Done on.
enum class BatchStatus { Waiting, Merging, Done, Error };
constexpr auto json_enum(BatchStatus) {
    return records::enum_names<BatchStatus>("BatchStatus", "waiting", "merging", "done", "error");
}
inline bool is_finished(BatchStatus status) {
    return status >= BatchStatus::Done;
}

struct AutomationBatch {
    std::string id;
    std::string profile_id;
    std::string profile_name;
    std::string target_id;
    std::string target_title;
    std::string title;
    std::vector<std::string> member_ids;  // cut pieces, in join order
    std::optional<std::string> folder_id;
    std::optional<Json> seam;         // the transition between joined parts, as the profile gives it
    Json overrides = Json::object();  // the batch engine's own settings
    BatchStatus status{};
    std::int64_t created_at = 0;
    std::optional<std::int64_t> ended_at;
    std::optional<std::string> reason;
    std::optional<std::string> merged_id;
    Json merged_ids = Json::object();  // path of the profile -> joined item

    static constexpr auto json_record() {
        using records::field;
        using B = AutomationBatch;
        return records::record<B>(
                   "AutomationBatch", field("id", &B::id).required(),
                   field("profileId", &B::profile_id).required(),
                   field("profileName", &B::profile_name).required(),
                   field("targetId", &B::target_id).required(),
                   field("targetTitle", &B::target_title).required(), field("title", &B::title).required(),
                   field("memberIds", &B::member_ids), field("folderId", &B::folder_id).omit_absent(),
                   field("seam", &B::seam).omit_absent(),
                   field("overrides", &B::overrides).via(read_json_object, write_json_value),
                   field("status", &B::status).required(), field("createdAt", &B::created_at).required(),
                   field("endedAt", &B::ended_at), field("reason", &B::reason),
                   field("mergedId", &B::merged_id).omit_absent(),
                   field("mergedIds", &B::merged_ids).via(read_text_object, write_json_value).omit_empty())
            .last_key_wins();
    }
};

}  // namespace qv::automations

namespace qv {

class AutomationBatchesState : public automations::RecordStore<automations::AutomationBatch> {
  public:
    // "automation_batches.json" in the data root; empty until load_and_repair().
    AutomationBatchesState();
    explicit AutomationBatchesState(records::StoreLocation where);

    // Start-up: loads the list, then every joining batch that names no joined item becomes an error,
    // saved when anything changed.
    void load_and_repair();
};

namespace automations {

// Replaces the stored batch with the same id in place, or inserts it first, then caps the history.
Result<void> upsert_automation_batch(AutomationBatchesState& state, const AutomationBatch& batch);
// Removes every finished batch.
Result<void> clear_automation_batches(AutomationBatchesState& state);

}  // namespace automations

}  // namespace qv
