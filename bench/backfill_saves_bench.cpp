// The start-up size backfill over 1,000 complete items without a width and height, each with a real
// small video: the library is loaded and announced by its worker as at start-up, then
// backfill_item_dimensions probes every item. Counted in the same run: the saves of "library.json" (its
// atomic replacements, seen by inotify), the "library://changed" announcements, and the coalescing
// windows the backfill lasted (its time over the window, rounded up). The aim is at most one save, and
// one announcement, per window.
//
//     bench_backfill_saves [items]      (default 1000)
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "generated_library.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "library/reconcile.h"
#include "shell/events.h"
#include "support/media_clips.h"
#include "support/media_home.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

// Counts the files named `name` moved into `dir` (an atomic save's last step) until stopped.
class ReplaceCounter {
  public:
    // The thread starts only when both the descriptor and the watch were obtained, which is what
    // watching() reports. Moves are queued by the kernel from the moment the watch exists, even
    // before the thread first polls. Watching for moves alone leaves out writes to a temporary
    // file.
    ReplaceCounter(const fs::path& dir, std::string name) : m_name(std::move(name)) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, dir.c_str(), IN_MOVED_TO) >= 0)
            m_thread = std::jthread([this](std::stop_token stop) { watch(stop); });
    }
    ~ReplaceCounter() {
        // Assigning an empty jthread requests a stop and joins the old one. This must come before
        // the close, or the thread could poll a descriptor that is closed or already reused.
        m_thread = {};
        if (m_fd >= 0) ::close(m_fd);
    }
    bool watching() const { return m_thread.joinable(); }
    // Reads what is pending, then answers the count.
    std::size_t count() {
        // m_count is a plain number written by the thread, so it may be read only after the join.
        // A second call finds no thread and gives the same count; watching() is false from then
        // on.
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
        return m_count;
    }

  private:
    void watch(std::stop_token stop) {
        alignas(inotify_event) char buffer[4096];
        while (true) {
            // The stop is read before the poll, not after. If it was already requested and the
            // poll then finds nothing for 50 ms, every earlier move has been counted; read
            // afterwards, a move arriving between the two could be lost.
            const bool stopping = stop.stop_requested();
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0) {
                const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
                // One read can return several events, and a failed one returns -1, which skips the
                // loop.
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (event->len > 0 && m_name == event->name) ++m_count;
                    // Events vary in size, as len covers the name and its zero padding:
                    // "library.json" takes 16 bytes after the 16-byte header, so the next event is
                    // 32 bytes on.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
                continue;
            }
            if (stopping) return;
        }
    }

    std::string m_name;
    int m_fd = -1;
    std::size_t m_count = 0;
    // Declared last so that the other members exist before the thread uses them.
    std::jthread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const qv::testing::MediaDataHome media;
    const qv::testing::TempDir& home = media.home;
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    qv::testing::ScopedEnv config_env{"XDG_CONFIG_HOME", (home / "config").string()};
    fs::create_directories(home / "work");
    // The size given here is the one checked for after the backfill.
    const fs::path clip =
        qv::testing::make_test_clip(home / "work" / "clip.mp4", {.seconds = 1, .width = 160, .height = 120});
    {
        std::vector<library::LibraryItem> items;
        for (std::size_t i = 0; i < count; ++i) {
            // Width and height are left unset, which is what gives the backfill its work.
            library::LibraryItem item;
            item.id = library::new_item_id();
            item.title = "Item " + std::to_string(i);
            item.file_name = item.title + "/" + item.title + ".mp4";
            item.type = library::ItemType::Download;
            item.status = library::ItemStatus::Complete;
            item.date = "2026-01-02T03:04:05+00:00";
            item.duration_seconds = 1;
            fs::create_directories(media.content / item.title);
            fs::copy_file(clip, media.content / *item.file_name);
            items.push_back(std::move(item));
        }
        // The writer and its lock end with this block, before the library is opened again from
        // disk.
        LibraryState writer(records::StoreLocation::fixed(media.content));
        auto locked = writer.lock_items();
        locked.list() = std::move(items);
        if (!locked.save()) {
            std::fprintf(stderr, "the library could not be written\n");
            return 1;
        }
    }

    std::atomic<std::size_t> announcements = 0;
    bench::count_library_announcements(announcements);

    ManagedStates states;
    LibraryState& library = bench::open_library_on_worker(states);
    library::announce_library(library);
    library.announcer()->drain();
    // Draining first puts the load's own announcements into this number, to be taken off later: 1
    // here and 5 at the end leave 4 for the backfill.
    const std::size_t announced_at_load = announcements;

    // Started only after the load, so that the count covers the backfill alone.
    ReplaceCounter saves(media.content, "library.json");
    if (!saves.watching()) {
        std::fprintf(stderr, "inotify could not watch the content folder\n");
        return 1;
    }
    const auto start = bench::Clock::now();
    library::backfill_item_dimensions(states);
    const double elapsed_ms = bench::ms_since(start);
    // Announcements still waiting are delivered before either total is read, but after the clock
    // has stopped.
    library.announcer()->drain();
    const std::size_t saved = saves.count();
    const std::size_t announced = announcements - announced_at_load;
    // The sink counts into a local of main, so it is detached before that goes away.
    set_state_event_sink(nullptr);

    std::size_t sized = 0;
    for (const auto& item : library.snapshot_items())
        if (item.width == 160u && item.height == 120u) ++sized;
    // Few saves mean nothing if items were skipped, so each one must have its size before a figure
    // is printed.
    if (sized != count) {
        std::fprintf(stderr, "only %zu of %zu items got their size\n", sized, count);
        return 1;
    }
    const double window_ms = std::chrono::duration<double, std::milli>(library::kBackfillSaveWindow).count();
    // A backfill lasting 2.3 windows counts as 3, so 3 saves give a ratio of 1.00. The lower bound
    // of one keeps the divisions below from meeting zero.
    const double windows = std::max(1.0, std::ceil(elapsed_ms / window_ms));
    std::fprintf(stderr, "backfill of %zu items: %s s, %zu saves, %zu announcements, %s windows\n", count,
                 bench::fixed(elapsed_ms / 1000, 1).c_str(), saved, announced,
                 bench::fixed(windows, 0).c_str());
    std::printf("backfill_saves_per_window: ratio %s (aim ≤ 1)\n",
                bench::fixed(static_cast<double>(saved) / windows, 2).c_str());
    std::printf("backfill_announcements_per_window: ratio %s (aim ≤ 1)\n",
                bench::fixed(static_cast<double>(announced) / windows, 2).c_str());
    return 0;
}
