/*
 * Turns a caption job into a complete ASS subtitle script for libass. write_caption_ass writes the
 * header and one style, gathers the words of all segments into chunks, and builds events for boxes
 * and text before printing them and embedding the font. Text is centred on its position, while the
 * boxes behind it are placed from widths measured here, so measuring has to follow the renderer's
 * font sizing. The colour, time and text helpers convert input to forms that cannot break the
 * script's fields or override blocks.
 */
#include "caption_burn/ass_writer.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"
#include "editor/filter_text.h"

namespace qv::caption_burn {

namespace {

using editor::fill_template;
using editor::fixed_text;
using editor::integer_text;
using editor::round_to_integer;

// In seconds: a pause longer than 0.6 starts a new chunk, a chunk lingers 0.3 after its last word,
// and 0.01, one step of ASS time, keeps an event from having no length.
constexpr double kChunkGap = 0.6;
constexpr double kChunkTail = 0.3;
constexpr double kShortest = 0.01;
// Fractions of an em: the first is the width of any character when there is no usable font, the
// second that of a character the font gives no advance for.
constexpr double kNoFaceEm = 0.55;
constexpr double kMissingGlyphEm = 0.5;

std::string hex2(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// Code points of valid UTF-8 (invalid bytes were replaced before).
std::u32string code_points(std::string_view text) {
    const std::string valid = utf8_lossy(text);
    std::u32string out;
    for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) out += g_utf8_get_char(p);
    return out;
}

std::string unicode_upper(std::string_view text) {
    const std::string valid = utf8_lossy(text);
    gchar* upper = g_utf8_strup(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out(upper);
    g_free(upper);
    return out;
}

// \an5 makes the point the centre of the text; the boxes are centred on the same point.
std::string position_tag(double x, double y) {
    return "\\an5\\pos(" + fixed_text(x, 0) + "," + fixed_text(y, 0) + ")";
}

// Higher layers are drawn over lower ones: 0 is the caption box, 1 the highlight boxes, 2 the
// text.
struct Event {
    int layer = 2;
    double start = 0;
    double end = 0;
    std::string text;
};

// The text pointer refers into the job's segments, so the job must outlive these entries.
struct TimedWord {
    double start = 0;
    double end = 0;
    const std::string* text = nullptr;
};

// Takes the last listed keyframe at or before `time`, which is the current one when the list
// ascends in time. Before the first keyframe its position already applies. Results are fractions
// of the frame, not pixels.
std::pair<double, double> position_at(const std::vector<CaptionPosKeyframe>& keyframes, double time) {
    if (keyframes.empty()) return {0.5, 0.85};
    const CaptionPosKeyframe* chosen = nullptr;
    for (const auto& keyframe : keyframes)
        if (keyframe.time <= time) chosen = &keyframe;
    if (!chosen) chosen = &keyframes.front();
    return {chosen->x, chosen->y};
}

// Text that goes into one field of the style line: no line breaks (they would end it) nor commas
// (they would start the next field).
std::string style_field_text(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != ',') out += c;
    return out;
}

// The highlight of one word: switched on at `on` and off at `off` milliseconds into the event. A
// switch at 0 is written as a plain tag, since a transform ending at 0 lasts the whole event; every
// word after the first starts from the base look, since overrides carry on to the words that follow.
std::string highlight_block(bool first, long long on, long long off, const std::string& lit,
                            const std::string& plain) {
    const auto at = [](long long ms, const std::string& tags) {
        if (ms <= 0) return tags;
        const std::string t = std::to_string(ms);
        // Equal start and end times make the transform a sudden switch at that moment instead of a
        // fade.
        return "\\t(" + t + "," + t + "," + tags + ")";
    };
    std::string block = "{";
    // The first word needs no base tags, since the event's opening block has just set them. A
    // later word lit from 400 to 900 ms gets the plain tags, a switch to lit at 400 and a switch
    // back at 900.
    if (first && on <= 0) {
        block += lit;
    } else {
        if (!first) block += plain;
        block += at(on, lit);
    }
    block += at(off, plain);
    block += "}";
    return block;
}

// libass sizes a font by its ascent plus descent (those of the OS/2 table when present), not by its
// em: the em the renderer draws at font size `size`.
double renderer_em(double size, const FontFace* face) {
    if (!face) return size;
    const double height = face->line_height_units();
    if (height <= 0 || face->units_per_em() == 0) return size;
    // With 1000 units per em and a line height of 1200 units, size 60 is drawn with an em of 50.
    return size * face->units_per_em() / height;
}

}  // namespace

CssColor parse_css_color(std::string_view text) {
    const CssColor white;
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::string digits(text);
    // Short form doubles each digit: f80 becomes ff8800.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    std::string_view number = digits;
    // std::from_chars does not accept a plus sign, so one is removed here. The limit of eight
    // digits below keeps the value within 32 bits.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.size() > 8) return white;
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value, 16);
    if (failure != std::errc() || end != number.data() + number.size()) return white;
    CssColor color;
    // Eight digits end in the opacity. 11223380 gives 128 / 255, about 0.5, and the shift leaves
    // 112233 for the three channels.
    if (number.size() == 8) {
        color.opacity = (value & 0xFFu) / 255.0;
        value >>= 8;
    }
    color.red = static_cast<std::uint8_t>(value >> 16);
    color.green = static_cast<std::uint8_t>(value >> 8);
    color.blue = static_cast<std::uint8_t>(value);
    return color;
}

