#pragma once
// Where an item's sprites come from and go: its media file (a recording's playlist) and the "sprites"
// folder inside its item folder. Both come from the item's stored file name only through the
// library's confined paths, so nothing outside the library is ever read or deleted.
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/states.h"

namespace qv::sprites {

struct SpriteSource {
    std::filesystem::path source;       // absolute
    std::filesystem::path sprites_dir;  // "sprites" in the item folder
    double duration = 0.0;              // the item's durationSeconds, 0 when it has none
    bool live = false;                  // a recording still being recorded
};

// None for an unknown id, an item neither complete nor a running recording, an item without a file
// name or whose file is not there, and a running recording whose file is not a playlist.
std::optional<SpriteSource> resolve_sprite_source(ManagedStates& states, std::string_view item_id);

}  // namespace qv::sprites
