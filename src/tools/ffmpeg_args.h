#pragma once
// The parts of an ffmpeg command line that follow the user's settings: thread limits, the read-rate
// limit, the video encoder and the VAAPI upload step. They append to the argument list of a command
// under construction and never fail.
//
// Order inside a runner: fixed leading options, push_thread_args, per input "-readrate" R (from
// readrate_arg) ahead of its "-i", a "-filter_complex" graph passed through add_vaapi_upload, then
// push_video_encoder_args, then audio, container options and the output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/performance.h"
#include "tools/encoder_kind.h"

namespace qv::tools {

using FfmpegArgs = std::vector<std::string>;

// "-threads" N "-filter_threads" N "-filter_complex_threads" N with N from the CPU limit setting
// (read afresh), or nothing when there is no limit. Called once, before the first input.
void push_thread_args(FfmpegArgs& args);
void push_thread_args(FfmpegArgs& args, std::optional<std::uint32_t> threads);

// The value of "-readrate" from the speed limit setting (read afresh): "8", "4", "2", or none.
std::optional<std::string> readrate_arg();
std::optional<std::string> readrate_for(settings::SpeedLimit limit);

// Appends the encoder arguments for `kind` with `quality` written as two digits.
void push_video_encoder_args(FfmpegArgs& args, EncoderKind kind, std::uint8_t quality);
// The same with the folder searched for VAAPI render nodes given (the system's is "/dev/dri").
void push_video_encoder_args(FfmpegArgs& args, EncoderKind kind, std::uint8_t quality,
                             const std::filesystem::path& dri_folder);

// The smallest "renderD*" entry of the folder, as a path text; "/dev/dri/renderD128" when none.
std::string next_render_node(const std::filesystem::path& dri_folder);

// For vaapi, puts "format=nv12,hwupload" in front of the last occurrence of `label` in the graph;
// any other kind, or a label that does not occur, gives the graph unchanged.
std::string add_vaapi_upload(EncoderKind kind, std::string graph, std::string_view label);

}  // namespace qv::tools
