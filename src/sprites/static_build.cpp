/*
 * Plans and runs the ffmpeg passes that turn a media file into sheets of thumbnails, and puts the
 * result in place. `build_item_sprites` resolves the item, then hands a live one to the strip
 * builder, reuses sheets that still match, or calls `build_static_sheets`. That one probes the key
 * frames, lets `plan_sprites` choose mode and interval, runs ffmpeg into a separate folder, and
 * writes the index there before the swap. The command builders, output parsers and planning
 * functions start no process themselves.
 */
#include "sprites/static_build.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "media/probe.h"
#include "settings/performance.h"
#include "sprites/live_strips.h"
#include "sprites/sprite_child.h"
#include "tools/dependencies.h"
#include "tools/ffmpeg_args.h"

namespace qv::sprites {

namespace fs = std::filesystem;

namespace {

// The same grid sizes go to the tile filter, the index and the capacity sum in `thumbnail_count`,
// so the three agree.
constexpr std::uint32_t kSheetCols = 5;
constexpr std::uint32_t kSheetRows = 5;
// Must equal the "-t" value in `keyframe_probe_command`, because the spacing is this length
// divided by the frames counted.
constexpr double kProbeSeconds = 120;
constexpr double kLongSourceSeconds = 2700;

std::optional<std::uint64_t> read_unsigned(std::string_view word) {
    // `from_chars` does not accept a plus sign, so one is skipped. The whole word must be digits:
    // "+12" gives 12, while "12x", an empty word or an overflow gives none.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (failure != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    return value;
}

// The first whitespace-separated word of `text`.
std::string_view first_word(std::string_view text) {
    text = trim_ascii_start(text);
    std::size_t end = 0;
    while (end < text.size() && !is_ascii_space(text[end])) ++end;
    return text.substr(0, end);
}

// ffmpeg's last line of error output, or the fallback when it wrote nothing useful.
std::string failure_reason(const std::string& error_output) {
    std::string reason = last_error_line(error_output);
    return reason.empty() ? "ffmpeg não produziu miniaturas" : reason;
}

Result<std::vector<std::string>> collect_sheet_names(const fs::path& folder) {
    auto names = TRY(collect_strip_names(folder));
    // Keeps the names that `sheet_output_pattern` can produce, which start with "s".
    std::erase_if(names, [](const std::string& name) { return !name.starts_with('s'); });
    return names;
}

// Puts the new folder in the old one's place in one step; the old sheets go afterwards.
Result<void> swap_in(const fs::path& built, const fs::path& sprites_dir) {
    // After the exchange `built` is the path of the old sheets, so removing it discards those and
    // not the new ones.
    if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, sprites_dir.c_str(), RENAME_EXCHANGE) == 0) {
        remove_folder(built);
        return {};
    }
    std::error_code failure;
    // The exchange needs both folders to exist, so a first build comes this way, as does a file
    // system without support for it. The old folder has to go first, since a rename cannot replace
    // a directory that has contents; if the removal fails, the rename is skipped.
    if (fs::exists(sprites_dir, failure)) fs::remove_all(sprites_dir, failure);
    if (!failure) fs::rename(built, sprites_dir, failure);
    if (failure) {
        remove_folder(built);
        return error("Erro ao criar pasta de miniaturas: " + failure.message());
    }
    return {};
}

void push_input(std::vector<std::string>& args, const fs::path& source) {
    // An ffmpeg input option applies to the next "-i", so this must be called before the input is
    // added. It lets the playlist reader open segments whatever their extension.
    if (library::is_m3u8_path(source)) args.insert(args.end(), {"-allowed_extensions", "ALL"});
}

}  // namespace

process::SpawnOptions sprite_ffmpeg_command(const fs::path& ffmpeg, const fs::path& tools_folder) {
    // Callers append to these arguments, so the general options stay ahead of the input and output
    // ones.
    process::SpawnOptions command{.program = ffmpeg, .args = {"-y", "-hide_banner", "-nostats"}};
    command.working_dir = tools_folder;
    tools::push_thread_args(command.args);
    settings::apply_job_priority(command, settings::JobKind::Extract);
    return command;
}

// The source goes last and only from the local file system, so a playlist cannot reach the network.
process::SpawnOptions keyframe_probe_command(const fs::path& ffmpeg, const fs::path& tools_folder,
                                             const fs::path& source) {
    auto probe = sprite_ffmpeg_command(ffmpeg, tools_folder);
    probe.args.insert(probe.args.end(), {"-loglevel", "error", "-skip_frame", "nokey"});
    push_input(probe.args, source);
    // "-t" stands before "-i" and so limits what is read. The null output discards the frames,
    // leaving the progress text on standard output for `keyframe_spacing_from_progress`.
    probe.args.insert(probe.args.end(), {"-t", "120", "-protocol_whitelist", "file", "-i", source.string(),
                                         "-an", "-sn", "-progress", "pipe:1", "-f", "null", "-"});
    return probe;
}