// ASS alpha runs backwards: 0 is opaque and 255 invisible, so an opacity of 0.6 gives 102. NaN has
// to be replaced first, because std::clamp would let it through to the rounding.
std::uint8_t alpha_of_opacity(double opacity) {
    if (std::isnan(opacity)) opacity = 1;
    const double clamped = std::clamp(opacity, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::clamp<long long>(std::llround((1 - clamped) * 255), 0, 255));
}

namespace {

// `alpha` with the colour's own opacity on top.
unsigned combined_alpha(unsigned alpha, const CssColor& color) {
    if (color.opacity >= 1) return alpha;
    // Multiplies the visible parts: alpha 55 leaves 200 visible, and a colour opacity of 0.5 makes
    // that 100, so the result is 155.
    const double shown = (255 - alpha) * color.opacity;
    return static_cast<unsigned>(std::clamp<long long>(255 - std::llround(shown), 0, 255));
}

}  // namespace

std::string css_color_to_ass(std::string_view text, std::uint8_t alpha) {
    const CssColor color = parse_css_color(text);
    // Style colours are written alpha, blue, green, red: #FF8000 with alpha 0 becomes &H000080FF.
    return "&H" + hex2(combined_alpha(alpha, color)) + hex2(color.blue) + hex2(color.green) + hex2(color.red);
}

std::string css_color_to_ass_tag(std::string_view text) {
    const CssColor color = parse_css_color(text);
    // Colour tags have no room for alpha, so the colour's own opacity is dropped here;
    // ass_box_drawing writes it in a separate \1a tag.
    return "&H" + hex2(color.blue) + hex2(color.green) + hex2(color.red) + "&";
}

std::string ass_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A backslash could start a tag or a forced line break, and braces would open or close an
        // override block, so none of them may reach the event text.
        if (c == '\\') continue;
        if (c == '{')
            out += '(';
        else if (c == '}')
            out += ')';
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string ass_time(double seconds) {
    const double t = std::isnan(seconds) ? 0 : std::max(seconds, 0.0);
    // Rounding once to whole centiseconds, before splitting, lets the carry run through: 59.996
    // becomes 6000 and prints as 0:01:00.00, not as 60 seconds.
    const double scaled = std::round(t * 100);
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The literal is 2 to the 64th; converting a double that large to the integer type would be
    // undefined, so it is capped.
    const std::uint64_t cs = scaled >= 18446744073709551616.0 ? kMax : static_cast<std::uint64_t>(scaled);
    const auto two = [](std::uint64_t v) {
        char text[4];
        std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(v));
        return std::string(text);
    };
    return std::to_string(cs / 360000) + ":" + two((cs / 6000) % 60) + ":" + two((cs / 100) % 60) + "." +
           two(cs % 100);
}

// Adds up the advances of single characters, without kerning. At size 50 with 1000 units per em,
// advances of 600 and 400 give a width of 50; without a font, two characters give 50 * 2 * 0.55 =
// 55. `size` has to be the drawn em, as renderer_em returns it.
double measure_text_width(double size, const FontFace* face, std::string_view text) {
    const std::u32string characters = code_points(text);
    if (!face || face->units_per_em() == 0) return size * static_cast<double>(characters.size()) * kNoFaceEm;
    if (characters.empty()) return 0;
    const double em = face->units_per_em();
    double units = 0;
    for (char32_t c : characters) {
        const auto advance = face->advance(c);
        units += advance ? static_cast<double>(*advance) : kMissingGlyphEm * em;
    }
    return size * units / em;
}

