#pragma once
// The subtitle script ffmpeg's subtitles filter burns into a caption job's video: the words in short
// chunks at the keyframes' places and colours, the spoken word highlighted, boxes behind a chunk and
// behind each word sized from the real font's advances, and the font embedded.
//
//     std::string script = write_caption_ass(job, 1080, 1920, font_bytes);   // "[Script Info]\n…"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caption_burn/caption_job.h"
#include "caption_burn/font_face.h"

namespace qv::caption_burn {

// The whole script; it cannot fail (bad colours are white, a font that does not parse is estimated).
std::string write_caption_ass(const CaptionJob& job, std::uint32_t width, std::uint32_t height,
                              std::optional<std::string_view> font_bytes);

// A colour text: hexadecimal with any leading '#' ("f80" doubles to "ff8800"); eight digits are
// RRGGBB and the colour's own opacity AA. Anything else is white.
struct CssColor {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    double opacity = 1;
    bool operator==(const CssColor&) const = default;
};
CssColor parse_css_color(std::string_view text);

// round((1 − opacity) × 255) of the opacity clamped to [0, 1].
std::uint8_t alpha_of_opacity(double opacity);

// "&HAABBGGRR"; the colour's own opacity makes `alpha` more transparent still.
std::string css_color_to_ass(std::string_view color, std::uint8_t alpha);
// "&HBBGGRR&" for \c and \1c overrides.
std::string css_color_to_ass_tag(std::string_view color);
// Without backslashes, braces turned into parentheses, line breaks into spaces.
std::string ass_safe_text(std::string_view text);
// "H:MM:SS.CC"; below zero counts as zero.
std::string ass_time(double seconds);

// Pixels at font size `size`: advances of the face, 0.5 em for a missing glyph, 0.55 em per character
// without a face.
double measure_text_width(double size, const FontFace* face, std::string_view text);

// An opaque rectangle of `width` × `height` centred on (x, y), drawn on its own layer.
std::string ass_box_drawing(double x, double y, double width, double height, std::string_view color,
                            double opacity);

// The colour in force at `time`: the last keyframe at or before it that names one, else the default.
std::string keyframe_color_at(const std::vector<CaptionPosKeyframe>& keyframes, const std::string& fallback,
                              double time);

// The Fontname of the style: the job's fontName, else the style's family without quotes; "Arial" for
// a generic family or nothing. Control characters and commas are left out (they would split the line).
std::string caption_font_name(const CaptionJob& job);

// The [Fonts] encoding: three bytes as four characters of 6 bits plus 33, a line feed every 80.
std::string ass_font_encoding(std::string_view bytes);

}  // namespace qv::caption_burn
