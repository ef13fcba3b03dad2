// "library.json" at 10,000 items: load (read, parse, every item checked) against python3's json.load of
// the same file, and one rename-like change (change one title, save the whole file, announce the whole
// list with its event text built as the window's event queue builds it) against one bare save of the
// same list (pretty text, atomic replace, flush to disk), measured in the same run: announced on the
// changing thread, then on the library's worker as the program does (time until the last event is out,
// and the process's CPU time for one change until its event is out against the bare save's, in turns);
// the same for a burst of renames from eight threads at once (their saves coalesce), the heap the loaded
// list holds against the file's size, and the heap one announcement adds at its peak against its event
// text.
//
//     bench_library [items]      (default 10000)
#include <malloc.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "generated_library.h"
#include "library/item.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "records/atomic_file.h"
#include "records/parse.h"
#include "records/write_text.h"
#include "shell/events.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using bench::best_of;
using bench::ms_since;

namespace {

constexpr int kRounds = 5;

// python3 timing its own load and dump of the file; prints "load_ms dump_ms".
bool python_times(const fs::path& file, const fs::path& out, double& load_ms, double& dump_ms) {
    const std::string script =
        "import json,sys,time\n"
        "def best(f):\n"
        "  b=1e300\n"
        "  for _ in range(" +
        std::to_string(kRounds) +
        "):\n"
        "    t=time.perf_counter(); f(); b=min(b,(time.perf_counter()-t)*1000)\n"
        "  return b\n"
        "src,dst=sys.argv[1],sys.argv[2]\n"
        "data=None\n"
        "def load():\n"
        "  global data\n"
        "  with open(src,encoding='utf-8') as f: data=json.load(f)\n"
        "def dump():\n"
        "  with open(dst,'w',encoding='utf-8') as f: json.dump(data,f,indent=2,ensure_ascii=False)\n"
        "l=best(load); d=best(dump)\n"
        "print(l,d)\n";
    const fs::path script_file = file.parent_path() / "bench.py";
    std::ofstream(script_file) << script;
    const std::string command =
        "python3 '" + script_file.string() + "' '" + file.string() + "' '" + out.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    int read = std::fscanf(pipe, "%lf %lf", &load_ms, &dump_ms);
    return ::pclose(pipe) == 0 && read == 2;
}

// Bytes the allocator has handed out and not had back.
std::size_t heap_in_use() {
    return ::mallinfo2().uordblks;
}

// CPU time of every thread of the process, in milliseconds.
double process_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    qv::testing::TempDir dir;
    fs::create_directories(dir / "content");
    LibraryState library(records::StoreLocation::fixed(dir / "content"));
    {
        auto locked = library.lock_items();
        locked.list() = bench::generated_items(count);
        if (!locked.save()) return 1;
    }
    const fs::path file = dir / "content" / "library.json";
    const double megabytes = static_cast<double>(fs::file_size(file)) / 1e6;

    const double load_ms = best_of(kRounds, [&] { library.reload_items(); });
    if (library.snapshot_items().size() != count) {
        std::fprintf(stderr, "the library did not load whole\n");
        return 1;
    }
    // The bare write: the list's text, written atomically and flushed, nothing else.
    const auto items = library.snapshot_items();
    const double save_ms = best_of(kRounds, [&] {
        (void)records::write_file_atomic(file, records::write_text(items, records::Layout::Pretty));
    });

    // The heap the loaded list holds, against the file's size.
    std::size_t list_heap = 0;
    {
        const std::size_t before = heap_in_use();
        LibraryState loaded(records::StoreLocation::fixed(dir / "content"));
        loaded.reload_items();
        list_heap = heap_in_use() - before;
    }

    double python_load_ms = 0, python_dump_ms = 0;
    if (!python_times(file, dir / "python.json", python_load_ms, python_dump_ms)) {
        std::fprintf(stderr, "python3 could not be timed\n");
        return 1;
    }

    // The event's text is what the window's queue keeps for the pages to fetch; the heap is read once
    // it is handed over, the text still held.
    std::size_t event_bytes = 0;
    std::size_t last_event_bytes = 0;
    std::size_t peak_heap = 0;
    set_state_event_sink([&](const std::string& name, std::string text) {
        if (name != "library://changed") return;
        peak_heap = std::max(peak_heap, heap_in_use());
        last_event_bytes = text.size();
        event_bytes += last_event_bytes;
    });
    const auto ids = library.snapshot_items();
    const int updates = 20;
    const auto rename = [&](int i) {
        auto& id = ids[static_cast<std::size_t>(i) * (count / updates)].id;
        (void)library::update_library_item(library, id, [&](library::LibraryItem& item) {
            item.title = library::unique_item_title(ids, item.title + " renamed", item.id);
        });
    };
    auto start = Clock::now();
    for (int i = 0; i < updates; ++i) rename(i);
    const double update_ms = ms_since(start) / updates;

