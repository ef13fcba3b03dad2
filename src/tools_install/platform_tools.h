#pragma once
// The download table of the running platform: where each tool, runtime and program archive comes from.
// The hosts are build settings (service keys "code-host" and "content-host"); the paths are fixed.
#include <optional>
#include <string>

#include "base/result.h"

namespace qv::tools_install {

struct ReleaseAsset {
    std::string url;
    // Lower-case hex SHA-256 where the build knows the file (fixed releases only); checked after download.
    std::optional<std::string> sha256;
};

struct PlatformTools {
    ReleaseAsset whisper_cpu;             // whisper program, CPU build (.tar.gz)
    ReleaseAsset whisper_vulkan;          // whisper program, Vulkan build (.tar.gz)
    ReleaseAsset onnxruntime;             // ONNX Runtime archive (.tgz)
    std::string onnxruntime_library;      // the library's file name inside that archive
    ReleaseAsset ytdlp;                   // one self-contained executable
    ReleaseAsset deno;                    // ZIP with "deno" at its top level
    ReleaseAsset ffmpeg;                  // xz-compressed tar with <top>/bin/ffmpeg and <top>/bin/ffprobe
    std::optional<ReleaseAsset> ffprobe;  // a separate ffprobe archive; none on Linux x86-64
};

// Only Linux on x86-64 has a row; elsewhere
// "O Quorvanto ainda não tem as ferramentas para este sistema ({} {})." with the system and processor.
Result<PlatformTools> platform_tools();

}  // namespace qv::tools_install
