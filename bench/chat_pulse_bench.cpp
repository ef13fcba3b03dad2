// The chat pulse of a ten-hour "chat.jsonl" of 1,000,000 lines: a cold refresh against reading every
// line through the same reader and parsing it with the same JSON parser (the least any fold does), and
// 1,000 one-line appends on that item against the same on an item of 1,000 lines (an append must not
// cost more on a big pulse).
//
//     bench_chat_pulse [lines]      (default 1000000)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/sorted_json.h"
#include "chat_pulse/pulse.h"
#include "chat_pulse/pulse_state.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "library/neighbours.h"
#include "process/unique_fd.h"
#include "recording/chat/chat_file.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
using bench::best_of;
namespace fs = std::filesystem;

namespace {

constexpr int kAppends = 1000;
// Ten hours in seconds, 10 × 3600: the generated chat ends just below it and the timed appends
// start at it.
constexpr double kTenHours = 36000.0;

// About 120 bytes; every 33rd line is a chat event instead of a message.
Json chat_line(std::size_t n, double t) {
    // Events fall on n = 32, 65, 98 and so on, which makes 30 of them in 1,000 lines. They carry
    // no id or colour. Nicknames repeat after 997 values, so a large file still has a bounded set
    // of chatters.
    if (n % 33 == 32)
        return Json{{"kind", "event"},
                    {"t", t},
                    {"type", "resub"},
                    {"nick", "u" + std::to_string(n % 997)},
                    {"text", "valeu pelo canal"},
                    {"months", 12}};
    return Json{{"kind", "msg"},
                {"t", t},
                {"nick", "usuario" + std::to_string(n % 997)},
                {"id", "id-" + std::to_string(n)},
                {"color", "#1E90FF"},
                {"text", "que jogada incrível KEKW " + std::to_string(n)}};
}

// Spreads the lines evenly over the ten hours whatever their number: 1,000 lines lie 36 s apart,
// 1,000,000 lie 0.036 s apart. The last time stays below `kTenHours`, so appended records carry on
// in time order.
void write_chat(const fs::path& file, std::size_t lines) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (std::size_t n = 0; n < lines; ++n)
        out << dump_sorted_compact(chat_line(n, kTenHours * double(n) / double(lines))) << '\n';
}

// The first folder of `file_name` is the id, so item "big" belongs to content/big, where
// `write_chat` puts its "chat.jsonl".
library::LibraryItem item(const std::string& id) {
    library::LibraryItem made;
    made.id = id;
    made.title = id;
    made.file_name = id + "/" + id + ".mp4";
    made.type = library::ItemType::Recording;
    made.status = library::ItemStatus::Processing;
    made.date = "2026-01-02T03:04:05+00:00";
    return made;
}

// Times `kAppends` calls of one record each, stamped 36000 to 36999 s, after everything
// `write_chat` wrote. There is a single round because each pass lengthens the file, and a second
// would start from a different state. A failed append aborts, since a pass cut short would look
// fast.
double appends_ms(ManagedStates& states, const std::string& id) {
    return best_of(1, [&] {
        for (int i = 0; i < kAppends; ++i)
            if (!recording::chat::append_chat_file(states, id, {chat_line(std::size_t(i), kTenHours + i)}))
                std::abort();
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    qv::testing::TempDir dir;
    // Has to be set before the states are created and the files written, so that library paths
    // resolve inside the temporary folder and not in the user's own data.
    qv::testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
    const fs::path content = dir / "QuorVantoSoftware/content";
    write_chat(content / "big/chat.jsonl", lines);
    write_chat(content / "small/chat.jsonl", 1000);

    ManagedStates states;
    states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    states.emplace<PulseState>();
    {
        // The block keeps the locked list to this setup; it is gone before the refreshes and
        // appends use the library.
        auto locked = states.get<LibraryState>().lock_items();
        locked.list() = {item("big"), item("small")};
        if (!locked.save()) return 1;
    }
    // Connects the library's hook to the pulse code, so records handed to the hook reach
    // `update_chat_pulse`. The lambda holds `states` by reference, so the hook must not be called
    // once `states` is gone.
    library::neighbour_calls().update_chat_pulse =
        [&](const std::string& id, const std::vector<Json>& records, std::uint64_t bytes) {
            chat_pulse::update_chat_pulse(states, id, records, bytes);
        };

    std::size_t parsed = 0;
    // Two rounds each, so that neither side pays for a cold page cache.
    const double bare_ms = best_of(2, [&] {
        // Reset in each round, so the count covers one pass and can be compared with `lines`. The
        // file is also opened afresh each time and read from offset 0.
        parsed = 0;
        process::UniqueFd fd(::open((content / "big/chat.jsonl").c_str(), O_RDONLY | O_CLOEXEC));
        (void)chat_pulse::read_whole_lines(fd.get(), 0, [&](std::string_view line) {
            parsed += recording::chat::parse_chat_line(line).has_value();
        });
    });
    std::optional<chat_pulse::ChatPulse> pulse;
    const double cold_ms = best_of(2, [&] {
        // Both the pulse in memory and its saved file go before each round. With either left in
        // place, the second round could start from the first one's result and would no longer be
        // cold.
        chat_pulse::forget_chat_pulse(states.get<PulseState>(), "big");
        fs::remove(content / "big/chat-pulse.json");
        pulse = chat_pulse::refresh_chat_pulse(states, "big");
    });
    // The ratio means something only if both sides handled every line, events included. An open
    // that failed in the bare pass also ends here, with `parsed` at 0.
    if (!pulse || pulse->records != lines || parsed != lines) {
        std::fprintf(stderr, "the passes disagree: %zu %zu\n", parsed,
                     pulse ? std::size_t(pulse->records) : 0);
        return 1;
    }
    (void)chat_pulse::refresh_chat_pulse(states, "small");
    // Both items have been refreshed by now, so the appends extend pulses that already exist. They
    // must also follow the check above, because they add 1,000 lines to each file.
    const double small_ms = appends_ms(states, "small");
    const double big_ms = appends_ms(states, "big");

    const std::string report =
        "chat.jsonl: " + std::to_string(lines) + " lines, " +
        fixed_decimals(double(fs::file_size(content / "big/chat.jsonl")) / 1e6, 1) + " MB\n" +
        "refresh_chat_pulse_cold: ratio " + fixed_decimals(cold_ms / bare_ms, 2) + " (aim ≤ 1.25)\n" +
        "update_chat_pulse_1000_appends: ratio " + fixed_decimals(big_ms / small_ms, 2) + " (aim ≤ 1.1)\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}
