/*
 * Builds the table of downloads for the running platform from compile-time constants and
 * configured hosts. The preprocessor fixes the system and processor names, platform_tools joins
 * host, path and version into each URL, and release_asset adds the digest found under the URL's
 * file name. The digests come from a JSON text built into the program or, in automation mode, from
 * the environment.
 */
#include "tools_install/platform_tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "base/automation.h"
#include "base/json.h"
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
// This name is part of the URL and also the key of the digest lookup, so a new build needs an
// entry under its new name in the digest table as well as a matching release above.
constexpr std::string_view kFfmpegAsset = "ffmpeg-N-121938-g2456a39581-linux64-gpl.tar.xz";

// The build's table, as the build setting gave it.
constexpr std::string_view kBuildDigests =
#include "download_digests.inc"
    ;

// A SHA-256 value has 32 bytes, hence 64 hex digits. Both letter cases pass here;
// parse_digest_table lowers them afterwards.
bool is_sha256_hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Never fails: text that is not a JSON object gives an empty table, and a bad entry is skipped
// while the others stay, each with a note on stderr. The transparent comparison lets find take a
// string_view without building a string.
std::map<std::string, std::string, std::less<>> parse_digest_table(std::string_view text,
                                                                   const char* origin) {
    std::map<std::string, std::string, std::less<>> table;
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) {
        std::fprintf(stderr, "%s is not a JSON object; no digest is known\n", origin);
        return table;
    }
    for (auto& [name, value] : parsed->items()) {
        if (!value.is_string() || !is_sha256_hex(value.get<std::string>())) {
            std::fprintf(stderr, "%s: entry %s ignored\n", origin, name.c_str());
            continue;
        }
        std::string digest = value.get<std::string>();
        for (char& c : digest) c = char(std::tolower(static_cast<unsigned char>(c)));
        table.emplace(name, std::move(digest));
    }
    return table;
}

}  // namespace

std::optional<std::string> known_download_digest(std::string_view artefact) {
    // Parsed once, on the first call; C++ makes this initialization safe when several threads
    // arrive together.
    static const auto build_table = parse_digest_table(kBuildDigests, "QV_DOWNLOAD_DIGESTS (build)");
    // Declared outside the condition because the table pointer may refer to it until the lookup is
    // done.
    std::map<std::string, std::string, std::less<>> test_table;
    const auto* table = &build_table;
    // An unset or empty variable, or a run outside automation mode, leaves the build's table in
    // use. Otherwise the variable is parsed on each call and replaces that table entirely: a name
    // it lacks is not looked up in the build's table.
    if (const char* text = std::getenv("QV_DOWNLOAD_DIGESTS"); text && *text && automation_mode()) {
        test_table = parse_digest_table(text, "QV_DOWNLOAD_DIGESTS");
        table = &test_table;
    }
    if (auto found = table->find(artefact); found != table->end()) return found->second;
    return std::nullopt;
}

ReleaseAsset release_asset(std::string url) {
    ReleaseAsset out{std::move(url), std::nullopt};
    // Reads out.url because the parameter has been moved from. A URL ending in
    // "/download/yt-dlp_linux" gives the key "yt-dlp_linux"; without a slash, npos + 1 wraps to 0
    // and the whole text is the key.
    out.sha256 = known_download_digest(std::string_view(out.url).substr(out.url.rfind('/') + 1));
    return out;
}

Result<PlatformTools> platform_tools() {
    // Other systems still compile this code and get the error when they run it.
    if (kSystem != "linux" || kProcessor != "x86_64")
        return error("O Quorvanto ainda não tem as ferramentas para este sistema (" + std::string(kSystem) +
                     " " + std::string(kProcessor) + ").");
    const std::string code_host = service_url("code-host");
    const std::string content_host = service_url("content-host");
    const std::string onnx_version(kOnnxRuntimeVersion);

    PlatformTools tools;
    tools.whisper_cpu = release_asset(code_host + "/ggml-org/whisper.cpp/releases/download/" +
                                      std::string(kWhisperRelease) + "/whisper-bin-ubuntu-x64.tar.gz");
    tools.whisper_vulkan = release_asset(code_host +
                                         "/Quorvanto/whisper-vulkan/releases/download/whisper-vulkan-latest/"
                                         "whisper-vulkan-bin-linux-x64.tar.gz");
    // The version appears in the folder, the archive name and the library name below, so 1.22.0
    // gives "onnxruntime-linux-x64-1.22.0.tgz" and "libonnxruntime.so.1.22.0".
    tools.onnxruntime = release_asset(content_host + "/deps/onnxruntime/" + onnx_version +
                                      "/onnxruntime-linux-x64-" + onnx_version + ".tgz");
    tools.onnxruntime_library = "libonnxruntime.so." + onnx_version;
    tools.ytdlp = release_asset(code_host + "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux");
    tools.deno = release_asset(code_host +
                               "/denoland/deno/releases/latest/download/deno-x86_64-unknown-linux-gnu.zip");
    // The ffprobe field stays empty, which tells install_ffmpeg to take both programs from this
    // one archive.
    tools.ffmpeg = release_asset(code_host + "/BtbN/FFmpeg-Builds/releases/download/" +
                                 std::string(kFfmpegRelease) + "/" + std::string(kFfmpegAsset));
    return tools;
}

}  // namespace qv::tools_install
