/*
 * Extends the thumbnail strips of a running recording by rendering only what the last index does
 * not cover with full strips. The index read from disk decides where to start; ffmpeg then renders
 * from a playlist snapshot into "tmp", and the results are renamed into the sprite folder and
 * listed in a new index. A last strip that was only partly filled is rendered again each time.
 * Builds for one folder must not overlap, because they share "tmp" and the index.
 */
#include "sprites/live_strips.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

#include "base/utf8.h"
#include "library/library_state.h"
#include "live_clip/runner.h"
#include "records/clock.h"
#include "records/records.h"
#include "sprites/sprite_child.h"
#include "tools/dependencies.h"

namespace qv::sprites {

namespace fs = std::filesystem;

namespace {

// Thumbnails per strip: 10 × 1 = 10, which is 50 s of recording.
constexpr std::uint64_t kStripSpan = kLiveCols * kLiveRows;

std::string three_decimals(double seconds) {
    char text[64];
    // std::to_chars ignores the locale, so ffmpeg gets a decimal point on every system: 100
    // becomes "100.000".
    auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
    return std::string(text, end);
}

void remove_file(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Makes "tmp" empty and fresh; a leftover of an earlier build goes with it.
Result<fs::path> fresh_tmp(const fs::path& sprites_dir) {
    std::error_code failure;
    fs::create_directories(sprites_dir, failure);
    if (failure) return error("Erro ao criar pasta de miniaturas: " + failure.message());
    const fs::path tmp = sprites_dir / "tmp";
    remove_folder(tmp);
    fs::create_directory(tmp, failure);
    if (failure) return error("Erro ao criar pasta temporária: " + failure.message());
    return tmp;
}

// The snapshot's thumbnails from `covered` on; F of the metadata print (0 when it printed none).
Result<std::uint64_t> run_strips(LibraryState& library, const fs::path& ffmpeg, const fs::path& tools_folder,
                                 const fs::path& snapshot, double covered, double seconds,
                                 const fs::path& tmp, const SpriteRunLimits& limits, std::stop_token stop) {
    auto command = strip_run_command(ffmpeg, tools_folder, snapshot, covered, tmp);
    command.time_limit = run_time_limit(limits.sheet_base, seconds);
    command.stop = stop;
    auto ran = TRY(run_sprite_child(std::move(command), library, true));
    if (!ran.exit.success()) {
        // Looked at before the error output, so a run we killed is reported as interrupted and not
        // by whatever ffmpeg printed last.
        if (ran.exit.killed_by_us) return error("ffmpeg interrompido: " + ran.exit.describe());
        std::string reason = last_error_line(ran.err);
        return error(reason.empty() ? "ffmpeg falhou" : reason);
    }
    return count_metadata_frames(ran.out).value_or(0);
}

// Moves the new strips out of "tmp" under their final names, numbered on from `first`.
Result<void> move_strips(const fs::path& tmp, const fs::path& sprites_dir,
                         const std::vector<std::string>& names, std::uint64_t first,
                         std::vector<std::string>& files) {
    const std::int64_t batch = records::now_epoch_ms();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With `first` 2, the first new file becomes strip l00002. The batch time sets it apart
        // from an older, partly filled strip of the same number, which the index on disk still
        // names.
        std::string name = live_strip_name(first + i, batch);
        std::error_code failure;
        fs::rename(tmp / fs::path(names[i]).filename(), sprites_dir / name, failure);
        // Strips moved before a failure stay in the folder unnamed by the index, until the pruning
        // of a later successful build removes them.
        if (failure) return error("Erro ao mover miniatura: " + failure.message());
        files.push_back(std::move(name));
    }
    return {};
}

}  // namespace

Result<std::vector<std::string>> collect_strip_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code failure;
    // The error_code forms keep the iteration from throwing. A failed step ends the loop, and the
    // check after it tells that apart from a normal end.
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::string name = path_text_lossy(entry->path().filename());
        if (name.ends_with(".jpg")) names.push_back(std::move(name));
    }
    if (failure) return error("Erro ao ler miniaturas: " + failure.message());
    // Directory order is unspecified. The zero-padded numbers make name order equal render order,
    // which move_strips relies on when it numbers by position.
    std::sort(names.begin(), names.end());
    return names;
}

bool is_usable_live_index(const SpriteIndex& index) {
    return index.live && index.interval == kLiveInterval && index.cols == kLiveCols &&
           index.rows == kLiveRows;
}

std::vector<std::string> keep_live_strips(const std::optional<SpriteIndex>& index, std::uint64_t complete) {
    if (!index) return {};
    // Capped by the list's length, so an index whose count promises more strips than it names
    // cannot cause a read past the end.
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(complete, index->files.size()));
    return {index->files.begin(), index->files.begin() + static_cast<std::ptrdiff_t>(kept)};
}

