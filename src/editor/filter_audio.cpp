/*
 * Writes the audio end of the filter graph, where the programme sound "[outa]", the added tracks
 * and the sound of region videos become "[aoutF]". The programme sound gets its volume changes
 * first; each other sound is trimmed, delayed to its place and levelled, and amix joins them. When
 * nothing would change the sound the text is empty and "[aoutF]" does not exist, so the graph's
 * user must ask audio_mix_needed with the same values before choosing an output label.
 */
#include "editor/filter_audio.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "editor/filter_text.h"

namespace qv::editor {
namespace {

// A region's own video heard during its scene.
struct RegionSound {
    std::uint32_t input = 0;
    std::int64_t delay_ms = 0;
    double duration = 0;
    float volume = 1;
    // In timeline seconds, already moved from the video's own clock.
    std::vector<RenderAudioRange> ranges;
};

float clamp_volume(float volume) {
    return static_cast<float>(clamp_value(volume, 0, 1));
}

// A missing volume counts as full, and one of 0.001 or less as silent, which saves an input to the
// mix.
bool heard(const EditorRegion& region) {
    return region.video_input && region.video_has_audio &&
           (!region.video_volume || *region.video_volume > 0.001f);
}

// Scenes play one after another, so a region starts at the summed length of the scenes before it:
// after a scene of 4 seconds, the delay is 4000 ms.
std::vector<RegionSound> region_sounds(std::span<const RenderScene> scenes) {
    std::vector<RegionSound> sounds;
    double position = 0;
    for (const RenderScene& scene : scenes) {
        // A scene whose end comes before its start counts as 0 and cannot pull later ones back.
        const double length = max_of(scene.end_seconds - scene.start_seconds, 0);
        for (const EditorRow& row : scene.rows) {
            for (const EditorRegion& region : row.regions) {
                if (!heard(region)) continue;
                // The region's own volume has a floor of 0 but no ceiling, unlike the range
                // volumes, which are held to 0..1.
                RegionSound sound{.input = *region.video_input,
                                  .delay_ms = round_to_integer(position * 1000),
                                  .duration = length,
                                  .volume = region.video_volume
                                                ? static_cast<float>(max_of(*region.video_volume, 0))
                                                : 1.0f,
                                  .ranges = {}};
                const double video_start = region.video_start ? max_of(*region.video_start, 0) : 0;
                for (const auto& range : region.video_audio_ranges) {
                    // With a video start of 2 and a scene at 4, a range from 3 to 5 becomes 5 to
                    // 7. Parts before the video start collapse onto the scene's start.
                    sound.ranges.push_back(
                        {.start_seconds = max_of(range.start_seconds - video_start, 0) + position,
                         .end_seconds = max_of(range.end_seconds - video_start, 0) + position,
                         .volume = clamp_volume(range.volume)});
                }
                sounds.push_back(std::move(sound));
            }
        }
        position += length;
    }
    return sounds;
}

// The tolerance keeps float rounding from forcing a mix.
bool master_volume_changed(float master_volume) {
    return std::fabs(master_volume - 1.0) > 0.001;
}

// Outside its times the filter passes sound unchanged. Volumes multiply: a range at 0.5 on a track
// at 0.8 is heard at 0.4.
std::string volume_span(const RenderAudioRange& range) {
    return fill_template("volume=enable='between(t,{0},{1})':volume={2}",
                         {fixed_text(range.start_seconds, 3), fixed_text(range.end_seconds, 3),
                          fixed_text(clamp_volume(range.volume), 4)});
}

// ";[I:a]atrim=…,adelay=…,volume=…[label]": a track from its own beginning, placed on the timeline.
std::string track_statement(std::uint32_t input, double duration, std::int64_t delay_ms,
                            std::span<const RenderAudioRange> ranges, float volume, std::string_view label) {
    // Order matters: timestamps restart at 0 before the delay, and the ranges come after it, so
    // their times are read on the timeline. The delay is written twice, once for each of two
    // channels.
    const std::string delay = integer_text(delay_ms);
    std::string text = fill_template(";[{0}:a]atrim=0:{1},asetpts=PTS-STARTPTS,adelay={2}|{2}",
                                     {integer_text(input), fixed_text(duration, 3), delay});
    for (const auto& range : ranges) text += "," + volume_span(range);
    return text + ",volume=" + fixed_text(volume, 3) + "[" + std::string(label) + "]";
}

}  // namespace

bool audio_mix_needed(std::span<const RenderScene> scenes, std::span<const RenderAudio> audios,
                      std::span<const RenderAudioRange> master_ranges, float master_volume) {
    if (!master_ranges.empty() || !audios.empty() || master_volume_changed(master_volume)) return true;
    for (const RenderScene& scene : scenes) {
        for (const EditorRow& row : scene.rows) {
            for (const EditorRegion& region : row.regions) {
                if (heard(region)) return true;
            }
        }
    }
    return false;
}

std::string audio_mix_statements(std::span<const RenderScene> scenes, std::uint32_t first_audio_input,
                                 std::span<const RenderAudio> audios,
                                 std::span<const RenderAudioRange> master_ranges, float master_volume) {
    if (!audio_mix_needed(scenes, audios, master_ranges, master_volume)) return {};
    std::string text = ";[outa]";
    std::string main;
    // These changes apply to the programme sound before mixing, so added tracks keep their own
    // levels.
    for (const auto& range : master_ranges) {
        if (!main.empty()) main += ",";
        main += volume_span(range);
    }
    if (master_volume_changed(master_volume)) {
        if (!main.empty()) main += ",";
        main += "volume=" + fixed_text(master_volume, 3);
    }
    // A statement needs a filter, and "anull" passes the sound through.
    text += (main.empty() ? std::string("anull") : main) + "[mainA]";

    std::string mixed;
    for (std::size_t k = 0; k < audios.size(); ++k) {
        const RenderAudio& audio = audios[k];
        const std::string label = "at" + integer_text(static_cast<std::int64_t>(k));
        // A start of 2.5 seconds becomes a delay of 2500 ms; the length is at least 0.01 seconds
        // so the trim is never empty.
        text += track_statement(first_audio_input + static_cast<std::uint32_t>(k),
                                max_of(audio.end_seconds - audio.start_seconds, 0.01),
                                round_to_integer(audio.start_seconds * 1000), audio.ranges,
                                static_cast<float>(max_of(audio.volume, 0)), label);
        mixed += "[" + label + "]";
    }
    const auto sounds = region_sounds(scenes);
    for (std::size_t m = 0; m < sounds.size(); ++m) {
        const RegionSound& sound = sounds[m];
        const std::string label = "vat" + integer_text(static_cast<std::int64_t>(m));
        text +=
            track_statement(sound.input, sound.duration, sound.delay_ms, sound.ranges, sound.volume, label);
        mixed += "[" + label + "]";
    }
    // Reached when only the master volume or its ranges called for this text.
    if (mixed.empty()) return text + ";[mainA]anull[aoutF]";
    // Without normalize=0 amix divides every input by the input count: an added track would halve
    // the programme sound, and the level would jump when the track ends.
    const auto count = static_cast<std::int64_t>(audios.size() + sounds.size() + 1);
    // "[mainA]" must come first: duration=first ends the mix with it, cutting longer tracks there.
    // It is also the extra one in the count, so two tracks and one region sound give inputs=4.
    return text + ";[mainA]" + mixed + "amix=inputs=" + integer_text(count) +
           ":duration=first:dropout_transition=0:normalize=0[aoutF]";
}

}  // namespace qv::editor
