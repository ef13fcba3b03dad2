#pragma once
// Hands links and folders to the desktop: the default browser, mail or phone handler, and the file manager.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::opener {

// Opens an http, https, mailto or tel address in the system's default handler; other schemes are refused.
Result<void> open_url(const std::string& url);

// Opens a folder in the file manager.
Result<void> open_folder(const std::filesystem::path& folder);

// Shows a file selected in its folder: org.freedesktop.FileManager1 ShowItems, else the desktop portal's
// OpenDirectory, else the parent folder.
Result<void> reveal_path(const std::filesystem::path& path);

// Opens a folder itself in the file manager, or a file's folder with the file selected:
// org.freedesktop.FileManager1 ShowFolders (ShowItems for a file), else the desktop's default
// application for that folder. The error is the system's own text.
Result<void> show_in_file_manager(const std::filesystem::path& path);

// True for the schemes open_url accepts.
bool is_openable_url(const std::string& url);

}  // namespace qv::opener
