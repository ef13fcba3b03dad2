/*
 * Translates settings and an encoder kind into ffmpeg arguments appended to a runner's list. The
 * order of calls matters for vaapi, because push_video_encoder_args inspects what the list already
 * holds: a "-filter_complex" or "-vf" must be in place before it runs. With a graph the runner has
 * to route its video through add_vaapi_upload, since no upload filter is added here in that case.
 */
#include "tools/ffmpeg_args.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/utf8.h"
#include "settings/app_config.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultRenderNode = "/dev/dri/renderD128";
constexpr std::string_view kUploadFilter = "format=nv12,hwupload";

// Two is the minimum width: 5 gives "05", 20 gives "20", and the largest value, 255, still fits
// the buffer.
std::string two_digits(std::uint8_t quality) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(quality));
    return text;
}

// Filter for the vaapi encoder: runners with a graph put the upload step into it themselves.
std::optional<std::string> vaapi_upload_vf(const FfmpegArgs& args) {
    if (std::find(args.begin(), args.end(), "-filter_complex") != args.end()) return std::nullopt;
    // Searching backwards finds the last "-vf". Stepping a reverse iterator back by one lands on
    // the element after it, which is the filter text; the rbegin test excludes a "-vf" that ends
    // the list without a value.
    auto last_vf = std::find(args.rbegin(), args.rend(), "-vf");
    if (last_vf != args.rend() && last_vf != args.rbegin())
        return utf8_lossy(*std::prev(last_vf)) + "," + std::string(kUploadFilter);
    return std::string(kUploadFilter);
}

}  // namespace

void push_thread_args(FfmpegArgs& args, std::optional<std::uint32_t> threads) {
    if (!threads) return;
    const std::string n = std::to_string(*threads);
    args.insert(args.end(), {"-threads", n, "-filter_threads", n, "-filter_complex_threads", n});
}

void push_thread_args(FfmpegArgs& args) {
    push_thread_args(args, settings::cpu_limit_threads());
}

std::optional<std::string> readrate_arg() {
    return readrate_for(settings::load_app_config().performance.speed_limit);
}

std::optional<std::string> readrate_for(settings::SpeedLimit limit) {
    if (auto factor = settings::speed_limit_factor(limit)) return std::to_string(*factor);
    return std::nullopt;
}

std::string next_render_node(const fs::path& dri_folder) {
    std::vector<std::string> nodes;
    std::error_code ec;
    // A folder that is missing or cannot be read ends the loop through the error code without
    // throwing, and the default node is used if no name was collected.
    for (fs::directory_iterator it(dri_folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().native();
        if (name.size() >= 7 && name.starts_with("renderD") && is_valid_utf8(name))
            nodes.push_back(std::move(name));
    }
    if (nodes.empty()) return std::string(kDefaultRenderNode);
    // Names are compared as text, so "renderD128" comes before "renderD129" whatever order the
    // folder lists them in.
    return "/dev/dri/" + *std::min_element(nodes.begin(), nodes.end());
}

void push_video_encoder_args(FfmpegArgs& args, EncoderKind kind, std::uint8_t quality) {
    push_video_encoder_args(args, kind, quality, "/dev/dri");
}

void push_video_encoder_args(FfmpegArgs& args, EncoderKind kind, std::uint8_t quality,
                             const fs::path& dri_folder) {
    // The same number goes to a different option for each encoder, such as "-crf" for libx264 and
    // "-cq" for h264_nvenc.
    const std::string q = two_digits(quality);
    switch (kind) {
        case EncoderKind::Cpu:
            args.insert(args.end(),
                        {"-c:v", "libx264", "-preset", "veryfast", "-crf", q, "-pix_fmt", "yuv420p"});
            return;
        case EncoderKind::Nvidia:
            args.insert(args.end(), {"-c:v", "h264_nvenc", "-preset", "p4", "-rc", "vbr", "-cq", q,
                                     "-pix_fmt", "yuv420p"});
            return;
        case EncoderKind::Amd:
            args.insert(args.end(), {"-c:v", "h264_amf", "-quality", "balanced", "-rc", "cqp", "-qp_i", q,
                                     "-qp_p", q, "-pix_fmt", "yuv420p"});
            return;
        case EncoderKind::Vaapi: {
            auto vf = vaapi_upload_vf(args);
            // The hwupload filter needs a device to upload to, which this option provides.
            args.insert(args.end(), {"-vaapi_device", next_render_node(dri_folder)});
            if (vf) args.insert(args.end(), {"-vf", std::move(*vf)});
            args.insert(args.end(), {"-c:v", "h264_vaapi", "-rc_mode", "CQP", "-qp", q});
            return;
        }
    }
}

std::string add_vaapi_upload(EncoderKind kind, std::string graph, std::string_view label) {
    if (kind != EncoderKind::Vaapi) return graph;
    // The last occurrence is taken as the graph's output; earlier uses of the same label stay
    // untouched.
    const std::size_t at = graph.rfind(label);
    if (at == std::string::npos) return graph;
    std::string_view inner = label;
    while (!inner.empty() && inner.front() == '[') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
    const std::string pre = "[" + std::string(inner) + "_pre]";
    std::string rest = graph.substr(at + label.size());
    while (!rest.empty() && rest.back() == ';') rest.pop_back();
    // With label "[v]", "[0:v]scale=640:360[v];" becomes
    // "[0:v]scale=640:360[v_pre];[v_pre]format=nv12,hwupload[v]". Trailing semicolons were dropped
    // above because one is added here, and two in a row would leave an empty chain. The output
    // keeps its label, so the runner's "-map" need not change.
    return graph.substr(0, at) + pre + rest + ";" + pre + std::string(kUploadFilter) + std::string(label);
}

}  // namespace qv::tools
