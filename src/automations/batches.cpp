/*
 * Keeps the list of automation batches on top of the shared record store. Each change is a
 * callback that edits the list in place and tells the store whether to save. Storing a batch also
 * trims the finished history, while start-up repair closes joins that were cut short.
 */
#include "automations/batches.h"

#include <algorithm>

#include "automations/history_cap.h"
#include "records/clock.h"
#include "settings/paths.h"

namespace qv {

using automations::AutomationBatch;
using automations::BatchStatus;

AutomationBatchesState::AutomationBatchesState() : AutomationBatchesState(settings::in_data_root()) {}

AutomationBatchesState::AutomationBatchesState(records::StoreLocation where)
    : RecordStore("automation_batches.json", "lotes", automations::kAutomationBatchesChangedEvent,
                  std::move(where)) {}

void AutomationBatchesState::load_and_repair() {
    load();
    // Read once, so the batches repaired in one start share the same end time.
    const std::int64_t now = records::now_epoch_ms();
    repair([now](std::vector<AutomationBatch>& batches) {
        bool repaired = false;
        for (auto& batch : batches) {
            // A batch that names a joined item is taken up again by the batch engine.
            if (batch.status != BatchStatus::Merging || batch.merged_id || !batch.merged_ids.empty())
                continue;
            batch.status = BatchStatus::Error;
            batch.ended_at = now;
            batch.reason = automations::kBatchInterruptedReason;
            repaired = true;
        }
        return repaired;
    });
}

namespace automations {

Result<void> upsert_automation_batch(AutomationBatchesState& state, const AutomationBatch& batch) {
    return state.update([&](std::vector<AutomationBatch>& batches) -> Result<Change> {
        // Zero already fits an insertion, which goes to the front; a replacement sets its own
        // index below.
        std::size_t stored_at = 0;
        auto found = std::find_if(batches.begin(), batches.end(),
                                  [&](const AutomationBatch& stored) { return stored.id == batch.id; });
        if (found != batches.end()) {
            *found = batch;
            stored_at = static_cast<std::size_t>(found - batches.begin());
        } else {
            batches.insert(batches.begin(), batch);
        }
        // With 50 finished batches stored, a new finished one makes 51, and the last finished one
        // in the list goes. Passing stored_at matters for a replacement at the end of the list,
        // which would otherwise be the first dropped.
        apply_history_cap(batches, kFinishedBatchesKept, stored_at,
                          [](const AutomationBatch& b) { return is_finished(b.status); });
        return Change::Save;
    });
}

Result<void> clear_automation_batches(AutomationBatchesState& state) {
    return state.update([](std::vector<AutomationBatch>& batches) -> Result<Change> {
        // Waiting and merging batches stay, as the engine may still need them.
        std::erase_if(batches, [](const AutomationBatch& batch) { return is_finished(batch.status); });
        return Change::Save;
    });
}

}  // namespace automations

}  // namespace qv
