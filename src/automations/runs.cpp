/*
 * Keeps the stored history of automation runs consistent while the interface writes runs back and
 * the user cancels or clears them. Each change is a function handed to the store's update, which
 * runs it under the lock, and its answer decides whether the list is saved and announced. A
 * finished status is final here: later writes and cancellations leave such a run as it is.
 * Start-up must load the file before the repair, which works on the list in memory.
 */
#include "automations/runs.h"

#include <algorithm>

#include "automations/history_cap.h"
#include "records/clock.h"
#include "settings/paths.h"

namespace qv {

using automations::AutomationRun;
using automations::RunStatus;
using automations::StepStatus;

AutomationRunsState::AutomationRunsState() : AutomationRunsState(settings::in_data_root()) {}

AutomationRunsState::AutomationRunsState(records::StoreLocation where)
    : RecordStore("automation_runs.json", "execuções", automations::kAutomationRunsChangedEvent,
                  std::move(where)) {}

void AutomationRunsState::load_and_repair() {
    load();
    // Taken once, so all runs and steps repaired together share one end time.
    const std::int64_t now = records::now_epoch_ms();
    repair([now](std::vector<AutomationRun>& runs) {
        bool repaired = false;
        for (auto& run : runs) {
            // Runs that are pending or waiting for review survive a restart unchanged.
            if (run.status != RunStatus::Running) continue;
            run.status = RunStatus::Cancelled;
            run.ended_at = now;
            run.reason = automations::kRunInterruptedReason;
            for (auto& step : run.steps) {
                // Pending steps stay pending here, whereas a cancellation turns them into skipped
                // ones.
                if (step.status != StepStatus::Running) continue;
                step.status = StepStatus::Error;
                step.ended_at = now;
                step.reason = automations::kStepInterruptedReason;
            }
            repaired = true;
        }
        return repaired;
    });
}

namespace automations {

namespace {

auto find_run(std::vector<AutomationRun>& runs, const std::string& id) {
    return std::find_if(runs.begin(), runs.end(), [&](const AutomationRun& run) { return run.id == id; });
}

}  // namespace

Result<void> upsert_automation_run(AutomationRunsState& state, const AutomationRun& run) {
    return state.update([&](std::vector<AutomationRun>& runs) -> Result<Change> {
        // Index of the run just written, handed to the cap below; 0 is already right for a new
        // run, which goes to the front.
        std::size_t stored_at = 0;
        if (auto found = find_run(runs, run.id); found != runs.end()) {
            // A late write of the engine must not revive a run that was cancelled or ended meanwhile;
            // the windows get the list again so that their copies show the run as it stands.
            if (is_finished(found->status) && !is_finished(run.status)) return Change::Announce;
            *found = run;
            stored_at = static_cast<std::size_t>(found - runs.begin());
        } else {
            runs.insert(runs.begin(), run);
        }
        apply_history_cap(runs, kFinishedRunsKept, stored_at,
                          [](const AutomationRun& r) { return is_finished(r.status); });
        return Change::Save;
    });
}

Result<void> cancel_automation_run(AutomationRunsState& state, const std::string& id, std::int64_t now_ms) {
    return state.update([&](std::vector<AutomationRun>& runs) -> Result<Change> {
        auto found = find_run(runs, id);
        // An error answer makes update restore the list and return without saving or announcing.
        if (found == runs.end()) return error("Execução não encontrada");
        // Cancelling twice succeeds, and the first end time and reason stay.
        if (is_finished(found->status)) return Change::Keep;
        found->status = RunStatus::Cancelled;
        found->ended_at = now_ms;
        found->reason = kRunCancelledReason;
        for (auto& step : found->steps) {
            // Steps that already ended keep their result: success, running, pending becomes
            // success, skipped, skipped.
            if (step.status != StepStatus::Pending && step.status != StepStatus::Running) continue;
            step.status = StepStatus::Skipped;
            step.ended_at = now_ms;
        }
        return Change::Save;
    });
}

Result<void> clear_automation_runs(AutomationRunsState& state) {
    return state.update([](std::vector<AutomationRun>& runs) -> Result<Change> {
        // Pending, running and waiting runs remain in their order.
        std::erase_if(runs, [](const AutomationRun& run) { return is_finished(run.status); });
        return Change::Save;
    });
}

}  // namespace automations

}  // namespace qv
