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
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// A stamped value with what it was made from: the newest text of the list handed over to the disk then,
// and the list's version (see StoredList::stamped_as_handed).
template <class V>
struct MadeFromList {
    Stamped<V> made;
    std::uint64_t ticket = 0;
    std::uint64_t version = 0;
};

template <class T>
class LockedList {
  public:
    LockedList(std::unique_lock<std::mutex> lock, std::vector<T>& list, records::GroupCommit& commits,
               std::uint64_t& stamps, std::uint64_t& version, const std::function<void()>& after_hand_over)
        : m_lock(std::move(lock)),
          m_list(list),
          m_commits(commits),
          m_stamps(stamps),
          m_version(version),
          m_after_hand_over(after_hand_over) {}

    // Whoever may change the list passes here: the list's version moves on.
    std::vector<T>& list() {
        ++m_version;
        return m_list;
    }
    const std::vector<T>& list() const { return m_list; }

    // The whole list, pretty-printed, replaces the store. Errors: the content folder's text unchanged,
    // else "Erro ao salvar {label}: {cause}".
    Result<void> save() { return save_and(true); }
    // The same without the after-hand-over call (no announcement: the program is closing).
    Result<void> save_unannounced() { return save_and(false); }

    // `make(list)`, stamped.
    template <class F>
    auto stamped(F make) {
        return Stamped<decltype(make(m_list))>{make(m_list), ++m_stamps};
    }

    void unlock() { m_lock.unlock(); }

  private:
    Result<void> save_and(bool after_hand_over) {
        const auto ticket = m_commits.hand_over(records::write_text(m_list, records::Layout::Pretty));
        ++m_version;
        m_lock.unlock();
        runtime::end_turn();  // the change has its place: the next ordered call need not wait for the disk
        if (after_hand_over && m_after_hand_over) m_after_hand_over();
        auto saved = m_commits.wait(ticket);
        m_lock.lock();
        return saved;
    }

    std::unique_lock<std::mutex> m_lock;
    std::vector<T>& m_list;
    records::GroupCommit& m_commits;
    std::uint64_t& m_stamps;
    std::uint64_t& m_version;
    const std::function<void()>& m_after_hand_over;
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
        return LockedList<T>(std::unique_lock(m_mutex), m_list, m_commits, m_stamps, m_version,
                             m_after_hand_over);
    }

    std::vector<T> snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }

    template <class F>
    auto stamped(F make) {
        std::lock_guard lock(m_mutex);
        return Stamped<decltype(make(m_list))>{make(m_list), ++m_stamps};
    }

    // The same, with the ticket of the newest text handed over to the disk (wait_for_disk() tells whether
    // what was made is durable) and the list's version, which moves on with every access that may change
    // the list. None when the version is still `unless_version`: the value would be the one made then.
    template <class F>
    auto stamped_as_handed(F make, std::uint64_t unless_version) {
        std::lock_guard lock(m_mutex);
        using V = decltype(make(m_list));
        if (m_version == unless_version) return std::optional<MadeFromList<V>>();
        return std::optional(
            MadeFromList<V>{Stamped<V>{make(m_list), ++m_stamps}, m_commits.last_handed(), m_version});
    }
    // Returns once the text of `ticket` (or a newer one) is on disk; the error of the write that carried it.
    Result<void> wait_for_disk(std::uint64_t ticket) { return m_commits.wait(ticket); }

    // Called after every save's text is handed over, the list unlocked, before the save waits for the disk.
    // Set once, before the list is shared between threads.
    void set_after_hand_over(std::function<void()> hook) { m_after_hand_over = std::move(hook); }

    // Replaces the list with the file's content (empty when missing or unreadable). The damage mark
    // starts afresh: it belongs to the file just read.
    template <class Reader>
    void reload(Reader read_element) {
        reload_with([&](records::StoreFile& store) { return load_store_list<T>(store, read_element); });
    }
    // The same with a loader of the list's own (`load(store)` answers the list and marks damage).
    template <class Loader>
    void reload_with(Loader load) {
        std::lock_guard lock(m_mutex);
        m_commits.drain();  // the store being replaced finishes its writes first
        m_store = fresh_store();
        m_list = load(*m_store);
        ++m_version;
    }

    bool damaged() const {
        std::lock_guard lock(m_mutex);
        return m_store->damaged();
    }

  private:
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
    std::uint64_t m_version = 0;
    std::function<void()> m_after_hand_over;
};

}  // namespace qv::library
