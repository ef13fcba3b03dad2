// A whole transcription ("maximum", no word timing) against whisper-cli alone on the same WAV with the
// same arguments: the real program (scripts/setup.sh builds it) with the model of random weights, on ten
// seconds of generated sound (that model decodes nonsense in small steps, so minutes of sound would take
// long). The ratio is what the run adds around the program (extraction, events, reading the output).
// Also prints, over the same wall time, the CPU time the program gets under "idle" and "medium" against
// "maximum", and the share of that time it is let run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "process/spawn.h"
#include "real_whisper.h"
#include "settings/performance.h"
#include "support/media_home.h"
#include "timing.h"
#include "whisper/runner/extract.h"
#include "whisper/runner/transcribe.h"
#include "whisper/runner/whisper_cli.h"

using namespace qv;
namespace fs = std::filesystem;

int main() {
    if (const std::string missing = whisper::test::real_whisper_cli_missing(); !missing.empty()) {
        std::fputs((missing + "\n").c_str(), stderr);
        return 1;
    }
    const testing::MediaDataHome home;
    const fs::path whisper = home.root / "tools" / "whisper";
    fs::create_directories(whisper / "models");
    fs::create_directories(home.content);
    fs::create_symlink(whisper::test::real_whisper_cli(), whisper / "whisper-cli");
    whisper::test::write_random_whisper_model(whisper / "models" / "ggml-tiny.bin");
    testing::run_system_ffmpeg({"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                "anoisesrc=amplitude=0.3:duration=10", "-c:a", "aac",
                                (home.content / "talk.m4a").string()});

    whisper::WhisperState state;
    whisper::TranscribeOptions options{.source_rel = "talk.m4a", .model = "tiny", .language = "pt"};
    options.resource_usage = whisper::ResourceUsage::Maximum;
    options.vad = false;
    options.duration_seconds = 10;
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
        auto exit = process::run_child(std::move(direct));
        failed |= !exit || !exit->success();
    });

    // Three seconds of each usage, then a cancel.
    auto share = [&](whisper::ResourceUsage usage) {
        options.resource_usage = usage;
        auto answer =
            std::async(std::launch::async, [&] { return whisper::transcribe_video(options, state); });
        const auto pid = whisper::test::wait_for_whisper_cli(state);
        whisper::test::CpuWindow window;
        if (pid) window = whisper::test::measure_cpu_window(*pid, std::chrono::seconds(3));
        whisper::cancel_transcription(state);
        failed |= !pid || answer.get().has_value();  // it must still have been running
        return window;
    };
    const auto full = share(whisper::ResourceUsage::Maximum);
    const auto idle_window = share(whisper::ResourceUsage::Idle);
    const auto medium_window = share(whisper::ResourceUsage::Medium);
    const double idle = idle_window.ticks / full.ticks;
    const double medium = medium_window.ticks / full.ticks;
    if (failed || full.ticks <= 0) {
        std::fputs("a transcription failed\n", stderr);
        return 1;
    }
    const std::string report =
        "transcribe_video vs whisper-cli alone (10 s of sound): ratio " + bench::fixed(whole / alone, 2) +
        " (aim ≤ 1.1)\n" + "CPU time under idle vs maximum: ratio " + bench::fixed(idle, 2) +
        " (aim ≤ 0.43)\n" + "CPU time under medium vs maximum: ratio " + bench::fixed(medium, 2) +
        " (aim ≤ 0.6)\n" + "time let run under idle: ratio " + bench::fixed(idle_window.running_share, 2) +
        " (aim ≤ 0.43)\n" + "time let run under medium: ratio " +
        bench::fixed(medium_window.running_share, 2) + " (aim ≤ 0.6)\n";
    std::fputs(report.c_str(), stdout);
    return 0;
}