process::SpawnOptions sheet_run_command(const fs::path& ffmpeg, const fs::path& tools_folder,
                                        const fs::path& source, const SpritePlan& plan,
                                        const fs::path& folder) {
    auto sheets = sprite_ffmpeg_command(ffmpeg, tools_folder);
    sheets.args.insert(sheets.args.end(), {"-loglevel", "error"});
    // Placed before the input, where it acts on the decoder: other frames are dropped before the
    // filter sees them.
    if (plan.mode == SpriteMode::Keyframe) sheets.args.insert(sheets.args.end(), {"-skip_frame", "nokey"});
    push_input(sheets.args, source);
    if (auto rate = tools::readrate_arg()) sheets.args.insert(sheets.args.end(), {"-readrate", *rate});
    // What precedes "-i" governs reading; the filter and quality after it belong to the sheets.
    sheets.args.insert(sheets.args.end(), {"-protocol_whitelist", "file", "-i", source.string(), "-an", "-sn",
                                           "-vf", sprite_tile_filter(plan.interval, kSheetCols, kSheetRows),
                                           "-q:v", "4", sheet_output_pattern(folder)});
    return sheets;
}

std::string sprite_tile_filter(double interval, std::uint32_t cols, std::uint32_t rows, bool keep_last) {
    char seconds[64];
    // `to_chars` ignores the locale, so the decimal mark is a point as the filter syntax requires.
    // An interval of 2.5 gives "fps=1/2.5000", one frame every 2.5 seconds.
    auto written = std::to_chars(seconds, seconds + sizeof seconds, interval, std::chars_format::fixed, 4);
    const std::string tile = std::to_string(kThumbWidth) + ":" + std::to_string(kThumbHeight);
    // The added "cell" entry gives every frame some metadata, without which the print step would
    // stay silent. Printing must come before "tile", after which there is one frame per sheet and
    // not per thumbnail. The background copy is enlarged to cover the cell, cropped and blurred;
    // the other is shrunk to fit and centred over it.
    return "fps=1/" + std::string(seconds, written.ptr) + (keep_last ? ":eof_action=pass" : "") +
           ",metadata=mode=add:key=cell:value=1,metadata=mode=print:file=-,split=2[bg][fg];[bg]scale=" +
           tile + ":force_original_aspect_ratio=increase,crop=" + tile +
           ",gblur=sigma=25[bgb];[fg]scale=" + tile +
           ":force_original_aspect_ratio=decrease[fgs];[bgb][fgs]overlay=(W-w)/2:(H-h)/2,tile=" +
           std::to_string(cols) + "x" + std::to_string(rows);
}

std::optional<std::uint64_t> count_metadata_frames(std::string_view output) {
    const auto lines = lines_of(output);
    // Read from the end because the last block has the highest number. Frames are numbered from 0,
    // so "frame:24" means 25 thumbnails. An unreadable line falls back to the one before it, and
    // the largest value is refused because adding 1 would wrap to 0.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->starts_with("frame:")) continue;
        auto number = read_unsigned(first_word(line->substr(6)));
        if (number && *number < std::numeric_limits<std::uint64_t>::max()) return *number + 1;
    }
    return std::nullopt;
}

std::optional<double> keyframe_spacing_from_progress(std::string_view output) {
    std::optional<double> frames;
    const auto lines = lines_of(output);
    // Progress blocks repeat with a running total, so the last readable one counts: 48 frames give
    // 120 / 48 = 2.5 seconds.
    for (auto line = lines.rbegin(); line != lines.rend() && !frames; ++line)
        if (line->starts_with("frame=")) frames = parse_decimal(trim_ascii(line->substr(6)));
    if (!frames || !std::isfinite(*frames) || !(*frames > 1)) return std::nullopt;
    return kProbeSeconds / *frames;
}

SpritePlan plan_sprites(double duration, std::optional<double> keyframe_spacing) {
    // 300 s gives 0.5, raised to 1; 1800 s gives 3; 9000 s gives 15, lowered to 10. An unknown
    // duration uses 1.
    const double base = duration > 0 ? std::clamp(duration / 600, 1.0, 10.0) : 1.0;
    const bool long_source = duration > kLongSourceSeconds;
    // Without a measured spacing, length alone picks the mode.
    if (!keyframe_spacing) return {long_source ? SpriteMode::Keyframe : SpriteMode::Full, base};
    const double spacing = *keyframe_spacing;
    // The interval follows the key frames but stays between the base and 10 seconds. For 1800 s
    // (base 3), a spacing of 4 is within 4.5 and gives key frames every 4 s, while 6 gives full
    // decoding every 3 s. For 3600 s (base 6), a spacing of 20 gives key frames every 10 s.
    if (spacing <= 3 || long_source || spacing <= 1.5 * base)
        return {SpriteMode::Keyframe, std::max(base, std::min(spacing, 10.0))};
    return {SpriteMode::Full, base};
}

