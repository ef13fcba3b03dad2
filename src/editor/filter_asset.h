#pragma once
// The asset layers of an edit's filter graph: each asset prepared as its own stream (crop, fit,
// mirror, rotation, opacity, fades, zoom, mask or corners, shadow), then overlaid one after the other
// on the joined video "[outv]", each only between its times, ending in "[voutF]".
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editor/filter_graph.h"
#include "editor/filter_layer.h"
#include "editor/render_inputs.h"

namespace qv::editor {

using AssetShadow = LayerShadow;

// Present when the asset has a shadow colour and a shadow opacity above 0.
std::optional<AssetShadow> asset_shadow(const RenderAsset& asset);

// Every layer statement, then every overlay statement, each starting with ";". Empty without assets.
std::string asset_layer_statements(std::span<const RenderAsset> assets, const EditorGraphInputs& inputs,
                                   std::uint32_t width, std::uint32_t height);

}  // namespace qv::editor
