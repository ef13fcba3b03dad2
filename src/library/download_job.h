#pragma once
// The dispatcher's download branch: yt-dlp fetches the item's address into its job folder as
// "<folder>/<folder>.mp4" (optionally only a section), with progress from both of its outputs, a watch
// that kills a yt-dlp that has gone silent, and the cancel token killing its whole process group.
//
//     JobOutcome outcome = run_download_job(DownloadJob{url, "1:00", "2:30", 720}, context);
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/dispatcher.h"

namespace qv::library {

JobOutcome run_download_job(const DownloadJob& job, JobContext& context);

// The pieces of the command line, for tests.

// "-f": the clip's single file, the best under max_height, or the best MP4 video with M4A audio.
std::string download_format_selector(std::optional<std::uint32_t> max_height, bool direct_clip_file);
// "--download-sections": "*start-end", "*start-inf", "*0-end", or none.
std::optional<std::string> download_section(const std::optional<std::string>& cut_start,
                                            const std::optional<std::string>& cut_end);
// The section's length in seconds when it can be known, for progress from ffmpeg's "time=" lines.
std::optional<double> download_section_seconds(const std::optional<std::string>& cut_start,
                                               const std::optional<std::string>& cut_end);
// "-o": "<folder>/<name>.%(ext)s" with "/" for "\" in the folder and every "%" doubled, so that a
// title holding "%" is not read as one of yt-dlp's fields.
std::string download_output_template(const std::filesystem::path& folder, std::string_view name);

// The sum of the sizes of the regular files among the folder's first 512 entries (not recursive);
// 0 when it cannot be read.
std::uint64_t job_folder_bytes(const std::filesystem::path& folder);

// The stall rule: yt-dlp is stalled when neither an output line nor a change of the job folder's size
// came within the limit. Fed at each check with the time, the last line's time and the folder's size.
class StallWatch {
  public:
    using Clock = std::chrono::steady_clock;
    StallWatch(std::chrono::milliseconds limit, Clock::time_point start, std::uint64_t folder_bytes);
    bool stalled(Clock::time_point now, Clock::time_point last_line, std::uint64_t folder_bytes);

  private:
    std::chrono::milliseconds m_limit;
    std::uint64_t m_bytes;
    Clock::time_point m_bytes_changed;
};

inline constexpr std::string_view kNoCookiesOpening = "Não foi possível autenticar com os cookies";
// The refusal of a download that needs cookies when none are configured.
std::string no_cookies_text();
// The failure of a yt-dlp killed by the stall watch.
std::string stalled_text(std::chrono::milliseconds limit);

}  // namespace qv::library
