// Clearing the end automation of many finished items in a library of 10,000, through the real dispatcher
// and command rows, with the library's own announcer as the program runs it: the calls one after another
// (each awaited, as the automation watcher did) against eight in flight at once (their saves coalesce),
// and the longest time one call holds the calling (main) thread against one bare save of the list.
//
//     bench_item_automation [items] [clears]      (default 10000 64)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "generated_library.h"
#include "library/annotations.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "records/atomic_file.h"
#include "records/write_text.h"
#include "runtime/worker_pool.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
namespace fs = std::filesystem;
using bench::Clock;
using bench::ms_since;

namespace {

struct Bench {
    ManagedStates states;
    Dispatcher dispatcher;
    double longest_hold_ms = 0;  // the longest handle_invoke

    explicit Bench(const fs::path& content)
        : dispatcher(make(states, content), library::annotation_commands()) {}

    static ManagedStates& make(ManagedStates& states, const fs::path& content) {
        states.emplace<LibraryState>(records::StoreLocation::fixed(content));
        return states;
    }

    std::future<Result<Json>> clear(const std::string& id) {
        auto answered = std::make_shared<std::promise<Result<Json>>>();
        auto future = answered->get_future();
        Invocation call{"set_item_automation",
                        Json{{"id", id},
                             {"extract", nullptr},
                             {"end", nullptr},
                             {"overrides", nullptr},
                             {"batch", nullptr}},
                        "main", Reply([answered](Result<Json> r) { answered->set_value(std::move(r)); })};
        const auto start = Clock::now();
        (void)dispatcher.handle_invoke(std::move(call));
        longest_hold_ms = std::max(longest_hold_ms, ms_since(start));
        return future;
    }
};

bool answered_well(std::future<Result<Json>>& answer) {
    return static_cast<bool>(answer.get());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    const std::size_t clears = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
    qv::testing::TempDir dir;
    fs::create_directories(dir / "content");
    Bench run(dir / "content");
    auto& library = run.states.get<LibraryState>();
    {
        auto locked = library.lock_items();
        locked.list() = bench::generated_items(count);
        if (!locked.save()) return 1;
    }
    // The events are dropped once made: the window's part is not measured here.
    std::size_t events = 0;
    set_state_event_sink([&](const std::string&, std::string) { ++events; });
    library::announce_on_worker(library);

    const auto items = library.snapshot_items();
    const double save_ms = bench::best_of(3, [&] {
        (void)records::write_file_atomic(dir / "content" / "bare.json",
                                         records::write_text(items, records::Layout::Pretty));
    });
    const auto id_of = [&](std::size_t i) { return items[(i * 97) % items.size()].id; };
    // The program's worker pool runs from start-up on: its threads are started before the calls are timed.
    {
        std::promise<void> ran;
        runtime::spawn([&] { ran.set_value(); });
        ran.get_future().wait();
    }

    bool all_well = true;
    auto start = Clock::now();
    for (std::size_t i = 0; i < clears; ++i) {
        auto answer = run.clear(id_of(i));
        all_well = answered_well(answer) && all_well;
    }
    library.announcer()->drain();
    const double sequential_ms = ms_since(start);

    start = Clock::now();
    std::deque<std::future<Result<Json>>> in_flight;
    for (std::size_t i = 0; i < clears; ++i) {
        if (in_flight.size() == 8) {
            all_well = answered_well(in_flight.front()) && all_well;
            in_flight.pop_front();
        }
        in_flight.push_back(run.clear(id_of(i + clears)));
    }
    for (auto& answer : in_flight) all_well = answered_well(answer) && all_well;
    library.announcer()->drain();
    const double concurrent_ms = ms_since(start);
    set_state_event_sink(nullptr);
    if (!all_well || events == 0) {
        std::fprintf(stderr, "a clear failed or nothing was announced\n");
        return 1;
    }

    std::printf(
        "%zu clears in a library of %zu items: one after another %s ms, eight in flight %s ms, "
        "bare save %s ms\n",
        clears, count, bench::fixed(sequential_ms, 0).c_str(), bench::fixed(concurrent_ms, 0).c_str(),
        bench::fixed(save_ms, 1).c_str());
    std::printf("item_automation_clears_eight_in_flight_vs_one_by_one: ratio %s (aim ≤ 0.6)\n",
                bench::fixed(concurrent_ms / sequential_ms, 2).c_str());
    std::printf("item_automation_main_thread_hold_vs_bare_save: ratio %s (aim ≤ 0.05)\n",
                bench::fixed(run.longest_hold_ms / save_ms, 3).c_str());
    return 0;
}
