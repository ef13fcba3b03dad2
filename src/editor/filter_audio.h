#pragma once
// The sound of an edit's filter graph: volume spans and the master volume on the joined programme
// "[outa]", the added tracks and the sound of regions that show their own video, mixed at their
// own levels into "[aoutF]".
#include <span>
#include <string>

#include "editor/render_inputs.h"

namespace qv::editor {

// Whether anything about the programme sound changes (the mix ends in "aoutF").
bool audio_mix_needed(std::span<const RenderScene> scenes, std::span<const RenderAudio> audios,
                      std::span<const RenderAudioRange> master_ranges, float master_volume);

// Every statement starting with ";"; empty when audio_mix_needed is false.
std::string audio_mix_statements(std::span<const RenderScene> scenes, std::uint32_t first_audio_input,
                                 std::span<const RenderAudio> audios,
                                 std::span<const RenderAudioRange> master_ranges, float master_volume);

}  // namespace qv::editor
