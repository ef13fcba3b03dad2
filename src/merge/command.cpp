/*
 * Turns a list of segments into one ffmpeg command that joins them. One index ties everything
 * together: segment k, its length, its source path, its facts and ffmpeg's input k.
 * build_merge_graph brings each input to a common form as [vk] and [ak], then joins them with a
 * single concat or, when a transition applies, pair by pair. boundary_transition decides every
 * overlap, for the graph and for compute_merge_duration alike, so both agree on the final length.
 * The lengths have to be those after cuts and speed, because they are used as positions in the
 * output.
 */
#include "merge/command.h"

#include <cmath>

#include "base/decimal.h"
#include "tools/ffmpeg_args.h"

namespace qv::merge {

namespace {

// A length missing from the list counts as 0, which also rules out a transition at that piece.
double length_at(const std::vector<double>& lengths, std::size_t i) {
    return i < lengths.size() ? lengths[i] : 0;
}

bool any_transition(const std::vector<MergeSegment>& segments, const std::vector<double>& lengths) {
    // The last segment has no next one, so its transition is ignored. Writing i + 1 < size also
    // keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        if (boundary_transition(segments, lengths, i)) return true;
    return false;
}

std::string fit_text(std::uint32_t width, std::uint32_t height) {
    const std::string w = std::to_string(width);
    // Shrinks or enlarges the picture to fit inside the frame and centres it on black: 640x480 in
    // 1280x720 becomes 960x720 with 160 pixels on each side. The text ends with a comma because
    // more filters always follow it.
    const std::string h = std::to_string(height);
    return "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h +
           ":(ow-iw)/2:(oh-ih)/2:color=black,setsar=1,";
}

std::string video_speed_text(double speed) {
    if (std::abs(speed - 1) < 0.000001) return {};
    // Dividing the time stamps by 2 plays the piece in half the time. The comma leads here because
    // the text is added after another filter.
    return ",setpts=PTS/" + fixed_decimals(speed, 6);
}

std::string audio_speed_text(double speed) {
    if (std::abs(speed - 1) < 0.000001) return {};
    std::string chain;
    double w = speed;
    // Splits the speed into atempo steps between 0.5 and 2: 5 becomes 2.0, 2.0 and 1.25, and 0.2
    // becomes 0.5, 0.5 and 0.8. The speed must be above zero, since doubling 0 would never end the
    // second loop; effective_speed replaces zero and negative values.
    while (w > 2.000000001) {
        chain += ",atempo=2.0";
        w /= 2;
    }
    while (w < 0.499999999) {
        chain += ",atempo=0.5";
        w *= 2;
    }
    if (std::abs(w - 1) > 0.000001) chain += ",atempo=" + fixed_decimals(w, 6);
    return chain;
}

bool blank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

// A cut point as seconds with three decimals; a text that does not parse cuts nothing, as the lengths
// and the chat offsets count it.
std::optional<std::string> cut_seconds(const std::optional<std::string>& text) {
    if (blank(text)) return std::nullopt;
    auto seconds = parse_timecode_seconds(*text);
    if (!seconds) return std::nullopt;
    return fixed_decimals(*seconds, 3);
}

}  // namespace

double effective_speed(const MergeSegment& segment) {
    // Unset, zero and negative speeds all mean normal speed.
    return segment.speed && *segment.speed > 0 ? *segment.speed : 1.0;
}

std::optional<BoundaryTransition> boundary_transition(const std::vector<MergeSegment>& segments,
                                                      const std::vector<double>& lengths, std::size_t i) {
    if (i >= segments.size() || !segments[i].transition_to_next) return std::nullopt;
    const SceneTransition& transition = *segments[i].transition_to_next;
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (!(transition.duration > 0)) return std::nullopt;
    const double a = length_at(lengths, i);
    const double b = length_at(lengths, i + 1);
    // A NaN length of the next piece leaves this piece's length as the limit; a NaN length of this
    // piece carries through to `bound` and leaves the requested duration unlimited.
    const double m = std::isnan(b) ? a : std::min(a, b);
    // An overlap may take at most 90% of the shorter piece: a 2 s transition between pieces of 10
    // s and 1 s is cut to 0.9 s.
    const double bound = 0.9 * m;
    const double overlap = std::isnan(bound) ? transition.duration : std::min(transition.duration, bound);
    // Too short an overlap becomes a plain cut, so a piece of length 0 never gets a transition.
    if (overlap < 0.04) return std::nullopt;
    return BoundaryTransition{xfade_transition_name(transition.kind), overlap};
}

double compute_merge_duration(const std::vector<MergeSegment>& segments, const std::vector<double>& lengths) {
    double total = 0;
    for (double length : lengths) total += length;
    // Both pieces play at once during an overlap, so it counts once: 10 s and 8 s with a 1 s
    // transition last 17 s.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i)
        if (auto transition = boundary_transition(segments, lengths, i)) total -= transition->overlap;
    return std::max(total, 0.0);
}

PieceFacts piece_facts_from_report(std::string_view report) {
    PieceFacts facts;
    facts.size = media::video_size_from_report(report);
    facts.has_audio = false;
    bool video_seen = false;
    std::size_t start = 0;
    while (start < report.size()) {
        auto end = report.find('\n', start);
        if (end == std::string_view::npos) end = report.size();
        const std::string_view line = report.substr(start, end - start);
        start = end + 1;
        if (line.find("Stream #") == std::string_view::npos) continue;
        if (line.find(" Audio:") != std::string_view::npos) facts.has_audio = true;
        if (video_seen || line.find(" Video:") == std::string_view::npos) continue;
        // Set before the rate is read, so only the first video stream can supply it, even when
        // that line has none.
        video_seen = true;
        const auto fps_at = line.find(" fps");
        if (fps_at == std::string_view::npos) continue;
        // In "1280x720, 30 fps, 30 tbr" `fps_at` is the space before "fps", and the search
        // backwards stops at the space before "30", leaving just the number.
        const auto number_at = line.rfind(' ', fps_at - 1);
        if (number_at == std::string_view::npos) continue;
        auto rate = parse_decimal(line.substr(number_at + 1, fps_at - number_at - 1));
        if (rate && *rate > 0) facts.fps = rate;
    }
    return facts;
}

std::string build_merge_graph(const std::vector<MergeSegment>& segments, const std::vector<double>& lengths,
                              const std::optional<MergeTarget>& target,
                              const std::vector<PieceFacts>& facts) {
    const bool transitions = any_transition(segments, lengths);
    const std::string fit = target ? fit_text(target->width, target->height) : std::string();
    // xfade needs the same pixel format and time base on both of its inputs, so every piece is
    // converted as soon as one boundary has a transition.
    const std::string video_format = transitions ? "format=yuv420p,settb=AVTB," : "";
    const std::string audio_format =
        transitions || target ? "aformat=sample_rates=48000:channel_layouts=stereo," : "";
    const PieceFacts* first = facts.empty() ? nullptr : &facts.front();

    std::string graph;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const double speed = effective_speed(segments[k]);
        const PieceFacts* own = k < facts.size() ? &facts[k] : nullptr;
        std::string fit_k = fit;
        // Without a target the first piece sets the frame. Only pieces of another size are fitted
        // to it, and a piece whose size is unknown is left as it is.
        if (!target && own && first && own->size && first->size && *own->size != *first->size)
            fit_k = fit_text(first->size->width, first->size->height);
        // concat and xfade both need one rate: without it concat leaves the output's rate unset.
        if (own && first && own->fps && first->fps && std::abs(*own->fps - *first->fps) > 0.001)
            fit_k += "fps=" + fixed_decimals(*first->fps, 3) + ",";
        const std::string n = std::to_string(k);
        // The time stamps are reset to zero before the speed is applied, so a piece does not carry
        // its source's start time into the join.
        graph += "[" + n + ":v:0]" + fit_k + video_format + "setpts=PTS-STARTPTS" + video_speed_text(speed) +
                 "[v" + n + "];";
        // A piece known to have no audio gets silence, because the joins below expect a sound
        // stream from each piece. Its length is already the played one, so no speed filter is
        // added. A piece without facts is taken to have audio.
        if (own && !own->has_audio)
            graph += "anullsrc=r=48000:cl=stereo,atrim=duration=" +
                     fixed_decimals(std::max(length_at(lengths, k), 0.0), 3) + "," + audio_format +
                     "asetpts=PTS-STARTPTS[a" + n + "];";
        else
            graph += "[" + n + ":a:0]" + audio_format + "asetpts=PTS-STARTPTS" + audio_speed_text(speed) +
                     "[a" + n + "];";
    }

