/*
 * Answers two separate questions about the encoder: which one the settings select, and which
 * hardware ones work here. The first compares the stored choice with the platform list; the second
 * runs short ffmpeg probes and leaves the stored choice alone.
 */
#include "tools/encoder.h"

#include <algorithm>

#include "process/spawn.h"
#include "tools/ffmpeg_args.h"

namespace qv::tools {

namespace {

process::SpawnOptions probe_command(const std::filesystem::path& ffmpeg, EncoderKind kind,
                                    std::chrono::milliseconds limit) {
    process::SpawnOptions probe;
    probe.program = ffmpeg;
    // The source would give three frames (0.1 s at 30 per second), and "-frames:v 1" stops after
    // the first.
    probe.args = {"-hide_banner", "-v", "error", "-f", "lavfi", "-i", "color=c=black:s=256x256:r=30:d=0.1",
                  "-frames:v",    "1"};
    // The probe uses the same argument builder as real jobs, so it tests the same codec options.
    // It must follow the input and precede the output.
    push_video_encoder_args(probe.args, kind, 20);
    probe.args.insert(probe.args.end(), {"-f", "null", "-"});
    probe.time_limit = limit;
    return probe;
}

bool probe_succeeded(const Result<process::ChildExit>& ended) {
    return ended && ended->success() && !ended->timed_out;
}

}  // namespace

std::vector<EncoderKind> platform_hw_encoders() {
    return {EncoderKind::Nvidia, EncoderKind::Vaapi};
}

std::optional<EncoderKind> effective_encoder() {
    const auto stored = settings::load_app_config().encoder;
    // Cpu is not in the hardware list, so it has to be accepted before the search below.
    if (!stored || *stored == EncoderKind::Cpu) return stored;
    const auto offered = platform_hw_encoders();
    if (std::find(offered.begin(), offered.end(), *stored) != offered.end()) return stored;
    return std::nullopt;
}

EncoderKind encoder_for_jobs() {
    return effective_encoder().value_or(EncoderKind::Cpu);
}

std::optional<EncoderKind> probe_encoder(const std::filesystem::path& ffmpeg, EncoderKind kind,
                                         std::chrono::milliseconds limit) {
    if (probe_succeeded(process::run_child(probe_command(ffmpeg, kind, limit)))) return kind;
    return std::nullopt;
}

std::vector<EncoderKind> detect_working_encoders(const std::filesystem::path& ffmpeg,
                                                 std::chrono::milliseconds limit) {
    const auto candidates = platform_hw_encoders();
    std::vector<Result<process::RunningChild>> probes;
    // All probes are started before the first wait; waiting inside this loop would run them one
    // after another.
    for (EncoderKind kind : candidates)
        probes.push_back(process::start_child(probe_command(ffmpeg, kind, limit)));
    std::vector<EncoderKind> working;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // A probe that could not start keeps its slot, so index i still names the same encoder in
        // both lists.
        if (!probes[i]) continue;
        if (probe_succeeded(probes[i]->wait())) working.push_back(candidates[i]);
    }
    return working;
}

}  // namespace qv::tools
