#pragma once
// A list of records kept whole in one store file of the content folder ("library.json",
// "folders.json"), behind one lock. A save takes the list's whole text under the lock, in the order the
// changes were made, and waits for the disk with the lock let go: changes made meanwhile join the next
// write (one write for a burst, records/group_commit.h), no save ever writes an older copy over a newer
// one, and save() answers once its change is durable. The list may hold later changes when it returns.
//
//     auto locked = list.lock();
//     locked.list().insert(locked.list().begin(), item);
//     if (auto saved = locked.save(); !saved) return saved;   // "Erro ao salvar library: …"
//     auto event = locked.stamped(make_event_text);           // made under the lock, no copy of the list
//     locked.unlock();                                        // announce it unlocked
//
// Loading is strict per element and tolerant per list: a refused element is dropped, and a file that
// could not be read whole is copied aside before the first save replaces it.
//
// A list loaded off the thread that made it is held meanwhile: from hold() until let_go(), only the
// thread that called held_here() reaches it; any other lock, copy, reload or damage check waits.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/result.h"
#include "records/group_commit.h"
#include "records/records.h"
#include "records/store_file.h"
#include "records/write_text.h"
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

template <class T>
class LockedList {
  public:
    LockedList(std::unique_lock<std::mutex> lock, std::vector<T>& list, records::GroupCommit& commits,
               std::uint64_t& stamps)
        : m_lock(std::move(lock)), m_list(list), m_commits(commits), m_stamps(stamps) {}

    std::vector<T>& list() { return m_list; }
    const std::vector<T>& list() const { return m_list; }

    // The whole list, pretty-printed, replaces the store. Errors: the content folder's text unchanged,
    // else "Erro ao salvar {label}: {cause}".
    Result<void> save() {
        const auto ticket = m_commits.hand_over(records::write_text(m_list, records::Layout::Pretty));
        m_lock.unlock();
        runtime::end_turn();  // the change has its place: the next ordered call need not wait for the disk
        auto saved = m_commits.wait(ticket);
        m_lock.lock();
        return saved;
    }

    // `make(list)`, stamped.
    template <class F>
    auto stamped(F make) {
        return Stamped<decltype(make(m_list))>{make(m_list), ++m_stamps};
    }

    void unlock() { m_lock.unlock(); }

  private:
    std::unique_lock<std::mutex> m_lock;
    std::vector<T>& m_list;
    records::GroupCommit& m_commits;
    std::uint64_t& m_stamps;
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
        return LockedList<T>(std::unique_lock(m_mutex), m_list, m_commits, m_stamps);
    }

    std::vector<T> snapshot() const {
        wait_while_held();
        std::lock_guard lock(m_mutex);
        return m_list;
    }

    template <class F>
    auto stamped(F make) {
        wait_while_held();
        std::lock_guard lock(m_mutex);
        return Stamped<decltype(make(m_list))>{make(m_list), ++m_stamps};
    }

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
        std::lock_guard lock(m_mutex);
        m_commits.drain();  // the store being replaced finishes its writes first
        m_store = fresh_store();
        m_list = load(*m_store);
    }

    bool damaged() const {
        wait_while_held();
        std::lock_guard lock(m_mutex);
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

    std::string m_file_name;
    std::string m_label;
    records::StoreLocation m_where;
    mutable std::mutex m_mutex;
    std::vector<T> m_list;
    std::unique_ptr<records::StoreFile> m_store;
    records::GroupCommit m_commits{[this](std::string text) { return m_store->save_text(std::move(text)); }};
    std::uint64_t m_stamps = 0;
    mutable std::mutex m_hold_mutex;
    mutable std::condition_variable m_let_go;
    std::atomic<bool> m_held{false};
    std::thread::id m_holder;
};

}  // namespace qv::library
