/*
 * Each pass returns channels whose recording is over to offline, picks one eligible channel by a
 * round-robin cursor, announces it and probes it. The release comes first so that a channel just
 * freed can be picked in the same pass. The probe and the start of a recording work on a copy of
 * the channel, made while the cursor and list mutexes were held, so the list is not locked by this
 * code while yt-dlp runs. The outcome is then written back through change_channels to the entry
 * with the same id.
 */
#include "live_monitor/monitor_loop.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "library/library_state.h"
#include "live_monitor/avatar_refresh.h"
#include "live_monitor/live_monitor_state.h"
#include "live_monitor/live_recording.h"
#include "live_monitor/probe.h"
#include "recording/mod.h"
#include "shell/events.h"

namespace qv::live_monitor {

namespace {

std::int64_t epoch_seconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

// A missing value becomes JSON null, so the key is still present in the event.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// Disabled channels and channels that are recording are never probed.
bool is_eligible(const MonitoredChannel& channel) {
    return channel.enabled && channel.status != ChannelStatus::Recording;
}

// The first eligible channel from `start` on, going round the list once.
std::optional<std::size_t> first_eligible(const std::vector<MonitoredChannel>& channels, std::size_t start) {
    const std::size_t count = channels.size();
    for (std::size_t k = 0; k < count; ++k) {
        // `start` is reduced first, so a cursor left beyond the end of a shortened list still
        // lands inside it. With 5 channels and start 3 the order is 3, 4, 0, 1, 2. An empty list
        // never enters the loop, which also keeps the modulo from dividing by zero.
        const std::size_t i = (start % count + k) % count;
        if (is_eligible(channels[i])) return i;
    }
    return std::nullopt;
}

// A channel leaves "recording" once its item is no longer "processing": ended, failed or deleted.
void release_ended_recordings(ChannelList& list, const std::vector<library::LibraryItem>& items) {
    // Ids of the items still processing. A deleted item is simply absent from the set, so it is
    // handled like an ended one.
    std::set<std::string> running;
    for (const auto& item : items)
        if (item.status == library::ItemStatus::Processing) running.insert(item.id);
    (void)change_channels(
        list, SaveFailure::Ignored, [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
            bool changed = false;
            for (auto& channel : channels) {
                if (!channel.active_recording_id || running.contains(*channel.active_recording_id)) continue;
                channel.active_recording_id.reset();
                // Offline makes the channel eligible again, and it is a status may_start_recording
                // accepts: if the channel is still live, the next probe of it starts another
                // recording.
                channel.status = ChannelStatus::Offline;
                changed = true;
            }
            if (!changed) return error("nothing ended");  // nothing written, nothing announced
            return Json(nullptr);
        });
}

// Both fields are empty when no channel is eligible.
struct PassChoice {
    std::optional<MonitoredChannel> chosen;  // a copy: the user may edit the list during the probe
    std::optional<std::string> next_up;
};

// The channel to probe now, moving the cursor past it, and the one the cursor points at then.
PassChoice choose_channels(RoundRobinCursor& cursor, ChannelList& list) {
    PassChoice choice;
    {
        // The cursor is locked before the list, here and below. Code that takes both must keep
        // this order, or two threads could each wait for the other.
        std::lock_guard cursor_lock(cursor.mutex);
        std::lock_guard list_lock(list.mutex);
        if (auto index = first_eligible(list.channels, cursor.next)) {
            choice.chosen = list.channels[*index];
            // The cursor moves on before the probe, so a channel that fails does not hold up the
            // others. In a list of 5, index 2 leaves it at 3 and index 4 wraps it to 0. When
            // nothing is eligible it stays where it is.
            cursor.next = *index + 1 == list.channels.size() ? 0 : *index + 1;
        }
    }
    // The same search again, from the moved cursor. With a single eligible channel it wraps round
    // and names the chosen one. The locks were released in between, so it reads the list as it is
    // now.
    std::lock_guard cursor_lock(cursor.mutex);
    std::lock_guard list_lock(list.mutex);
    if (auto index = first_eligible(list.channels, cursor.next)) choice.next_up = list.channels[*index].id;
    return choice;
}

// A move into live: the channel's recording started by hand is adopted, else a new one is started.
Result<std::string> record_live_channel(ManagedStates& states, const MonitoredChannel& channel,
                                        std::chrono::system_clock::time_point when) {
    // Looked up in a fresh snapshot before starting anything, so that a recording already running
    // is not doubled.
    if (auto running = running_recording_of(channel, states.get<LibraryState>().snapshot_items()))
        return *running;
    return recording::begin_recording(states, live_recording_request(channel, when));
}

// Online is left out on purpose: a channel already seen live is not recorded again until a probe
// finds it offline or fails.
bool may_start_recording(ChannelStatus status) {
    return status == ChannelStatus::Unknown || status == ChannelStatus::Offline ||
           status == ChannelStatus::Error;
}

void probe_and_record(ManagedStates& states, LiveMonitorState& monitor, const MonitoredChannel& chosen,
                      const MonitorSchedule& schedule) {
    ChannelStatus status = ChannelStatus::Offline;
    std::optional<std::string> last_error;
    std::optional<std::string> recording_id;
    // Blocks this thread for up to the probe limit. An error result means the probe itself failed,
    // while a result holding false means the channel is offline and keeps the defaults above.
    auto live = probe_channel_live(chosen.url, schedule.probe_limit);
    if (!live) {
        status = ChannelStatus::Error;
        last_error = live.error_text();
    } else if (*live) {
        status = ChannelStatus::Online;
        if (may_start_recording(chosen.status)) {
            // Only a move into live records, so a start that fails is kept as an error: the next probe
            // that finds the channel live tries again.
            auto recorded = record_live_channel(states, chosen, schedule.wall_clock());
            if (recorded) {
                recording_id = std::move(*recorded);
            } else {
                status = ChannelStatus::Error;
                last_error = recorded.error_text();
            }
        }
    }

    // Taken after the probe and any start of a recording, so the time stamp marks when the check
    // ended.
    const std::int64_t now = epoch_seconds(schedule.wall_clock());
    (void)change_channels(*monitor.channels, SaveFailure::Ignored,
                          [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
                              auto found = std::find_if(
                                  channels.begin(), channels.end(),
                                  [&](const MonitoredChannel& channel) { return channel.id == chosen.id; });
                              // A channel removed meanwhile stays removed; the list is written and announced
                              // all the same.
                              if (found == channels.end()) return Json(nullptr);
                              found->last_checked_at = now;
                              // Assigned even when empty, which clears the error of an earlier
                              // probe.
                              found->last_error = last_error;
                              if (recording_id) {
                                  // The status and the recording id are set together:
                                  // release_ended_recordings looks at the id alone to decide when
                                  // the channel leaves this status.
                                  found->status = ChannelStatus::Recording;
                                  found->active_recording_id = recording_id;
                              } else {
                                  found->status = status;
                              }
                              return Json(nullptr);
                          });

    // The age limit is seven days, and a picture exactly that old still counts as fresh. A channel
    // never looked up gets its refresh at its first probe, whatever that probe found.
    if (!chosen.avatar_checked_at || now - *chosen.avatar_checked_at > kAvatarMaxAgeSeconds)
        spawn_avatar_refresh(monitor.channels, chosen);
}

}  // namespace

void emit_live_monitor_progress(const LiveMonitorProgress& progress) {
    emit_event(kLiveMonitorProgressEvent, Json{{"justChecked", optional_text(progress.just_checked)},
                                               {"nextUp", optional_text(progress.next_up)},
                                               {"secondsUntilNext", progress.seconds_until_next}});
}

void run_monitor_pass(ManagedStates& states, const MonitorSchedule& schedule) {
    auto& monitor = states.get<LiveMonitorState>();
    release_ended_recordings(*monitor.channels, states.get<LibraryState>().snapshot_items());
    PassChoice choice = choose_channels(*monitor.cursor, *monitor.channels);
    // Sent before the probe, which may take long, so the interface can show the channel while it
    // is being checked. It is sent even when no channel was chosen. The wait is cut to whole
    // seconds, so 1500 ms is announced as 1, and it does not include the time the probe takes.
    emit_live_monitor_progress(LiveMonitorProgress{
        .just_checked = choice.chosen ? std::optional<std::string>(choice.chosen->id) : std::nullopt,
        .next_up = choice.next_up,
        .seconds_until_next = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(schedule.pass_wait).count()),
    });
    if (choice.chosen) probe_and_record(states, monitor, *choice.chosen, schedule);
}

void run_live_monitor(ManagedStates& states, std::stop_token stop, const MonitorSchedule& schedule) {
    // A false answer from the clock ends the task, here before any pass has run.
    if (!schedule.clock->sleep_for(stop, schedule.first_delay)) return;
    do {
        // The stop token goes to the waits only, so a pass under way runs to its end. The wait
        // starts after the pass, so a 20 s probe with a 60 s wait puts the starts of two passes
        // about 80 s apart.
        run_monitor_pass(states, schedule);
    } while (schedule.clock->sleep_for(stop, schedule.pass_wait));
}

}  // namespace qv::live_monitor
