// Staging a large file and attaching many caption pictures, each against the plain work it stands on,
// measured in the same run:
//   stage_editor_file of 200 MB against `base64 -d` of the same text into a file (aim ≤ 1.5),
//   attach_editor_captions of 5,000 frames against writing the same decoded files in a loop (aim ≤ 1.5).
#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "editor/attach.h"
#include "editor/file_bytes.h"
#include "editor/staging.h"
#include "editor/start_edit.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "process/spawn.h"
#include "support/base64_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qv::testing::to_base64;

namespace {

// The same seed gives the same bytes on each run, so the inputs are repeatable.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Only whole words of 8 bytes are filled; a size of 20 would leave the last 4 bytes zero. The
    // sizes used here, 200 MiB and 12 KiB, are multiples of 8.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

template <class Work>
double seconds_of(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Linux gives ru_maxrss in KiB. It is the highest value since the process began and does not fall
// when memory is freed, so a reading means something only next to an earlier one.
double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The ratio is time over time, so less is better, and a value above the aim is printed without
// failing the run.
void print_ratio(const char* name, double ours, double baseline, double aim) {
    std::printf("%s: ratio %.2f (aim ≤ %.1f)\n", name, ours / baseline, aim);
}

}  // namespace

int main() {
    // Declared first and so destroyed last: the environment variable is restored before the folder
    // it points into goes away.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    fs::create_directories(home / "plain");

    {
        // Base64 turns 3 bytes into 4 characters, so the 200 MiB become about 267 MiB of text. The
        // block's end frees it before the caption part starts.
        const std::string text = to_base64(random_bytes(200u << 20, 1));
        const fs::path text_file = home / "plain" / "input.b64";
        (void)qv::editor::write_file_bytes(text_file, text, false);
        // The baseline includes starting the process, reading the text from its file and writing
        // the decoded bytes to another.
        const double baseline = seconds_of([&] {
            qv::process::SpawnOptions options;
            options.program = "/usr/bin/base64";
            options.args = {"-d", text_file.string()};
            options.stdout_sink = qv::process::OutputSink::to_fd(qv::process::UniqueFd(::open(
                (home / "plain" / "decoded.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)));
            (void)qv::process::run_child(std::move(options));
        });
        // Read after the text was built, so the peak already counts the random bytes and their
        // encoding. Only a rise above this value is memory that staging added.
        const double before = peak_megabytes();
        const double ours = seconds_of([&] { (void)qv::editor::stage_editor_file("asset", "bin", text); });
        print_ratio("stage_editor_file 200 MB vs base64 -d", ours, baseline, 1.5);
        std::printf("stage_editor_file 200 MB peak memory: %.0f MB (text held: %.0f MB, before: %.0f MB)\n",
                    peak_megabytes(), static_cast<double>(text.size()) / (1 << 20), before);
    }

    {
        qv::ManagedStates states;
        auto& library = states.emplace<qv::LibraryState>();
        states.emplace<qv::FoldersState>();
        (void)library;
        (void)qv::editor::write_file_bytes(home / "source.mp4", "v", false);
        // The source is moved to the content folder because source_rel below names it relative to
        // that folder. It holds a single byte and is no playable video.
        fs::create_directories(home / "data" / "QuorVantoSoftware" / "content");
        fs::rename(home / "source.mp4", home / "data" / "QuorVantoSoftware" / "content" / "source.mp4");
        qv::editor::StartEditorArgs start;
        start.title = "Bench";
        start.source_rel = "source.mp4";
        qv::editor::EditorKeyframe scene;
        scene.end_seconds = 1;
        qv::editor::EditorRegion region;
        region.width = 1;
        region.height = 1;
        scene.rows.push_back({1.0, {region}});
        start.keyframes = {scene};
        start.caption_recipe = qv::Json::object();
        auto id = qv::editor::start_editor(states, start);
        // The attach call needs the id of a started edit, so nothing is left to measure without
        // one.
        if (!id) {
            std::printf("start_editor failed: %s\n", id.error_text().c_str());
            return 1;
        }

        qv::editor::AttachCaptionsArgs attach{*id, {}, std::nullopt};
        std::vector<std::string> pictures;
        // Each picture has its own seed, so the 5,000 contents differ; together they are about 59
        // MiB. Frame i is shown from second i to i + 1. The raw bytes are kept beside the encoded
        // ones so that the baseline writes without decoding.
        for (unsigned i = 0; i < 5000; ++i) {
            pictures.push_back(random_bytes(12 * 1024, i));
            attach.frames.push_back({to_base64(pictures.back()), double(i), double(i) + 1});
        }
        const fs::path plain = home / "plain" / "captions";
        fs::create_directories(plain);
        auto write_plain = [&] {
            char name[32];
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                std::snprintf(name, sizeof name, "cap_%04zu.png", i);
                (void)qv::editor::write_file_bytes(plain / name, pictures[i], false);
            }
        };
        // The baseline runs before and after, so neither side alone pays for the page cache filling up.
        const double before = seconds_of(write_plain);
        const double ours = seconds_of([&] { (void)qv::editor::attach_editor_captions(states, attach); });
        const double after = seconds_of(write_plain);
        // With 0.5 s before and 0.3 s after, the baseline is 0.4 s, and an attach of 0.5 s gives a
        // ratio of 1.25.
        const double baseline = (before + after) / 2;
        std::printf("attach_editor_captions 5000 frames: %.3f s, writing them: %.3f s / %.3f s\n", ours,
                    before, after);
        print_ratio("attach_editor_captions 5000 frames vs writing them", ours, baseline, 1.5);
    }
    return 0;
}
