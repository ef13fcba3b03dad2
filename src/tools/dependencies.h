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

// "tools" in the data root, not created; the data root's error passes through unchanged.
Result<std::filesystem::path> tools_dir();
// The same, created with its parents; "Erro ao criar diretório: {}" when that fails. Tool children run
// with it as their working directory.
Result<std::filesystem::path> ensure_tools_dir();
// Where the tool's file is (the tool's very name inside the tools folder); does not look at the disk.
Result<std::filesystem::path> tool_path(std::string_view tool);
// tool_path when an installed tool is there, else tool_not_found_text. Never the search path.
Result<std::filesystem::path> resolve_tool_path(std::string_view tool);
// The same, and on failure "dependencies://status" is emitted first so the interface's view refreshes.
// Every runner that starts a tool finds it through this.
Result<std::filesystem::path> resolve_tool_or_report(std::string_view tool);
bool tool_installed(std::string_view tool);
// "ffmpeg.build" holds the expected build (white space around it ignored) and ffprobe is installed.
bool ffmpeg_build_pinned();
// Never fails: what cannot be read counts as not installed.
DependencyStatus read_dependency_status();
void emit_dependency_status(const DependencyStatus& status);

// "--js-runtimes" "deno:<path>" when deno is installed, else nothing (deno is optional for yt-dlp).
void push_js_runtime_args(std::vector<std::string>& args);

// The operations above over a given tools folder.
Result<std::filesystem::path> resolve_tool_in(const std::filesystem::path& folder, std::string_view tool);
bool ffmpeg_build_pinned_in(const std::filesystem::path& folder);
DependencyStatus read_dependency_status_in(const Result<std::filesystem::path>& folder);

}  // namespace qv::tools