std::string ass_box_drawing(double x, double y, double width, double height, std::string_view color,
                            double opacity) {
    // Rounding the half and doubling it keeps both sides even, so the centre falls on a whole
    // unit: a width of 100.6 is drawn as 100.
    const std::int64_t hw = round_to_integer(width / 2);
    const std::int64_t hh = round_to_integer(height / 2);
    // libass centres a drawing on the box from its origin to its far corner, so the rectangle is drawn
    // from (0, 0): drawn around the origin it would land half its size up and to the left.
    const std::string w = integer_text(2 * hw);
    const std::string h = integer_text(2 * hh);
    const unsigned alpha = combined_alpha(alpha_of_opacity(opacity), parse_css_color(color));
    // \bord0 and \shad0 switch off the outline and shadow that the box would inherit from the
    // style. \p1 starts drawing mode and \p0 ends it.
    return "{\\an5\\pos(" + fixed_text(x, 0) + "," + fixed_text(y, 0) + ")\\bord0\\shad0\\1c" +
           css_color_to_ass_tag(color) + "\\1a&H" + hex2(alpha) + "&\\p1}m 0 0 l " + w + " 0 l " + w + " " +
           h + " l 0 " + h + "{\\p0}";
}

// Needs keyframes in ascending time, since the search stops at the first later one. A keyframe
// without a colour keeps the one before it: with red at 0, none at 2 and blue at 5, time 3 gives
// red.
std::string keyframe_color_at(const std::vector<CaptionPosKeyframe>& keyframes, const std::string& fallback,
                              double time) {
    std::string color = fallback;
    for (const auto& keyframe : keyframes) {
        if (!(keyframe.time <= time)) break;
        if (keyframe.color) color = *keyframe.color;
    }
    return color;
}

std::string caption_font_name(const CaptionJob& job) {
    if (job.font_name) {
        std::string name = style_field_text(trim_white_space(*job.font_name));
        // Dropping a comma can expose a space that was inside the text, as in ", Inter", so the
        // name is trimmed again.
        name = trim_white_space(name);
        if (!name.empty()) return name;
    }
    std::string family = trim_white_space(job.style.font_family);
    while (!family.empty() && (family.front() == '\'' || family.front() == '"')) family.erase(0, 1);
    while (!family.empty() && (family.back() == '\'' || family.back() == '"')) family.pop_back();
    family = style_field_text(family);
    const std::string lower = ascii_lowercase(family);
    // The generic CSS families name no actual font, so they get a concrete one, as does an empty
    // name.
    if (family.empty() || lower == "sans-serif" || lower == "serif" || lower == "monospace") return "Arial";
    return family;
}

