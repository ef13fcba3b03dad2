#pragma once
// The library's managed state: the item list (newest first) kept in "library.json" of the content
// folder, the job the dispatcher runs now, the dispatcher's wake-up, and the child processes and stop
// signals of running recordings and imports. Each piece has a lock of its own; a code path holds one of
// them at a time.
//
//     auto locked = library.lock_items();           // change, then save while still locked
//     ...; if (auto saved = locked.save(); !saved) …
//     std::vector<library::LibraryItem> copy = library.snapshot_items();
//
// The shared operations over it (add, update, mark, announce) are in library/operations.h.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library/item.h"
#include "library/job_handle.h"
#include "library/stored_list.h"
#include "records/store_file.h"
#include "runtime/coalescing_worker.h"
#include "runtime/wake_signal.h"

namespace qv {

struct RunningJob {
    std::optional<std::stop_source> cancel;  // fired once to ask the running job to stop
    std::optional<std::string> item_id;
    std::optional<pid_t> child_pid;  // the job's current child, for the main window's close
};

class LibraryState {
  public:
    // "library.json" in the content folder in force; the list starts empty until reload_items().
    LibraryState();
    // A store elsewhere (tests).
    explicit LibraryState(records::StoreLocation where);
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    library::LockedList<library::LibraryItem> lock_items() { return m_items.lock(); }
    std::vector<library::LibraryItem> snapshot_items() const { return m_items.snapshot(); }
    // `look(items)` under the list's shared lock: readers do not wait for one another.
    template <class F>
    auto read_items(F look) const {
        return m_items.read(std::move(look));
    }
    // A copy of the first item with this id. Looked up by an index of the list, remade only after it
    // changed: chat, pulses and moments look items up one by one, hundreds at a time.
    std::optional<library::LibraryItem> find_item(std::string_view id) const;
    // Of the first item whose file lies in this job folder (the file name's first piece): the folder
    // that holds its files, none when the content folder does or no item lies there.
    std::optional<std::string> files_folder_of_job(std::string_view job_folder) const;
    // From start-up on, before any task runs: changes only ask for their announcement, and a worker of
    // the state's own makes and sends them one at a time (library/operations.h). None: each change
    // announces on its own thread.
    // Each save asks for it as soon as its text is handed over, so it is made while the disk writes.
    void set_announcer(std::function<void()> announce) {
        m_announcer = std::make_unique<runtime::CoalescingWorker>(std::move(announce));
        m_items.set_after_hand_over([this] { m_announcer->ask(); });
    }
    runtime::CoalescingWorker* announcer() { return m_announcer.get(); }

    // The list's announcement, made under its lock and stamped (library/operations.h).
    library::Stamped<library::LibraryAnnouncement> stamped_announcement() {
        return m_items.stamped(library::library_announcement);
    }
    // The same with the save it waits for (library/stored_list.h).
    auto announcement_as_handed(std::uint64_t unless_version) {
        return m_items.stamped_as_handed(library::library_announcement,
                                         library::library_announcement_of_saved, unless_version);
    }
    Result<void> wait_for_disk(std::uint64_t ticket) { return m_items.wait_for_disk(ticket); }
    // Replaces the list with "library.json" as it is now (empty when missing or unreadable). No save, no
    // event.
    void reload_items();
    // The file last read could not be read whole: it is copied aside before the next save.
    bool items_store_damaged() const { return m_items.damaged(); }

    // Start-up, so that the window need not wait for a large list: reload_items() runs on a thread of
    // the state's own, which then runs the steps handed to finish_loading() (the start-up reconcile).
    // Until those are done, every other thread that reaches the list (a lock, a copy, an announcement, a
    // reload) waits for it: none reads a list not loaded yet, none saves one over the file. Called
    // before any other thread can reach the state.
    void load_on_worker();
    // `steps` run on the loading thread once the file is read, and the list is let go after them;
    // without load_on_worker(), they run here.
    void finish_loading(std::function<void()> steps);

    std::mutex running_mutex;
    RunningJob running;

    runtime::WakeSignal wake;

    // Announcements go out one at a time and never older than the last one sent (library/operations.h).
    std::mutex announce_mutex;
    std::uint64_t last_announced = 0;
    // The announcer's: an ask of its own came (not only a save's), and the version it last sent.
    std::atomic<bool> announce_asked_outright{false};
    std::uint64_t announced_version = UINT64_MAX;

    // Running live recordings, by item id. Whoever stops one takes its sender out first, so the signal
    // fires at most once; finalising the recording removes the entry.
    std::mutex job_handles_mutex;
    std::map<std::string, library::JobHandle> job_handles;

    // Running local imports, the same way.
    std::mutex import_children_mutex;
    std::map<std::string, std::vector<pid_t>> import_children;
    std::map<std::string, std::stop_source> import_stops;

    // The child of the running sprite build (one at a time), for the main window's close.
    std::mutex sprite_child_mutex;
    std::optional<pid_t> sprite_child;

  private:
    struct ItemIndex;
    // `look(index, items)` with the index made for the list as it is now, under the list's shared lock.
    template <class F>
    auto with_index(F look) const;

    library::StoredList<library::LibraryItem> m_items;
    std::unique_ptr<ItemIndex> m_index;
    std::mutex m_loading_mutex;
    std::condition_variable m_steps_handed;
    std::optional<std::function<void()>> m_loading_steps;
    std::jthread m_loader;
    std::unique_ptr<runtime::CoalescingWorker> m_announcer;  // last: it reads the list until it is gone
};

}  // namespace qv
