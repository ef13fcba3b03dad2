#pragma once
// The edit job an edit item keeps in "editorJob": the source video, its scenes (each a cut of the
// source laid out as rows of regions), and the layers, tracks, caption pictures and chat boxes over
// the output timeline.
//
// A scene is read in its raw form (a flat "regions" list is still accepted) and kept only in its
// stored form, where every region sits in a row.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "caption_burn/caption_job.h"
#include "editor/asset.h"
#include "editor/chat_box.h"
#include "editor/region.h"
#include "merge/segment.h"
#include "records/records.h"

namespace qv::editor {

enum class OverlayKind { Image, Gif, Video };
constexpr auto json_enum(OverlayKind) {
    return records::enum_names<OverlayKind>("OverlayKind", "image", "gif", "video").also_unit_objects();
}

// A saved overlay (by file name in the overlays folder) laid over the whole frame during a scene.
struct EditorOverlay {
    std::string file;
    OverlayKind kind{};

    bool operator==(const EditorOverlay&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<EditorOverlay>("EditorOverlay", field("file", &EditorOverlay::file).required(),
                                              field("kind", &EditorOverlay::kind).required());
    }
};

// Rows stack from top to bottom; a row's regions sit side by side from left to right.
struct EditorRow {
    double weight = 1.0;  // share of the frame's height; not a positive finite number counts as 1
    std::vector<EditorRegion> regions;

    bool operator==(const EditorRow&) const = default;

    static constexpr auto json_record() {
        using records::field;
        return records::record<EditorRow>("EditorRow", field("weight", &EditorRow::weight),
                                          field("regions", &EditorRow::regions).required());
    }
};

// A scene as it is read. Times are seconds of the source video.
struct EditorKeyframeRaw {
    double start_seconds = 0;
    double end_seconds = 0;
    std::optional<std::vector<EditorRow>> rows;
    std::optional<std::vector<EditorRegion>> regions;  // the older flat layout, used only without rows
    std::optional<EditorOverlay> overlay;
    std::optional<std::string> name;                         // kept as given
    std::optional<std::string> accent_color;                 // kept as given
    std::optional<merge::SceneTransition> scene_transition;  // into the next rendered scene

    static constexpr auto json_record() {
        using records::field;
        using K = EditorKeyframeRaw;
        return records::record<K>("EditorKeyframeRaw", field("startSeconds", &K::start_seconds).required(),
                                  field("endSeconds", &K::end_seconds).required(), field("rows", &K::rows),
                                  field("regions", &K::regions), field("overlay", &K::overlay),
                                  field("name", &K::name), field("accentColor", &K::accent_color),
                                  field("sceneTransition", &K::scene_transition));
    }
};

// A scene as it is kept and written ("regions" is never written).
struct EditorKeyframe {
    double start_seconds = 0;
    double end_seconds = 0;
    std::vector<EditorRow> rows;
    std::optional<EditorOverlay> overlay;
    std::optional<std::string> name;
    std::optional<std::string> accent_color;
    std::optional<merge::SceneTransition> scene_transition;

    bool operator==(const EditorKeyframe&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using K = EditorKeyframe;
        return records::record<K>(
            "EditorKeyframe", field("startSeconds", &K::start_seconds).required(),
            field("endSeconds", &K::end_seconds).required(), field("rows", &K::rows).required(),
            field("overlay", &K::overlay).omit_absent(), field("name", &K::name).omit_absent(),
            field("accentColor", &K::accent_color).omit_absent(),
            field("sceneTransition", &K::scene_transition).omit_absent());
    }
};

// Rows win when given (even empty); otherwise each flat region becomes a full-width row of its own,
// weighted by the region's weight.
EditorKeyframe keyframe_from_raw(EditorKeyframeRaw raw);

}  // namespace qv::editor

namespace qv::records {

// Every scene is read in its raw form and converted at once.
template <>
struct JsonRead<editor::EditorKeyframe> {
    static Result<editor::EditorKeyframe> read(const Json& value);
};

}  // namespace qv::records

namespace qv::editor {

struct EditorJob {
    std::string source_rel;                 // relative to the content folder
    std::vector<EditorKeyframe> keyframes;  // in playing order
    std::vector<EditorAsset> assets;
    std::vector<EditorAudio> audios;
    std::vector<EditorAudioRange> audio_ranges;  // the source's own sound, output timeline
    float audio_master_volume = 1.0f;
    bool preserve_original = false;  // keep the source's size instead of 1920 × 1080
    std::vector<caption_burn::CaptionFrameRef> caption_frames;
    bool caption_pending = false;  // caption frames are still to be attached
    std::vector<ChatBoxRender> chat_boxes;
    bool chat_pending = false;  // chat boxes are still to be attached

    bool operator==(const EditorJob&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using J = EditorJob;
        return records::record<J>("EditorJob",                                          //
                                  field("sourceRel", &J::source_rel).required(),        //
                                  field("keyframes", &J::keyframes).required(),         //
                                  field("assets", &J::assets).omit_empty(),             //
                                  field("audios", &J::audios).omit_empty(),             //
                                  field("audioRanges", &J::audio_ranges).omit_empty(),  //
                                  field("audioMasterVolume", &J::audio_master_volume),  //
                                  field("preserveOriginal", &J::preserve_original),     //
                                  field("captionFrames", &J::caption_frames),           //
                                  field("captionPending", &J::caption_pending),         //
                                  field("chatBoxes", &J::chat_boxes),                   //
                                  field("chatPending", &J::chat_pending));
    }
};

// Reading a value of an already parsed document ("library.json", the preset files): a key that an
// object repeats keeps its last value, however the document was parsed. Command arguments need no
// such step: declare the member with its type (std::optional<std::vector<EditorAsset>> for "assets")
// and the shell reads it with the same rules.
template <class T>
Result<T> read_stored(const Json& value) {
    return records::read_json<T>(records::collapse_duplicate_keys(value));
}

// A stored item's "editorJob": null is no job; any error makes the item unreadable.
Result<std::optional<EditorJob>> read_stored_editor_job(const Json& value);

// Shares `total` pixels among parts by weight in even numbers, in list order: each part gets the
// largest even number not above its exact share, and the pixels left go 2 at a time to the parts
// with the largest remainders (equal remainders in list order). A weight that is not a positive
// finite number counts as 1. Rows share the frame's height this way, regions a row's width.
std::vector<int> even_pixel_shares(std::span<const double> weights, int total);

}  // namespace qv::editor
