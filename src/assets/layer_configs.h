/*
 * Defines the layer records that a saved asset can carry and how each maps to JSON. Every struct
 * pairs its members with a json_record description, which gives the key and says whether it is
 * required or left out when absent. Plain members are required and optional ones are omitted, so
 * an absent value stays distinct from zero or an empty text. Shape and image layers share one set
 * of frame members through a pair of macros, which are undefined again at the end so that they do
 * not leak into including files.
 */
#pragma once
// The look of a saved text, shape or image layer as the interface drew it. The core checks only the
// form (keys, JSON types, required keys) and hands the values back unchanged; nothing in it draws them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace qv::assets {

// One coloured run of a text; positions are not compared with each other or with the text.
struct TextColorRange {
    // Unsigned, so a negative position has no representation here. A range with start 5 and end 2
    // is still accepted, as no order is enforced.
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string color;

    bool operator==(const TextColorRange&) const = default;

    // Ties each JSON key to its member. A member without a field entry would still compile, but it
    // would not be read or written and so would be lost on the next save.
    static constexpr auto json_record() {
        using records::field;
        using R = TextColorRange;
        return records::record<R>("TextColorRange",                      //
                                  field("start", &R::start).required(),  //
                                  field("end", &R::end).required(),      //
                                  field("color", &R::color).required());
    }
};

// The first six members must be present in the JSON; their initial values only serve a TextConfig
// built in code. Border and shadow are optional and spelled out here, because a text has no corner
// radii or borders per side and so cannot use the frame macros.
struct TextConfig {
    std::string text;
    std::string font_family;
    double font_size = 0;
    std::uint32_t font_weight = 0;
    std::string text_color;
    std::string text_align;
    std::optional<std::vector<TextColorRange>> color_ranges;  // an empty list stays an empty list
    // From here on, absent and zero differ: a border width of 0 is written as 0, while an empty
    // optional writes no key at all.
    std::optional<double> border_width;
    std::optional<std::string> border_color;
    std::optional<std::string> shadow_color;
    std::optional<double> shadow_blur;
    std::optional<double> shadow_offset_x;
    std::optional<double> shadow_offset_y;
    std::optional<double> shadow_opacity;

    // Compares member by member, including the colour ranges in their order, so the same ranges
    // listed in another order make two configs unequal.
    bool operator==(const TextConfig&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using T = TextConfig;
        // The keys are the interface's camelCase names and also the stored form; renaming one
        // would make existing records lose that value or, for a required key, fail to read.
        return records::record<T>("TextConfig",                                               //
                                  field("text", &T::text).required(),                         //
                                  field("fontFamily", &T::font_family).required(),            //
                                  field("fontSize", &T::font_size).required(),                //
                                  field("fontWeight", &T::font_weight).required(),            //
                                  field("textColor", &T::text_color).required(),              //
                                  field("textAlign", &T::text_align).required(),              //
                                  field("colorRanges", &T::color_ranges).omit_absent(),       //
                                  field("borderWidth", &T::border_width).omit_absent(),       //
                                  field("borderColor", &T::border_color).omit_absent(),       //
                                  field("shadowColor", &T::shadow_color).omit_absent(),       //
                                  field("shadowBlur", &T::shadow_blur).omit_absent(),         //
                                  field("shadowOffsetX", &T::shadow_offset_x).omit_absent(),  //
                                  field("shadowOffsetY", &T::shadow_offset_y).omit_absent(),  //
                                  field("shadowOpacity", &T::shadow_opacity).omit_absent());
    }
};

// The frame of a picture: corner radii, borders per side and a shadow. Also the tail of ShapeConfig.
#define QV_ASSET_FRAME_MEMBERS                      \
    std::optional<double> border_radius;            \
    std::optional<double> radius_tl;                \
    std::optional<double> radius_tr;                \
    std::optional<double> radius_br;                \
    std::optional<double> radius_bl;                \
    std::optional<double> border_width;             \
    std::optional<std::string> border_color;        \
    std::optional<double> border_width_top;         \
    std::optional<double> border_width_right;       \
    std::optional<double> border_width_bottom;      \
    std::optional<double> border_width_left;        \
    std::optional<std::string> border_color_top;    \
    std::optional<std::string> border_color_right;  \
    std::optional<std::string> border_color_bottom; \
    std::optional<std::string> border_color_left;   \
    std::optional<std::string> shadow_color;        \
    std::optional<double> shadow_blur;              \
    std::optional<double> shadow_offset_x;          \
    std::optional<double> shadow_offset_y;          \
    std::optional<double> shadow_opacity;

