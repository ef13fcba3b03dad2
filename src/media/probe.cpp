/*
 * Runs ffmpeg on an input alone and reads the figures out of the text it writes to standard error.
 * probe_report does the running and collects the text, and the two functions ending in from_report
 * only parse it, line by line. The public probes join the two halves, and a missing report or an
 * unreadable line passes through them as an empty optional.
 */
#include "media/probe.h"

#include <charconv>
#include <system_error>

#include "base/ascii.h"
#include "base/decimal.h"
#include "base/utf8.h"
#include "process/spawn.h"

namespace qv::media {

namespace fs = std::filesystem;

namespace {

// Compares plain characters, so neither the locale nor a byte above 127 can affect it.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Calls `visit` with each line split at "\n" until it answers true.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    while (true) {
        const std::size_t end = text.find('\n');
        // When no line break is left, `end` is npos and substr takes the rest, so a last line
        // without "\n" is visited too. An empty text is visited once, as one empty line.
        if (visit(text.substr(0, end))) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    std::uint32_t value = 0;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up and fit 32 bits: "4294967296" gives none instead of a wrapped
    // number.
    if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The first digits-"x"-digits pair of the line whose sides are both at least 16.
std::optional<VideoSize> size_in_line(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        if (!is_digit(line[at])) {
            ++at;
            continue;
        }
        std::size_t first_end = at;
        while (first_end < line.size() && is_digit(line[first_end])) ++first_end;
        // Needs a digit right after the "x"; the length check comes first so that neither index
        // can run past the line. In "yuv420p" the 420 is followed by "p" and is skipped.
        if (first_end + 1 >= line.size() || line[first_end] != 'x' || !is_digit(line[first_end + 1])) {
            at = first_end;
            continue;
        }
        std::size_t second_end = first_end + 1;
        while (second_end < line.size() && is_digit(line[second_end])) ++second_end;
        auto width = parse_u32(line.substr(at, first_end - at));
        auto height = parse_u32(line.substr(first_end + 1, second_end - first_end - 1));
        // The minimum rejects hexadecimal codec tags. In "h264 (avc1 / 0x31637661), yuv420p,
        // 1280x720" the pair 0 and 31637661 is dropped for its width of 0, and the search goes on
        // to 1280 and 720.
        if (width && height && *width >= 16 && *height >= 16) return VideoSize{*width, *height};
        at = second_end;
    }
    return std::nullopt;
}

bool is_hls_playlist(const fs::path& file) {
    std::string extension = file.extension().string();
    // Lowers ASCII letters only, so "LIVE.M3U8" is recognised as well.
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return extension == ".m3u8";
}

}  // namespace

std::vector<std::string> probe_args(const fs::path& file) {
    std::vector<std::string> args;
    // A live recording's playlist names segments whose extensions ffmpeg would otherwise refuse.
    if (is_hls_playlist(file)) args.insert(args.end(), {"-allowed_extensions", "ALL"});
    // ffmpeg applies an input option to the next "-i", so the extension option has to be in the
    // list before this point.
    args.insert(args.end(), {"-i", file.string(), "-hide_banner"});
    return args;
}

std::optional<std::string> probe_report(const FfmpegTool& ffmpeg, const fs::path& file) {
    std::error_code ec;
    // The error_code overload keeps a failing lookup from throwing; it counts as a missing
    // program.
    if (!fs::exists(ffmpeg.program, ec)) return std::nullopt;
    std::string raw;
    process::SpawnOptions run{.program = ffmpeg.program, .args = probe_args(file)};
    run.working_dir = ffmpeg.working_dir;
    // The sink writes into the local `raw`, which outlives the blocking run below. UTF-8 is
    // repaired only once all chunks are joined, so a character split between two chunks stays
    // whole.
    run.stderr_sink = process::OutputSink::bytes([&raw](std::string_view chunk) { raw.append(chunk); });
    // Without an output ffmpeg always exits with an error status after the report: only the text counts.
    if (!process::run_child(std::move(run))) return std::nullopt;
    return utf8_lossy(raw);
}

std::optional<double> duration_from_report(std::string_view report) {
    constexpr std::string_view kMarker = "Duration:";
    std::optional<std::string_view> found;
    for_each_line(report, [&](std::string_view line) {
        line = trim_ascii_start(line);
        // The first line that starts with the marker ends the search, even if its value turns out
        // to be unreadable.
        if (!line.starts_with(kMarker)) return false;
        found = line.substr(kMarker.size());
        return true;
    });
    if (!found) return std::nullopt;
    std::string_view clock = trim_ascii(found->substr(0, found->find(',')));

    // Exactly three fields are required: "01:02:03.50" gives 3600 + 120 + 3.5 = 3723.5 seconds.
    auto parts = parse_decimal_fields(clock, ':');
    if (!parts || parts->size() != 3) return std::nullopt;
    return (*parts)[0] * 3600 + (*parts)[1] * 60 + (*parts)[2];
}

std::optional<VideoSize> video_size_from_report(std::string_view report) {
    std::optional<VideoSize> found;
    for_each_line(report, [&](std::string_view line) {
        line = trim_ascii(line);
        if (!line.starts_with("Stream") || line.find("Video:") == std::string_view::npos) return false;
        found = size_in_line(line);
        // A video line without an acceptable size does not stop the search, since a later stream
        // may have one.
        return found.has_value();
    });
    return found;
}

std::optional<double> probe_duration_seconds(const FfmpegTool& ffmpeg, const fs::path& file) {
    auto report = probe_report(ffmpeg, file);
    return report ? duration_from_report(*report) : std::nullopt;
}

std::optional<VideoSize> probe_video_size(const FfmpegTool& ffmpeg, const fs::path& file) {
    auto report = probe_report(ffmpeg, file);
    return report ? video_size_from_report(*report) : std::nullopt;
}

// Each figure can be missing by itself: an audio file has a duration but may have no picture size.
MediaFacts probe_media(const FfmpegTool& ffmpeg, const fs::path& file) {
    auto report = probe_report(ffmpeg, file);
    if (!report) return {};
    return {duration_from_report(*report), video_size_from_report(*report)};
}

}  // namespace qv::media
