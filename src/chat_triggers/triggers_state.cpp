/*
 * Keeps the trigger lists and seen marks in memory over their two JSON files, and joins them with
 * an item's pulse to compute its moments. Both setters take the same steps: lock the store file,
 * change and copy the value under its mutex, save the copy with the mutex released, then announce.
 * The file lock comes before the mutex, an order new code must keep to avoid a deadlock. Readers
 * take just the mutex, so a save in progress doesn't hold them up.
 */
#include "chat_triggers/triggers_state.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "chat_pulse/pulse_state.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "records/records.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv {

TriggersState::TriggersState()
    : store(chat_triggers::kStoreName, chat_triggers::kStoreName, settings::in_data_root()),
      seen_store(chat_triggers::kSeenStoreName, chat_triggers::kSeenStoreName, settings::in_data_root()) {}

namespace chat_triggers {

namespace {

using SeenMap = std::map<std::string, std::vector<std::string>>;

// The caller holds the store lock. A repeated "default" (or a repeated key in a trigger) does not read.
TriggerStore& loaded_triggers(TriggersState& state) {
    // Loading under the lock keeps two first callers from both reading the file. The returned
    // reference may be used only while that lock is held.
    if (!state.triggers)
        state.triggers = state.store.load_document<TriggerStore>({}, records::DuplicateKeys::Keep).value;
    return *state.triggers;
}

// The caller holds the seen lock.
SeenMap& loaded_seen(TriggersState& state) {
    // Read once; later changes made to the file by other means go unnoticed.
    if (!state.seen) state.seen = state.seen_store.load_document<SeenMap>().value;
    return *state.seen;
}

std::vector<std::string> seen_copy(TriggersState& state, const std::string& item_id) {
    std::lock_guard lock(state.seen_mutex);
    auto& seen = loaded_seen(state);
    auto found = seen.find(item_id);
    // A copy, since the list may change as soon as the lock is gone. Using find leaves no empty
    // entry behind for an unknown item.
    return found == seen.end() ? std::vector<std::string>{} : found->second;
}

// A busy trigger gives thousands of moments: the seen test is a lookup in a table kept between calls.
std::shared_ptr<const SeenIds> seen_set(TriggersState& state, const std::string& item_id) {
    std::lock_guard lock(state.seen_mutex);
    // Makes an entry for an item without marks too, so its empty table is also kept. That is why
    // new marks must drop the tables.
    auto& slot = state.seen_sets[item_id];
    if (!slot) {
        auto& seen = loaded_seen(state);
        auto found = seen.find(item_id);
        slot =
            std::make_shared<const SeenIds>(found == seen.end() ? std::vector<std::string>{} : found->second);
    }
    // Shared ownership keeps the table alive for a caller still counting when mark_moments_seen
    // clears the map; that caller finishes with the old marks.
    return slot;
}

}  // namespace

std::vector<ChatTrigger> chat_triggers_of(TriggersState& state, const std::string& channel) {
    std::lock_guard lock(state.store_mutex);
    const auto& channels = loaded_triggers(state).channels;
    auto found = channels.find(channel);
    return found == channels.end() ? std::vector<ChatTrigger>{} : found->second;
}

std::vector<ChatTrigger> default_chat_triggers(TriggersState& state, const std::string& channel) {
    std::lock_guard lock(state.store_mutex);
    return defaults_for_channel(loaded_triggers(state).default_list, channel);
}

Result<void> set_chat_triggers(TriggersState& state, const std::string& channel,
                               std::vector<ChatTrigger> triggers) {
    {
        // The file ends with the latest change, whatever order two saves would finish in.
        auto cycle = state.store.lock();
        TriggerStore copy;
        {
            std::lock_guard lock(state.store_mutex);
            auto& store = loaded_triggers(state);
            // Must come before the move on the next line, which leaves `triggers` without its
            // contents.
            if (!channel.empty()) store.channels.insert_or_assign(channel, triggers);
            store.default_list = std::move(triggers);
            copy = store;
        }
        // A failed save returns before the event, so listeners aren't told although readers
        // already get the new list.
        if (auto saved = state.store.save(records::write_json(copy)); !saved) return saved;
    }
    emit_event(kChangedEvent, Json(nullptr));
    return {};
}

std::optional<std::vector<TriggerMoment>> compute_trigger_moments(ManagedStates& states,
                                                                  const std::string& item_id,
                                                                  const std::string& channel) {
    // Done first, so an item without a pulse costs no load of triggers or marks.
    auto pulse = chat_pulse::known_chat_pulse(states, item_id);
    if (!pulse) return std::nullopt;
    auto& state = states.get<TriggersState>();
    const auto triggers = chat_triggers_of(state, channel);
    // Triggers and marks are taken under separate locks one after the other, so a change between
    // the two can show in one and not the other.
    const auto seen = seen_set(state, item_id);
    std::vector<TriggerMoment> moments;
    for (const auto& trigger : triggers) {
        auto found = trigger_moment_runs(trigger, *pulse, *seen);
        moments.insert(moments.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
    }
    // Each trigger's runs are in order already, but `before` shifts them against each other: a
    // moment at 120 with before 30 (from 90) precedes one at 100 with before 5 (from 95). Equal
    // starts keep the order of the trigger list.
    std::stable_sort(moments.begin(), moments.end(),
                     [](const TriggerMoment& a, const TriggerMoment& b) { return a.from < b.from; });
    return moments;
}

std::vector<std::string> seen_moments(TriggersState& state, const std::string& item_id) {
    return seen_copy(state, item_id);
}

Result<void> mark_moments_seen(ManagedStates& states, const std::string& item_id,
                               const std::vector<std::string>& moment_ids) {
    // Gathered before this function takes its locks, so readers of the marks don't wait for the
    // library snapshot.
    std::set<std::string> library_ids;
    for (auto& item : library::snapshot_library_items(states.get<LibraryState>()))
        library_ids.insert(std::move(item.id));
    auto& state = states.get<TriggersState>();
    {
        auto cycle = state.seen_store.lock();
        SeenMap copy;
        {
            std::lock_guard lock(state.seen_mutex);
            auto& seen = loaded_seen(state);
            auto& list = seen[item_id];
            // Filters repeats within the request as well as ids already stored, keeping
            // first-marked order: ["a"] with "b", "a", "b" becomes ["a", "b"].
            std::unordered_set<std::string> held(list.begin(), list.end());
            for (const auto& id : moment_ids)
                if (held.insert(id).second) list.push_back(id);
            // Runs after the insert, so marks for an item the library doesn't hold are dropped at
            // once. `list` may refer to an erased entry from here on.
            std::erase_if(seen, [&](const auto& entry) { return !library_ids.contains(entry.first); });
            // All tables go, not just this item's, because the line above may have removed other
            // items' lists.
            state.seen_sets.clear();
            copy = seen;
        }
        if (auto saved = state.seen_store.save(records::write_json(copy)); !saved) return saved;
    }
    // The same event as for a trigger change, with no item id, so a listener can't tell which of
    // the two happened.
    emit_event(kChangedEvent, Json(nullptr));
    return {};
}

}  // namespace chat_triggers

}  // namespace qv
