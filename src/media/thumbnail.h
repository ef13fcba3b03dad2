#pragma once
// A JPEG thumbnail beside a finished video, grabbed with ffmpeg. A portrait video can be given a
// landscape 1920x1080 frame: the video scaled up to cover it and blurred, with the video itself
// scaled to the full height on top, centred.
//
//     auto file = ensure_thumbnail(job_folder, "Meu clipe", FfmpegTool::in_tools_folder(tools), false);
//     // "Meu clipe.jpg" (or an image that was already there), or none: the item goes on without one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "media/probe.h"

namespace qv::media {

inline constexpr std::string_view kBlurredBackgroundGraph =
    "[0:v]split=2[bg][fg];[bg]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080,"
    "gblur=sigma=150[bgb];[fg]scale=-2:1080[fgs];[bgb][fgs]overlay=(W-w)/2:0";

// An existing name.jpg, .jpeg, .png or .webp is answered as it is. Otherwise name.mp4 is grabbed into
// name.jpg at min(5, duration / 2) seconds (5 when the duration is unknown), once more at 0 when that
// fails. Answers the file name relative to the folder, or none; ffmpeg is not started without the video.
std::optional<std::string> ensure_thumbnail(const std::filesystem::path& folder, std::string_view name,
                                            const FfmpegTool& ffmpeg, bool blur_background);
// The same for a video whose duration the caller already knows: no probe is run for it.
std::optional<std::string> ensure_thumbnail_of_length(const std::filesystem::path& folder,
                                                      std::string_view name, const FfmpegTool& ffmpeg,
                                                      bool blur_background, std::optional<double> duration);

// The thumbnail and the facts of a video whose length is only expected (a re-encode's output, a cut
// download): the grab at the expected length's time runs beside the probe, and is made again at the
// probed length's time when the two times differ by more than kThumbnailTimeSlack seconds. Without an
// expected length: the probe, then the grab, one after the other.
inline constexpr double kThumbnailTimeSlack = 0.1;
struct ThumbnailAndFacts {
    std::optional<std::string> thumbnail;
    MediaFacts facts;
};
ThumbnailAndFacts thumbnail_beside_probe(const std::filesystem::path& folder, std::string_view name,
                                         const FfmpegTool& ffmpeg, bool blur_background,
                                         std::optional<double> expected_duration);

// One frame of `video` at `seconds` into `output` (overwritten). Errors: "Erro ao executar ffmpeg: {}",
// "ffmpeg falhou: {}" with the exit status.
Result<void> render_thumbnail(const FfmpegTool& ffmpeg, const std::filesystem::path& video,
                              const std::filesystem::path& output, double seconds, bool blur_background);

// The pieces, for tests.
std::vector<std::string> thumbnail_args(const std::filesystem::path& video,
                                        const std::filesystem::path& output, double seconds,
                                        bool blur_background);
double thumbnail_time(std::optional<double> duration);

}  // namespace qv::media
