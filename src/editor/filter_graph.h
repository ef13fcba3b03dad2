#pragma once
// The whole "-filter_complex" text of an edit's first render pass: every scene laid out from its
// rows and cells, its detached regions floating above, its overlay, the joins between scenes (cuts
// or crossfades), the timed asset layers and the sound mix. Only numbers, labels and fixed words are
// written: never a path, a file name or a user's text.
//
//     build_editor_filter_graph(scenes, inputs, {}, {}, {}, 1.0f, 1080, 1920)
//     // "[0:v]…[c0];[c0]copy[v0];[v0][0:a]concat=n=1:v=1:a=1[outv][outa]"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/render_inputs.h"

namespace qv::editor {

// The extra ffmpeg inputs of a detached region or an asset: a grey mask picture and a border frame.
struct LayerInputs {
    std::optional<std::uint32_t> mask;
    std::optional<std::uint32_t> border;

    bool operator==(const LayerInputs&) const = default;
};

// Input numbers the render job chose; scene k's clip is input k. A scene, detached region or asset
// past the end of its table has no extra input.
struct EditorGraphInputs {
    std::vector<std::optional<std::uint32_t>> overlay_inputs;  // one per scene
    std::uint32_t first_asset_input = 0;
    std::uint32_t first_audio_input = 0;
    std::vector<std::vector<LayerInputs>> detached_inputs;  // per scene, per detached region in order
    std::vector<LayerInputs> asset_inputs;                  // per asset

    bool operator==(const EditorGraphInputs&) const = default;
};

// No leading or trailing ";".
std::string build_editor_filter_graph(std::span<const RenderScene> scenes, const EditorGraphInputs& inputs,
                                      std::span<const RenderAsset> assets,
                                      std::span<const RenderAudio> audios,
                                      std::span<const RenderAudioRange> master_ranges, float master_volume,
                                      std::uint32_t width, std::uint32_t height);

// The labels the graph ends in, for the render job to map: "voutF" with assets, else "outv";
// "aoutF" when the sound is changed, else "outa".
struct EditorGraphLabels {
    std::string video;
    std::string audio;
};
EditorGraphLabels editor_graph_labels(std::span<const RenderScene> scenes,
                                      std::span<const RenderAsset> assets,
                                      std::span<const RenderAudio> audios,
                                      std::span<const RenderAudioRange> master_ranges, float master_volume);

// even_pixel_shares of weights over `total`, for pixel counts of an output frame.
std::vector<std::int64_t> split_even_sizes(std::span<const double> weights, std::uint32_t total);

}  // namespace qv::editor
