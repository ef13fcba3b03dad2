#pragma once
// The caption burn job of the dispatcher: one ffmpeg pass over the source video that either burns the
// job's subtitle script or lays the caption pictures that came with it over the video, then removes
// its side files (the uploaded font stays).
//
//     edit_job_runners().caption = caption_burn::run_caption_job;   // installed once at start-up
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "caption_burn/caption_job.h"
#include "library/dispatcher.h"
#include "tools/encoder_kind.h"

namespace qv::caption_burn {

// The bytes of the first entry of the folder, in listing order, named "font" before its extension and
// readable as a non-empty file; none when there is none.
std::optional<std::string> find_font_file(const std::filesystem::path& job_folder);

// The ffconcat list of the job's pictures: "cap_blank.png" in the gaps and after the last up to
// `total` seconds.
std::string caption_frame_list(const std::vector<CaptionFrameRef>& frames, double total);

// The burn's whole ffmpeg argument list, run in the job folder: the thread and read-rate settings read
// afresh, the pictures' list when the job has pictures, else the subtitle script "subs.ass".
struct BurnInputs {
    std::filesystem::path source;
    std::filesystem::path output;
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    tools::EncoderKind encoder = tools::EncoderKind::Cpu;
};
std::vector<std::string> caption_burn_args(const CaptionJob& job, const BurnInputs& inputs);

library::JobOutcome run_caption_job(const CaptionJob& job, library::JobContext& context);

}  // namespace qv::caption_burn
