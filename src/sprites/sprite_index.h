#pragma once
// The "index.json" of an item's sprites folder: how many thumbnails its sheets hold, how far apart
// they lie and in which files. The index is always written after the sheets it names, so an index
// that reads names sheets that were complete when it was written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/fields.h"

namespace qv::sprites {

inline constexpr std::uint32_t kSpriteIndexVersion = 4;
inline constexpr std::uint32_t kThumbWidth = 320;
inline constexpr std::uint32_t kThumbHeight = 180;

// Whether thumbnails were decoded from key frames only or from every frame.
enum class SpriteMode { Keyframe, Full };
constexpr auto json_enum(SpriteMode) {
    return records::enum_names<SpriteMode>("SpriteMode", "keyframe", "full");
}

struct SpriteIndex {
    std::uint32_t version = kSpriteIndexVersion;
    double interval = 1.0;
    std::uint64_t count = 0;
    std::uint32_t cols = 5;
    std::uint32_t rows = 5;
    std::uint32_t thumb_width = kThumbWidth;
    std::uint32_t thumb_height = kThumbHeight;
    std::vector<std::string> files;  // bare names in the file, absolute paths in answers
    double duration = 0.0;
    SpriteMode mode = SpriteMode::Full;
    std::optional<std::uint64_t> source_mtime_ms;
    bool live = false;

    static constexpr auto json_record() {
        using records::field;
        using S = SpriteIndex;
        return records::record<S>(
                   "SpriteIndex", field("version", &S::version).required(),
                   field("interval", &S::interval).required(), field("count", &S::count).required(),
                   field("cols", &S::cols).required(), field("rows", &S::rows).required(),
                   field("thumbWidth", &S::thumb_width).required(),
                   field("thumbHeight", &S::thumb_height).required(), field("files", &S::files).required(),
                   field("duration", &S::duration).required(), field("mode", &S::mode).required(),
                   field("sourceMtimeMs", &S::source_mtime_ms), field("live", &S::live))
            .objects_only();
    }
};

inline constexpr const char* kIndexFileName = "index.json";

// The folder's index when it reads whole, is of the current version and names at least one file.
std::optional<SpriteIndex> read_sprite_index(const std::filesystem::path& sprites_dir);

// Pretty "index.json", replaced in one step (readers never lock); "Erro ao gravar índice: {}".
Result<void> write_sprite_index(const std::filesystem::path& sprites_dir, const SpriteIndex& index);

// The stored static sheets when they may be served as they are: not live, made from the source as
// it is now (same modification time when one was stored), of the item's duration within 0.5 s (when
// the item has one), and the first sheet still there.
std::optional<SpriteIndex> is_sprite_index_reusable(const std::filesystem::path& sprites_dir,
                                                    const std::filesystem::path& source, double duration);

// The index with every file name replaced by its absolute path inside the folder.
SpriteIndex sprite_file_paths(SpriteIndex index, const std::filesystem::path& sprites_dir);

// Whole seconds × 1000 + nanoseconds div 1,000,000; none when unreadable or before the epoch.
std::optional<std::uint64_t> file_mtime_ms(const std::filesystem::path& path);

}  // namespace qv::sprites
