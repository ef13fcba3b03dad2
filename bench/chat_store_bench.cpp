// "chat.jsonl" at 200,000 records (a long recording's chat): reading every record and reading a 60 s
// window against a bare getline loop over the same file that parses each line (the least any reader
// of records does), and 50-record appends against one plain open, write and close of the same lines.
//
//     bench_chat_store [records]      (default 200000)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/sorted_json.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "recording/chat/chat_file.h"
#include "records/parse.h"
#include "support/temp_dir.h"
#include "timing.h"

using namespace qv;
using bench::best_of;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
constexpr int kAppends = 200;

// A message as the interface's capture builds it, at `t` seconds.
Json chat_message(std::size_t n, double t) {
    // `ts` is a fixed start in milliseconds plus the offset, so t = 2 adds 2000. The nested
    // badges, flags and parts give the parser more work per line than a flat record would.
    return Json{
        {"kind", "msg"},
        {"t", t},
        {"ts", 1714588200000 + static_cast<std::int64_t>(t * 1000)},
        {"platform", "twitch"},
        {"channel", "twitch:fulano"},
        {"id", "id-" + std::to_string(n)},
        {"nick", "usuario" + std::to_string(n % 997)},
        {"name", "Usuário " + std::to_string(n % 997)},
        {"color", "#1E90FF"},
        {"badges", Json::array({Json{{"set", "subscriber"}, {"v", "12"}, {"url", nullptr}}})},
        {"flags",
         Json{{"mod", false}, {"sub", true}, {"vip", false}, {"broadcaster", false}, {"first", false}}},
        {"reply", nullptr},
        {"text", "que jogada incrível KEKW " + std::to_string(n)},
        {"parts", Json::array({Json{{"type", "text"}, {"content", "que jogada incrível "}}})}};
}

// Counts the records a plain line-by-line reader finds. Lines that do not parse are skipped. With
// `window` false the bounds are ignored; with it true both ends are inclusive, and a record whose
// "t" is missing or not a number counts as being at 0.
std::size_t getline_records(const fs::path& file, double from, double to, bool window) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::size_t kept = 0;
    while (std::getline(in, line)) {
        auto record = records::parse_json(line);
        if (!record) continue;
        if (window) {
            auto t = record->find("t");
            const double at = t != record->end() && t->is_number() ? t->get<double>() : 0;
            if (at < from || at > to) continue;
        }
        ++kept;
    }
    return kept;
}

// Both times must be in the same unit: 30 ms against 12 ms prints 2.50. `extra` goes on the same
// line, after the aim.
void print_ratio(const char* name, double ours, double baseline, const std::string& extra = "") {
    std::printf("%s: ratio %.2f (aim ≤ 3)%s\n", name, ours / baseline, extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    qv::testing::TempDir dir;
    qv::testing::ScopedEnv data_home("XDG_DATA_HOME", dir.path().string());
    const fs::path content = dir / "QuorVantoSoftware/content";
    const fs::path file = content / "Source/chat.jsonl";
    fs::create_directories(file.parent_path());
    {
        // The end of the block closes the stream, so the whole file is flushed before the first
        // read is timed.
        std::ofstream out(file, std::ios::binary);
        for (std::size_t n = 0; n < count; ++n)
            out << dump_sorted_compact(chat_message(n, double(n) * 0.05)) << '\n';
    }
    // Half of the recording's length, as records lie 0.05 s apart: 200,000 of them span 10,000 s,
    // the middle is 5,000 s and the window to 5,060 s holds about 1,200. Below 2,400 records the
    // window runs past the last one and holds fewer.
    const double middle = double(count) * 0.025;

    std::size_t ours_all = 0, ours_window = 0, bare_all = 0, bare_window = 0;
    const double bare_all_ms = best_of(kRounds, [&] { bare_all = getline_records(file, 0, 0, false); });
    const double all_ms =
        best_of(kRounds, [&] { ours_all = recording::chat::read_chat_records_at(file).size(); });
    const double bare_window_ms =
        best_of(kRounds, [&] { bare_window = getline_records(file, middle, middle + 60, true); });
    const double window_ms = best_of(kRounds, [&] {
        ours_window = recording::chat::read_chat_window_at(file, middle, middle + 60).size();
    });
    // Both full reads must return exactly what was written. The window is held to the bare
    // reader's count instead, so the two have to treat its ends alike.
    if (ours_all != count || bare_all != count || ours_window != bare_window) {
        std::fprintf(stderr, "the reads disagree: %zu %zu %zu %zu\n", ours_all, bare_all, ours_window,
                     bare_window);
        return 1;
    }

    ManagedStates states;
    auto& library = states.emplace<LibraryState>();
    states.emplace<FoldersState>();
    {
        library::LibraryItem item;
        item.id = "rec";
        item.title = "Live";
        // The playlist sits two folders deep, while the chat file is expected in the first one, as
        // `appended` below shows.
        item.file_name = "Live/live/playlist.m3u8";
        item.type = library::ItemType::Recording;
        item.status = library::ItemStatus::Processing;
        item.date = "2026-01-02T03:04:05+00:00";
        auto locked = library.lock_items();
        locked.list() = {item};
        if (!locked.save()) return 1;
    }
    std::vector<Json> batch;
    // The same 50 records go out with every append, so each call carries an equal load and the two
    // files can be compared by size.
    for (std::size_t n = 0; n < 50; ++n) batch.push_back(chat_message(n, double(n)));
    const fs::path appended = content / "Live/chat.jsonl";
    const fs::path plain = content / "plain.jsonl";
    // One round only: a repeat would add another 200 batches to the file, and the size check below
    // needs both sides to have written the same number.
    const double append_ms = best_of(1, [&] {
        for (int i = 0; i < kAppends; ++i)
            if (!recording::chat::append_chat_file(states, "rec", batch)) std::abort();
    });
    const double plain_ms = best_of(1, [&] {
        for (int i = 0; i < kAppends; ++i) {
            // What one append needs at least: serialise, open, write, close.
            std::string buffer;
            // Serialising stays inside the timed loop and is repeated for each batch, because an
            // append from `Json` records has to do it too.
            for (const auto& record : batch) buffer += dump_sorted_compact(record) + '\n';
            int fd = ::open(plain.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            // A short write aborts as well as a failed one, since the baseline would otherwise
            // have done less work than it is credited with.
            if (fd < 0 || ::write(fd, buffer.data(), buffer.size()) != ssize_t(buffer.size())) std::abort();
            ::close(fd);
        }
    });
    // Equal sizes show that `append_chat_file` wrote as many bytes as the plain loop for all
    // 10,000 records. Had it dropped the repeated ids or added anything, the ratio would compare
    // unequal work.
    if (fs::file_size(appended) != fs::file_size(plain)) return 1;

    std::printf("chat.jsonl: %zu records, %.1f MB; a window of 60 s holds %zu\n", count,
                double(fs::file_size(file)) / 1e6, ours_window);
    print_ratio("read_chat_records", all_ms, bare_all_ms);
    print_ratio("read_chat_window", window_ms, bare_window_ms);
    // The rate is appends divided by seconds: 200 appends in 400 ms give 200 / 0.4 = 500 per
    // second.
    print_ratio(
        "append_chat_file_50", append_ms, plain_ms,
        ", " + std::to_string(int(kAppends / (append_ms / 1000))) + " appends of 50 records per second");
    return 0;
}
