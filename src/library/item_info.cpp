/*
 * Answers what is on disk for a library item: the size of its folder, the age of its media file
 * and the stream details ffprobe reports. The item's stored name is resolved to a path, the folder
 * is summed, and the probe's JSON is reduced to a fixed set of keys. Missing or unreadable details
 * become null or zero instead of errors, so the answer has the same keys in each case. The small
 * converters at the top exist because ffprobe gives some numbers as JSON numbers and others as
 * strings.
 */
#include "library/item_info.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include "base/utf8.h"
#include "library/item_paths.h"
#include "library/library_state.h"
#include "library/operations.h"
#include "process/spawn.h"
#include "tools/dependencies.h"
#include "tools/proc_log.h"

namespace qv::library {

namespace fs = std::filesystem;

namespace {

struct IdArgs {
    std::string id;
};

// from_chars does not accept a leading plus, so it is stripped first; the second check then stops
// "+-5" from passing as -5. The whole text must be used up, so "30fps" gives nothing. "inf" and
// "nan" do parse, which is why callers that need a finite number check again.
std::optional<double> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    double value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> as_float(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return parse_decimal(trim_white_space(value->get_ref<const std::string&>()));
    return std::nullopt;
}

// Negative and fractional JSON numbers give nothing. A string may have one leading plus and
// otherwise digits only; a value above the 64-bit range fails in from_chars and is also treated as
// absent.
std::optional<std::uint64_t> as_unsigned(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (!value->is_string()) return std::nullopt;
    std::string text = trim_white_space(value->get_ref<const std::string&>());
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t number = 0;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// Returns null both for a missing key and for a value that is not an object, so callers can pass
// the result straight to the converters. The pointer refers into `object` and lasts only as long
// as that does.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

Json text_or_null(const Json* value) {
    return value && value->is_string() ? *value : Json(nullptr);
}

// Writes null for an absent value, so the key stays in the answer.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// JSON has no way to write infinity or NaN, so those become null too.
Json finite_or_null(std::optional<double> value) {
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

// The average rate is preferred. When it is unusable, such as "0/0", parse_frame_rate returns
// nothing and the second key is tried.
std::optional<double> stream_fps(const Json& stream) {
    for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
        const Json* rate = member(stream, key);
        if (rate && rate->is_string())
            if (auto fps = parse_frame_rate(rate->get_ref<const std::string&>())) return fps;
    }
    return std::nullopt;
}

// Compares with max - b because that subtraction cannot wrap, whereas a + b could and would then
// look small.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// stat follows links, so linked files and folders count with their target's size. The set holds
// only the folders on the current path down, identified by device and inode together, since inode
// numbers repeat across devices.
std::uint64_t path_size_below(const fs::path& path, std::set<std::pair<dev_t, ino_t>>& open_folders) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return static_cast<std::uint64_t>(info.st_size);
    if (!S_ISDIR(info.st_mode)) return 0;
    // A link back to a folder being summed would never end.
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    if (!open_folders.insert(key).second) return 0;
    std::uint64_t total = 0;
    std::error_code failure;
    // The error_code forms keep an unreadable folder from throwing. The loop ends at the first
    // failure and what was summed so far is returned.
    for (fs::directory_iterator entries(path, failure), end; !failure && entries != end;
         entries.increment(failure))
        total = saturating_add(total, path_size_below(entries->path(), open_folders));
    // Taken out again on the way up: a folder reached twice through separate links is counted
    // twice, and only a loop back into an open one is skipped.
    open_folders.erase(key);
    return total;
}

// Must keep the same keys as the full answer in item_file_info.
Json empty_answer(std::optional<std::string> file_name) {
    return Json{{"exists", false}, {"path", nullptr},       {"fileName", or_null(file_name)},
                {"sizeBytes", 0},  {"modifiedMs", nullptr}, {"media", nullptr}};
}

}  // namespace

// Takes a fraction such as "30000/1001", which gives about 29.97. A zero on either side is
// refused, which avoids a division by zero and treats "0/1" as unknown. Text without a slash gives
// nothing.
std::optional<double> parse_frame_rate(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto numerator = parse_decimal(trim_white_space(text.substr(0, slash)));
    auto denominator = parse_decimal(trim_white_space(text.substr(slash + 1)));
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0) return std::nullopt;
    return *numerator / *denominator;
}

std::uint64_t path_size(const fs::path& path) {
    std::set<std::pair<dev_t, ino_t>> open_folders;
    return path_size_below(path, open_folders);
}

