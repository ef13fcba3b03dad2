// "count_chat_moments" over a 10-hour pulse whose one-second trigger gives 10,000 moments, with every
// moment marked seen against none seen: marking must not make the count slower (the seen test is a
// lookup, not a search of the item's marks).
//
//     bench_chat_triggers
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chat_pulse/pulse.h"
#include "chat_pulse/pulse_state.h"
#include "chat_triggers/commands.h"
#include "chat_triggers/triggers_state.h"
#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
using bench::fixed;

namespace {

constexpr std::size_t kSeconds = 36000;
constexpr std::size_t kMoments = 10000;

// One busy second every 3.6 s or so: 10,000 one-second runs.
chat_pulse::ChatPulse generated_pulse() {
    chat_pulse::ChatPulse pulse;
    pulse.messages.assign(kSeconds, 0);
    // Multiplying before dividing keeps the 3.6 s spacing: k = 1, 2, 3, 4 land on seconds 3, 7,
    // 10, 14, whereas `kSeconds / kMoments` alone would truncate to 3. The gaps are 3 or 4 s, so
    // no two busy seconds touch, and the last one, 35996, stays inside the vector.
    for (std::size_t k = 0; k < kMoments; ++k) pulse.messages[k * kSeconds / kMoments] = 5;
    pulse.duration = double(kSeconds - 1);
    return pulse;
}

library::LibraryItem item(const std::string& id) {
    library::LibraryItem made;
    made.id = id;
    made.title = id;
    // The folder part must equal the id, because `main` saves each item's pulse under
    // content/<id>.
    made.file_name = id + "/" + id + ".mp4";
    made.type = library::ItemType::Recording;
    made.status = library::ItemStatus::Complete;
    made.date = "2026-01-02T03:04:05+00:00";
    return made;
}

}  // namespace

int main() {
    qv::testing::TempDir home;
    // Comes before the states are created, so `reload_items` and every later path work in the
    // temporary home.
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{chat_triggers::chat_triggers_commands()};
    harness.states.emplace<LibraryState>().reload_items();
    harness.states.emplace<FoldersState>();
    harness.states.emplace<PulseState>();
    harness.states.emplace<TriggersState>();
    {
        auto locked = harness.states.get<LibraryState>().lock_items();
        locked.list() = {item("seen"), item("unseen")};
        if (!locked.save()) return 1;
    }
    const auto pulse = generated_pulse();
    // Both items get the same pulse, which leaves the seen marks as the only difference in the
    // work of counting them.
    for (const char* id : {"seen", "unseen"}) {
        const auto folder = home / "data/QuorVantoSoftware/content" / id;
        std::filesystem::create_directories(folder);
        chat_pulse::save_chat_pulse(folder, pulse);
    }
    // The threshold of 5 is exactly the count in each busy second, and the other seconds hold 0.
    // With a one-second window and nothing before or after, each busy second gives a moment of its
    // own.
    const Json trigger = {{"id", "hype"},       {"name", "Hype"}, {"kind", "messages"}, {"threshold", 5},
                          {"windowSeconds", 1}, {"before", 0},    {"after", 0},         {"enabled", true}};
    if (!harness.call("set_chat_triggers", {{"channel", "canal"}, {"triggers", {trigger}}})) return 1;

    // The answer is keyed by item id, with "total" and "unseen" under each. The channel must be
    // the one the trigger was stored for.
    auto count = [&](const char* id) {
        return harness.call("count_chat_moments", {{"items", {{{"itemId", id}, {"channel", "canal"}}}}})
            .value();
    };
    // The ids to mark are taken from the listing itself, so they match the moments that the count
    // will look up.
    const Json listed = harness.call("list_chat_moments", {{"itemId", "seen"}, {"channel", "canal"}}).value();
    Json ids = Json::array();
    for (const auto& moment : listed) ids.push_back(moment["id"]);
    if (!harness.call("mark_moments_seen", {{"itemId", "seen"}, {"momentIds", ids}})) return 1;
    const Json seen = count("seen");
    const Json unseen = count("unseen");
    // Checked before any timing: "seen" must have all 10,000 moments and none unseen, "unseen" all
    // 10,000 unseen. Otherwise the pulse, the trigger or the marking did not take effect and the
    // ratio would say nothing.
    if (seen["seen"]["total"] != kMoments || seen["seen"]["unseen"] != 0 ||
        unseen["unseen"]["unseen"] != kMoments) {
        std::fprintf(stderr, "unexpected counts: %s %s\n", dump_compact(seen).c_str(),
                     dump_compact(unseen).c_str());
        return 1;
    }
    // Both in turn, so that neither alone meets a busy machine.
    double seen_ms = 1e300;
    double unseen_ms = 1e300;
    // Ten rounds of four calls give 40 timed counts per item, and the quickest one is kept for
    // each.
    for (int round = 0; round < 10; ++round) {
        seen_ms = std::min(seen_ms, bench::best_of(4, [&] { (void)count("seen"); }));
        unseen_ms = std::min(unseen_ms, bench::best_of(4, [&] { (void)count("unseen"); }));
    }
    std::printf("count_chat_moments over %zu moments: %s ms all seen, %s ms none seen\n", kMoments,
                fixed(seen_ms, 2).c_str(), fixed(unseen_ms, 2).c_str());
    // Marking costs nothing at a ratio of 1; 5 ms against 4 ms would be right at the aim of 1.25.
    std::printf("count_chat_moments_all_seen_vs_none: ratio %s (aim ≤ 1.25)\n",
                fixed(seen_ms / unseen_ms, 2).c_str());
    return 0;
}
