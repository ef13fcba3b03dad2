/*
 * Locates the media tools as files in one folder under the data root and reports which are there.
 * The functions without a folder argument resolve that folder first and then pass it to their
 * "_in" counterparts, which do the checking. Lookups for running a tool return an error text,
 * while the status functions turn the same failures into false. Only ensure_tools_dir creates the
 * folder, so a lookup or a status read leaves the disk as it was.
 */
#include "tools/dependencies.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/utf8.h"
#include "settings/paths.h"
#include "shell/events.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

Json dependency_status_json(const DependencyStatus& status) {
    Json out = Json::object();
    out["ytdlp"] = status.ytdlp;
    out["ffmpeg"] = status.ffmpeg;
    out["deno"] = status.deno;
    out["toolsPath"] = status.tools_path;
    out["ffmpegPinned"] = status.ffmpeg_pinned;
    // This is the date of the expected build, a constant from the header, and not something read
    // from the installed file.
    out["ffmpegVersion"] = status.ffmpeg_version;
    return out;
}

std::string tool_not_found_text(std::string_view tool) {
    return "Dependência '" + std::string(tool) +
           "' não encontrada. Abra Configurações → Sistema para instalar.";
}

bool is_installed_tool_file(const fs::path& file) {
    // With the error code overload a missing or unreadable path gives a status that is not a
    // regular file, so the answer is false instead of an exception.
    std::error_code ec;
    return fs::is_regular_file(fs::status(file, ec));
}

Result<fs::path> resolve_tool_in(const fs::path& folder, std::string_view tool) {
    // The executable suffix is empty on this platform: the tool is the entry of that very name.
    fs::path file = folder / std::string(tool);
    if (!is_installed_tool_file(file)) return error(tool_not_found_text(tool));
    return file;
}

bool ffmpeg_build_pinned_in(const fs::path& folder) {
    std::ifstream in(folder / std::string(kFfmpegBuildMarker), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    const std::string marker = std::move(text).str();
    if (!is_valid_utf8(marker)) return false;
    // A marker ending in a line break still matches, but an empty one, or one with further text
    // after the build name, does not.
    if (trim(marker) != kExpectedFfmpegBuild) return false;
    // ffprobe has no field of its own in the status, so its absence shows up only here, as a build
    // that is not pinned.
    return is_installed_tool_file(folder / "ffprobe");
}

Result<fs::path> tools_dir() {
    auto root = TRY(settings::resolve_data_root());
    return root / "tools";
}

Result<fs::path> ensure_tools_dir() {
    auto dir = TRY(tools_dir());
    TRY(settings::create_folder(dir));
    return dir;
}

Result<fs::path> tool_path(std::string_view tool) {
    auto dir = TRY(tools_dir());
    return dir / std::string(tool);
}

Result<fs::path> resolve_tool_path(std::string_view tool) {
    auto dir = TRY(tools_dir());
    return resolve_tool_in(dir, tool);
}

Result<fs::path> resolve_tool_or_report(std::string_view tool) {
    auto resolved = resolve_tool_path(tool);
    // The status is read after the failed lookup, and the lookup's own error is still what the
    // caller gets.
    if (!resolved) emit_dependency_status(read_dependency_status());
    return resolved;
}

bool tool_installed(std::string_view tool) {
    auto file = tool_path(tool);
    // An unresolvable data root gives no path and counts as not installed.
    return file && is_installed_tool_file(*file);
}

bool ffmpeg_build_pinned() {
    auto dir = tools_dir();
    return dir && ffmpeg_build_pinned_in(*dir);
}

DependencyStatus read_dependency_status() {
    return read_dependency_status_in(tools_dir());
}

void emit_dependency_status(const DependencyStatus& status) {
    emit_event("dependencies://status", dependency_status_json(status));
}

void push_js_runtime_args(std::vector<std::string>& args) {
    auto deno = resolve_tool_path("deno");
    // The lookup error is dropped on purpose of the contract: without deno the argument list stays
    // as it was.
    if (!deno) return;
    args.push_back("--js-runtimes");
    args.push_back("deno:" + path_text_lossy(*deno));
}

DependencyStatus read_dependency_status_in(const Result<fs::path>& folder) {
    DependencyStatus status;
    // The defaults then stand: nothing installed, an empty path, but still the expected build
    // date.
    if (!folder) return status;
    const fs::path& dir = folder.value();
    status.ffmpeg = is_installed_tool_file(dir / "ffmpeg");
    status.ytdlp = is_installed_tool_file(dir / "yt-dlp");
    status.deno = is_installed_tool_file(dir / "deno");
    status.tools_path = path_text_lossy(dir);
    // The marker counts only beside an installed ffmpeg, so one left behind after ffmpeg was
    // removed does not report a pinned build.
    status.ffmpeg_pinned = status.ffmpeg && ffmpeg_build_pinned_in(dir);
    return status;
}

}  // namespace qv::tools
