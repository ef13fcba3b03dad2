#pragma once
// The download table of the running platform: where each tool, runtime and program archive comes from.
// The hosts are build settings (service keys "code-host" and "content-host"); the paths are fixed.
// Every downloaded artefact is checked against one digest table, by its file name.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::tools_install {

struct ReleaseAsset {
    std::string url;
    // Lower-case hex SHA-256 where the build knows the file; checked after download.
    std::optional<std::string> sha256;
};

// The digest table: a JSON object from an artefact's file name ("ggml-small.bin") to its lower-case
// hex SHA-256, set by a release build (-DQV_DOWNLOAD_DIGESTS=...). In automation mode the
// QV_DOWNLOAD_DIGESTS variable replaces it. Entries that are not 64 hex digits are ignored.
std::optional<std::string> known_download_digest(std::string_view artefact);

// The asset at `url` with the digest the table holds for the url's last path component.
ReleaseAsset release_asset(std::string url);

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
