#pragma once
// Duration and picture size of a media file, read from the input report that ffmpeg prints when it is
// given a file and no output (no ffprobe is needed). Neither probe reports an error: a missing
// ffmpeg, a file it cannot open or a report without the line answers none, and the caller goes on.
//
//     auto ffmpeg = FfmpegTool::in_tools_folder(tools);
//     std::optional<double> seconds = probe_duration_seconds(ffmpeg, folder / "clip.mp4");
//     std::optional<VideoSize> size = probe_video_size(ffmpeg, folder / "clip.mp4");
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::media {

// The ffmpeg to run and the folder it runs in (the tools folder).
struct FfmpegTool {
    std::filesystem::path program;
    std::filesystem::path working_dir;

    static FfmpegTool in_tools_folder(const std::filesystem::path& tools_folder) {
        return {tools_folder / "ffmpeg", tools_folder};
    }
};

struct VideoSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const VideoSize&) const = default;
    bool portrait() const { return height > width; }
};

// Both figures of one file, read from a single report.
struct MediaFacts {
    std::optional<double> duration_seconds;
    std::optional<VideoSize> size;
};

// Blocking: each waits for an ffmpeg child, without a time limit and at normal priority. None, without
// starting anything, when nothing exists at the program's path. A caller that needs both figures asks
// probe_media: one ffmpeg run instead of two.
std::optional<double> probe_duration_seconds(const FfmpegTool& ffmpeg, const std::filesystem::path& file);
std::optional<VideoSize> probe_video_size(const FfmpegTool& ffmpeg, const std::filesystem::path& file);
MediaFacts probe_media(const FfmpegTool& ffmpeg, const std::filesystem::path& file);

// The pieces of the probes, for their callers' tests.
// "-allowed_extensions" "ALL" (only for an .m3u8 playlist, any case), "-i", the file, "-hide_banner".
std::vector<std::string> probe_args(const std::filesystem::path& file);
// ffmpeg's standard error for those arguments (invalid UTF-8 replaced); none when it cannot start.
std::optional<std::string> probe_report(const FfmpegTool& ffmpeg, const std::filesystem::path& file);
// Only the first "Duration:" line counts: "00:12:34.56, start: ..." gives 754.56, "N/A" none.
std::optional<double> duration_from_report(std::string_view report);
// The first "Stream ... Video:" line holding a WIDTHxHEIGHT pair with both sides at least 16.
std::optional<VideoSize> video_size_from_report(std::string_view report);

}  // namespace qv::media
