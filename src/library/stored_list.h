#pragma once
// A list of records kept whole in one store file of the content folder ("library.json",
// "folders.json"), behind one lock that readers share. A change holds the lock alone; its save then
// takes the list's whole text under the shared lock (no change can come between, so texts are handed
// over in the order of the changes) and waits for the disk with the lock let go: changes made meanwhile
// join the next write (one write for a burst, records/group_commit.h), no save ever writes an older copy
// over a newer one, and save() answers once its change is durable. The list may hold later changes when
// it returns.
//
//     auto locked = list.lock();
//     locked.list().insert(locked.list().begin(), item);
//     if (auto saved = locked.save(); !saved) return saved;   // "Erro ao salvar library: …"
//     auto event = locked.stamped(make_event_text);           // made under the lock, no copy of the list
//     locked.unlock();                                        // announce it unlocked
//
// A change whose caller need not wait for the disk (nor hear of a failure) calls save_behind(): the
// list's own worker takes the text and writes it beside the caller, in the same order as every other save.
//
//     list.read([&](const std::vector<T>& items) { … });      // shared with other readers
//
// Loading is strict per element and tolerant per list: a refused element is dropped, and a file that
// could not be read whole is copied aside before the first save replaces it.
//
// A list loaded off the thread that made it is held meanwhile: from hold() until let_go(), only the
// thread that called held_here() reaches it; any other lock, copy, reload or damage check waits.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/group_commit.h"
#include "records/records.h"
#include "records/store_file.h"
#include "records/write_text.h"
#include "runtime/coalescing_worker.h"
#include "runtime/ordered_lane.h"

namespace qv::library {

// Reads every element with `read_element`; refused elements are dropped. A read or parse failure, a
// document that is not an array and any dropped element mark `store` damaged. Repeated keys are kept
// so that the element reader refuses them.
template <class T, class Reader>
std::vector<T> load_store_list(records::StoreFile& store, Reader read_element) {
    auto document = store.read_value(records::DuplicateKeys::Keep);
    if (document.state != records::LoadState::Read) return {};
    if (!document.value.is_array()) {
        store.mark_damaged();
        return {};
    }
    std::size_t dropped = 0;
    auto list = records::read_tolerant_array<T>(document.value, read_element, &dropped);
    if (dropped > 0) store.mark_damaged();
    return list;
}

// A value made from the list under its lock, with the place it holds among all such values: a later one
// has a larger stamp, so whoever announces them can tell a stale one that arrives late.
template <class V>
struct Stamped {
    V value;
    std::uint64_t stamp = 0;
};

// A stamped value with what it was made from: the newest text of the list handed over to the disk then,
// and the list's version (see StoredList::stamped_as_handed).
template <class V>
struct MadeFromList {
    Stamped<V> made;
    std::uint64_t ticket = 0;
    std::uint64_t version = 0;
};

// What the list's holders share with its store: the texts handed over, their order and the stamps.
template <class T>
struct ListSaves {
    std::shared_mutex mutex;
    std::vector<T> list;
    records::GroupCommit& commits;
    std::atomic<std::uint64_t> stamps = 0;
    std::atomic<std::uint64_t> changes = 0;  // saves asked for; raised only under the lock held alone
    std::atomic<std::uint64_t> handed = 0;   // the changes the newest text handed over holds
    // Moves on with every access that may change the list (under the lock held alone).
    std::atomic<std::uint64_t> version = 0;
    // Called after a save's text is handed over, the list unlocked (set once, before it is shared).
    std::function<void()> after_hand_over;
    // With that call, the newest text handed over and the version it shows, until it is taken.
    std::mutex text_mutex;
    std::shared_ptr<const std::string> newest_text;
    std::uint64_t newest_text_version = 0;
    std::atomic<std::size_t> last_text_size = 0;

    explicit ListSaves(records::GroupCommit& commits) : commits(commits) {}

    // Under the lock (shared or not): the list's text as it is now, handed over; its ticket.
    std::uint64_t hand_over_current() {
        const std::uint64_t covered = changes.load();
        // Sized from the last text: a large text grown by doubling is copied again and again.
        auto text = std::make_shared<const std::string>(
            records::write_list_text(list, records::Layout::Pretty, last_text_size + last_text_size / 32));
        last_text_size = text->size();
        if (after_hand_over) {
            std::lock_guard lock(text_mutex);
            newest_text = text;
            newest_text_version = version.load();  // it moves only under the lock held alone
        }
        const auto ticket = commits.hand_over(std::move(text));
        for (auto seen = handed.load(); seen < covered && !handed.compare_exchange_weak(seen, covered);) {
        }
        return ticket;
    }

