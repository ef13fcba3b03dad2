/*
 * Works out the data root and the content folder from the environment and the settings, afresh on
 * each call. The resolve functions only name a folder; the ensure functions also create it.
 * in_data_root() and in_content_dir() pack such a pair into a StoreLocation for a store to call.
 * Finding the content folder loads the settings, which lie in the data root, so resolving the data
 * root must not read the settings in turn.
 */
#include "settings/paths.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "settings/app_config.h"

namespace qv::settings {

namespace {

// Set, not empty and absolute; the bytes are taken as they are, whatever their encoding.
const char* absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails this test too, its first byte being the terminating NUL.
    if (value == nullptr || value[0] != '/') return nullptr;
    return value;
}

}  // namespace

Result<std::filesystem::path> resolve_data_root() {
    // A relative XDG_DATA_HOME is passed over, not refused, and HOME is tried next.
    if (const char* data_home = absolute_variable("XDG_DATA_HOME"))
        return std::filesystem::path(data_home) / kDataRootFolderName;
    if (const char* home = absolute_variable("HOME"))
        return std::filesystem::path(home) / ".local" / "share" / kDataRootFolderName;
    return error("HOME não disponível");
}

Result<void> create_folder(const std::filesystem::path& folder) {
    std::error_code failure;
    // The return value is false for a folder that already exists, so only the error code tells a
    // failure.
    std::filesystem::create_directories(folder, failure);
    if (failure) return error("Erro ao criar diretório: " + failure.message());
    return {};
}

Result<std::filesystem::path> ensure_data_root() {
    auto root = TRY(resolve_data_root());
    TRY(create_folder(root));
    return root;
}

std::optional<std::filesystem::path> below_data_root(const std::filesystem::path& file) {
    auto root = resolve_data_root();
    if (!root) return std::nullopt;
    std::error_code failed;
    // Links and dots are resolved on both sides, so a link in the root that leads elsewhere counts
    // as outside. The weak form also accepts a file that does not exist yet.
    const std::filesystem::path real_root = std::filesystem::weakly_canonical(*root, failed);
    if (failed) return std::nullopt;
    const std::filesystem::path real_file = std::filesystem::weakly_canonical(file, failed);
    if (failed) return std::nullopt;
    // Compared by whole components, not text: /a/data2 is not below /a/data. The root itself gives
    // an empty path, not nullopt.
    auto [end_of_root, rest] =
        std::mismatch(real_root.begin(), real_root.end(), real_file.begin(), real_file.end());
    if (end_of_root != real_root.end()) return std::nullopt;
    std::filesystem::path remainder;
    for (; rest != real_file.end(); ++rest) remainder /= *rest;
    return remainder;
}

Result<std::filesystem::path> default_content_dir() {
    return TRY(resolve_data_root()) / "content";
}

Result<std::filesystem::path> resolve_content_dir() {
    auto config = load_app_config();
    if (config.content_dir_override) {
        std::error_code failure;
        std::filesystem::path chosen(*config.content_dir_override);
        // An override that is not a directory right now is ignored without an error; the setting
        // stays stored and counts again once the folder is back.
        if (!chosen.empty() && std::filesystem::is_directory(chosen, failure)) return chosen;
    }
    return default_content_dir();
}

Result<std::filesystem::path> ensure_content_dir() {
    auto folder = TRY(resolve_content_dir());
    TRY(create_folder(folder));
    return folder;
}

records::StoreLocation in_data_root(std::filesystem::path subfolder) {
    // Both closures keep their own copy of the subfolder and look up the root only when called, so
    // a missing HOME shows up there, not here.
    auto find = [subfolder]() -> Result<std::filesystem::path> {
        auto root = TRY(resolve_data_root());
        return subfolder.empty() ? root : root / subfolder;
    };
    auto ensure = [subfolder]() -> Result<std::filesystem::path> {
        auto root = TRY(ensure_data_root());
        if (subfolder.empty()) return root;
        TRY(create_folder(root / subfolder));
        return root / subfolder;
    };
    return records::StoreLocation{find, ensure};
}

records::StoreLocation in_content_dir() {
    return records::StoreLocation{resolve_content_dir, ensure_content_dir};
}

}  // namespace qv::settings
