#pragma once
// The render's own view of an edit: scenes cut to the source with their transition overlaps, the
// layers and tracks resolved to files and clamped, and the volume spans of the source's sound. The
// render job fills these from the stored job; the filter graph reads them.
#include <optional>
#include <string>
#include <vector>

#include "editor/asset.h"
#include "editor/job.h"
#include "editor/motion.h"
#include "merge/segment.h"

namespace qv::editor {

struct RenderOverlay {
    std::string path;
    OverlayKind kind{};

    bool operator==(const RenderOverlay&) const = default;
};

// One scene's clip: source seconds [start_seconds − pre_roll, end_seconds + post_roll].
struct RenderScene {
    std::vector<EditorRow> rows;  // regions carry video_input and video_has_audio
    std::optional<RenderOverlay> overlay;
    std::optional<merge::SceneTransition> scene_transition;  // into the next scene, overlap applied
    double start_seconds = 0;
    double end_seconds = 0;
    double pre_roll = 0;
    double post_roll = 0;
    // The source's probe found no sound: the scene's sound is silence of the clip's length.
    bool source_has_audio = true;

    bool operator==(const RenderScene&) const = default;
};

// A layer with every default filled in and every value clamped.
struct RenderAsset {
    std::string path;
    std::string object_fit = "contain";
    std::string border_color = "#000000";
    std::optional<std::string> shadow_color;
    std::optional<std::string> mask_path;
    std::optional<std::string> border_path;
    std::optional<RegionTransition> transition;
    double start_seconds = 0;
    double end_seconds = 0;
    double x = 0;  // fractions of the output frame
    double y = 0;
    double width = 0;
    double height = 0;
    double rotation_deg = 0;
    double opacity = 1;
    double crop_top = 0;  // fractions of the asset's picture
    double crop_right = 0;
    double crop_bottom = 0;
    double crop_left = 0;
    double border_width = 0;  // pixels
    double radius_tl = 0;     // fractions of the smaller side
    double radius_tr = 0;
    double radius_br = 0;
    double radius_bl = 0;
    double shadow_blur = 0;  // pixels
    double shadow_offset_x = 0;
    double shadow_offset_y = 0;
    double shadow_opacity = 1;
    double shape_blur = 0;
    bool flip_x = false;
    bool flip_y = false;
    AssetKind kind{};

    bool operator==(const RenderAsset&) const = default;
};

// A volume span on the output timeline.
struct RenderAudioRange {
    double start_seconds = 0;
    double end_seconds = 0;
    float volume = 0;  // 0 … 1

    bool operator==(const RenderAudioRange&) const = default;
};

struct RenderAudio {
    std::string path;
    double start_seconds = 0;
    double end_seconds = 0;
    float volume = 1;
    std::vector<RenderAudioRange> ranges;

    bool operator==(const RenderAudio&) const = default;
};

}  // namespace qv::editor
