#pragma once
// One list of automation records kept whole in a store file of the data root, behind one lock, and
// announced with the store's change event. Every change runs under the lock and is saved before the
// lock is released, so saves reach the file in the order of the changes; the event goes out after the
// lock, with a copy of the list.
//
//     auto done = store.update([&](std::vector<AutomationRun>& runs) -> Result<Change> {
//         runs.insert(runs.begin(), run);
//         return Change::Save;
//     });   // "Erro ao salvar execuções: {cause}" when the file cannot be written
//
// A failed save puts the list back as it was before the change, so a change that was answered as
// failed never reaches the file later with some other save.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"
#include "records/store_file.h"
#include "shell/events.h"

namespace qv::automations {

// What a change did to the list.
enum class Change {
    Save,      // changed: save, then announce
    Announce,  // unchanged, but the windows' copies may be stale: announce the list as it is
    Keep,      // unchanged: no save, no event
};

// What a failed save leaves in memory.
enum class FailedSave {
    RollBack,    // the list as it was before the change (the caller is told of the failure)
    KeepChange,  // the change stays (callers that report nothing; the next save writes it)
};

template <class T>
class RecordStore {
  public:
    // `label` names the store in save errors ("Erro ao salvar {label}: {cause}").
    RecordStore(std::string file_name, std::string label, std::string event, records::StoreLocation where)
        : m_store(std::move(file_name), std::move(label), std::move(where)), m_event(std::move(event)) {}

    const std::string& event_name() const { return m_event; }

    // Start-up: the elements of the file's array that read as records, in file order; a missing file,
    // one that is not JSON or not an array gives an empty list. A file that lost anything this way is
    // copied aside before the first save replaces it. Nothing is saved or announced.
    void load() {
        auto loaded = m_store.template load_tolerant_list<T>();
        std::lock_guard lock(m_mutex);
        m_list = std::move(loaded.value);
    }

    std::vector<T> snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }

    // `change(list)` answers a Change or an error text; on an error the list is put back as it was.
    template <class F>
    Result<void> update(F&& change, FailedSave on_failure = FailedSave::RollBack) {
        std::unique_lock lock(m_mutex);
        std::vector<T> before = m_list;
        Result<Change> outcome = change(m_list);
        if (!outcome) {
            m_list = std::move(before);
            return std::move(outcome).error();
        }
        if (*outcome == Change::Keep) return {};
        if (*outcome == Change::Save) {
            if (auto saved = m_store.save(records::write_json(m_list)); !saved) {
                if (on_failure == FailedSave::RollBack) m_list = std::move(before);
                return saved;
            }
        }
        std::vector<T> copy = m_list;
        lock.unlock();
        emit_event(m_event, records::write_json(copy));
        return {};
    }

    // Start-up repairs: `repair(list)` answers whether it changed anything; a change is saved, a failed
    // save is ignored (the repaired list is used in memory), and nothing is announced.
    template <class F>
    void repair(F&& repair) {
        std::lock_guard lock(m_mutex);
        if (repair(m_list)) (void)m_store.save(records::write_json(m_list));
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<T> m_list;
    records::StoreFile m_store;
    std::string m_event;
};

}  // namespace qv::automations