    // Under the lock: the newest text handed over when it shows the list as it is now; none is kept after.
    std::shared_ptr<const std::string> take_newest_text() {
        std::lock_guard lock(text_mutex);
        auto text = std::move(newest_text);  // none is left behind
        if (text && newest_text_version != version.load()) text.reset();
        return text;
    }
};

template <class T>
class LockedList {
  public:
    LockedList(std::unique_lock<std::shared_mutex> lock, ListSaves<T>& saves,
               std::function<void()> ask_behind)
        : m_lock(std::move(lock)), m_saves(saves), m_ask_behind(std::move(ask_behind)) {}

    // Whoever may change the list passes here: the list's version moves on.
    std::vector<T>& list() {
        ++m_saves.version;
        return m_saves.list;
    }
    const std::vector<T>& list() const { return m_saves.list; }

    // The whole list, pretty-printed, replaces the store. Errors: the content folder's text unchanged,
    // else "Erro ao salvar {label}: {cause}".
    Result<void> save() { return save_and(true); }
    // The same without the after-hand-over call (no announcement: the program is closing).
    Result<void> save_unannounced() { return save_and(false); }

    // The same without waiting: the list's worker writes it soon (or a later save carries it). For a
    // change whose failure to save would be dropped anyway.
    void save_behind() {
        ++m_saves.changes;
        ++m_saves.version;
        m_ask_behind();
    }

    // `make(list)`, stamped.
    template <class F>
    auto stamped(F make) {
        return Stamped<decltype(make(m_saves.list))>{make(m_saves.list), ++m_saves.stamps};
    }

    void unlock() { m_lock.unlock(); }

  private:
    Result<void> save_and(bool after_hand_over) {
        ++m_saves.changes;
        ++m_saves.version;
        // The text is made under the shared lock: readers (announcements) go on meanwhile, and a change
        // that comes before it is taken only joins this text.
        m_lock.unlock();
        std::uint64_t ticket;
        {
            std::shared_lock reading(m_saves.mutex);
            ticket = m_saves.hand_over_current();
        }
        runtime::end_turn();  // the change has its place: the next ordered call need not wait for the disk
        if (after_hand_over && m_saves.after_hand_over) m_saves.after_hand_over();
        auto saved = m_saves.commits.wait(ticket);
        m_lock.lock();
        return saved;
    }

    std::unique_lock<std::shared_mutex> m_lock;
    ListSaves<T>& m_saves;
    std::function<void()> m_ask_behind;  // called under the lock held alone
};

template <class T>
class StoredList {
  public:
    StoredList(std::string file_name, std::string label, records::StoreLocation where)
        : m_file_name(std::move(file_name)),
          m_label(std::move(label)),
          m_where(std::move(where)),
          m_store(fresh_store()) {}

    LockedList<T> lock() {
        wait_while_held();
        return LockedList<T>(std::unique_lock(m_saves.mutex), m_saves, [this] { ask_behind(); });
    }

    std::vector<T> snapshot() const {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        return m_saves.list;
    }

    // `look(list)` under the shared lock.
    template <class F>
    auto read(F look) const {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        return look(std::as_const(m_saves.list));
    }

    // `look(list, version)` under the shared lock: the version is the list's own, moved on by every
    // access that may have changed it, so what is made from the list can be kept until it moves.
    template <class F>
    auto read_with_version(F look) const {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        return look(std::as_const(m_saves.list), m_saves.version.load());
    }

    template <class F>
    auto stamped(F make) {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        return Stamped<decltype(make(m_saves.list))>{make(m_saves.list), ++m_saves.stamps};
    }

