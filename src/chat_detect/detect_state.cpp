/*
 * Keeps the detection switch of each channel and the moments of each item, and runs detection over
 * an item's chat pulse. detect_chat_moments is the centre: under the item's lock it takes the
 * current file, adds new moments, saves and caches it. Chat appends, the pulse hook and
 * item_detected_moments lead there, and mark_detected_seen runs a similar cycle under the same
 * lock. The item's lock is taken before moments_mutex, and events go out after the item's lock is
 * released. install_moment_detection connects the hooks.
 */
#include "chat_detect/detect_state.h"

#include <algorithm>
#include <utility>

#include "chat_pulse/pulse_state.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "library/operations.h"
#include "records/records.h"
#include "runtime/worker_pool.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv {

DetectState::DetectState()
    : store(chat_detect::kDetectStoreName, chat_detect::kDetectStoreName, settings::in_data_root()) {}

namespace chat_detect {

namespace fs = std::filesystem;

namespace {

// One mutex per item id, made on first use. The shared pointer lets the caller lock it after
// item_locks_mutex is released, so waiting for one item does not block the others. Nothing here
// removes a slot, so everyone asking for an id gets the same mutex.
std::shared_ptr<std::mutex> item_lock_of(DetectState& state, const std::string& item_id) {
    std::lock_guard lock(state.item_locks_mutex);
    auto& slot = state.item_locks[item_id];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

// The caller holds the item's lock; otherwise an older copy could replace a newer one.
void put_moments(DetectState& state, const std::string& item_id, MomentsFile file) {
    std::lock_guard lock(state.moments_mutex);
    state.moments.insert_or_assign(item_id, std::move(file));
}

// The caller holds the store lock. A file that cannot be read leaves every channel on.
std::map<std::string, bool>& loaded_channels(DetectState& state) {
    // The file is read once; after that the map in memory is what counts. The reference returned
    // may be used only while the caller keeps the lock.
    if (!state.channels) state.channels = state.store.load_document<DetectStore>().value.channels;
    return *state.channels;
}

// An item is judged by its first channel alone; set_chat_detect picks its items by the same rule.
std::optional<std::string> first_chat_channel(ManagedStates& states, const std::string& item_id) {
    auto item = library::find_library_item(states.get<LibraryState>(), item_id);
    if (!item || item->chat_channels.empty()) return std::nullopt;
    return item->chat_channels.front();
}

// The cached file, else the stored one, else a new one (marked to keep a damaged file aside).
MomentsFile current_file(DetectState& state, const std::string& item_id, const fs::path& folder) {
    if (auto cached = cached_moments(state, item_id)) return std::move(cached).value();
    auto loaded = load_moments_file(folder);
    if (loaded.file) return std::move(loaded.file).value();
    MomentsFile fresh;
    fresh.keep_aside = loaded.state == MomentsRead::Damaged;
    return fresh;
}

}  // namespace

bool channel_detect_enabled(DetectState& state, const std::string& channel) {
    std::lock_guard lock(state.store_mutex);
    const auto& channels = loaded_channels(state);
    auto found = channels.find(channel);
    // A channel missing from the map is on, so switching on can simply erase its entry.
    return found == channels.end() || found->second;
}

// An item without a chat channel counts as off.
bool chat_detect_enabled(ManagedStates& states, const std::string& item_id) {
    auto channel = first_chat_channel(states, item_id);
    return channel && channel_detect_enabled(states.get<DetectState>(), *channel);
}

Result<void> set_chat_detect(ManagedStates& states, const std::string& channel, bool enabled) {
    auto& state = states.get<DetectState>();
    {
        // The file ends with the latest switch, whatever order two saves would finish in.
        auto cycle = state.store.lock();
        // The switches are copied under store_mutex and written after it is released, so
        // channel_detect_enabled does not wait for the disk write.
        DetectStore copy;
        {
            std::lock_guard lock(state.store_mutex);
            auto& channels = loaded_channels(state);
            if (enabled)
                channels.erase(channel);  // back to the default, on
            else
                channels.insert_or_assign(channel, false);
            copy.channels = channels;
        }
        // A failed save returns before any pulse is queued or event sent.
        if (auto saved = state.store.save(records::write_json(copy)); !saved) return saved;
    }
    // Items of this channel may have gone without detection while it was off, so their pulses are
    // queued. Switching off removes no moments: item_detected_moments just returns none until the
    // channel is on again.
    if (enabled) {
        auto& pulses = states.get<PulseState>();
        for (const auto& item : library::snapshot_library_items(states.get<LibraryState>()))
            if (!item.chat_channels.empty() && item.chat_channels.front() == channel)
                chat_pulse::queue_chat_pulse(pulses, item.id);
    }
    // Null instead of an item id, because the switch can affect many items.
    emit_event(kMomentsChangedEvent, Json(nullptr));
    return {};
}

void detect_chat_moments(ManagedStates& states, const std::string& item_id,
                         const chat_pulse::ChatPulse& pulse, bool forced) {
    // Checked even when forced: forcing does not override the switch.
    if (!chat_detect_enabled(states, item_id)) return;
    auto folder = chat_pulse::resolve_item_folder(states, item_id);
    if (!folder) return;
    auto& state = states.get<DetectState>();
    std::size_t added = 0;
    {
        // Held in a variable declared before the guard, so the mutex is still alive when the guard
        // unlocks it.
        auto item_lock = item_lock_of(state, item_id);
        std::lock_guard lock(*item_lock);
        // Read inside the lock; a copy taken earlier could lack seen marks set meanwhile and write
        // them away.
        MomentsFile file = current_file(state, item_id, *folder);
        added = find_new_moments(pulse, file, forced);
        // A forced run saves even when it found nothing new, but the event below still depends on
        // added moments.
        if (added > 0 || forced) save_moments_file(*folder, file);
        // Cached even when nothing was added: the next call is spared the disk, and
        // after_chat_append has a window count to compare.
        put_moments(state, item_id, std::move(file));
    }
    if (added > 0) emit_event(kMomentsChangedEvent, Json(item_id));
}

void after_chat_append(ManagedStates& states, const std::string& item_id, double duration) {
    auto& state = states.get<DetectState>();
    {
        std::lock_guard lock(state.moments_mutex);
        auto found = state.moments.find(item_id);
        // The cheap test comes first, as appends can be frequent: while the chat still fills the
        // same number of whole windows, there is nothing more to examine. An item not yet cached
        // goes on.
        if (found != state.moments.end() && found->second.windows == whole_windows(duration)) return;
    }
    if (!chat_detect_enabled(states, item_id)) return;
    // The id is copied because the caller's string may be gone when the task runs; states is held
    // by reference and must outlive the task.
    runtime::spawn([&states, item_id] {
        if (auto pulse = chat_pulse::cached_chat_pulse(states.get<PulseState>(), item_id))
            detect_chat_moments(states, item_id, *pulse, false);
    });
}

std::vector<DetectedMoment> item_detected_moments(ManagedStates& states, const std::string& item_id) {
    if (!chat_detect_enabled(states, item_id)) return {};
    auto pulse = chat_pulse::known_chat_pulse(states, item_id);
    // Without a known pulse the call does not wait: it queues the work and answers with an empty
    // list.
    if (!pulse) {
        chat_pulse::queue_chat_pulse(states.get<PulseState>(), item_id);
        return {};
    }
    detect_chat_moments(states, item_id, *pulse, false);
    // Detection returns nothing itself, so its result is fetched from the cache. No entry is there
    // if, for instance, the folder could not be resolved and nothing was cached before.
    auto cached = cached_moments(states.get<DetectState>(), item_id);
    if (!cached) return {};
    return std::move(cached->moments);
}

void mark_detected_seen(ManagedStates& states, const std::string& item_id,
                        const std::vector<std::string>& moment_ids) {
    auto folder = chat_pulse::resolve_item_folder(states, item_id);
    if (!folder) return;
    auto& state = states.get<DetectState>();
    bool changed = false;
    {
        auto item_lock = item_lock_of(state, item_id);
        std::lock_guard lock(*item_lock);
        std::optional<MomentsFile> file = cached_moments(state, item_id);
        // Falls back to the disk but never starts a new file, since that would hold no moments to
        // mark.
        if (!file) file = load_moments_file(*folder).file;
        if (!file) return;
        for (auto& moment : file->moments) {
            if (moment.seen || std::find(moment_ids.begin(), moment_ids.end(), moment.id) == moment_ids.end())
                continue;
            moment.seen = true;
            changed = true;
        }
        // With every given id already seen or unknown, there is no write and no event.
        if (!changed) return;
        save_moments_file(*folder, *file);
        put_moments(state, item_id, std::move(file).value());
    }
    emit_event(kMomentsChangedEvent, Json(item_id));
}

// Returns a copy that can be changed without moments_mutex; a change takes effect in the cache
// only through put_moments.
std::optional<MomentsFile> cached_moments(DetectState& state, const std::string& item_id) {
    std::lock_guard lock(state.moments_mutex);
    auto found = state.moments.find(item_id);
    if (found == state.moments.end()) return std::nullopt;
    return found->second;
}

// Waiting for the item's lock lets a running detection finish first; otherwise its put_moments
// could bring the entry back after the erase. Only the cache is cleared, not the file.
void forget_detected_moments(DetectState& state, const std::string& item_id) {
    auto item_lock = item_lock_of(state, item_id);
    std::lock_guard lock(*item_lock);
    std::lock_guard cache(state.moments_mutex);
    state.moments.erase(item_id);
}

// The pulse hooks hold states by reference, so states must outlive their use.
void install_moment_detection(ManagedStates& states) {
    auto& pulses = states.get<PulseState>();
    pulses.after_append = [&states](const std::string& item_id, double duration) {
        after_chat_append(states, item_id, duration);
    };
    pulses.detect_moments = [&states](const std::string& item_id, const chat_pulse::ChatPulse& pulse,
                                      bool forced) { detect_chat_moments(states, item_id, pulse, forced); };
    // This hook is reached without states, so it holds a shared pointer that keeps the detection
    // state alive for as long as the hook exists.
    library::neighbour_calls().forget_detected_moments =
        [detect = states.shared<DetectState>()](const std::string& item_id) {
            forget_detected_moments(*detect, item_id);
        };
}

}  // namespace chat_detect

}  // namespace qv
