#include "tools_install/platform_tools.h"

#include <array>
#include <string_view>

#include "base/service_urls.h"

namespace qv::tools_install {

namespace {

#if defined(__linux__)
constexpr std::string_view kSystem = "linux";
#elif defined(__APPLE__)
constexpr std::string_view kSystem = "macos";
#elif defined(_WIN32)
constexpr std::string_view kSystem = "windows";
#else
constexpr std::string_view kSystem = "unknown";
#endif

#if defined(__x86_64__)
constexpr std::string_view kProcessor = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kProcessor = "aarch64";
#elif defined(__i386__)
constexpr std::string_view kProcessor = "x86";
#elif defined(__arm__)
constexpr std::string_view kProcessor = "arm";
#else
constexpr std::string_view kProcessor = "unknown";
#endif

constexpr std::string_view kWhisperRelease = "b5454";
constexpr std::string_view kOnnxRuntimeVersion = "1.22.0";
constexpr std::string_view kFfmpegRelease = "autobuild-2025-11-30-12-53";
constexpr std::string_view kFfmpegAsset = "ffmpeg-N-121938-g2456a39581-linux64-gpl.tar.xz";

// Digests of the fixed releases, by file name. Only fixed releases can be listed: yt-dlp and deno always
// fetch the latest one.
struct KnownDigest {
    std::string_view file_name;
    std::string_view sha256;
};
// None is recorded yet; a row is {"ffmpeg-N-…-linux64-gpl.tar.xz", "<64 lower-case hex digits>"}.
constexpr std::array<KnownDigest, 0> kKnownDigests{};

ReleaseAsset asset(std::string url) {
    ReleaseAsset out{std::move(url), std::nullopt};
    const std::string_view name = std::string_view(out.url).substr(out.url.rfind('/') + 1);
    for (const auto& known : kKnownDigests)
        if (known.file_name == name) out.sha256 = std::string(known.sha256);
    return out;
}

}  // namespace

Result<PlatformTools> platform_tools() {
    if (kSystem != "linux" || kProcessor != "x86_64")
        return error("O Quorvanto ainda não tem as ferramentas para este sistema (" + std::string(kSystem) +
                     " " + std::string(kProcessor) + ").");
    const std::string code_host = service_url("code-host");
    const std::string content_host = service_url("content-host");
    const std::string onnx_version(kOnnxRuntimeVersion);

    PlatformTools tools;
    tools.whisper_cpu = asset(code_host + "/ggml-org/whisper.cpp/releases/download/" +
                              std::string(kWhisperRelease) + "/whisper-bin-ubuntu-x64.tar.gz");
    tools.whisper_vulkan = asset(code_host +
                                 "/Quorvanto/whisper-vulkan/releases/download/whisper-vulkan-latest/"
                                 "whisper-vulkan-bin-linux-x64.tar.gz");
    tools.onnxruntime = asset(content_host + "/deps/onnxruntime/" + onnx_version + "/onnxruntime-linux-x64-" +
                              onnx_version + ".tgz");
    tools.onnxruntime_library = "libonnxruntime.so." + onnx_version;
    tools.ytdlp = asset(code_host + "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux");
    tools.deno =
        asset(code_host + "/denoland/deno/releases/latest/download/deno-x86_64-unknown-linux-gnu.zip");
    tools.ffmpeg = asset(code_host + "/BtbN/FFmpeg-Builds/releases/download/" + std::string(kFfmpegRelease) +
                         "/" + std::string(kFfmpegAsset));
    return tools;
}

}  // namespace qv::tools_install
