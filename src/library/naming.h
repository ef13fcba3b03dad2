#pragma once
// How jobs name what they create: job folders from titles, free names in a folder, titles no other
// item has, and the creation time text that items, markers, clip logs and folders carry.
//
//     auto folder = unique_path_in_dir(content, sanitize_file_name(title));   // "Clip (2)"
//     item.title = unique_item_title(locked.list(), title);                   // "Clip (2)"
//     item.date = now_rfc3339();                                              //
//     "2026-01-02T03:04:05.120+00:00"
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/item.h"

namespace qv::library {

// The title without " * / : < > ? \ | and control characters (NUL included), trimmed of white space at
// both ends; "video" when nothing is left.
std::string sanitize_file_name(std::string_view title);

// `name`, else "name (2)", "name (3)", … : the first for which nothing exists in `folder` (links
// followed); after 100000 taken names the last one tried, which the caller's exclusive creation then
// refuses. The caller creates it.
std::string unique_path_in_dir(const std::filesystem::path& folder, std::string_view name);

// Creates `name`, else "name (2)", … inside `folder` (0777 less the umask) and answers the name created;
// a folder that exists already is never taken, nor a name `also_taken` holds. "{failure_text}: {system's
// text}" when mkdir fails.
Result<std::string> create_job_folder(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view failure_text,
                                      const std::function<bool(const std::string&)>& also_taken = {});

// `title`, else "title (2)", … : the first that no item other than `except_id` has (byte-wise).
std::string unique_item_title(const std::vector<LibraryItem>& items, std::string_view title,
                              std::optional<std::string_view> except_id = std::nullopt);

// RFC 3339 in UTC with the offset "+00:00": a fraction of 3, 6 or 9 digits only when not zero. None for
// a time outside the years 0 to 9999.
std::optional<std::string> rfc3339_text(const timespec& instant);
// The current time in that form.
std::string now_rfc3339();

// A new queued job item of `type` whose file is "{folder}/{folder}.mp4", dated now; the caller adds its job.
LibraryItem queued_job_item(const std::string& folder, ItemType type);

}  // namespace qv::library
