// A rename through the real program, from the command to the renamed card on the library page, with
// the longest stall the page had meanwhile: in a library of 10,000 items and, as the baseline, in a
// library of one item, in the same run. Run under Xvfb and a D-Bus session:
//   xvfb-run -a dbus-run-session -- build/bench/bench_rename [items]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app_session.h"
#include "generated_library.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr int kRenames = 3;  // each bounded to 15 s, so the script stays inside the driver's 60 s

struct RenameFigures {
    double to_card_ms = 0;        // best of the renames
    double longest_frame_ms = 0;  // worst of the renames
    double answered_ms = 0;       // the best rename's answer, from its call
    double listed_ms = 0;         // the best rename's list at the page's listeners, from its call
};

void prepare_home(const fs::path& home, std::size_t items) {
    bench::prepare_ready_home(home);
    bench::write_settled_library(home / "data" / "QuorVantoSoftware" / "content", items);
}

// Renames the newest item (its card is the first one shown) a few times, the page timing its own loop
// while each rename runs.
std::optional<RenameFigures> measure(const fs::path& home) {
    auto session = bench::start_app(home, {{"QV_SERVICE_URLS", bench::kClosedServices}});
    if (!session) return std::nullopt;
    if (!session->wait_until("return !!document.querySelector('[data-card-id] .card-title')", 120000)) {
        std::fprintf(stderr, "the library page showed no card\n");
        return std::nullopt;
    }
    const char* script = R"JS(
        const renames = arguments[0];
        const card = document.querySelector('[data-card-id]');
        const id = card.dataset.cardId;
        const titleOf = () => document.querySelector(`[data-card-id="${id}"] .card-title`)?.textContent;
        let listedAt = 0, wanted = null;
        window.core.listen('library://changed', (list) => {
          if (!listedAt && list.some((item) => item.id === id && item.title === wanted)) listedAt = performance.now();
        });
        return (async () => {
          let best = 1e300, worst = 0, bestAnswered = 0, bestListed = 0;
          // The page settles after the script's own start before the first rename is timed.
          await new Promise((r) => setTimeout(r, 300));
          for (let round = 0; round < renames; round++) {
            const title = `Renomeado ${round} ${Date.now()}`;
            // The page's longest stall: the widest gap between ticks of a 5 ms timer (frames are not
            // drawn on a schedule under Xvfb, so the page's own loop is what is timed).
            let longest = 0, last = performance.now();
            const ticker = setInterval(() => { const now = performance.now();
                                               longest = Math.max(longest, now - last); last = now; }, 5);
            wanted = title;
            listedAt = 0;
            const start = performance.now();
            // The card is watched from the call on: the list can reach it before the answer does.
            let shownAt = 0;
            const watch = new MutationObserver(() => {
              if (titleOf() === title) { shownAt = performance.now(); watch.disconnect(); }
            });
            watch.observe(document.body, { subtree: true, childList: true, characterData: true });
            await window.core.invoke('rename_item', { id, newTitle: title });
            const answered = performance.now() - start;
            while (!shownAt) {
              if (performance.now() - start > 15000) {
                clearInterval(ticker);
                watch.disconnect();
                const stored = (await window.core.invoke('get_library')).find((item) => item.id === id);
                return `the card shows "${titleOf()}", the library "${stored?.title}", not "${title}"`;
              }
              await new Promise((r) => setTimeout(r, 5));
            }
            const took = shownAt - start;
            await new Promise((r) => setTimeout(r, 20));
            clearInterval(ticker);
            longest = Math.max(longest, performance.now() - last);
            if (took < best) [bestAnswered, bestListed] = [answered, listedAt ? listedAt - start : took];
            best = Math.min(best, took);
            worst = Math.max(worst, longest);
            await new Promise((r) => setTimeout(r, 100));
          }
          return [best, worst, bestAnswered, bestListed];
        })();
    )JS";
    session->request("POST", "/timeouts", Json{{"script", 300000}});
    auto reply = session->execute(script, Json::array({kRenames}));
    const Json& answer = reply.value;
    if (!answer.is_array()) {
        std::fprintf(stderr, "the rename script failed (status %ld): %s\n", reply.status,
                     answer.dump().c_str());
        return std::nullopt;
    }
    return RenameFigures{answer[0].get<double>(), answer[1].get<double>(), answer[2].get<double>(),
                         answer[3].get<double>()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    testing::TempDir small_home, large_home;
    prepare_home(small_home.path(), 1);
    prepare_home(large_home.path(), items);
    const auto small = measure(small_home.path());
    const auto large = measure(large_home.path());
    if (!small || !large) return 1;
    std::printf("rename to card: 1 item %s ms (longest stall %s ms), %zu items %s ms (longest stall %s ms)\n",
                bench::fixed(small->to_card_ms, 0).c_str(), bench::fixed(small->longest_frame_ms, 0).c_str(),
                items, bench::fixed(large->to_card_ms, 0).c_str(),
                bench::fixed(large->longest_frame_ms, 0).c_str());
    std::fprintf(stderr, "at %zu items the best rename was answered after %s ms and listed at %s ms\n", items,
                 bench::fixed(large->answered_ms, 0).c_str(), bench::fixed(large->listed_ms, 0).c_str());
    // The aims are times: 150 ms to the card and no stall over 50 ms at 10,000 items; 600 ms to the card
    // at 50,000.
    const int aim_ms = items > 10000 ? 600 : 150;
    std::printf("rename_to_card_vs_%d_ms: ratio %s (aim ≤ 1)\n", aim_ms,
                bench::fixed(large->to_card_ms / aim_ms, 2).c_str());
    std::printf("rename_longest_stall_vs_50_ms: ratio %s (aim ≤ 1)\n",
                bench::fixed(large->longest_frame_ms / 50.0, 2).c_str());
    return 0;
}
