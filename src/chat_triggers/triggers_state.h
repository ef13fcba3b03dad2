#pragma once
// The trigger store and the seen marks of trigger moments, each read on first use and then kept in
// memory: "chat_triggers.json", "chat_moments_seen.json" and "chat-triggers://changed".
//
//     auto moments = compute_trigger_moments(states, item_id, channel);   // none: no pulse yet
//
// The two values have locks of their own; neither is held while counting, saving or sending.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "chat_triggers/triggers.h"
#include "records/store_file.h"
#include "shell/states.h"

namespace qv {

struct TriggersState {
    TriggersState();

    std::mutex store_mutex;
    std::optional<chat_triggers::TriggerStore> triggers;  // absent until first needed
    records::StoreFile store;

    std::mutex seen_mutex;
    std::optional<std::map<std::string, std::vector<std::string>>> seen;  // item id -> moment ids
    // Lookup tables of the lists above, made on first need and dropped when a list changes.
    std::map<std::string, std::shared_ptr<const chat_triggers::SeenIds>> seen_sets;
    records::StoreFile seen_store;
};

namespace chat_triggers {

inline constexpr const char* kChangedEvent = "chat-triggers://changed";
inline constexpr const char* kStoreName = "chat_triggers.json";
inline constexpr const char* kSeenStoreName = "chat_moments_seen.json";

// The list stored under exactly this channel key (empty when none).
std::vector<ChatTrigger> chat_triggers_of(TriggersState& state, const std::string& channel);
// The default list with ids made the channel's own.
std::vector<ChatTrigger> default_chat_triggers(TriggersState& state, const std::string& channel);
// An empty channel replaces the default list only; any other sets the channel's list and the default.
// The change holds in memory even when the save fails.
Result<void> set_chat_triggers(TriggersState& state, const std::string& channel,
                               std::vector<ChatTrigger> triggers);

// The item's moments of the channel's triggers, by from; none when the item has no pulse yet.
std::optional<std::vector<TriggerMoment>> compute_trigger_moments(ManagedStates& states,
                                                                  const std::string& item_id,
                                                                  const std::string& channel);

std::vector<std::string> seen_moments(TriggersState& state, const std::string& item_id);
// Adds each id once, drops the marks of items no longer in the library, saves and announces.
Result<void> mark_moments_seen(ManagedStates& states, const std::string& item_id,
                               const std::vector<std::string>& moment_ids);

}  // namespace chat_triggers

}  // namespace qv