void prune_live_strips(const fs::path& sprites_dir, const std::vector<std::string>& files) {
    const std::set<std::string> named(files.begin(), files.end());
    auto present = collect_strip_names(sprites_dir);
    // If the folder cannot be listed, nothing is deleted.
    if (!present) return;
    for (const auto& name : *present)
        if (!named.contains(name)) remove_file(sprites_dir / fs::path(name).filename());
}

std::string live_strip_name(std::uint64_t number, std::int64_t batch_ms) {
    std::string digits = std::to_string(number);
    // Pads to at least five digits: 42 gives "00042", while 123456 keeps all six.
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return "l" + digits + "-" + std::to_string(batch_ms) + ".jpg";
}

process::SpawnOptions strip_run_command(const fs::path& ffmpeg, const fs::path& tools_folder,
                                        const fs::path& snapshot, double covered, const fs::path& tmp) {
    auto strips = sprite_ffmpeg_command(ffmpeg, tools_folder);
    // Position matters to ffmpeg: options before "-i" apply to the input. There "-ss" seeks before
    // decoding starts and "-skip_frame nokey" decodes keyframes only; the options after it shape
    // the output.
    strips.args.insert(
        strips.args.end(),
        {"-loglevel", "error", "-skip_frame", "nokey", "-allowed_extensions", "ALL", "-ss",
         three_decimals(covered), "-protocol_whitelist", "file", "-i", fs::absolute(snapshot).string(), "-an",
         "-sn", "-vf", sprite_tile_filter(kLiveInterval, kLiveCols, kLiveRows, true), "-q:v", "4",
         output_pattern_in(tmp, "s%05d.jpg")});
    return strips;
}

Result<void> build_live_strips(ManagedStates& states, const SpriteSource& source,
                               const SpriteRunLimits& limits, std::stop_token stop) {
    const auto ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const auto tools_folder = TRY(tools::ensure_tools_dir());
    // A playlist whose length cannot be read counts as 0 s and is refused as too short.
    const double recorded = live_clip::playlist_recorded_seconds(source.source).value_or(0.0);
    if (recorded < kLiveInterval) return error("gravação ainda muito curta");

    std::optional<SpriteIndex> index = read_sprite_index(source.sprites_dir);
    if (index && !is_usable_live_index(*index)) index.reset();
    // Integer division drops a partly filled strip. With a count of 23, two strips are complete
    // and `covered` is 20 × 5 = 100 s, so thumbnails 20 to 22 are rendered again.
    const std::uint64_t complete = index ? index->count / kStripSpan : 0;
    const double covered = static_cast<double>(complete * kStripSpan) * kLiveInterval;
    // Less than one interval of new material gives no new thumbnail: at 103 s recorded and 100 s
    // covered, the existing index stands.
    if (recorded - covered < kLiveInterval) {
        if (index) return {};
        return error("sem material novo");
    }

    const fs::path tmp = TRY(fresh_tmp(source.sprites_dir));
    auto snapshot = TRY(live_clip::snapshot_live_playlist(source.source));
    if (!snapshot) return error("gravação sem playlist");
    auto frames = run_strips(states.get<LibraryState>(), ffmpeg, tools_folder, *snapshot, covered,
                             recorded - covered, tmp, limits, stop);
    // Removed before the result is checked, so the snapshot goes after a failed run too.
    remove_file(*snapshot);
    if (!frames) return std::move(frames).error();

    auto names = TRY(collect_strip_names(tmp));
    if (names.empty()) {
        remove_folder(tmp);
        return error("ffmpeg não produziu miniaturas");
    }
    // Only complete strips are carried over; the new ones are appended behind them, so a strip's
    // place in the list matches its number.
    std::vector<std::string> files = keep_live_strips(index, complete);
    TRY(move_strips(tmp, source.sprites_dir, names, complete, files));
    remove_folder(tmp);

    SpriteIndex made;
    made.interval = kLiveInterval;
    // Two kept strips and 6 new frames give min(20 + 6, 3 × 10) = 26. The cap keeps the count
    // within what the files can hold. If ffmpeg printed no frame count, only the kept strips are
    // counted and the next build renders the rest again.
    made.count = std::min(kStripSpan * complete + *frames, kStripSpan * files.size());
    made.cols = kLiveCols;
    made.rows = kLiveRows;
    // Never shorter than the thumbnails span: 26 of them need 130 s, even when the playlist
    // reported 128 s.
    made.duration = std::max(recorded, static_cast<double>(made.count) * kLiveInterval);
    made.mode = SpriteMode::Keyframe;
    made.live = true;
    made.files = std::move(files);
    TRY(write_sprite_index(source.sprites_dir, made));
    prune_live_strips(source.sprites_dir, made.files);
    return {};
}

}  // namespace qv::sprites
