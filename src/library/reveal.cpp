/*
 * Turns an item's stored file name into its folder and hands paths to the desktop after a stat has
 * shown they exist; the two openers share one opener call and differ in how they word a failure.
 */
#include "library/reveal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "opener/opener.h"

namespace qv::library {

namespace fs = std::filesystem;

namespace {

// stat follows links, so a link whose target is gone counts as missing.
bool has_metadata(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Result<void> reveal_library_item(ManagedStates& states, std::string_view id) {
    std::optional<std::string> file_name;
    for (const auto& item : snapshot_library_items(states.get<LibraryState>())) {
        if (item.id != id) continue;
        file_name = item.file_name;
        break;
    }
    // An unknown id and an item without a file name both leave this empty.
    if (!file_name) return error("Este item ainda não tem arquivo em disco.");
    const fs::path file = TRY(resolve_library_path(states, *file_name));
    return open_in_file_manager(item_folder_from_file(file, *file_name));
}

Result<void> open_in_file_manager(const fs::path& path) {
    if (!has_metadata(path)) return error("O caminho não existe mais no disco.");
    if (auto shown = opener::show_in_file_manager(path); !shown)
        return error("Erro ao abrir: " + shown.error_text());
    return {};
}

Result<void> open_path_if_exists(const fs::path& path) {
    // errno still holds stat's own reason, as no other call comes between.
    if (!has_metadata(path)) return error(std::strerror(errno));
    return opener::show_in_file_manager(path);
}

}  // namespace qv::library
