/*
 * Finds the streams of a channel that are live now. The typed input becomes a handle, the handle
 * becomes the address of the streams tab, and a yt-dlp child prints that tab as one JSON playlist,
 * which is filtered by live_status and turned into plain records. A first listing that comes back
 * full can lead to a second, longer run whose result replaces it. A failure at one of these steps
 * ends as an empty optional or list, so a caller cannot tell a failed run from a channel with
 * nothing live.
 */
#include "youtube_streams/channel_lives.h"

#include <algorithm>

#include "base/service_urls.h"
#include "net/url_text.h"
#include "process/spawn.h"
#include "tools/dependencies.h"
#include "youtube_streams/handle.h"
#include "ytdlp/address.h"

namespace qv::youtube_streams {

namespace {

// A full first listing is listed again at the larger limit, unless it already reaches past streams.
bool wants_longer_listing(const Json& listing) {
    if (!listing.is_object()) return false;
    auto entries = listing.find("entries");
    if (entries == listing.end() || !entries->is_array() || entries->size() < kFirstListLimit) return false;
    // With 100 entries and not one "was_live" the answer is true; 99 entries, or a single
    // "was_live" among the 100, give false.
    return std::none_of(entries->begin(), entries->end(), [](const Json& entry) {
        if (!entry.is_object()) return false;
        auto status = entry.find("live_status");
        return status != entry.end() && status->is_string() && status->get<std::string>() == "was_live";
    });
}

// A missing key and a value of another type, such as null, both read as none, so callers need no
// type check of their own.
std::optional<std::string> text_member(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

Json to_json(const ChannelLiveStream& stream) {
    Json out = Json::object();
    out["videoId"] = stream.video_id;
    out["title"] = stream.title;
    out["url"] = stream.url;
    out["thumbnail"] = stream.thumbnail ? Json(*stream.thumbnail) : Json(nullptr);
    return out;
}

std::string channel_streams_url(std::string_view handle) {
    return service_url("youtube-web") + "/@" + net::percent_encode(handle) + "/streams";
}

std::vector<std::string> channel_streams_args(std::string_view handle, std::size_t limit,
                                              const std::vector<std::string>& credential_args) {
    // The flat mode lists entries without resolving each video, and -J prints the whole playlist
    // as a single JSON document, which the parse in list_channel_streams relies on.
    std::vector<std::string> args{"--flat-playlist", "-J", "--playlist-end", std::to_string(limit)};
    args.insert(args.end(), credential_args.begin(), credential_args.end());
    tools::push_js_runtime_args(args);
    ytdlp::push_address_arg(args, channel_streams_url(handle));
    return args;
}

std::optional<Json> list_channel_streams(std::string_view handle, std::size_t limit,
                                         const ListOptions& options) {
    auto ytdlp = tools::resolve_tool_or_report("yt-dlp");
    if (!ytdlp) return std::nullopt;
    auto folder = tools::ensure_tools_dir();
    if (!folder) return std::nullopt;

    const std::string address = channel_streams_url(handle);
    std::vector<std::string> credential_args;
    // The returned object owns a temporary configuration file if one was written, so it has to
    // stay in scope until run_child returns. The test on the loader matters because calling an
    // empty std::function throws.
    auto credentials = ytdlp::push_ytdlp_auth_args(
        options.load_credentials ? options.load_credentials() : ytdlp::DownloadCredentials{}, credential_args,
        address);
    if (!credentials) return std::nullopt;

    std::string out;
    process::SpawnOptions run{.program = std::move(*ytdlp),
                              .args = channel_streams_args(handle, limit, credential_args)};
    run.working_dir = std::move(*folder);
    // Both pipes are read while the child runs, so a talkative yt-dlp never blocks on a full pipe.
    run.stdout_sink = process::OutputSink::bytes([&out](std::string_view chunk) { out.append(chunk); });
    // The text of a failure is dropped; only the exit status counts below.
    run.stderr_sink = process::OutputSink::bytes([](std::string_view) {});
    run.time_limit = options.time_limit;
    auto ended = process::run_child(std::move(run));
    if (!ended || !ended->success()) return std::nullopt;
    // With exceptions turned off, malformed output comes back as a discarded value instead of a
    // throw.
    Json parsed = Json::parse(out, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::uint64_t thumbnail_width(const Json& thumbnail) {
    if (!thumbnail.is_object()) return 0;
    auto width = thumbnail.find("width");
    if (width == thumbnail.end()) return 0;
    if (width->is_number_unsigned()) return width->get<std::uint64_t>();
    // A signed value is accepted only from 0 up, so -5 gives 0, as do 320.5 and the text "320".
    if (width->is_number_integer() && width->get<std::int64_t>() >= 0)
        return std::uint64_t(width->get<std::int64_t>());
    return 0;
}

// Only the id is required; a missing title becomes empty text. The live status is not looked at
// here, collect_live_streams tests it first.
std::optional<ChannelLiveStream> read_live_stream_entry(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto id = text_member(entry, "id");
    if (!id || id->empty()) return std::nullopt;
    ChannelLiveStream stream;
    stream.video_id = *id;
    stream.title = text_member(entry, "title").value_or("");
    stream.url = service_url("youtube-web") + "/watch?v=" + *id;

    auto thumbnails = entry.find("thumbnails");
    if (thumbnails != entry.end() && thumbnails->is_array() && !thumbnails->empty()) {
        std::vector<const Json*> sorted;
        for (const Json& thumbnail : *thumbnails) sorted.push_back(&thumbnail);
        std::stable_sort(sorted.begin(), sorted.end(), [](const Json* a, const Json* b) {
            return thumbnail_width(*a) < thumbnail_width(*b);
        });
        // Takes the narrowest thumbnail that is wide enough, else the widest: 168, 336, 720 gives
        // 336, while 120, 168 gives 168. When no widths are known they all count as 0, and the
        // stable sort leaves the last one in document order.
        auto wide = std::find_if(sorted.begin(), sorted.end(),
                                 [](const Json* t) { return thumbnail_width(*t) >= kThumbnailMinWidth; });
        const Json& chosen = wide != sorted.end() ? **wide : *sorted.back();
        if (chosen.is_object()) stream.thumbnail = text_member(chosen, "url");
    }
    return stream;
}

std::vector<ChannelLiveStream> collect_live_streams(const Json& listing) {
    std::vector<ChannelLiveStream> streams;
    if (!listing.is_object()) return streams;
    auto entries = listing.find("entries");
    if (entries == listing.end() || !entries->is_array()) return streams;
    for (const Json& entry : *entries) {
        // A missing status is an empty optional, which compares unequal to the text, so such an
        // entry is skipped.
        if (!entry.is_object() || text_member(entry, "live_status") != "is_live") continue;
        if (auto stream = read_live_stream_entry(entry)) streams.push_back(std::move(*stream));
    }
    return streams;
}

std::vector<ChannelLiveStream> yt_channel_lives(std::string_view input, const ListOptions& options) {
    auto handle = parse_youtube_handle(input);
    if (!handle) return {};
    auto listing = list_channel_streams(*handle, kFirstListLimit, options);
    if (!listing) return {};
    // The longer run starts again at the first entry, so its result replaces the first listing;
    // joining the two would repeat streams. Each run has its own time limit, so two runs at the
    // default can take about 240 seconds.
    if (wants_longer_listing(*listing)) {
        // A failed longer listing still leaves the first one's streams.
        if (auto longer = list_channel_streams(*handle, kSecondListLimit, options))
            listing = std::move(longer);
    }
    return collect_live_streams(*listing);
}

}  // namespace qv::youtube_streams
