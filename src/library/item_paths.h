#pragma once
// The relative paths that items store ("Clip/Clip.mp4", "Clip/live/playlist.m3u8") and the rules that
// keep them below their base. A name read from "library.json" is outside input: no path is built from
// it before confined_relative_path has accepted it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::library {

// The pieces of a relative path split at "/" and "\", empty pieces skipped.
std::vector<std::string_view> path_pieces(std::string_view rel);

// The first piece ("Clip" for "Clip/Clip.mp4"), or none when there is no piece.
std::optional<std::string> first_path_piece(std::string_view rel);

// `rel` as a path below its base, or none when it could name anything else: empty, absolute, holding
// a "." or ".." piece or a NUL byte.
std::optional<std::filesystem::path> confined_relative_path(std::string_view rel);

// `base` joined with a confined `rel`; none when `rel` is refused.
std::optional<std::filesystem::path> confined_join(const std::filesystem::path& base, std::string_view rel);

// The folder that holds the file that `rel` named: `path` without as many trailing components as `rel`
// has pieces beyond its first (Clip/live/playlist.m3u8 strips two), stopping at the root.
std::filesystem::path item_folder_from_file(std::filesystem::path path, std::string_view rel);

// True when the file name's extension is "m3u8" in any ASCII case (".m3u8" alone has no extension).
bool is_m3u8_path(const std::filesystem::path& path);

}  // namespace qv::library
