#pragma once
// Automation runs: every execution of a profile on a library item, newest inserted first, in
// "automation_runs.json" of the data root and announced as "automation-runs://changed". The run engine
// of the interface writes each run back whole after every change; the store keeps at most 200 finished
// runs, cancels and clears on request, and at start-up cancels the runs the last process left running.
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

inline constexpr const char* kAutomationRunsChangedEvent = "automation-runs://changed";
inline constexpr std::size_t kFinishedRunsKept = 200;
inline constexpr const char* kRunCancelledReason = "Cancelada";
inline constexpr const char* kRunInterruptedReason = "Interrompida (app fechado)";
inline constexpr const char* kStepInterruptedReason = "Interrompido (app fechado)";

// Finished from Success on: the order is part of the meaning.
enum class RunStatus { Pending, Running, WaitingReview, Success, Error, Cancelled };
constexpr auto json_enum(RunStatus) {
    return records::enum_names<RunStatus>("RunStatus", "pending", "running", "waitingReview", "success",
                                          "error", "cancelled");
}
inline bool is_finished(RunStatus status) {
    return status >= RunStatus::Success;
}

enum class StepStatus { Pending, Running, Success, Error, Skipped };
constexpr auto json_enum(StepStatus) {
    return records::enum_names<StepStatus>("StepStatus", "pending", "running", "success", "error", "skipped");
}

struct RunStep {
    std::string card_id;
    std::string kind;
    StepStatus status{};
    std::optional<std::int64_t> started_at;
    std::optional<std::int64_t> ended_at;
    std::optional<std::string> reason;

    static constexpr auto json_record() {
        using records::field;
        using S = RunStep;
        return records::record<S>("RunStep", field("cardId", &S::card_id).required(),
                                  field("kind", &S::kind).required(), field("status", &S::status).required(),
                                  field("startedAt", &S::started_at), field("endedAt", &S::ended_at),
                                  field("reason", &S::reason))
            .last_key_wins();
    }
};

struct AutomationRun {
    std::string id;
    std::string profile_id;
    std::string profile_name;
    std::string context;
    std::string item_id;
    std::string item_title;
    std::string trigger;
    RunStatus status{};
    std::vector<RunStep> steps;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> ended_at;
    std::optional<std::string> reason;
    Json overrides = Json::object();  // the run engine's own settings, kept as given
    std::optional<std::string> batch_id;
    std::optional<std::string> half;  // "cut" or "joined" inside a batch

    static constexpr auto json_record() {
        using records::field;
        using R = AutomationRun;
        return records::record<R>(
                   "AutomationRun", field("id", &R::id).required(),
                   field("profileId", &R::profile_id).required(),
                   field("profileName", &R::profile_name).required(),
                   field("context", &R::context).required(), field("itemId", &R::item_id).required(),
                   field("itemTitle", &R::item_title).required(), field("trigger", &R::trigger).required(),
                   field("status", &R::status).required(), field("steps", &R::steps),
                   field("createdAt", &R::created_at).required(), field("endedAt", &R::ended_at),
                   field("reason", &R::reason),
                   field("overrides", &R::overrides).via(read_json_object, write_json_value),
                   field("batchId", &R::batch_id).omit_absent(), field("half", &R::half).omit_absent())
            .last_key_wins();
    }
};

}  // namespace qv::automations

namespace qv {

class AutomationRunsState : public automations::RecordStore<automations::AutomationRun> {
  public:
    // "automation_runs.json" in the data root; empty until load_and_repair().
    AutomationRunsState();
    explicit AutomationRunsState(records::StoreLocation where);

    // Start-up: loads the list, then every running run becomes cancelled (its running steps errors),
    // saved when anything changed.
    void load_and_repair();
};

namespace automations {

// Replaces the stored run with the same id in place, or inserts it first, then caps the history. A
// finished run stays finished: a later upsert that would make it unfinished again changes nothing.
Result<void> upsert_automation_run(AutomationRunsState& state, const AutomationRun& run);
// Cancels an unfinished run ("Execução não encontrada" for an unknown id; a finished one is left alone).
Result<void> cancel_automation_run(AutomationRunsState& state, const std::string& id, std::int64_t now_ms);
// Removes every finished run.
Result<void> clear_automation_runs(AutomationRunsState& state);

}  // namespace automations

}  // namespace qv