    // The same, with the ticket of the newest text handed over to the disk (wait_for_disk() tells whether
    // what was made is durable) and the list's version. `value` is none when the version is still
    // `unless_version` (it would be the value made then) or when a change's text is not handed over yet
    // (`in_flight`: its save asks again once it is). When the text handed over shows the list as it is,
    // `make_from_text(list, text)` makes the value from it instead, without walking the list's records.
    template <class V>
    struct AsHanded {
        std::optional<MadeFromList<V>> value;
        bool in_flight = false;
    };
    template <class F, class FromText>
    auto stamped_as_handed(F make, FromText make_from_text, std::uint64_t unless_version) {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        using V = decltype(make(m_saves.list));
        AsHanded<V> answer;
        answer.in_flight = m_saves.handed.load() < m_saves.changes.load();
        if (answer.in_flight) return answer;
        const auto text = m_saves.take_newest_text();
        if (m_saves.version.load() == unless_version) return answer;
        const std::uint64_t ticket = m_commits.last_handed();
        answer.value = MadeFromList<V>{
            Stamped<V>{text ? make_from_text(m_saves.list, *text) : make(m_saves.list), ++m_saves.stamps},
            ticket, m_saves.version.load()};
        return answer;
    }
    // Returns once the text of `ticket` (or a newer one) is on disk; the error of the write that carried it.
    Result<void> wait_for_disk(std::uint64_t ticket) { return m_commits.wait(ticket); }

    // Set once, before the list is shared between threads.
    void set_after_hand_over(std::function<void()> hook) { m_saves.after_hand_over = std::move(hook); }

    // Replaces the list with the file's content (empty when missing or unreadable). The damage mark
    // starts afresh: it belongs to the file just read.
    template <class Reader>
    void reload(Reader read_element) {
        reload_with([&](records::StoreFile& store) { return load_store_list<T>(store, read_element); });
    }
    // The same with a loader of the list's own (`load(store)` answers the list and marks damage).
    template <class Loader>
    void reload_with(Loader load) {
        wait_while_held();
        std::unique_lock lock(m_saves.mutex);
        m_commits.drain();  // the store being replaced finishes its writes first
        m_store = fresh_store();
        m_saves.list = load(*m_store);
        m_saves.handed = m_saves.changes.load();  // a save still asked for has nothing of this list to write
        ++m_saves.version;
    }

    bool damaged() const {
        wait_while_held();
        std::shared_lock lock(m_saves.mutex);
        return m_store->damaged();
    }

    // Called before any other thread can reach the list; held_here() names the thread it is held for.
    void hold() {
        std::lock_guard lock(m_hold_mutex);
        m_held.store(true, std::memory_order_release);
    }
    void held_here() {
        std::lock_guard lock(m_hold_mutex);
        m_holder = std::this_thread::get_id();
    }
    void let_go() {
        {
            std::lock_guard lock(m_hold_mutex);
            m_held.store(false, std::memory_order_release);
            m_holder = {};
        }
        m_let_go.notify_all();
    }

  private:
    void wait_while_held() const {
        if (!m_held.load(std::memory_order_acquire)) return;
        std::unique_lock lock(m_hold_mutex);
        m_let_go.wait(lock, [this] {
            return !m_held.load(std::memory_order_relaxed) || m_holder == std::this_thread::get_id();
        });
    }

    std::unique_ptr<records::StoreFile> fresh_store() const {
        return std::make_unique<records::StoreFile>(m_file_name, m_label, m_where);
    }

    // Under the lock held alone; the worker starts with the first save behind.
    void ask_behind() {
        if (!m_behind) m_behind = std::make_unique<runtime::CoalescingWorker>([this] { save_asked(); });
        m_behind->ask();
    }

    // The worker's run for save_behind(): nothing when a later save already took the change.
    void save_asked() {
        std::uint64_t ticket;
        {
            std::shared_lock lock(m_saves.mutex);
            if (m_saves.handed.load() >= m_saves.changes.load()) return;
            ticket = m_saves.hand_over_current();
        }
        if (m_saves.after_hand_over) m_saves.after_hand_over();
        (void)m_commits.wait(ticket);  // dropped, as the caller asked
    }

    std::string m_file_name;
    std::string m_label;
    records::StoreLocation m_where;
    std::unique_ptr<records::StoreFile> m_store;
    records::GroupCommit m_commits{[this](std::string text) { return m_store->save_text(std::move(text)); }};
    mutable ListSaves<T> m_saves{m_commits};
    mutable std::mutex m_hold_mutex;
    mutable std::condition_variable m_let_go;
    std::atomic<bool> m_held{false};
    std::thread::id m_holder;
    std::unique_ptr<runtime::CoalescingWorker> m_behind;  // last: it writes what was asked before it goes
};

}  // namespace qv::library