std::uint64_t thumbnail_count(double duration, double interval, std::optional<std::uint64_t> reported,
                              std::size_t sheets) {
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    const double wanted = std::ceil(duration / interval);
    std::uint64_t whole = 1;
    // Converting a double beyond the integer's range is undefined, so such a value is replaced by
    // the maximum before any cast.
    if (wanted >= static_cast<double>(most))
        whole = most;
    else if (wanted > 1)
        whole = static_cast<std::uint64_t>(wanted);
    std::uint64_t count = reported ? std::min(*reported, whole) : whole;
    // 100 s at an interval of 3 wants 34; a report of 33 lowers that to 33, and a single sheet
    // would lower it to 25.
    const std::uint64_t room = static_cast<std::uint64_t>(sheets) * kSheetCols * kSheetRows;
    return std::max<std::uint64_t>(std::min(count, room), 1);
}

std::string sheet_output_pattern(const fs::path& folder) {
    return output_pattern_in(folder, "s%03d.jpg");
}

Result<void> build_static_sheets(ManagedStates& states, const SpriteSource& source,
                                 const SpriteRunLimits& limits, std::stop_token stop) {
    auto& library = states.get<LibraryState>();
    const auto ffmpeg = TRY(tools::resolve_tool_or_report("ffmpeg"));
    const auto tools_folder = TRY(tools::ensure_tools_dir());
    double duration = source.duration;
    // When this probe fails too, the duration stays 0 and planning goes on with the 1-second base.
    if (!(duration > 0))
        duration = media::probe_duration_seconds({ffmpeg, tools_folder}, source.source).value_or(0.0);

    std::optional<double> spacing;
    auto probe = keyframe_probe_command(ffmpeg, tools_folder, source.source);
    probe.time_limit = limits.probe;
    probe.stop = stop;
    // A probe that cannot start, or prints no usable count, is no error: `spacing` stays empty and
    // the plan is made from the duration.
    if (auto probed = run_sprite_child(std::move(probe), library, false))
        spacing = keyframe_spacing_from_progress(probed->out);
    const SpritePlan plan = plan_sprites(duration, spacing);

    fs::path building = source.sprites_dir;
    // Appending to the path, not joining, makes a sibling "sprites.new" that a rename can move
    // into place. Leftovers of an interrupted build are cleared first, or their sheets would be
    // collected with the new ones.
    building += ".new";
    remove_folder(building);
    std::error_code failure;
    fs::create_directories(building, failure);
    if (failure) return error("Erro ao criar pasta de miniaturas: " + failure.message());

    auto sheets = sheet_run_command(ffmpeg, tools_folder, source.source, plan, building);
    // A 600 s source gets 120 + 600 = 720 seconds with the default limits; an unknown duration
    // gets the base alone.
    sheets.time_limit = run_time_limit(limits.sheet_base, duration);
    sheets.stop = stop;
    auto ran = run_sprite_child(std::move(sheets), library, true);
    if (!ran) {
        remove_folder(building);
        return std::move(ran).error();
    }
    // Partial sheets of a failed or killed run would pass the reuse test forever: none are kept.
    if (!ran->exit.success()) {
        remove_folder(building);
        if (ran->exit.killed_by_us) return error("ffmpeg interrompido: " + ran->exit.describe());
        return error(failure_reason(ran->err));
    }
    auto names = collect_sheet_names(building);
    if (!names) {
        remove_folder(building);
        return std::move(names).error();
    }
    // A successful exit can still leave no sheet, and `read_sprite_index` would reject an index
    // without files.
    if (names->empty()) {
        remove_folder(building);
        return error(failure_reason(ran->err));
    }

    SpriteIndex index;
    index.interval = plan.interval;
    // Needs the number of names, so it must come before they are moved into the index below.
    index.count = thumbnail_count(duration, plan.interval, count_metadata_frames(ran->out), names->size());
    index.cols = kSheetCols;
    index.rows = kSheetRows;
    index.files = std::move(names).value();
    index.duration = duration;
    index.mode = plan.mode;
    index.source_mtime_ms = file_mtime_ms(source.source);
    // Written while the folder is still apart, so sheets and index arrive together in the swap.
    if (auto written = write_sprite_index(building, index); !written) {
        remove_folder(building);
        return written;
    }
    return swap_in(building, source.sprites_dir);
}

bool build_sprite_sheets(ManagedStates& states, std::string_view item_id, const SpriteRunLimits& limits,
                         std::stop_token stop) {
    return build_item_sprites(states, item_id, limits, stop).ok;
}

SpriteBuild build_item_sprites(ManagedStates& states, std::string_view item_id, const SpriteRunLimits& limits,
                               std::stop_token stop) {
    auto source = resolve_sprite_source(states, item_id);
    if (!source) return {};
    // `live` is true even when the strips failed, so the worker applies its pause after either
    // outcome.
    if (source->live) return {static_cast<bool>(build_live_strips(states, *source, limits, stop)), true};
    if (is_sprite_index_reusable(source->sprites_dir, source->source, source->duration)) return {true, false};
    return {static_cast<bool>(build_static_sheets(states, *source, limits, stop)), false};
}

}  // namespace qv::sprites
