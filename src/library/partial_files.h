#pragma once
// What a download that did not finish leaves in its job folder: yt-dlp's ".part" and ".ytdl" files,
// its fragments and its merge temporaries. Nothing ever resumes them, so they go when the job ends in
// error or is cancelled; the finished video, the thumbnail and anything else stay.
#include <filesystem>
#include <string_view>

namespace qv::library {

bool is_partial_download_name(std::string_view name);

// Removes the folder's partial download files (regular files and links, never followed; not recursive).
void remove_partial_download_files(const std::filesystem::path& folder);

}  // namespace qv::library
