#pragma once
// The checks every directory offered for media goes through before the program writes into it (a new
// folder's directory, a folder's new custom directory, a new content folder): refused places, creation
// and a write test. Plain functions; the home folder, the user's standard folders, the data root and
// the tools folder are looked up afresh on every call.
//
//     if (auto ready = prepare_folder_dir(path_text); !ready) return ready;   // the refusal's own text
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace qv::library {

// validate_custom_folder_path, ensure_custom_folder_dir, check_folder_writable: the first error.
Result<void> prepare_folder_dir(std::string_view path_text);

// The table of refused places (drive roots, system folders, the whole home folder or one of its
// standard folders, the program's own folders, disk roots).
Result<void> validate_custom_folder_path(std::string_view path_text);

// Creates a missing directory with its parents; "O caminho existe mas não é uma pasta." for a file.
Result<void> ensure_custom_folder_dir(std::string_view path_text);

// Writes, reads back and removes ".quorvanto-write-test" in the directory.
Result<void> check_folder_writable(const std::filesystem::path& directory);

// The path canonicalized when it exists (links resolved), else as written, with "." dropped and ".."
// taking away the component before it.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// "\\?\C:..." loses its first four characters; anything else is returned unchanged.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// Whether two paths name the same folder (each canonicalized when possible); none when the first is
// absent.
std::optional<bool> same_folder_path(const std::optional<std::filesystem::path>& first,
                                     const std::filesystem::path& second);

// True when serving `directory` to the web view would reach the program's stores or secrets: the data
// root or a folder above it, or a folder inside its "auth", "logs" or "tools". Folders with media of
// their own inside the data root (the content folder, assets, …) are not.
bool opens_program_stores(const std::filesystem::path& directory);

}  // namespace qv::library