    if (segments.size() > 1 && transitions) {
        std::string video = "v0";
        std::string audio = "a0";
        // Length of the output joined so far; the next transition is placed from it.
        double elapsed = length_at(lengths, 0);
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            const std::string next = std::to_string(i + 1);
            const std::string next_video = "jv" + next;
            const std::string next_audio = "ja" + next;
            if (auto transition = boundary_transition(segments, lengths, i)) {
                // An xfade offset counts from the start of the joined video, not of the piece.
                // Lengths 10, 8 and 6 with overlaps of 1 give offset 9, then 17 s elapsed, offset
                // 16 and 22 s in all.
                const double offset = std::max(elapsed - transition->overlap, 0.0);
                const std::string overlap = fixed_decimals(transition->overlap, 3);
                graph += "[" + video + "][v" + next + "]xfade=transition=" + std::string(transition->name) +
                         ":duration=" + overlap + ":offset=" + fixed_decimals(offset, 3) + "[" + next_video +
                         "];";
                // The sound fades over the same overlap as the picture; a different value would
                // shift the two against each other from here on.
                graph += "[" + audio + "][a" + next + "]acrossfade=d=" + overlap + ":c1=tri:c2=tri[" +
                         next_audio + "];";
                elapsed += length_at(lengths, i + 1) - transition->overlap;
            } else {
                // A boundary without a transition is a two-input concat, so the chain goes on with
                // the same labels.
                graph += "[" + video + "][v" + next + "]concat=n=2:v=1:a=0[" + next_video + "];";
                graph += "[" + audio + "][a" + next + "]concat=n=2:v=0:a=1[" + next_audio + "];";
                elapsed += length_at(lengths, i + 1);
            }
            video = next_video;
            audio = next_audio;
        }
        // These filters change nothing; they only give the last joined streams the names that the
        // command maps.
        graph += "[" + video + "]null[outv];[" + audio + "]anull[outa]";
    } else {
        // concat wants its inputs grouped by segment, as in [v0][a0][v1][a1]. A single segment
        // also takes this path, with n=1.
        for (std::size_t k = 0; k < segments.size(); ++k)
            graph += "[v" + std::to_string(k) + "][a" + std::to_string(k) + "]";
        graph += "concat=n=" + std::to_string(segments.size()) + ":v=1:a=1[outv][outa]";
    }
    return graph;
}

