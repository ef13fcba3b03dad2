/*
 * Keeps one cached pulse per item in step with its chat log and its saved file. New records are
 * folded straight into the cache when they fit exactly; otherwise the item is queued, and the
 * background task catches up by reading the log. An item's lock covers each whole pass of load,
 * ingest, save and store, while the short mutexes guard one map each and are not held together.
 * Where both are needed, the item's lock is taken first.
 */
#include "chat_pulse/pulse_state.h"

#include <sys/stat.h>

#include <utility>

#include "library/item.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "runtime/worker_pool.h"
#include "shell/events.h"

namespace qv::chat_pulse {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadyEvent = "chat-pulse://ready";

// erase_item leaves this map alone, so later callers for an item still get the same mutex. The
// shared pointer keeps it alive for its holder after item_locks_mutex is released.
std::shared_ptr<std::mutex> item_lock_of(PulseState& state, const std::string& item_id) {
    std::lock_guard lock(state.item_locks_mutex);
    auto& slot = state.item_locks[item_id];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

void put_pulse(PulseState& state, const std::string& item_id, ChatPulse pulse) {
    std::lock_guard lock(state.pulses_mutex);
    state.pulses.insert_or_assign(item_id, std::move(pulse));
}

// True (and the time taken) when `interval` has passed since the item's last time in `times`.
bool take_turn(std::mutex& mutex, std::map<std::string, PulseState::TimePoint>& times,
               const std::string& item_id, PulseState::TimePoint now, std::chrono::seconds interval) {
    // Test and update happen under one lock, so of two callers at the same moment only one gets
    // the turn. An item without an earlier time gets it at once.
    std::lock_guard lock(mutex);
    auto found = times.find(item_id);
    if (found != times.end() && now - found->second < interval) return false;
    times.insert_or_assign(item_id, now);
    return true;
}

// Also starts the interval that update_chat_pulse checks, so an append right after a full pass
// does not save again.
void mark_saved(PulseState& state, const std::string& item_id) {
    std::lock_guard lock(state.saved_mutex);
    state.saved_at.insert_or_assign(item_id, state.clock->now());
}

// The cached pulse, else the saved one, else a new one, brought up to date; the caller holds the
// item's lock. `always_save` writes the file even when nothing new was read.
ChatPulse bring_up_to_date(PulseState& state, const std::string& item_id, const fs::path& folder,
                           bool always_save) {
    // Works on a copy, so pulses_mutex is free while the log is read and other items can still be
    // updated.
    std::optional<ChatPulse> known = cached_chat_pulse(state, item_id);
    if (!known) known = load_chat_pulse(folder);
    ChatPulse pulse = known.value_or(ChatPulse{});
    // The ingest must stand first: with always_save in front, the short circuit would skip reading
    // the log.
    if (ingest_chat_log(folder, pulse) || always_save) {
        save_chat_pulse(folder, pulse);
        mark_saved(state, item_id);
    }
    // Done even when nothing was read, so a pulse loaded from disk becomes cached. The item's lock
    // stops fold_appended from changing the cache since the copy was taken; its records would be
    // lost here.
    put_pulse(state, item_id, pulse);
    return pulse;
}

// Called with the item's lock held. The next append then finds no cached pulse and queues the
// item.
void erase_item(PulseState& state, const std::string& item_id) {
    {
        std::lock_guard lock(state.pulses_mutex);
        state.pulses.erase(item_id);
    }
    {
        std::lock_guard lock(state.saved_mutex);
        state.saved_at.erase(item_id);
    }
    std::lock_guard lock(state.emitted_mutex);
    state.emitted_at.erase(item_id);
}

// Folds the records into the cached pulse when they are exactly what follows its consumed bytes.
// `duration` is the pulse's afterwards.
enum class Folded { Yes, AlreadyIn, No };
Folded fold_appended(PulseState& state, const std::string& item_id, const std::vector<Json>& records,
                     std::uint64_t bytes, std::uint64_t file_size, double& duration) {
    std::lock_guard lock(state.pulses_mutex);
    auto found = state.pulses.find(item_id);
    if (found == state.pulses.end()) return Folded::No;
    ChatPulse& pulse = found->second;
    duration = pulse.duration;
    // file_size is the log's size with the records already written. With 200 new bytes and a size
    // of 1200, consumed 1200 means a pass has read them, 1000 folds them, and 900 leaves a gap
    // that only reading the log can close.
    if (pulse.consumed == file_size) return Folded::AlreadyIn;
    if (pulse.consumed + bytes != file_size) return Folded::No;
    for (const auto& record : records) apply_chat_record(pulse, record);
    // Advanced under the same lock as the counts, so no reader sees one without the other.
    pulse.consumed += bytes;
    duration = pulse.duration;
    return Folded::Yes;
}

bool held_as_live_recording(ManagedStates& states, const std::string& item_id) {
    auto item = library::find_library_item(states.get<LibraryState>(), item_id);
    // An id the library does not find counts as not live.
    return item && item->type == library::ItemType::Recording &&
           item->status == library::ItemStatus::Processing;
}

void detect_moments(PulseState& state, const std::string& item_id, const ChatPulse& pulse, bool forced) {
    if (state.detect_moments) state.detect_moments(item_id, pulse, forced);
}

// Writes the item's current pulse on the pool: the file follows the cache, whatever order saves run in.
void save_off_main_thread(ManagedStates& states, const std::string& item_id, fs::path folder) {
    // The job shares ownership of the state, as it may run after the caller has returned. If the
    // item was erased meanwhile, the cache is empty and nothing is written.
    runtime::spawn([pulse_state = states.shared<PulseState>(), item_id, folder = std::move(folder)] {
        auto item_lock = item_lock_of(*pulse_state, item_id);
        std::lock_guard lock(*item_lock);
        if (auto pulse = cached_chat_pulse(*pulse_state, item_id)) save_chat_pulse(folder, *pulse);
    });
}

}  // namespace

void update_chat_pulse(ManagedStates& states, const std::string& item_id, const std::vector<Json>& records,
                       std::uint64_t bytes) {
    auto& state = states.get<PulseState>();
    auto folder = resolve_item_folder(states, item_id);
    if (!folder) return;
    // Stays No when the item's lock is busy or the log cannot be examined, which sends the item to
    // the queue.
    Folded folded = Folded::No;
    double duration = 0;
    {
        auto item_lock = item_lock_of(state, item_id);
        std::unique_lock lock(*item_lock, std::try_to_lock);
        struct stat status {};
        // A pass under way may take long on a big log: the main thread never waits for it.
        if (lock.owns_lock() && ::stat((*folder / "chat.jsonl").c_str(), &status) == 0)
            folded = fold_appended(state, item_id, records, bytes, static_cast<std::uint64_t>(status.st_size),
                                   duration);
    }
    // The records are not lost: the queued pass reads them from the log and sends the ready event
    // itself. after_append is not called on this path.
    if (folded == Folded::No) {
        queue_chat_pulse(state, item_id);
        return;
    }
    const auto now = state.clock->now();
    // The turn is asked for only after a fold, so records that were already in do not use up the
    // save interval.
    if (folded == Folded::Yes && take_turn(state.saved_mutex, state.saved_at, item_id, now, kSaveInterval))
        save_off_main_thread(states, item_id, *folder);
    if (take_turn(state.emitted_mutex, state.emitted_at, item_id, now, kReadyInterval))
        emit_event(kReadyEvent, Json(item_id));
    if (state.after_append) state.after_append(item_id, duration);
}

std::optional<ChatPulse> cached_chat_pulse(PulseState& state, const std::string& item_id) {
    std::lock_guard lock(state.pulses_mutex);
    auto found = state.pulses.find(item_id);
    if (found == state.pulses.end()) return std::nullopt;
    return found->second;
}

// Waits for the item's lock and may read a long log, so it can take a while. None means no folder
// was resolved; a folder without a log gives an empty pulse.
std::optional<ChatPulse> refresh_chat_pulse(ManagedStates& states, const std::string& item_id) {
    auto folder = resolve_item_folder(states, item_id);
    if (!folder) return std::nullopt;
    auto& state = states.get<PulseState>();
    auto item_lock = item_lock_of(state, item_id);
    std::lock_guard lock(*item_lock);
    return bring_up_to_date(state, item_id, *folder, false);
}

std::optional<ChatPulse> known_chat_pulse(ManagedStates& states, const std::string& item_id) {
    if (!cached_chat_pulse(states.get<PulseState>(), item_id)) {
        auto folder = resolve_item_folder(states, item_id);
        // Only a test that a usable saved pulse exists. It is read without the item's lock, so the
        // result is dropped and refresh_chat_pulse loads it again under the lock.
        if (!folder || !load_chat_pulse(*folder)) return std::nullopt;
    }
    return refresh_chat_pulse(states, item_id);
}

void finish_chat_pulse(ManagedStates& states, const std::string& item_id) {
    auto& state = states.get<PulseState>();
    auto item_lock = item_lock_of(state, item_id);
    std::unique_lock lock(*item_lock);
    auto folder = resolve_item_folder(states, item_id);
    if (!folder) {
        erase_item(state, item_id);
        return;
    }
    const ChatPulse pulse = bring_up_to_date(state, item_id, *folder, true);
    // The hook runs unlocked: if it called a function here that takes this item's lock, the same
    // thread would block on a mutex it already holds.
    lock.unlock();
    detect_moments(state, item_id, pulse, true);
    lock.lock();
    // Last, so that a pulse cached again while the lock was open goes too.
    erase_item(state, item_id);
}

void queue_chat_pulse(PulseState& state, const std::string& item_id) {
    {
        std::lock_guard lock(state.queue_mutex);
        // Several requests for a waiting item cost one pass, since that pass reads everything
        // after consumed.
        if (!state.queued.insert(item_id).second) return;
        state.queue.push_back(item_id);
    }
    state.wake.notify();
}

void forget_chat_pulse(PulseState& state, const std::string& item_id) {
    // Waits for a pass under way; otherwise its final put_pulse would bring the pulse back after
    // the erase.
    auto item_lock = item_lock_of(state, item_id);
    std::lock_guard lock(*item_lock);
    erase_item(state, item_id);
}

// True means an item was taken from the queue, even if it had no folder; false means the queue was
// empty.
bool run_next_chat_pulse(ManagedStates& states) {
    auto& state = states.get<PulseState>();
    std::string item_id;
    {
        std::lock_guard lock(state.queue_mutex);
        if (state.queue.empty()) return false;
        item_id = std::move(state.queue.front());
        state.queue.pop_front();
    }
    // Runs without queue_mutex, so other threads can queue items during a long read.
    auto pulse = refresh_chat_pulse(states, item_id);
    {
        std::lock_guard lock(state.queue_mutex);
        state.queued.erase(item_id);
    }
    if (pulse) {
        // A recording still being captured may grow its last run: only finished runs are taken.
        detect_moments(state, item_id, *pulse, !held_as_live_recording(states, item_id));
        emit_event(kReadyEvent, Json(item_id));
    }
    return true;
}

void run_chat_pulse_task(ManagedStates& states, std::stop_token stop) {
    auto& state = states.get<PulseState>();
    while (!stop.stop_requested()) {
        // Drains the queue before waiting, as the wait is reached only when no item was left. A
        // false answer from the wait ends the task.
        if (!run_next_chat_pulse(states) && !state.wake.wait(stop)) return;
    }
}

}  // namespace qv::chat_pulse
