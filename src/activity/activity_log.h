#pragma once
// The activity log: one event per job run, opened by the runner when the job starts and closed when it
// ends; every change is saved to "activity.json" and announced as "activity://changed".
//
//     activity::begin_activity(activity, ActivityKind::Render, item.id, item.title, "nvidia");
//     activity::record_child_command(activity, item.id, spawn_options);   // each child (running_details.h)
//     ...
//     auto details = activity::take_activity_details(activity, item.id).value_or(RunningDetails{});
//     activity::finish_activity(activity, item.id, ActivityStatus::Error, "Falha no render",
//     std::move(details));
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_state.h"
#include "base/json.h"
#include "base/result.h"

namespace qv::activity {

inline constexpr const char* kActivityChangedEvent = "activity://changed";
inline constexpr const char* kInterruptedReason = "Interrompido (app fechado)";
inline constexpr std::int64_t kDayMs = 86'400'000;

// Opens a running event for the item (newest first) and prunes the list.
void begin_activity(ActivityState& state, ActivityKind kind, const std::string& ref_item_id,
                    const std::string& title, std::optional<std::string> encoder);
// Closes the newest running event of the item and seals its details; nothing happens when none runs.
void finish_activity(ActivityState& state, const std::string& ref_item_id, ActivityStatus status,
                     std::optional<std::string> reason, RunningDetails details);

// Applies the retention settings of "config.json"; answers the removed ids in removal order.
std::vector<std::string> prune_activity(std::vector<ActivityEvent>& events);
// The same with given limits: finished events started more than max_age_days before now go (0: no age
// limit), then finished events beyond the first max_events (0 counts as 1). Running events always stay.
std::vector<std::string> prune_activity_with(std::vector<ActivityEvent>& events, std::uint64_t max_events,
                                             std::uint64_t max_age_days, std::int64_t now_ms);

// Writes state.events (the caller holds events_mutex). "Erro ao salvar activity: {}" on failure.
Result<void> save_activity(ActivityState& state);
void emit_activity_changed(const std::vector<ActivityEvent>& events);
std::vector<ActivityEvent> copy_activity_log(ActivityState& state);

// Prunes with the limits just stored, saves, deletes the removed details and announces the list.
Result<void> apply_activity_limits(ActivityState& state);
// Empties the list; on a failed save nothing is deleted or announced.
Result<void> clear_activity_log(ActivityState& state);

struct AutomationActivity {
    std::string ref_item_id{};
    std::string title{};
    std::int64_t started_at = 0;
    std::int64_t ended_at = 0;
    ActivityStatus status{};
    std::optional<std::string> reason;
};
void record_automation_activity(ActivityState& state, const AutomationActivity& run);

// endedAt − startedAt, 0 when below 1, without overflow.
std::uint64_t duration_between(std::int64_t started_at, std::int64_t ended_at);
std::string new_event_id();

}  // namespace qv::activity
