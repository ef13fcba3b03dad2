/*
 * Recognises unfinished downloads by file name alone and deletes them from one folder. An entry
 * that cannot be examined or removed is passed over.
 */
#include "library/partial_files.h"

#include <system_error>

namespace qv::library {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "x.part-Frag12": a fragment of an HLS or DASH download.
bool is_fragment_name(std::string_view name) {
    const std::size_t at = name.rfind(".part-Frag");
    if (at == std::string_view::npos) return false;
    // 10 is the length of ".part-Frag", so "x.part-Frag12" leaves "12" to check.
    const std::string_view digits = name.substr(at + 10);
    if (ends_with(digits, ".part")) return true;
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool is_partial_download_name(std::string_view name) {
    if (ends_with(name, ".part") || ends_with(name, ".ytdl")) return true;
    if (is_fragment_name(name)) return true;
    // The merge writes "x.temp.mp4" before renaming it to "x.mp4".
    return name.find(".temp.") != std::string_view::npos;
}

void remove_partial_download_files(const fs::path& folder) {
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::error_code kind_failure;
        const fs::file_status status = entry->symlink_status(kind_failure);
        // A link to a directory is not a directory to symlink_status, so its name decides.
        if (kind_failure || fs::is_directory(status)) continue;
        if (!is_partial_download_name(entry->path().filename().string())) continue;
        // Kept apart from failure, which the loop condition reads, so one failed removal does not
        // end the walk.
        std::error_code ignored;
        fs::remove(entry->path(), ignored);
    }
}

}  // namespace qv::library