// The counterpart of the member macro: a member added there needs its entry here. R is the struct
// being described, and the expansion relies on `field` being visible where it is used. It ends
// without a comma, so it must be the last argument or be followed by one.
#define QV_ASSET_FRAME_FIELDS(R)                                                                            \
    field("borderRadius", &R::border_radius).omit_absent(), field("radiusTL", &R::radius_tl).omit_absent(), \
        field("radiusTR", &R::radius_tr).omit_absent(), field("radiusBR", &R::radius_br).omit_absent(),     \
        field("radiusBL", &R::radius_bl).omit_absent(),                                                     \
        field("borderWidth", &R::border_width).omit_absent(),                                               \
        field("borderColor", &R::border_color).omit_absent(),                                               \
        field("borderWidthTop", &R::border_width_top).omit_absent(),                                        \
        field("borderWidthRight", &R::border_width_right).omit_absent(),                                    \
        field("borderWidthBottom", &R::border_width_bottom).omit_absent(),                                  \
        field("borderWidthLeft", &R::border_width_left).omit_absent(),                                      \
        field("borderColorTop", &R::border_color_top).omit_absent(),                                        \
        field("borderColorRight", &R::border_color_right).omit_absent(),                                    \
        field("borderColorBottom", &R::border_color_bottom).omit_absent(),                                  \
        field("borderColorLeft", &R::border_color_left).omit_absent(),                                      \
        field("shadowColor", &R::shadow_color).omit_absent(),                                               \
        field("shadowBlur", &R::shadow_blur).omit_absent(),                                                 \
        field("shadowOffsetX", &R::shadow_offset_x).omit_absent(),                                          \
        field("shadowOffsetY", &R::shadow_offset_y).omit_absent(),                                          \
        field("shadowOpacity", &R::shadow_opacity).omit_absent()

// Only the variant and the colour are required; both are free text here, so an unknown variant is
// kept as it came.
struct ShapeConfig {
    std::string shape_variant;
    std::string color;
    std::optional<bool> blur_fill;
    std::optional<double> blur_amount;
    // The general and the per-side values are stored side by side and never merged: a borderWidth
    // of 2 with a borderWidthTop of 5 keeps both, and choosing between them is left to whoever
    // draws the shape.
    QV_ASSET_FRAME_MEMBERS

    bool operator==(const ShapeConfig&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using S = ShapeConfig;
        // The shape's own fields come before the shared frame ones; the comma after blurAmount is
        // what joins the macro's list to them.
        return records::record<S>("ShapeConfig",                                        //
                                  field("shapeVariant", &S::shape_variant).required(),  //
                                  field("color", &S::color).required(),                 //
                                  field("blurFill", &S::blur_fill).omit_absent(),       //
                                  field("blurAmount", &S::blur_amount).omit_absent(),   //
                                  QV_ASSET_FRAME_FIELDS(S));
    }
};

// With no value at all it is written as {}: present, unlike an absent image frame.
struct ImageConfig {
    // All members are optional, so an empty JSON object is a valid image config.
    QV_ASSET_FRAME_MEMBERS

    bool operator==(const ImageConfig&) const = default;

    static constexpr auto json_record() {
        using records::field;
        // Passes the struct's own name, from which the macro forms member pointers such as
        // &ImageConfig::radius_tl.
        return records::record<ImageConfig>("ImageConfig", QV_ASSET_FRAME_FIELDS(ImageConfig));
    }
};

#undef QV_ASSET_FRAME_MEMBERS
#undef QV_ASSET_FRAME_FIELDS

}  // namespace qv::assets