    // One announcement's peak heap, over the heap before it.
    std::size_t announce_heap = 0;
    {
        const std::size_t before = heap_in_use();
        peak_heap = 0;
        library::announce_library(library);
        announce_heap = peak_heap - before;
    }

    // A burst: eight renamers at once, whose saves coalesce.
    const auto burst = [&] {
        const int renamers = 8;
        const int renames_each = 5;
        std::vector<std::thread> threads;
        for (int t = 0; t < renamers; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < renames_each; ++i) {
                    auto& id = ids[static_cast<std::size_t>(t * renames_each + i) * (count / 64)].id;
                    (void)library::update_library_item(
                        library, id, [&](library::LibraryItem& item) { item.title += " burst"; });
                }
            });
        for (auto& thread : threads) thread.join();
        return renamers * renames_each;
    };
    start = Clock::now();
    const int inline_burst_changes = burst();
    const double burst_ms = ms_since(start) / inline_burst_changes;

    // As the program runs: the library's worker makes and sends the events.
    library::announce_on_worker(library);
    start = Clock::now();
    for (int i = 0; i < updates; ++i) rename(i);
    library.announcer()->drain();
    const double worker_update_ms = ms_since(start) / updates;
    // The CPU of one change until its event is out, in turns with the bare save's.
    const auto cpu_of = [](auto run) {
        const double before = process_cpu_ms();
        run();
        return process_cpu_ms() - before;
    };
    int renamed = 0;
    const auto cpu = bench::take_turns(
        updates,
        [&] {
            return cpu_of([&] {
                (void)records::write_file_atomic(file, records::write_text(items, records::Layout::Pretty));
            });
        },
        [&] {
            return cpu_of([&] {
                rename(renamed++);
                library.announcer()->drain();
            });
        });
    const double save_cpu_ms = (*cpu)[0].best;
    const double worker_update_cpu_ms = (*cpu)[1].best;
    start = Clock::now();
    const int burst_changes = burst();
    library.announcer()->drain();
    const double worker_burst_ms = ms_since(start) / burst_changes;

    set_state_event_sink(nullptr);
    if (event_bytes == 0) {
        std::fprintf(stderr, "no library event was announced\n");
        return 1;
    }

    std::printf("library.json: %zu items, %s MB (python3 json.dump %s ms)\n", count,
                bench::fixed(megabytes, 1).c_str(), bench::fixed(python_dump_ms, 1).c_str());
    std::printf("library_load_vs_python: ratio %s (aim ≤ 0.5)\n",
                bench::fixed(load_ms / python_load_ms, 2).c_str());
    std::printf("library_change_vs_bare_save: ratio %s (aim ≤ 2)\n",
                bench::fixed(update_ms / save_ms, 2).c_str());
    std::printf("library_burst_change_vs_bare_save: ratio %s (aim ≤ 2)\n",
                bench::fixed(burst_ms / save_ms, 2).c_str());
    std::printf("library_change_on_worker_vs_bare_save: ratio %s (aim ≤ 2)\n",
                bench::fixed(worker_update_ms / save_ms, 2).c_str());
    std::printf("library_change_cpu_on_worker_vs_bare_save_cpu: ratio %s (aim ≤ 2)\n",
                bench::fixed(worker_update_cpu_ms / save_cpu_ms, 2).c_str());
    std::printf("library_burst_change_on_worker_vs_bare_save: ratio %s (aim ≤ 2)\n",
                bench::fixed(worker_burst_ms / save_ms, 2).c_str());
    std::printf(
        "library_announce_heap_vs_event_text: ratio %s (aim ≤ 2)\n",
        bench::fixed(static_cast<double>(announce_heap) / static_cast<double>(last_event_bytes), 2).c_str());
    std::printf("library_heap_vs_file: ratio %s (aim ≤ 3)\n",
                bench::fixed(static_cast<double>(list_heap) / (megabytes * 1e6), 2).c_str());
    return 0;
}
