#pragma once
// Where everything lives. The data root is a fixed per-user folder (settings, stores, tools, logs,
// secrets); the content folder holds the media library and may be moved by the user. Both are found
// afresh at every call from the environment and "config.json"; nothing is cached.
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "records/store_file.h"

namespace qv::settings {

inline constexpr const char* kDataRootFolderName = "QuorVantoSoftware";

// $XDG_DATA_HOME/QuorVantoSoftware when that is an absolute path, else
// $HOME/.local/share/QuorVantoSoftware when HOME is absolute, else "HOME não disponível".
Result<std::filesystem::path> resolve_data_root();
// The data root, created with its parents; "Erro ao criar diretório: {}" when that fails.
Result<std::filesystem::path> ensure_data_root();

// Where `file` lies below the data root, both with links resolved: the remainder ("" for the root
// itself), or nothing when it lies outside or the root is unknown. Keeps stores and secrets from
// being read as user files.
std::optional<std::filesystem::path> below_data_root(const std::filesystem::path& file);

// "content" in the data root (not created).
Result<std::filesystem::path> default_content_dir();
// The override of "config.json" when it names an existing directory (as written, links followed for
// the check only), else the default content folder. Not created.
Result<std::filesystem::path> resolve_content_dir();
// The content folder, created with its parents.
Result<std::filesystem::path> ensure_content_dir();

// Creates a folder and its parents (0777 less the umask); an existing folder is success.
// "Erro ao criar diretório: {}" with the system's description otherwise.
Result<void> create_folder(const std::filesystem::path& folder);

// Store locations for records::StoreFile: the data root (or a folder inside it, e.g. "auth") and
// the content folder, resolved at every use and created only when a store is written.
records::StoreLocation in_data_root(std::filesystem::path subfolder = {});
records::StoreLocation in_content_dir();

}  // namespace qv::settings
