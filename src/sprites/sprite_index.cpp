/*
 * Stores and reads the index that describes a folder of sheets, and decides whether those sheets
 * still match their source. A reader gets an index or nothing: an unreadable, outdated or empty
 * one all look alike, which leads the caller to build again. File names stay relative on disk and
 * become full paths only in a copy.
 */
#include "sprites/sprite_index.h"

#include <sys/stat.h>

#include <cmath>
#include <system_error>

#include "base/utf8.h"
#include "records/atomic_file.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::sprites {

namespace fs = std::filesystem;

std::optional<SpriteIndex> read_sprite_index(const fs::path& sprites_dir) {
    auto file = records::read_whole_file(sprites_dir / kIndexFileName);
    if (file.failure != 0) return std::nullopt;
    auto index = records::read_json_text<SpriteIndex>(file.text);
    if (!index || index->version != kSpriteIndexVersion || index->files.empty()) return std::nullopt;
    return std::move(index).value();
}

Result<void> write_sprite_index(const fs::path& sprites_dir, const SpriteIndex& index) {
    auto written = records::replace_file_atomic(sprites_dir / kIndexFileName, records::write_pretty(index));
    if (!written) return error("Erro ao gravar índice: " + written.error_text());
    return {};
}

std::optional<SpriteIndex> is_sprite_index_reusable(const fs::path& sprites_dir, const fs::path& source,
                                                    double duration) {
    auto index = read_sprite_index(sprites_dir);
    if (!index || index->live) return std::nullopt;
    // A source that cannot be read has no time, which differs from the stored one, so the index is
    // refused.
    if (index->source_mtime_ms && file_mtime_ms(source) != index->source_mtime_ms) return std::nullopt;
    // Written as a negated test so that a NaN difference is refused too.
    if (duration > 0 && !(std::fabs(index->duration - duration) <= 0.5)) return std::nullopt;
    std::error_code failure;
    if (!fs::exists(sprites_dir / index->files.front(), failure)) return std::nullopt;
    return index;
}

SpriteIndex sprite_file_paths(SpriteIndex index, const fs::path& sprites_dir) {
    for (auto& file : index.files) file = path_text_lossy(sprites_dir / file);
    return index;
}

std::optional<std::uint64_t> file_mtime_ms(const fs::path& path) {
    struct stat status {};
    // The sign is checked before the cast to unsigned, where a negative time would turn huge. 12 s
    // and 345,678,901 ns give 12345.
    if (::stat(path.c_str(), &status) != 0 || status.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 1'000'000;
}

}  // namespace qv::sprites
