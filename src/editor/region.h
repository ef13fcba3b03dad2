#pragma once
// One picture area of a scene: a cut out of a source picture (fractions of its width and height)
// shown either as a cell of its row or, detached, as a floating box placed in the output frame
// (fractions of the output's width and height). Colours are 0xRRGGBB numbers.
//
// Written form: x, y, width, height, weight, outX, outY, outWidth, outHeight and outBorderColor
// always; the other numbers only when not 0, the flags only when true, optionals only when present.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/motion.h"
#include "records/records.h"

namespace qv::editor {

// How a cut fills its box; absent means cover.
enum class ObjectFit { Cover, Contain, Fill };
constexpr auto json_enum(ObjectFit) {
    return records::enum_names<ObjectFit>("ObjectFit", "cover", "contain", "fill").also_unit_objects();
}

struct EditorRegion {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double weight = 1.0;  // share of the row's width; not a positive finite number counts as 1
    double blur = 0;
    bool detached = false;
    double out_x = 0;  // detached only, from here to out_border_radius
    double out_y = 0;
    double out_width = 0;
    double out_height = 0;
    double out_border_radius = 0;
    bool flip_x = false;
    bool flip_y = false;
    std::optional<ObjectFit> object_fit;
    double crop_blur = 0;
    double out_radius_tl = 0;
    double out_radius_tr = 0;
    double out_radius_br = 0;
    double out_radius_bl = 0;
    double out_border_width = 0;
    std::uint32_t out_border_color = 0;
    std::optional<double> out_border_width_top;  // attached only: per-side bands
    std::optional<double> out_border_width_right;
    std::optional<double> out_border_width_bottom;
    std::optional<double> out_border_width_left;
    std::optional<std::uint32_t> out_border_color_top;
    std::optional<std::uint32_t> out_border_color_right;
    std::optional<std::uint32_t> out_border_color_bottom;
    std::optional<std::uint32_t> out_border_color_left;
    std::optional<std::uint32_t> out_shadow_color;  // detached only: shadow
    double out_shadow_blur = 0;
    double out_shadow_offset_x = 0;
    double out_shadow_offset_y = 0;
    double out_shadow_opacity = 0;
    std::optional<std::string> out_mask_path;
    std::optional<std::string> out_border_path;
    std::optional<std::string> video_file;  // the region's own video, in the region videos folder
    std::optional<double> video_start;
    std::optional<double> video_end;
    std::optional<float> video_volume;
    std::vector<EditorRegionVideoRange> video_audio_ranges;
    std::optional<std::string> video_ephemeral_path;
    std::optional<RegionGrade> grade;
    std::optional<RegionTransition> transition;
    std::optional<RegionZoom> zoom;

    // The renderer's own: the input number of the region's video and whether it has sound. Never
    // read from or written to JSON.
    std::optional<std::uint32_t> video_input;
    bool video_has_audio = false;

    bool operator==(const EditorRegion&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using R = EditorRegion;
        return records::record<R>(
            "EditorRegion",                                                            //
            field("x", &R::x).required(),                                              //
            field("y", &R::y).required(),                                              //
            field("width", &R::width).required(),                                      //
            field("height", &R::height).required(),                                    //
            field("weight", &R::weight),                                               //
            field("blur", &R::blur).omit_zero(),                                       //
            field("detached", &R::detached).omit_empty(),                              //
            field("outX", &R::out_x),                                                  //
            field("outY", &R::out_y),                                                  //
            field("outWidth", &R::out_width),                                          //
            field("outHeight", &R::out_height),                                        //
            field("outBorderRadius", &R::out_border_radius).omit_zero(),               //
            field("flipX", &R::flip_x).omit_empty(),                                   //
            field("flipY", &R::flip_y).omit_empty(),                                   //
            field("objectFit", &R::object_fit).omit_absent(),                          //
            field("cropBlur", &R::crop_blur).omit_zero(),                              //
            field("outRadiusTL", &R::out_radius_tl).omit_zero(),                       //
            field("outRadiusTR", &R::out_radius_tr).omit_zero(),                       //
            field("outRadiusBR", &R::out_radius_br).omit_zero(),                       //
            field("outRadiusBL", &R::out_radius_bl).omit_zero(),                       //
            field("outBorderWidth", &R::out_border_width).omit_zero(),                 //
            field("outBorderColor", &R::out_border_color),                             //
            field("outBorderWidthTop", &R::out_border_width_top).omit_absent(),        //
            field("outBorderWidthRight", &R::out_border_width_right).omit_absent(),    //
            field("outBorderWidthBottom", &R::out_border_width_bottom).omit_absent(),  //
            field("outBorderWidthLeft", &R::out_border_width_left).omit_absent(),      //
            field("outBorderColorTop", &R::out_border_color_top).omit_absent(),        //
            field("outBorderColorRight", &R::out_border_color_right).omit_absent(),    //
            field("outBorderColorBottom", &R::out_border_color_bottom).omit_absent(),  //
            field("outBorderColorLeft", &R::out_border_color_left).omit_absent(),      //
            field("outShadowColor", &R::out_shadow_color).omit_absent(),               //
            field("outShadowBlur", &R::out_shadow_blur).omit_zero(),                   //
            field("outShadowOffsetX", &R::out_shadow_offset_x).omit_zero(),            //
            field("outShadowOffsetY", &R::out_shadow_offset_y).omit_zero(),            //
            field("outShadowOpacity", &R::out_shadow_opacity).omit_zero(),             //
            field("outMaskPath", &R::out_mask_path).omit_absent(),                     //
            field("outBorderPath", &R::out_border_path).omit_absent(),                 //
            field("videoFile", &R::video_file).omit_absent(),                          //
            field("videoStart", &R::video_start).omit_absent(),                        //
            field("videoEnd", &R::video_end).omit_absent(),                            //
            field("videoVolume", &R::video_volume).omit_absent(),                      //
            field("videoAudioRanges", &R::video_audio_ranges).omit_empty(),            //
            field("videoEphemeralPath", &R::video_ephemeral_path).omit_absent(),       //
            field("grade", &R::grade).omit_absent(),                                   //
            field("transition", &R::transition).omit_absent(),                         //
            field("zoom", &R::zoom).omit_absent());
    }
};

}  // namespace qv::editor
