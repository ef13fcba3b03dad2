/*
 * Finds or makes the image that goes with name.mp4 in a folder. An existing image wins; otherwise
 * ffmpeg grabs one frame at a time derived from the duration, with a second try at the start of
 * the video. ensure_thumbnail probes for that duration, ensure_thumbnail_of_length is given it,
 * and thumbnail_beside_probe grabs at an expected length while the probe runs, then corrects the
 * result. Failures end as an empty name, not as an error.
 */
#include "media/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

#include "base/decimal.h"
#include "process/spawn.h"

namespace qv::media {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

double thumbnail_time(std::optional<double> duration) {
    // A 4 s video is grabbed at 2 s, a 60 s one at 5 s. A zero or negative duration is treated as
    // unknown.
    if (duration && *duration > 0) return std::min(5.0, *duration / 2);
    return 5.0;
}

std::vector<std::string> thumbnail_args(const fs::path& video, const fs::path& output, double seconds,
                                        bool blur_background) {
    // "-ss" stands before "-i", so ffmpeg seeks in the input instead of decoding everything up to
    // that time. A negative time is raised to 0, and 2.5 is written as "2.500".
    std::vector<std::string> args{
        "-ss", fixed_decimals(std::max(seconds, 0.0), 3), "-i", video.string(), "-vframes", "1", "-q:v", "2"};
    if (blur_background) args.insert(args.end(), {"-filter_complex", std::string(kBlurredBackgroundGraph)});
    // "-y" lets ffmpeg replace an old file without asking, and the output has to come after the
    // options that apply to it.
    args.insert(args.end(), {"-y", output.string()});
    return args;
}

Result<void> render_thumbnail(const FfmpegTool& ffmpeg, const fs::path& video, const fs::path& output,
                              double seconds, bool blur_background) {
    process::SpawnOptions run{.program = ffmpeg.program,
                              .args = thumbnail_args(video, output, seconds, blur_background)};
    run.working_dir = ffmpeg.working_dir;
    auto ended = process::run_child(std::move(run));
    if (!ended) return error("Erro ao executar ffmpeg: " + ended.error_text());
    // Success here means the exit status only; whether a frame was written is for the caller to
    // check.
    if (!ended->success()) return error("ffmpeg falhou: " + ended->describe());
    return {};
}

namespace {

std::optional<std::string> existing_thumbnail(const fs::path& folder, const std::string& base) {
    // The order decides when several images exist: a .jpg is answered before a .png.
    for (const char* extension : {"jpg", "jpeg", "png", "webp"}) {
        std::string file = base + "." + extension;
        if (entry_exists(folder / file)) return file;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ensure_thumbnail(const fs::path& folder, std::string_view name,
                                            const FfmpegTool& ffmpeg, bool blur_background) {
    const std::string base(name);
    if (auto existing = existing_thumbnail(folder, base)) return existing;
    const fs::path video = folder / (base + ".mp4");
    // Both checks come before the probe, so no ffmpeg is started when an image exists or the video
    // is missing.
    if (!entry_exists(video)) return std::nullopt;
    return ensure_thumbnail_of_length(folder, name, ffmpeg, blur_background,
                                      probe_duration_seconds(ffmpeg, video));
}

std::optional<std::string> ensure_thumbnail_of_length(const fs::path& folder, std::string_view name,
                                                      const FfmpegTool& ffmpeg, bool blur_background,
                                                      std::optional<double> duration) {
    const std::string base(name);
    if (auto existing = existing_thumbnail(folder, base)) return existing;
    // The extension is appended, not replaced, so a dot in the name survives: "part 1.2" becomes
    // "part 1.2.mp4".
    const fs::path video = folder / (base + ".mp4");
    if (!entry_exists(video)) return std::nullopt;
    const std::string file = base + ".jpg";
    const fs::path output = folder / file;

    const double first_try = thumbnail_time(duration);
    // With an unknown duration the first try is at 5 s, which is past the end of a 3 s video; the
    // try at 0 still gets a frame from it.
    for (double seconds : {first_try, 0.0}) {
        // A grab past the end exits 0 without writing a frame, hence the check for the file.
        if (render_thumbnail(ffmpeg, video, output, seconds, blur_background) && entry_exists(output))
            return file;
    }
    return std::nullopt;
}

ThumbnailAndFacts thumbnail_beside_probe(const fs::path& folder, std::string_view name,
                                         const FfmpegTool& ffmpeg, bool blur_background,
                                         std::optional<double> expected_duration) {
    const std::string base(name);
    const fs::path video = folder / (base + ".mp4");
    if (!expected_duration) {
        // Without an expected length the grab time depends on the probe, so the two cannot
        // overlap.
        MediaFacts facts = probe_media(ffmpeg, video);
        return {ensure_thumbnail_of_length(folder, base, ffmpeg, blur_background, facts.duration_seconds),
                facts};
    }
    // Must be asked before the grab, whose own .jpg would count as existing afterwards. It keeps
    // an image that was already there from being removed below.
    const bool grabbed_here = !existing_thumbnail(folder, base);
    // Deferred (run by get) only when no thread can be had.
    auto probing = std::async(std::launch::async | std::launch::deferred,
                              [&ffmpeg, video] { return probe_media(ffmpeg, video); });
    auto thumbnail = ensure_thumbnail_of_length(folder, base, ffmpeg, blur_background, expected_duration);
    // Waits for the probe. The task holds `ffmpeg` by reference, which stays valid because this
    // call, or the future's destructor if something throws, ends the task before the function is
    // left.
    MediaFacts facts = probing.get();
    // Compares the grab times, not the lengths. Expected 60 s and probed 58 s both give 5 s, so
    // the image stays; expected 8 s and probed 6 s give 4 and 3, so it is made again.
    const double off = std::abs(thumbnail_time(facts.duration_seconds) - thumbnail_time(expected_duration));
    if (grabbed_here && off > kThumbnailTimeSlack) {
        std::error_code ignored;
        // The old grab has to go first, or the next call would find it and answer it as an
        // existing image.
        if (thumbnail) fs::remove(folder / *thumbnail, ignored);
        thumbnail = ensure_thumbnail_of_length(folder, base, ffmpeg, blur_background, facts.duration_seconds);
    }
    return {std::move(thumbnail), facts};
}

}  // namespace qv::media
