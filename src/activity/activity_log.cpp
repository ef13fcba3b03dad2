/*
 * Edits the in-memory event list and carries each change through to disk and to listeners.
 * Opening, closing and recording a run share one path: change the list under events_mutex, let
 * settle_locked prune and save it, then announce a copy once the lock is released. Changing the
 * limits and clearing the log take similar steps but stop at a failed save. The event id ties a
 * list entry to its separately stored details, so code that removes entries must also pass their
 * ids to delete_activity_details.
 */
#include "activity/activity_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "activity/sealed_details.h"
#include "base/uuid.h"
#include "records/clock.h"
#include "records/write.h"
#include "settings/app_config.h"
#include "shell/events.h"

namespace qv::activity {

namespace {

// Under events_mutex: prune, save (errors ignored), delete the removed details, copy.
std::vector<ActivityEvent> settle_locked(ActivityState& state) {
    const auto removed = prune_activity(state.events);
    (void)save_activity(state);
    // Deleted after the save, so that a list saved successfully no longer names details that are
    // gone.
    for (const auto& id : removed) delete_activity_details(id);
    return state.events;
}

// The division finds the largest day count whose product still fits, 213,503,982,334. Anything
// above it gives the uint64 maximum instead of wrapping round to a short span, which would remove
// recent events.
std::uint64_t saturating_days_ms(std::uint64_t days) {
    constexpr std::uint64_t kMaxDays = std::numeric_limits<std::uint64_t>::max() / kDayMs;
    return days > kMaxDays ? std::numeric_limits<std::uint64_t>::max() : days * kDayMs;
}

}  // namespace

std::string new_event_id() {
    return new_uuid_v4();
}

std::uint64_t duration_between(std::int64_t started_at, std::int64_t ended_at) {
    if (ended_at <= started_at) return 0;
    // Unsigned subtraction cannot overflow: from -5 to 10 the wrap-around still gives 15, and even
    // the full int64 range fits the result.
    return static_cast<std::uint64_t>(ended_at) - static_cast<std::uint64_t>(started_at);
}

std::vector<std::string> prune_activity_with(std::vector<ActivityEvent>& events, std::uint64_t max_events,
                                             std::uint64_t max_age_days, std::int64_t now_ms) {
    std::vector<std::string> removed;
    if (max_age_days > 0) {
        // Cutoff = now − days × one day, kept in range: a huge age limit removes nothing.
        const std::uint64_t span = saturating_days_ms(max_age_days);
        // The span can exceed int64, hence 128 bits. With now_ms at 1,000,000,000 and 7 days the
        // cutoff is 395,200,000: a finished event started exactly then stays, one started a
        // millisecond earlier goes.
        const __int128 cutoff = static_cast<__int128>(now_ms) - static_cast<__int128>(span);
        std::erase_if(events, [&](const ActivityEvent& event) {
            const bool old =
                event.status != ActivityStatus::Running && static_cast<__int128>(event.started_at) < cutoff;
            if (old) removed.push_back(event.id);
            return old;
        });
    }
    const std::uint64_t limit = std::max<std::uint64_t>(max_events, 1);
    std::uint64_t kept = 0;
    // Walks from the front, so the newest events fill the limit first. Running events use up
    // places too: with a limit of 2, "running, running, finished" loses the finished one, while
    // "finished, finished, running" keeps all three.
    std::erase_if(events, [&](const ActivityEvent& event) {
        // A running event stays whatever the count, so that its runner's finish still finds it.
        if (kept < limit || event.status == ActivityStatus::Running) {
            ++kept;
            return false;
        }
        removed.push_back(event.id);
        return true;
    });
    return removed;
}

std::vector<std::string> prune_activity(std::vector<ActivityEvent>& events) {
    // The limits are fetched at each call and not held in ActivityState, so new ones only have to
    // be stored before the next prune.
    const settings::AppConfig config = settings::load_app_config();
    return prune_activity_with(events, config.activity_max_events, config.activity_max_age_days,
                               records::now_epoch_ms());
}

Result<void> save_activity(ActivityState& state) {
    return state.store().save(records::write_json(state.events));
}

void emit_activity_changed(const std::vector<ActivityEvent>& events) {
    emit_event(kActivityChangedEvent, records::write_json(events));
}

std::vector<ActivityEvent> copy_activity_log(ActivityState& state) {
    std::lock_guard lock(state.events_mutex);
    return state.events;
}

void begin_activity(ActivityState& state, ActivityKind kind, const std::string& ref_item_id,
                    const std::string& title, std::optional<std::string> encoder) {
    ActivityEvent event;
    event.id = new_event_id();
    event.kind = kind;
    event.ref_item_id = ref_item_id;
    event.title = title;
    event.status = ActivityStatus::Running;
    event.started_at = records::now_epoch_ms();
    event.encoder = std::move(encoder);
    std::vector<ActivityEvent> copy;
    {
        std::lock_guard lock(state.events_mutex);
        // The front is the newest place: finish_activity searches from there, and the count limit
        // reaches it last.
        state.events.insert(state.events.begin(), std::move(event));
        copy = settle_locked(state);
    }
    // Announced after the lock is released: events_mutex is not recursive, so a listener reading
    // the log on this thread would otherwise block itself.
    emit_activity_changed(copy);
}

void finish_activity(ActivityState& state, const std::string& ref_item_id, ActivityStatus status,
                     std::optional<std::string> reason, RunningDetails details) {
    const std::int64_t now = records::now_epoch_ms();
    // Logs carry what the children printed, credentials included: hidden before they are kept.
    std::optional<std::string> log;
    // Redaction comes before the cut, because it needs context: the cut could drop an option name
    // and keep the value that followed it.
    if (details.log) log = cap_activity_log(redact_log(*details.log));
    std::vector<ActivityEvent> copy;
    {
        std::lock_guard lock(state.events_mutex);
        auto found = std::find_if(state.events.begin(), state.events.end(), [&](const ActivityEvent& event) {
            return event.ref_item_id == ref_item_id && event.status == ActivityStatus::Running;
        });
        // Reached, for example, when the log was cleared during the run. The details are then
        // dropped, with no save and no announcement.
        if (found == state.events.end()) return;
        ActivityEvent& event = *found;
        event.status = status;
        event.ended_at = now;
        event.duration_ms = duration_between(event.started_at, now);
        event.reason = std::move(reason);
        event.speed = details.speed;
        event.fps = details.fps;
        ActivityDetails document{.title = event.title,
                                 .env = snapshot_environment(event.kind, event.encoder, details),
                                 .command = details.command,
                                 .log = log};
        // Written before settle_locked, which may prune this very event now that it is no longer
        // running, for instance when a long run started before the age cutoff. Its id is then
        // among the removed ones and the new details go with it.
        const bool written = static_cast<bool>(write_activity_details(event.id, document));
        event.has_details = written;
        // Counts the redacted and capped text, not what the job printed.
        event.log_bytes = written && log ? log->size() : 0;
        copy = settle_locked(state);
    }
    emit_activity_changed(copy);
}

Result<void> apply_activity_limits(ActivityState& state) {
    std::vector<ActivityEvent> copy;
    {
        std::lock_guard lock(state.events_mutex);
        const auto removed = prune_activity(state.events);
        // Unlike in settle_locked, a failed save returns before the deletions, since the file on
        // disk may still list those events.
        TRY(save_activity(state));
        for (const auto& id : removed) delete_activity_details(id);
        copy = state.events;
    }
    emit_activity_changed(copy);
    return {};
}

Result<void> clear_activity_log(ActivityState& state) {
    {
        std::lock_guard lock(state.events_mutex);
        std::vector<std::string> ids;
        // The ids are collected first because clearing destroys them. Running events go as well,
        // so a job still under way will find nothing to close.
        for (const auto& event : state.events) ids.push_back(event.id);
        state.events.clear();
        TRY(save_activity(state));
        for (const auto& id : ids) delete_activity_details(id);
    }
    emit_activity_changed({});
    return {};
}

void record_automation_activity(ActivityState& state, const AutomationActivity& run) {
    ActivityEvent event;
    event.id = new_event_id();
    ActivityDetails document{
        .title = run.title,
        .env = snapshot_environment(ActivityKind::Automation, std::nullopt, RunningDetails{})};
    // No lock is needed yet: the id is new and no list entry carries it.
    event.has_details = static_cast<bool>(write_activity_details(event.id, document));
    event.kind = ActivityKind::Automation;
    event.ref_item_id = run.ref_item_id;
    event.title = run.title;
    event.started_at = run.started_at;
    event.status = run.status;
    event.ended_at = run.ended_at;
    event.duration_ms = duration_between(run.started_at, run.ended_at);
    event.reason = run.reason;
    std::vector<ActivityEvent> copy;
    {
        std::lock_guard lock(state.events_mutex);
        // The place in the list follows the time of recording, whatever started_at says; the age
        // limit still goes by started_at and may remove the event at once.
        state.events.insert(state.events.begin(), std::move(event));
        copy = settle_locked(state);
    }
    emit_activity_changed(copy);
}

}  // namespace qv::activity
