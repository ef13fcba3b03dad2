#pragma once
// The followed channels and the monitor's round-robin cursor, each behind its own lock (cursor first
// when both are taken), with the store "live_monitor.json" in the data root.
//
//     auto& monitor = states.emplace<LiveMonitorState>();
//     monitor.load();                                   // strict: one bad record reads as no list
//     auto answer = live_monitor::change_channels(*monitor.channels, live_monitor::SaveFailure::Refuses,
//         [&](std::vector<MonitoredChannel>& list) -> Result<Json> { … });   // saved, then announced
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "live_monitor/channel.h"
#include "records/store_file.h"

namespace qv::live_monitor {

inline constexpr const char* kLiveMonitorChangedEvent = "live-monitor://changed";

struct ChannelList {
    explicit ChannelList(records::StoreLocation where);

    std::mutex mutex;
    std::vector<MonitoredChannel> channels;  // the file's order; new channels at the end
    records::StoreFile file;
};

struct RoundRobinCursor {
    std::mutex mutex;
    std::size_t next = 0;  // where the next search for a channel to probe begins
};

// The list's own location: the data root, whose creation may fail without failing the write first.
records::StoreLocation live_monitor_location();

// Writes the whole list; the caller holds the list's lock. Errors: the data root's text unchanged, or
// "Erro ao salvar live_monitor: {}".
Result<void> save_live_monitor(ChannelList& list);

// Sends "live-monitor://changed" with the records in the file's key order.
void emit_live_monitor_changed(const std::vector<MonitoredChannel>& channels);

enum class SaveFailure {
    Refuses,  // the editing commands: a failed write is the answer, and nothing is announced
    Ignored,  // the monitor's own updates: announced whether or not the write went through
};

// Runs `change` under the list's lock. A refusal is answered as it is and nothing is written; otherwise
// the list is written and a copy announced once the lock is released. The change stays in memory when
// the write fails.
Result<Json> change_channels(ChannelList& list, SaveFailure on_failure,
                             const std::function<Result<Json>(std::vector<MonitoredChannel>&)>& change);

}  // namespace qv::live_monitor

namespace qv {

class LiveMonitorState {
  public:
    LiveMonitorState();  // "live_monitor.json" in the data root
    explicit LiveMonitorState(records::StoreLocation where);

    // The whole file must read as a list of channels; anything else starts an empty list and the file
    // is kept aside before the next write replaces it. The cursor starts at 0.
    void load();

    // Copies of the whole list, in order.
    std::vector<live_monitor::MonitoredChannel> channel_copies() const;

    // Shared so that lookups still running hold the list they will write to.
    std::shared_ptr<live_monitor::ChannelList> channels;
    std::shared_ptr<live_monitor::RoundRobinCursor> cursor =
        std::make_shared<live_monitor::RoundRobinCursor>();
};

}  // namespace qv
