/*
 * Turns an item id into the paths, duration and live flag that a sprite build needs. The item's
 * state is checked first, then its media is searched for, and the sprites folder is derived last
 * from the absolute media path. Each failed step ends in an empty result, without a reason.
 */
#include "sprites/sprite_source.h"

#include <system_error>

#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "settings/paths.h"

namespace qv::sprites {

namespace fs = std::filesystem;

namespace {

bool path_exists(const fs::path& path) {
    // With an error code the check does not throw, and a path that cannot be examined counts as
    // absent.
    std::error_code failure;
    return fs::exists(path, failure);
}

// The library's own resolution first, then the file name under the content folder.
std::optional<fs::path> find_media(ManagedStates& states, const std::string& file_name) {
    if (auto resolved = library::resolve_library_path(states, file_name); resolved && path_exists(*resolved))
        return *resolved;
    // Reached also when the library resolved a path but no file is there.
    auto content = settings::resolve_content_dir();
    if (!content) return std::nullopt;
    auto joined = library::confined_join(*content, file_name);
    if (!joined || !path_exists(*joined)) return std::nullopt;
    return *joined;
}

}  // namespace

std::optional<SpriteSource> resolve_sprite_source(ManagedStates& states, std::string_view item_id) {
    auto item = library::find_library_item(states.get<LibraryState>(), item_id);
    if (!item) return std::nullopt;
    const bool live =
        item->type == library::ItemType::Recording && item->status == library::ItemStatus::Processing;
    // A recording in progress is the one exception to the rule that an item must be complete.
    if (!live && item->status != library::ItemStatus::Complete) return std::nullopt;
    if (!item->file_name) return std::nullopt;
    auto media = find_media(states, *item->file_name);
    if (!media) return std::nullopt;
    if (live && !library::is_m3u8_path(*media)) return std::nullopt;
    std::error_code failure;
    const fs::path source = fs::absolute(*media, failure);
    if (failure) return std::nullopt;
    return SpriteSource{source, library::item_folder_from_file(source, *item->file_name) / "sprites",
                        item->duration_seconds.value_or(0.0), live};
}

}  // namespace qv::sprites