process::SpawnOptions build_merge_command(
    const std::filesystem::path& ffmpeg, const std::filesystem::path& working_dir,
    const std::vector<MergeSegment>& segments, const std::vector<std::filesystem::path>& source_paths,
    const std::vector<double>& lengths, tools::EncoderKind encoder, const std::filesystem::path& output,
    const std::optional<MergeTarget>& target, const std::vector<PieceFacts>& facts) {
    process::SpawnOptions run{.program = ffmpeg};
    run.working_dir = working_dir;
    auto& args = run.args;
    args = {"-y", "-hide_banner", "-loglevel", "info", "-nostats"};
    tools::push_thread_args(args);
    // Progress goes to standard output as key=value lines, apart from the log on standard error.
    args.insert(args.end(), {"-progress", "pipe:1"});
    const auto readrate = tools::readrate_arg();
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // Input options hold only for the next "-i", so the read rate and the cuts are repeated
        // for each segment.
        if (readrate) args.insert(args.end(), {"-readrate", *readrate});
        if (auto start = cut_seconds(segments[k].start)) args.insert(args.end(), {"-ss", *start});
        // Before "-i" this is a position in the source, not a length: start 10 and end 25 read 15
        // seconds.
        if (auto end = cut_seconds(segments[k].end)) args.insert(args.end(), {"-to", *end});
        args.insert(args.end(), {"-i", k < source_paths.size() ? source_paths[k].string() : std::string()});
    }
    std::string graph =
        tools::add_vaapi_upload(encoder, build_merge_graph(segments, lengths, target, facts), "[outv]");
    // Both branches of build_merge_graph end in [outv] and [outa], the labels mapped here, and the
    // upload step is given [outv] by name. Renaming one means changing all three places.
    args.insert(args.end(), {"-filter_complex", std::move(graph), "-map", "[outv]", "-map", "[outa]"});
    tools::push_video_encoder_args(args, encoder, 20);
    // "+faststart" moves the index to the front of the file, so playback can begin before the
    // whole file has been read.
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", output.string()});
    return run;
}

}  // namespace qv::merge
