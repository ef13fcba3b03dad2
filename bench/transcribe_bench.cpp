// A whole transcription ("maximum", no word timing) against the program alone on the same WAV with the
// same arguments, on two minutes of generated sound. The program is the test stand-in in whisper-cli's
// place, doing work in proportion to the sound; the ratio is what the run adds around the program
// (extraction, events, reading the output). Also prints the share of time the program is let run
// under "idle" and "medium".
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/decimal.h"
#include "process/spawn.h"
#include "settings/performance.h"
#include "support/media_home.h"
#include "timing.h"
#include "whisper/runner/extract.h"
#include "whisper/runner/transcribe.h"
#include "whisper/runner/whisper_cli.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFixture = R"({"result":{"language":"pt"},"transcription":[]})";

double read_micros(const fs::path& file) {
    const std::string text = testing::read_test_file(file);
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<double>(value);
}

}  // namespace

int main() {
    const testing::MediaDataHome home;
    const fs::path whisper = home.root / "tools" / "whisper";
    fs::create_directories(whisper / "models");
    fs::create_directories(home.content);
    fs::create_symlink(QV_WHISPER_STAND_IN, whisper / "whisper-cli");
    testing::write_test_file(whisper / "models" / "ggml-tiny.bin", "model");
    testing::write_test_file(home.home / "fixture.json", kFixture);
    testing::run_system_ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                "sine=frequency=300:duration=120", "-c:a", "aac",
                                (home.content / "talk.m4a").string()});
    testing::ScopedEnv fixture("QV_STAND_IN_FIXTURE", (home.home / "fixture.json").string());
    testing::ScopedEnv mode("QV_STAND_IN_MODE", "work");
    testing::ScopedEnv passes("QV_STAND_IN_PASSES", "2000");

    whisper::WhisperState state;
    whisper::TranscribeOptions options{.source_rel = "talk.m4a", .model = "tiny", .language = "pt"};
    options.resource_usage = whisper::ResourceUsage::Maximum;
    options.vad = false;
    options.duration_seconds = 120;
    bool failed = false;
    const double whole = bench::best_of(3, [&] { failed |= !whisper::transcribe_video(options, state); });

    // The baseline: the same WAV and arguments, the program run directly.
    const fs::path wav = home.home / "talk.wav";
    (void)whisper::extract_audio(
        home.root / "tools" / "ffmpeg",
        whisper::extraction_args(home.content / "talk.m4a", wav, std::nullopt, std::nullopt), state);
    whisper::WhisperCliRun run{.program = whisper / "whisper-cli",
                               .model = whisper / "models" / "ggml-tiny.bin",
                               .wav = wav,
                               .output_base = home.home / "direct",
                               .language = "pt"};
    const double alone = bench::best_of(3, [&] {
        process::SpawnOptions direct{.program = run.program,
                                     .args = whisper::whisper_cli_args(run, settings::cpu_core_count())};
        direct.working_dir = whisper;
        failed |= !process::run_child(std::move(direct));
    });

    testing::ScopedEnv burn_mode("QV_STAND_IN_MODE", "burn");
    testing::ScopedEnv burn_ms("QV_STAND_IN_BURN_MS", "3000");
    testing::ScopedEnv cpu("QV_STAND_IN_CPU", (home.home / "ran").string());
    auto share = [&](whisper::ResourceUsage usage) {
        options.resource_usage = usage;
        failed |= !whisper::transcribe_video(options, state);
        return read_micros(home.home / "ran");
    };
    const double full = share(whisper::ResourceUsage::Maximum);
    const double idle = share(whisper::ResourceUsage::Idle) / full;
    const double medium = share(whisper::ResourceUsage::Medium) / full;
    if (failed) {
        std::fputs("a transcription failed\n", stderr);
        return 1;
    }
    const std::string report =
        "transcribe_video vs the program alone (120 s of sound): ratio " + bench::fixed(whole / alone, 2) +
        " (aim ≤ 1.1)\n" + "time let run under idle: ratio " + bench::fixed(idle, 2) + " (aim ≤ 0.43)\n" +
        "time let run under medium: ratio " + bench::fixed(medium, 2) + " (aim ≤ 0.6)\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}
