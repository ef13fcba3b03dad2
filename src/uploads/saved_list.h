#pragma once
// A list store of saved records (assets, overlays, fonts, audios): one mutex over the list, the store
// file it is saved to, and the event that announces it. Every change is made under the lock, the whole
// list is saved, and a copy of it is announced once the lock is released; a failed save keeps the
// change in memory for the next save and announces nothing.
//
//     uploads::SavedList<SavedAsset> list{"assets.json", "assets", "assets://changed", settings::in_data_root()};
//     list.load();
//     TRY(list.change([&](std::vector<SavedAsset>& all) -> Result<void> { all.insert(all.begin(), a); return {}; }));
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"
#include "records/store_file.h"
#include "shell/events.h"

namespace qv::uploads {

template <class T>
class SavedList {
  public:
    SavedList(std::string file_name, std::string label, std::string event, records::StoreLocation location)
        : m_file(std::move(file_name), std::move(label), std::move(location)), m_event(std::move(event)) {}

    // The stored list, element by element: unreadable elements are dropped (and the file kept aside at
    // the next save); a missing file, text that is not JSON or a value that is not an array is empty.
    void load() {
        auto loaded = m_file.template load_tolerant_list<T>();
        std::lock_guard lock(m_mutex);
        m_list = std::move(loaded.value);
    }

    std::vector<T> snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }

    // Runs `change` on the list under the lock; when it succeeds the list is saved, `after_save` runs
    // (still under the lock) and a copy is announced. A refusal of `change` saves and announces nothing.
    template <class Change, class AfterSave>
    Result<std::vector<T>> change(Change&& change, AfterSave&& after_save) {
        std::vector<T> copy;
        {
            std::lock_guard lock(m_mutex);
            TRY(change(m_list));
            TRY(m_file.save(records::write_json(m_list)));
            after_save();
            copy = m_list;
        }
        emit_event(m_event, records::write_json(copy));
        return copy;
    }
    template <class Change>
    Result<std::vector<T>> change(Change&& change) {
        return this->change(std::forward<Change>(change), [] {});
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<T> m_list;
    records::StoreFile m_file;
    std::string m_event;
};

}  // namespace qv::uploads
