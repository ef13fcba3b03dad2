/*
 * Answers which video heights an address offers. A Twitch clip is answered from its own qualities;
 * another address must be a full http(s) one and goes to a yt-dlp child, whose JSON document is
 * reduced to heights. Both ways end in the same sort and merge, so the list rises and holds each
 * height once.
 */
#include "ytdlp/formats.h"

#include <algorithm>

#include "base/ascii.h"
#include "process/spawn.h"
#include "tools/dependencies.h"
#include "ytdlp/address.h"

namespace qv::ytdlp {

namespace {

// Sorted by height, keeping the given order among equal heights, then one entry per height; a kept
// entry without a label takes the first label of the entries it absorbs.
std::vector<FormatOption> one_per_height(std::vector<FormatOption> options) {
    std::stable_sort(options.begin(), options.end(),
                     [](const FormatOption& a, const FormatOption& b) { return a.height < b.height; });
    std::vector<FormatOption> kept;
    for (auto& option : options) {
        // Comparing with the last kept entry is enough because the sort has put equal heights side
        // by side. For example 720 "", 360 "360p", 720 "720p60" becomes 360 "360p", 720 "720p60".
        if (!kept.empty() && kept.back().height == option.height) {
            if (kept.back().label.empty() && !option.label.empty())
                kept.back().label = std::move(option.label);
            continue;
        }
        kept.push_back(std::move(option));
    }
    return kept;
}

// A clip whose qualities cannot be fetched gives an empty list; there is no second try through
// yt-dlp.
std::vector<FormatOption> list_clip_formats(std::string_view slug) {
    auto qualities = twitch::fetch_twitch_clip_access(slug);
    if (!qualities) return {};
    return formats_from_clip_qualities(*qualities);
}

}  // namespace

Json format_options_json(const std::vector<FormatOption>& options) {
    Json list = Json::array();
    for (const auto& option : options) {
        Json entry = Json::object();
        entry["height"] = option.height;
        entry["label"] = option.label;
        list.push_back(std::move(entry));
    }
    return list;
}

std::optional<FormatOption> read_format_height(const Json& format) {
    if (!format.is_object()) return std::nullopt;
    auto vcodec = format.find("vcodec");
    // yt-dlp writes "none" for a format without video, so audio-only entries drop out here.
    if (vcodec == format.end() || !vcodec->is_string() || vcodec->get_ref<const std::string&>() == "none")
        return std::nullopt;
    auto height = format.find("height");
    if (height == format.end() || !height->is_number_integer()) return std::nullopt;
    // Negative values must go before the unsigned read below, which would turn -1 into a huge
    // number.
    if (!height->is_number_unsigned() && height->get<std::int64_t>() < 0) return std::nullopt;
    const auto lines = static_cast<std::uint32_t>(height->get<std::uint64_t>());
    // Tested after the narrowing, so 4294967296, whose low 32 bits are 0, is dropped as well.
    if (lines == 0) return std::nullopt;
    auto note = format.find("format_note");
    return FormatOption{lines, note != format.end() && note->is_string() ? note->get<std::string>() : ""};
}

std::vector<FormatOption> collect_video_heights(const Json& document) {
    if (!document.is_object()) return {};
    auto formats = document.find("formats");
    if (formats == document.end() || !formats->is_array()) return {};
    std::vector<FormatOption> options;
    for (const Json& format : *formats)
        if (auto option = read_format_height(format)) options.push_back(std::move(*option));
    return one_per_height(std::move(options));
}

std::vector<FormatOption> formats_from_clip_qualities(const std::vector<twitch::ClipQuality>& qualities) {
    std::vector<FormatOption> options;
    // A height of 0 stands for unknown and would otherwise be shown as "0p".
    for (const auto& quality : qualities)
        if (quality.height != 0) options.push_back({quality.height, std::to_string(quality.height) + "p"});
    return one_per_height(std::move(options));
}

std::vector<std::string> list_formats_args(std::string_view url, std::vector<std::string> credential_args) {
    std::vector<std::string> args{"-J", "--no-playlist"};
    args.insert(args.end(), std::make_move_iterator(credential_args.begin()),
                std::make_move_iterator(credential_args.end()));
    tools::push_js_runtime_args(args);
    // This has to come last: whatever follows the "--" it appends is no longer read as an option.
    push_address_arg(args, url);
    return args;
}

std::vector<FormatOption> list_formats(const DownloadCredentials& credentials, std::string_view url) {
    if (auto slug = twitch::twitch_clip_slug(url)) return list_clip_formats(*slug);
    const std::string_view address = trim_ascii(url);
    // The address is checked before the tool is looked up, so a bad address does not cause a
    // report about a missing yt-dlp.
    if (address.empty() || !is_ytdlp_address(address)) return {};
    auto ytdlp = tools::resolve_tool_or_report("yt-dlp");
    if (!ytdlp) return {};
    auto folder = tools::ensure_tools_dir();
    if (!folder) return {};

    std::vector<std::string> credential_args;
    // Must outlive run_child below, since its destructor deletes the configuration file named in
    // the arguments.
    auto credential_file = push_ytdlp_auth_args(credentials, credential_args, address);
    if (!credential_file) return {};

    std::string out;
    process::SpawnOptions run{.program = std::move(ytdlp).value(),
                              .args = list_formats_args(address, std::move(credential_args))};
    run.working_dir = std::move(folder).value();
    run.stdout_sink = process::OutputSink::bytes([&out](std::string_view chunk) { out.append(chunk); });
    auto ended = process::run_child(std::move(run));
    // Output of a run that failed is thrown away, even if it would parse.
    if (!ended || !ended->success()) return {};
    Json document = Json::parse(out, nullptr, false);
    if (document.is_discarded()) return {};
    return collect_video_heights(document);
}

}  // namespace qv::ytdlp