// Whole seconds and the nanosecond remainder are joined: 12 s and 345678901 ns give 12345 ms.
// Times before 1970 give nothing.
std::optional<std::int64_t> file_modified_ms(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

// Expects ffprobe's format and stream sections, but either may be missing or of the wrong type;
// the matching values then stay null.
Json media_info_from_ffprobe(const Json& report) {
    Json container = nullptr, duration = nullptr, bit_rate = nullptr;
    if (const Json* format = member(report, "format"); format && format->is_object()) {
        container = text_or_null(member(*format, "format_name"));
        duration = finite_or_null(as_float(member(*format, "duration")));
        bit_rate = or_null(as_unsigned(member(*format, "bit_rate")));
    }
    Json video_codec = nullptr, width = nullptr, height = nullptr, fps = nullptr, pix_fmt = nullptr;
    Json audio_codec = nullptr, channels = nullptr, sample_rate = nullptr;
    if (const Json* streams = member(report, "streams"); streams && streams->is_array()) {
        for (const Json& stream : *streams) {
            const Json* type = member(stream, "codec_type");
            if (!type || !type->is_string()) continue;
            // The first stream of each kind that names its codec wins; until then the latest one counts.
            if (*type == "video" && video_codec.is_null()) {
                // All five video values are overwritten together, so codec, size and rate come
                // from one stream even when an earlier one had no codec name.
                video_codec = text_or_null(member(stream, "codec_name"));
                width = or_null(as_unsigned(member(stream, "width")));
                height = or_null(as_unsigned(member(stream, "height")));
                fps = or_null(stream_fps(stream));
                pix_fmt = text_or_null(member(stream, "pix_fmt"));
            } else if (*type == "audio" && audio_codec.is_null()) {
                audio_codec = text_or_null(member(stream, "codec_name"));
                channels = or_null(as_unsigned(member(stream, "channels")));
                sample_rate = or_null(as_unsigned(member(stream, "sample_rate")));
            }
        }
    }
    return Json{{"container", container},
                {"durationSeconds", duration},
                {"bitRate", bit_rate},
                {"videoCodec", video_codec},
                {"width", width},
                {"height", height},
                {"fps", fps},
                {"pixFmt", pix_fmt},
                {"audioCodec", audio_codec},
                {"audioChannels", channels},
                {"audioSampleRate", sample_rate}};
}

// A missing tool, a failed run and unreadable output all give nothing, so the caller needs just
// one check.
std::optional<Json> run_ffprobe_report(const fs::path& file) {
    auto program = tools::tool_path("ffprobe");
    if (!program || !tools::is_installed_tool_file(*program)) return std::nullopt;
    auto working_dir = tools::ensure_tools_dir();
    if (!working_dir) return std::nullopt;
    std::vector<std::string> args{"-v", "quiet", "-print_format", "json"};
    // ffmpeg's playlist reader limits which segment file extensions it opens; this option lifts
    // the limit for local playlists with unusual segment names.
    if (is_m3u8_path(file)) {
        args.push_back("-allowed_extensions");
        args.push_back("ALL");
    }
    for (std::string piece : {"-show_format", "-show_streams"}) args.push_back(std::move(piece));
    // Passed as one argument of its own, so spaces in the path need no quoting.
    args.push_back(file.string());
    std::string raw;
    process::SpawnOptions run{.program = *program, .args = std::move(args)};
    run.working_dir = *working_dir;
    run.stdout_sink = tools::capture_all_into(raw);
    auto ended = process::run_child(std::move(run));
    if (!ended || !ended->success()) return std::nullopt;
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // tests.
    Json report = Json::parse(raw, nullptr, false);
    if (report.is_discarded()) return std::nullopt;
    return report;
}

Json item_file_info(ManagedStates& states, std::string_view id) {
    std::optional<std::string> file_name;
    bool found = false;
    for (const auto& item : snapshot_library_items(states.get<LibraryState>())) {
        if (item.id != id) continue;
        found = true;
        file_name = item.file_name;
        break;
    }
    // An unknown id and an item that has no file yet get the same answer.
    if (!found || !file_name) return empty_answer(std::nullopt);
    // A stored name that climbs out of the library names no file of it.
    auto file = resolve_library_path(states, *file_name);
    if (!file) return empty_answer(file_name);
    const fs::path folder = item_folder_from_file(*file, *file_name);

    Json modified = nullptr, media = nullptr;
    struct stat info {};
    // The probe runs only when the media file itself is there; otherwise its date and media
    // details stay null while the folder is still measured.
    if (::stat(file->c_str(), &info) == 0) {
        modified = or_null(file_modified_ms(*file));
        if (auto report = run_ffprobe_report(*file)) media = media_info_from_ffprobe(*report);
    }
    struct stat folder_info {};
    // Tells whether the folder exists, not the media file, so it can be true while the media
    // details are null.
    const bool exists = ::stat(folder.c_str(), &folder_info) == 0;
    return Json{{"exists", exists},       {"path", path_text_lossy(folder)},
                {"fileName", *file_name}, {"sizeBytes", path_size(folder)},
                {"modifiedMs", modified}, {"media", media}};
}

// The handler wraps its JSON in a Result but has no error path of its own; an item that cannot be
// found shows up as "exists": false.
std::vector<CommandDef> item_info_commands() {
    return {
        command<IdArgs>(
            "get_item_file_info", CommandKind::Async,
            [](CommandContext& context, const IdArgs& args) -> Result<Json> {
                return item_file_info(context.states, args.id);
            },
            arg("id", &IdArgs::id)),
    };
}

}  // namespace qv::library
