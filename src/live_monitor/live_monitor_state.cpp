/*
 * Keeps the followed channels in memory, fills them from the store on load and writes the whole
 * list back after a change. An edit through change_channels goes in a fixed order: lock, change,
 * save, copy, unlock, announce. The state shares the list by shared_ptr, so a detached lookup can
 * go on using it.
 */
#include "live_monitor/live_monitor_state.h"

#include <utility>

#include "settings/paths.h"
#include "shell/events.h"

namespace qv::live_monitor {

ChannelList::ChannelList(records::StoreLocation where)
    : file("live_monitor.json", "live_monitor", std::move(where)) {}

records::StoreLocation live_monitor_location() {
    auto ensure = []() -> Result<std::filesystem::path> {
        auto root = TRY(settings::resolve_data_root());
        // A folder that cannot be made shows up as the write's own failure.
        (void)settings::create_folder(root);
        return root;
    };
    // The first function only resolves the root; the second also tries to create the folder.
    return records::StoreLocation{settings::resolve_data_root, ensure};
}

Result<void> save_live_monitor(ChannelList& list) {
    return list.file.save(records::write_json(list.channels));
}

void emit_live_monitor_changed(const std::vector<MonitoredChannel>& channels) {
    emit_event(kLiveMonitorChangedEvent, records::write_json(channels));
}

Result<Json> change_channels(ChannelList& list, SaveFailure on_failure,
                             const std::function<Result<Json>(std::vector<MonitoredChannel>&)>& change) {
    // Both live outside the locked block so that the event can be sent from the copy with the
    // mutex free. The mutex is not recursive, so a listener that came back to the list under the
    // lock would deadlock.
    std::vector<MonitoredChannel> announced;
    Json answer;
    {
        std::lock_guard lock(list.mutex);
        // A refusal leaves the function here and releases the lock. Whatever the lambda had
        // already altered would stay in memory, so it has to refuse first and edit afterwards.
        answer = TRY(change(list.channels));
        auto saved = save_live_monitor(list);
        if (!saved && on_failure == SaveFailure::Refuses) return std::move(saved).error();
        announced = list.channels;
    }
    emit_live_monitor_changed(announced);
    return answer;
}

}  // namespace qv::live_monitor

namespace qv {

LiveMonitorState::LiveMonitorState() : LiveMonitorState(live_monitor::live_monitor_location()) {}

LiveMonitorState::LiveMonitorState(records::StoreLocation where)
    : channels(std::make_shared<live_monitor::ChannelList>(std::move(where))) {}

void LiveMonitorState::load() {
    auto loaded = channels->file.load_document<std::vector<live_monitor::MonitoredChannel>>(
        {}, records::DuplicateKeys::Keep);
    // The file is read before the lock is taken; only the replacement of the list needs it.
    std::lock_guard lock(channels->mutex);
    channels->channels = std::move(loaded.value);
}

std::vector<live_monitor::MonitoredChannel> LiveMonitorState::channel_copies() const {
    std::lock_guard lock(channels->mutex);
    // The copy is complete before the lock is released, because the return value is built before
    // locals are destroyed.
    return channels->channels;
}

}  // namespace qv