// Writes three bytes as four characters of six bits each, offset by 33 to be printable. The bytes
// 4D 61 6E split into 19, 22, 5 and 46 and become "47&O".
std::string ass_font_encoding(std::string_view bytes) {
    std::string out;
    // Four characters for three bytes, one line break per 60 bytes (80 characters), and a little
    // spare for the tail.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 60 + 4);
    std::size_t line = 0;
    const auto put = [&](unsigned value) {
        // The mask keeps the low six bits, so callers can pass a shifted group without cutting off
        // its upper part.
        out += static_cast<char>((value & 0x3F) + 33);
        if (++line == 80) {
            out += '\n';
            line = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                               static_cast<unsigned char>(bytes[i + 2]);
        put(group >> 18);
        put(group >> 12);
        put(group >> 6);
        put(group);
    }
    const std::size_t rest = bytes.size() - i;
    // Leftover bytes are written without padding: one gives two characters, two give three.
    if (rest == 1) {
        const unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        put(group >> 18);
        put(group >> 12);
    } else if (rest == 2) {
        const unsigned group =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        put(group >> 18);
        put(group >> 12);
        put(group >> 6);
    }
    // A full line has already been ended by put, so a second break would leave an empty line.
    if (line != 0) out += '\n';
    return out;
}

std::string write_caption_ass(const CaptionJob& job, std::uint32_t width, std::uint32_t height,
                              std::optional<std::string_view> font_bytes) {
    const CaptionStyle& style = job.style;
    const double W = width;
    const double H = height;
    // Style sizes refer to a frame 1920 high: a font size of 64 becomes 36 on a frame 1080 high.
    const double scale = H / 1920.0;
    const std::int64_t style_size = std::max<std::int64_t>(round_to_integer(style.font_size * scale), 8);
    // The style line takes the whole number, while measuring and box padding use the unrounded
    // size; both stop at 8.
    const double fs = std::max(style.font_size * scale, 8.0);
    const std::optional<FontFace> face = font_bytes ? FontFace::parse(*font_bytes) : std::nullopt;
    // Points into `face`, which must stay in scope while text is measured. Bytes that do not parse
    // leave it null, and widths then fall back to the estimate per character.
    const FontFace* font = face ? &*face : nullptr;
    const double measure_size = renderer_em(fs, font);

    std::string out;
    out += "[Script Info]\nScriptType: v4.00+\n";
    // The script's resolution equals the frame's, so positions and sizes below are in pixels.
    out += "PlayResX: " + std::to_string(width) + "\nPlayResY: " + std::to_string(height) + "\n";
    out += "ScaledBorderAndShadow: yes\nWrapStyle: 0\n\n[V4+ Styles]\n";
    out +=
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, MarginL, MarginR, MarginV, Encoding\n";
    const std::string base_ass = css_color_to_ass(style.base_color, 0);
    std::string back = "&H00000000";
    double shadow_depth = 0;
    if (style.shadow_color) {
        back = css_color_to_ass(*style.shadow_color, alpha_of_opacity(style.shadow_opacity.value_or(0.5)));
        // The style line has a single shadow depth and no blur, so the larger of offset and blur
        // stands for both. At scale 0.5 the default offset of 16 with a blur of 20 gives a depth
        // of 10.
        const double offset = style.shadow_offset_y ? std::fabs(*style.shadow_offset_y) : 16.0;
        shadow_depth =
            static_cast<double>(round_to_integer(scale * std::max(offset, style.shadow_blur.value_or(0))));
    }
    // The values must follow the order of the Format line. {2} fills both the primary and the
    // secondary colour, and -1 means true for bold and italic.
    out += fill_template(
        "Style: Default,{0},{1},{2},{2},{3},{4},{5},{6},0,0,100,100,0,0,1,{7},{8},5,0,0,0,1\n\n",
        {caption_font_name(job), integer_text(style_size), base_ass, css_color_to_ass(style.border_color, 0),
         back, style.font_weight > 599 ? "-1" : "0", style.italic ? "-1" : "0",
         fixed_text(std::max(style.border_width * scale, 0.0), 1), fixed_text(shadow_depth, 1)});
    out += "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

    std::vector<Event> events;
    std::vector<TimedWord> words;
    // Joining the words of all segments lets a chunk run across a segment boundary when no long
    // pause lies there.
    for (const auto& segment : job.segments)
        for (const auto& word : segment.words) words.push_back({word.start, word.end, &word.text});
    const auto shown = [&](const std::string& text) { return style.uppercase ? unicode_upper(text) : text; };

    // Without word timings there is nothing to chunk or highlight: each segment becomes one plain
    // event, without boxes.
    if (words.empty()) {
        for (const auto& segment : job.segments) {
            const auto [x, y] = position_at(job.keyframes, segment.start);
            events.push_back(
                {2, segment.start, segment.end,
                 "{" + position_tag(x * W, y * H) + "\\c" +
                     css_color_to_ass_tag(keyframe_color_at(job.keyframes, style.base_color, segment.start)) +
                     "}" + ass_safe_text(shown(segment.text))});
        }
    }

    const std::size_t per_chunk = std::max<std::uint32_t>(job.words_per_chunk, 1);
    std::vector<std::pair<std::size_t, std::size_t>> chunks;  // [first, last)
    if (!words.empty()) {
        std::size_t first = 0;
        for (std::size_t l = 1; l <= words.size(); ++l) {
            // The end of the list is tested first, so words[l] is not read past it, and that last
            // round closes the final chunk. Seven words without pauses at three per chunk give
            // [0,3), [3,6) and [6,7).
            if (l == words.size() || l - first >= per_chunk ||
                words[l].start - words[l - 1].end > kChunkGap) {
                chunks.emplace_back(first, l);
                first = l;
            }
        }
    }

    const std::string highlight_tag = css_color_to_ass_tag(style.highlight_color);
    const long long scale_percent = std::llround(style.highlight_scale * 100);
    const bool boxes = style.caption_box_color || style.highlight_box_color;
    const double space = measure_text_width(measure_size, font, " ");
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const auto [first, last] = chunks[c];
        const double t0 = words[first].start;
        double t1 = words[last - 1].end + kChunkTail;
        // Two chunks must not show at once: if the last word ends at 2.0 and the next chunk starts
        // at 2.1, this one ends at 2.1, not 2.3. The line after keeps a minimum length even if the
        // next chunk starts no later than this one.
        if (c + 1 < chunks.size()) t1 = std::min(t1, words[chunks[c + 1].first].start);
        t1 = std::max(t1, t0 + kShortest);
        // Position and base colour are read once at the chunk's start, so a keyframe inside the
        // chunk takes effect from the next one.
        const auto [fx, fy] = position_at(job.keyframes, t0);
        const double px = fx * W;
        const double py = fy * H;
        const std::string base_tag =
            css_color_to_ass_tag(keyframe_color_at(job.keyframes, style.base_color, t0));

        std::vector<std::string> texts;
        std::vector<double> widths;
        double total = 0;
        for (std::size_t i = first; i < last; ++i) {
            // Upper-casing comes before measuring because it can change the length, as when ß
            // becomes SS.
            texts.push_back(shown(*words[i].text));
            widths.push_back(measure_text_width(measure_size, font, texts.back()));
            total += widths.back();
        }
        // A chunk holds at least one word, so the subtraction cannot wrap around.
        total += static_cast<double>(texts.size() - 1) * space;
        const double left = px - total / 2;

        if (style.caption_box_color)
            events.push_back({0, t0, t1,
                              ass_box_drawing(px, py, total + 0.7 * fs, 1.3 * fs, *style.caption_box_color,
                                              style.caption_box_opacity.value_or(0.6))});
        if (job.highlight && style.highlight_box_color) {
            // A highlight scale below 1 shrinks the word but not its box.
            const double hs = std::max(style.highlight_scale, 1.0);
            double edge = left;
            for (std::size_t k = 0; k < texts.size(); ++k) {
                const TimedWord& word = words[first + k];
                const double start = std::max(word.start, t0);
                // A word may overrun its chunk, so its box is cut at the chunk's end but keeps the
                // shortest length.
                const double end = std::max(std::min(word.end, t1), start + kShortest);
                events.push_back(
                    {1, start, end,
                     ass_box_drawing(edge + widths[k] / 2, py, (widths[k] + 0.36 * fs) * hs, 1.15 * fs * hs,
                                     *style.highlight_box_color, style.highlight_box_opacity.value_or(1.0))});
                // Steps by the unscaled widths, so the box centres follow the line as measured at
                // its base size.
                edge += widths[k] + space;
            }
        }

        std::string joined;
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (k > 0) joined += ' ';
            if (job.highlight) {
                const TimedWord& word = words[first + k];
                // Transform times count in milliseconds from the event's start: in a chunk
                // starting at 12.0, a word from 12.4 to 12.9 switches at 400 and 900.
                const long long on = std::llround(std::max(word.start - t0, 0.0) * 1000);
                const long long off = std::llround(std::max(word.end - t0, 0.0) * 1000);
                std::string lit = "\\c" + highlight_tag;
                std::string plain = "\\c" + base_tag;
                if (scale_percent != 100) {
                    const std::string percent = std::to_string(scale_percent);
                    lit += "\\fscx" + percent + "\\fscy" + percent;
                    // Scale carries over to later words just as colour does, so the plain look has
                    // to set it back to 100.
                    plain += "\\fscx100\\fscy100";
                }
                joined += highlight_block(k == 0, on, off, lit, plain);
            }
            joined += ass_safe_text(texts[k]);
        }
        // The boxes are measured for a single line, so \q2 turns automatic wrapping off when a box
        // colour is set.
        events.push_back(
            {2, t0, t1,
             "{" + position_tag(px, py) + "\\c" + base_tag + (boxes ? "\\q2" : "") + "}" + joined});
    }

    // Layers decide what covers what, so events can be written in the order they were made. The
    // text is the last field, so its commas do no harm.
    for (const Event& event : events)
        out += "Dialogue: " + std::to_string(event.layer) + "," + ass_time(event.start) + "," +
               ass_time(event.end) + ",Default,,0,0,0,," + event.text + "\n";

    // The font is embedded even if it could not be parsed for measuring. The style refers to it
    // through caption_font_name, not through the file name written here.
    if (font_bytes) {
        out += "\n[Fonts]\nfontname: caption-embed.ttf\n";
        out += ass_font_encoding(*font_bytes);
    }
    return out;
}

}  // namespace qv::caption_burn
