#pragma once
// The media tools (ffmpeg, ffprobe, yt-dlp, deno) run only from the program's own tools folder, never
// from the search path, so the build the program installed is the build it runs. Nothing here keeps
// state: every call looks at the disk afresh.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace qv::tools {

inline constexpr std::string_view kExpectedFfmpegBuild = "N-121938-g2456a39581";
inline constexpr std::string_view kExpectedFfmpegBuildDate = "2025-11-30";
inline constexpr std::string_view kFfmpegBuildMarker = "ffmpeg.build";

struct DependencyStatus {
    bool ytdlp = false;
    bool ffmpeg = false;
    bool deno = false;
    std::string tools_path;  // empty when the data root cannot be resolved
    bool ffmpeg_pinned = false;
    std::string ffmpeg_version{kExpectedFfmpegBuildDate};
};

// {"ytdlp","ffmpeg","deno","toolsPath","ffmpegPinned","ffmpegVersion"} in this order.
Json dependency_status_json(const DependencyStatus& status);

// "Dependência '{}' não encontrada. Abra Configurações → Sistema para instalar."
std::string tool_not_found_text(std::string_view tool);

// A tool counts as installed when its file is a regular file, following links.
bool is_installed_tool_file(const std::filesystem::path& file);

// The operations over a given tools folder; the ones below them use the folder under the data root.
Result<std::filesystem::path> resolve_tool_in(const std::filesystem::path& folder, std::string_view tool);
bool ffmpeg_build_pinned_in(const std::filesystem::path& folder);
DependencyStatus read_dependency_status_in(const Result<std::filesystem::path>& folder);

}  // namespace qv::tools
