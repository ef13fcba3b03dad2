// The subtitle script of a caption job and the font measurements behind its boxes, with Debian's real
// fonts (fonts-dejavu-core, fonts-liberation2, fonts-inter-variable, fonts-wqy-microhei).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H

#include <string>
#include <vector>

#include "caption_burn/ass_writer.h"
#include "caption_burn/font_face.h"
#include "caption_burn/start_caption.h"
#include "support/temp_dir.h"

namespace qv::caption_burn {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kInter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
const char* const kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::string font_bytes(const char* file) {
    return qv::testing::read_test_file(file);
}

CaptionWord word(double start, double end, std::string text) {
    return {start, end, std::move(text)};
}

// Builds a job with one segment that spans its words, or lasts from 0 to 1 without them. The tests
// then change single fields, so their expected values rest on the style set here.
CaptionJob job_of(std::vector<CaptionWord> words) {
    CaptionJob job;
    job.source_rel = "a.mp4";
    CaptionSegment segment;
    // The times are read from the words before the vector is moved into the segment below.
    segment.start = words.empty() ? 0 : words.front().start;
    segment.end = words.empty() ? 1 : words.back().end;
    segment.text = "texto";
    segment.words = std::move(words);
    job.segments.push_back(segment);
    job.style.font_family = "Inter";
    job.style.font_size = 64;
    job.style.base_color = "#ffffff";
    // Yellow is not symmetric, so it shows the byte order: ASS writes blue, green, red, which
    // gives 00FFFF.
    job.style.highlight_color = "#ffff00";
    return job;
}

// Returns the matching lines in script order, without their line breaks. A last line that has no
// line break is still looked at.
std::vector<std::string> lines_starting(const std::string& script, std::string_view prefix) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t end = script.find('\n', at);
        const std::string line = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.starts_with(prefix)) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

std::string style_line(const CaptionJob& job, std::uint32_t w = 1080, std::uint32_t h = 1920) {
    const auto lines = lines_starting(write_caption_ass(job, w, h, std::nullopt), "Style: ");
    return lines.empty() ? std::string() : lines.front();
}

// The n-th comma field of a line (0 is "Style: Default").
std::string field(const std::string& line, std::size_t n) {
    std::size_t at = 0;
    // The line must hold at least n commas. A failed find gives npos, and adding 1 wraps to 0, so
    // the walk would start again at the first field.
    for (std::size_t k = 0; k < n; ++k) at = line.find(',', at) + 1;
    return line.substr(at, line.find(',', at) - at);
}

TEST(AssWriter, OlaMundoHighlightsEachWordDuringItsOwnTime) {
    CaptionJob job = job_of({word(1.0, 1.4, "Olá"), word(1.5, 2.0, "mundo")});
    job.highlight = true;
    const auto dialogue = lines_starting(write_caption_ass(job, 1080, 1920, std::nullopt), "Dialogue: ");
    ASSERT_EQ(dialogue.size(), 1u);
    // The line runs until 2.30, 0.3 s past the last word. The position is the middle of 1080 and
    // 0.85 of 1920. Times inside \t are milliseconds from the start of the line: "mundo" lights up
    // at 1.5 - 1.0 = 500 and goes back at 1000. Equal start and end times switch the colour at
    // once instead of fading. "Olá" starts with the line, so it is lit from the outset and needs
    // only the switch back.
    EXPECT_EQ(dialogue[0],
              "Dialogue: 2,0:00:01.00,0:00:02.30,Default,,0,0,0,,{\\an5\\pos(540,1632)\\c&HFFFFFF&}"
              "{\\c&H00FFFF&\\t(400,400,\\c&HFFFFFF&)}Olá "
              "{\\c&HFFFFFF&\\t(500,500,\\c&H00FFFF&)\\t(1000,1000,\\c&HFFFFFF&)}mundo");
}

TEST(AssWriter, HeaderAndStyle) {
    CaptionJob job = job_of({word(0, 1, "a")});
    const std::string script = write_caption_ass(job, 1080, 1920, std::nullopt);
    EXPECT_TRUE(script.starts_with(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1080\nPlayResY: 1920\nScaledBorderAndShadow: yes\n"
        "WrapStyle: 0\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize,"));
    // Sizes stay as given because the height is 1920. In this format -1 means on, so the job is
    // bold by default; the 5 near the end centres the text on its position.
    EXPECT_EQ(
        style_line(job),
        "Style: Default,Inter,64,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0.0,"
        "0.0,5,0,0,0,1");
    EXPECT_NE(script.find("\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                          "Effect, Text\n"),
              std::string::npos);
    // The section appears only when font bytes are passed.
    EXPECT_EQ(script.find("[Fonts]"), std::string::npos);
}

TEST(AssWriter, StyleFieldsFromTheJob) {
    struct Case {
        const char* what;
        std::function<void(CaptionJob&)> change;
        std::size_t field;
        std::string expected;
        // Rows that leave this out use the height at which sizes are not scaled.
        std::uint32_t height = 1920;
    };
    // The field numbers count commas: 1 family, 2 size, 3 to 6 colours, 7 bold, 8 italic, 16
    // outline, 17 shadow. Sizes scale with height / 1920, so 60 at 1280 gives 40 and a border of 6
    // at 960 gives 3.0; the font size does not go below 8. ASS alpha counts transparency, the
    // reverse of CSS: 80 becomes FF - 80 = 7F.
    const std::vector<Case> cases{
        {"60 on 1280 px", [](CaptionJob& j) { j.style.font_size = 60; }, 2, "40", 1280},
        {"5 gives 8", [](CaptionJob& j) { j.style.font_size = 5; }, 2, "8"},
        {"600 is bold", [](CaptionJob& j) { j.style.font_weight = 600; }, 7, "-1"},
        {"599 is not", [](CaptionJob& j) { j.style.font_weight = 599; }, 7, "0"},
        {"italic", [](CaptionJob& j) { j.style.italic = true; }, 8, "-1"},
        {"quoted family", [](CaptionJob& j) { j.style.font_family = " 'Inter' "; }, 1, "Inter"},
        {"SANS-SERIF", [](CaptionJob& j) { j.style.font_family = "SANS-SERIF"; }, 1, "Arial"},
        {"empty family", [](CaptionJob& j) { j.style.font_family = "\"\""; }, 1, "Arial"},
        {"blank fontName",
         [](CaptionJob& j) {
             j.font_name = "   ";
             j.style.font_family = "serif";
         },
         1, "Arial"},
        {"fontName wins", [](CaptionJob& j) { j.font_name = " DejaVu Sans "; }, 1, "DejaVu Sans"},
        {"fontName loses commas and line breaks", [](CaptionJob& j) { j.font_name = "Evil,1\nDialogue: 0"; },
         1, "Evil1Dialogue: 0"},
        {"#abc", [](CaptionJob& j) { j.style.base_color = "#abc"; }, 3, "&H00CCBBAA"},
        {"a colour name is white", [](CaptionJob& j) { j.style.base_color = "red"; }, 3, "&H00FFFFFF"},
        {"RRGGBBAA", [](CaptionJob& j) { j.style.border_color = "#11223380"; }, 5, "&H7F332211"},
        {"outline", [](CaptionJob& j) { j.style.border_width = 6; }, 16, "3.0", 960},
        {"shadow", [](CaptionJob& j) { j.style.shadow_color = "#000000"; }, 6, "&H80000000"},
        {"shadow depth 16 by default", [](CaptionJob& j) { j.style.shadow_color = "#000000"; }, 17, "16.0"},
        {"shadow blur larger",
         [](CaptionJob& j) {
             j.style.shadow_color = "#000000";
             // Blur and offset are not added up: 30 and -4 give a depth of 30, not 34.
             j.style.shadow_blur = 30;
             j.style.shadow_offset_y = -4;
         },
         17, "30.0"},
    };
    for (const Case& c : cases) {
        CaptionJob job = job_of({word(0, 1, "a")});
        c.change(job);
        const std::string line = style_line(job, 1080, c.height);
        EXPECT_EQ(field(line, c.field), c.expected) << c.what << "\n" << line;
        // 22 commas separate the 23 fields of the format. A comma left in a font name would shift
        // each field after it, and a line break would start a line of its own.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 22) << c.what;
    }
}

TEST(AssWriter, Helpers) {
    // Times are rounded to hundredths before they are split up, so 59.999 carries into the minute
    // below instead of showing 60 seconds. Negative times become zero.
    EXPECT_EQ(ass_time(3723.456), "1:02:03.46");
    EXPECT_EQ(ass_time(-3), "0:00:00.00");
    EXPECT_EQ(ass_time(59.999), "0:01:00.00");
    // Braces would open an override block and a backslash would start a tag, so caption text must
    // not keep them. Both kinds of line break become blanks, since an event is one line.
    EXPECT_EQ(ass_safe_text("{\\b1}a\nb\rc"), "(b1)a b c");
    // Three digits are doubled, f80 to ff8800, and then turned round to 0088FF. The sign in front
    // is optional, and a text that is not a colour gives white.
    EXPECT_EQ(css_color_to_ass_tag("#f80"), "&H0088FF&");
    EXPECT_EQ(css_color_to_ass("ff8800", 0x80), "&H800088FF");
    EXPECT_EQ(css_color_to_ass("+ff8800", 0), "&H000088FF");
    EXPECT_EQ(css_color_to_ass("#123456789", 0), "&H00FFFFFF");
    EXPECT_EQ(css_color_to_ass("#", 0), "&H00FFFFFF");
    EXPECT_EQ(css_color_to_ass("#+", 0), "&H00FFFFFF");
    EXPECT_EQ(css_color_to_ass_tag("#ff000000"), "&H0000FF&");  // transparent red stays red
    // The alpha is (1 - opacity) * 255, rounded: 127.5 gives 128, and 0.6 gives 102. Opacities out
    // of range are clamped.
    EXPECT_EQ(alpha_of_opacity(0.5), 0x80);
    EXPECT_EQ(alpha_of_opacity(1), 0);
    EXPECT_EQ(alpha_of_opacity(0.6), 102);
    EXPECT_EQ(alpha_of_opacity(-2), 255);
    // The box is drawn from its rounded half size, so the width is even: 51 / 2 = 25.5 rounds to
    // 26 and gives 52.
    EXPECT_EQ(
        ass_box_drawing(100, 200, 51, 20, "#ff0000", 0.5),
        "{\\an5\\pos(100,200)\\bord0\\shad0\\1c&H0000FF&\\1a&H80&\\p1}m 0 0 l 52 0 l 52 20 l 0 20{\\p0}");
    // The list is walked in stored order and the last colour met is kept. A keyframe without a
    // colour changes nothing, so at 1.2 the first one still holds; before the first keyframe the
    // base colour applies.
    const std::vector<CaptionPosKeyframe> keyframes{
        {0, 0.5, 0.5, "#111111"}, {1, 0.5, 0.5, std::nullopt}, {2, 0.5, 0.5, "#222222"}, {1.5, 0, 0, "#333"}};
    EXPECT_EQ(keyframe_color_at(keyframes, "#fff", -1), "#fff");
    EXPECT_EQ(keyframe_color_at(keyframes, "#fff", 1.2), "#111111");
    EXPECT_EQ(keyframe_color_at(keyframes, "#fff", 1.7), "#111111");  // stops at 2, before the later 1.5
}

TEST(AssWriter, Chunks) {
    const auto events = [](CaptionJob job) {
        return lines_starting(write_caption_ass(job, 1080, 1920, std::nullopt), "Dialogue: ");
    };
    {
        // A pause above 0.6 s starts a new chunk even when the word limit of 5 is far from
        // reached.
        CaptionJob job = job_of({word(0, 0.5, "a"), word(1.2, 1.6, "b")});
        job.words_per_chunk = 5;
        EXPECT_EQ(events(job).size(), 2u) << "gap 0.7 s";
    }
    {
        // This makes sure that the two times differ by exactly the double 0.6; with a rounding
        // error the case would not test the limit itself.
        ASSERT_EQ(0.85 - 0.25, 0.6);
        CaptionJob job = job_of({word(0, 0.25, "a"), word(0.85, 1.6, "b")});
        job.words_per_chunk = 5;
        EXPECT_EQ(events(job).size(), 1u) << "a gap of exactly 0.6 s";
    }
    {
        // A limit of 0 works as 1. The first chunk would last until 0.2 + 0.3 = 0.5 but is cut at
        // 0.3, where the next one starts; the last one has no successor and keeps its full extra
        // time until 0.9.
        CaptionJob job = job_of({word(0, 0.2, "a"), word(0.3, 0.4, "b"), word(0.5, 0.6, "c")});
        job.words_per_chunk = 0;
        const auto lines = events(job);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].starts_with("Dialogue: 2,0:00:00.00,0:00:00.30,")) << lines[0];
        EXPECT_TRUE(lines[2].starts_with("Dialogue: 2,0:00:00.50,0:00:00.90,")) << lines[2];
    }
    {
        // Stored order, not time order: the next chunk starts before this one, which still lasts 0.01 s.
        CaptionJob job = job_of({word(2, 2.5, "a"), word(1, 1.5, "b")});
        job.words_per_chunk = 1;
        const auto lines = events(job);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with("Dialogue: 2,0:00:02.00,0:00:02.01,")) << lines[0];
    }
    {
        // Without words the text of the segment is shown for exactly its own time, with no extra
        // 0.3 s. The keyframe places it at 0.25 * 1080 = 270 and 0.5 * 1920 = 960 and also sets
        // its colour.
        CaptionJob job = job_of({});
        job.segments[0].text = "Sem {\\b1} palavras";
        job.style.uppercase = true;
        job.keyframes = {{0, 0.25, 0.5, "#00ff00"}};
        const auto lines = events(job);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(
            lines[0],
            "Dialogue: 2,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an5\\pos(270,960)\\c&H00FF00&}SEM (B1) "
            "PALAVRAS");
    }
    {
        CaptionJob job = job_of({word(0, 1, "a")});
        // The segment text stands in only when the job has no words; here the other segment has
        // one.
        CaptionSegment silent;
        silent.text = "nada";
        job.segments.push_back(silent);
        EXPECT_EQ(events(job).size(), 1u) << "a segment without words shows nothing";
    }
    {
        CaptionJob job = job_of({word(0, 1, "{\\b1}x\ny")});
        EXPECT_TRUE(events(job)[0].ends_with("}(b1)x y")) << events(job)[0];
    }
    {
        // Upper case has to work on characters, not bytes, or the accented letters would stay
        // small.
        CaptionJob job = job_of({word(0, 1, "ação")});
        job.style.uppercase = true;
        EXPECT_TRUE(events(job)[0].ends_with("}AÇÃO"));
    }
}

TEST(AssWriter, HighlightScale) {
    struct Case {
        double scale;
        const char* tags;
        double box_height;
    };
    // A scale of 1.004 rounds to 100 percent and writes no scale tags. The box is 1.15 times the
    // font size high and grows with a scale above 1, but a smaller scale does not shrink it.
    for (const Case& c : {Case{1.004, nullptr, 1.15 * 64}, Case{1.2, "\\fscx120\\fscy120", 1.15 * 64 * 1.2},
                          Case{0.8, "\\fscx80\\fscy80", 1.15 * 64}}) {
        CaptionJob job = job_of({word(0, 1, "a"), word(1, 2, "b")});
        job.highlight = true;
        job.style.highlight_scale = c.scale;
        job.style.highlight_box_color = "#0000ff";
        const auto lines = lines_starting(write_caption_ass(job, 1080, 1920, std::nullopt), "Dialogue: ");
        // One box for each of the two words comes first, then the text line.
        ASSERT_EQ(lines.size(), 3u);
        const std::string& text = lines[2];
        if (c.tags) {
            EXPECT_NE(text.find(std::string("\\c&H00FFFF&") + c.tags), std::string::npos) << text;
            EXPECT_NE(text.find("\\c&HFFFFFF&\\fscx100\\fscy100"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("\\fscx"), std::string::npos) << text;
        }
        // \q2 turns off automatic wrapping; a wrapped line would no longer match the boxes
        // measured for it.
        EXPECT_NE(text.find("\\q2}"), std::string::npos);
        // The expected height is rounded by halves, as in the drawing: 73.6 / 2 = 36.8 gives 37,
        // so the box is 74 high.
        const std::int64_t hh = std::llround(c.box_height / 2);
        EXPECT_NE(lines[0].find(" l 0 " + std::to_string(2 * hh) + "{"), std::string::npos) << lines[0];
    }
}

TEST(AssWriter, FontEmbedding) {
    // Three bytes become four characters, each holding six bits plus 33, so zero bits give "!".
    // The length is passed because the literal starts with a zero byte.
    EXPECT_EQ(ass_font_encoding(std::string("\x00\x00\x00", 3)), "!!!!\n");
    // A single byte gives two characters: 63 + 33 = 96 is the backquote, and the two remaining
    // bits, filled up to 48, give 81, the Q.
    EXPECT_EQ(ass_font_encoding("\xff"), "`Q\n");
    // 60 bytes fill a line of 80 characters exactly, and no empty line may follow it.
    EXPECT_EQ(ass_font_encoding(std::string(60, 'a')).find('\n'), 80u);
    EXPECT_EQ(ass_font_encoding(std::string(60, 'a')).size(), 81u);
    CaptionJob job = job_of({word(0, 1, "a")});
    // The bytes are embedded even though they are no font; only measuring depends on reading them.
    const std::string script = write_caption_ass(job, 1080, 1920, std::string_view("abc"));
    EXPECT_TRUE(script.ends_with("\n\n[Fonts]\nfontname: caption-embed.ttf\n" + ass_font_encoding("abc")));
    EXPECT_EQ(ass_font_encoding("abc").size(), 5u);
}

TEST(FontMetrics, DejaVuAdvancesAddUp) {
    const auto face = FontFace::parse(font_bytes(kDejaVu));
    ASSERT_TRUE(face);
    const double a = measure_text_width(40, &*face, "a");
    const double b = measure_text_width(40, &*face, "b");
    // This keeps the sum below from passing with widths of zero.
    EXPECT_GT(a, 10);
    // The width is the plain sum of the advances, with no kerning between the letters.
    EXPECT_DOUBLE_EQ(measure_text_width(40, &*face, "ab"), a + b);
    EXPECT_DOUBLE_EQ(measure_text_width(40, &*face, ""), 0);
    // U+E000 is in no font: half an em.
    EXPECT_DOUBLE_EQ(measure_text_width(40, &*face, "\xee\x80\x80"), 20);
    // Without a face each character counts 0.55 em. The text has four characters but six bytes, so
    // counting bytes would give a wider result.
    EXPECT_DOUBLE_EQ(measure_text_width(40, nullptr, "ação"), 40 * 4 * 0.55);
    EXPECT_DOUBLE_EQ(measure_text_width(40, nullptr, ""), 0);
    EXPECT_EQ(face->family_name(), "DejaVu Sans");
    EXPECT_EQ(font_family_name(font_bytes(kLiberation)), "Liberation Sans");
}

TEST(FontMetrics, InterMeasuresAtItsDefaultInstance) {
    // FreeType reads a memory face in place and makes no copy, so these bytes must outlive
    // FT_Done_Face.
    const std::string bytes = font_bytes(kInter);
    const auto face = FontFace::parse(bytes);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family_name(), "Inter");
    // FreeType's own reading of the font, at its default and at its heaviest design.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                 static_cast<FT_Long>(bytes.size()), 0, &ft),
              0);
    FT_MM_Var* axes = nullptr;
    ASSERT_EQ(FT_Get_MM_Var(ft, &axes), 0);
    std::vector<FT_Fixed> coords(axes->num_axis);
    for (FT_UInt k = 0; k < axes->num_axis; ++k) coords[k] = axes->axis[k].def;
    const FT_UInt glyph = FT_Get_Char_Index(ft, 'm');
    FT_Fixed at_default = 0;
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(ft, axes->num_axis, coords.data()), 0);
    // FT_LOAD_NO_SCALE gives the advance in font units, whatever the size.
    ASSERT_EQ(FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &at_default), 0);
    for (FT_UInt k = 0; k < axes->num_axis; ++k) coords[k] = axes->axis[k].maximum;
    FT_Fixed at_heaviest = 0;
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(ft, axes->num_axis, coords.data()), 0);
    ASSERT_EQ(FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &at_heaviest), 0);
    // The axis data belongs to the library's memory, so it is released before the library, as is
    // the face.
    FT_Done_MM_Var(library, axes);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    // If both designs had the same advance, the check below could not tell which one was measured.
    EXPECT_NE(at_default, at_heaviest);
    // With the em size as the font size the scale is 1, so the width is in font units like
    // FreeType's value.
    EXPECT_DOUBLE_EQ(measure_text_width(face->units_per_em(), &*face, "m"), static_cast<double>(at_default));
}

TEST(FontMetrics, TheCollectionsFirstFaceIsUsed) {
    const auto face = FontFace::parse(font_bytes(kMicroHei));
    ASSERT_TRUE(face);
    // The first face is proportional; the second, its monospaced sister, is not.
    EXPECT_LT(measure_text_width(40, &*face, "i"), measure_text_width(40, &*face, "m"));
    const auto name = face->family_name();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->find("Mono"), std::string::npos) << *name;
}

TEST(FontMetrics, NotAFontGivesNoFaceAndNoName) {
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
                          33);
    EXPECT_FALSE(FontFace::parse(png));
    EXPECT_FALSE(FontFace::parse(""));
    EXPECT_FALSE(font_family_name(png));
    CaptionJob job = job_of({word(0, 1, "ab")});
    job.highlight = true;
    job.style.highlight_box_color = "#00f";
    const std::string with_png = write_caption_ass(job, 1080, 1920, std::string_view(png));
    const std::string without = write_caption_ass(job, 1080, 1920, std::nullopt);
    // Same boxes as the estimate: only the font section differs.
    EXPECT_EQ(with_png.substr(0, with_png.find("\n[Fonts]")), without);
    // Two characters take 2 * 0.55 * 64 = 70.4 and the padding adds 23.04, 93.44 in all. Half of
    // it rounds to 47, so the box is 94 wide.
    const double estimate = (2 * 0.55 * 64 + 0.36 * 64);
    EXPECT_NE(without.find("m 0 0 l " + std::to_string(2 * std::llround(estimate / 2)) + " 0"),
              std::string::npos)
        << without;
}

TEST(FontMetrics, NamingTableWalk) {
    // Records: a Mac family name (skipped), a Windows one whose text is blanks, then the real one.
    const auto be16 = [](std::string& s, unsigned v) {
        s += static_cast<char>(v >> 8);
        s += static_cast<char>(v & 0xFF);
    };
    // Lays out a name table: version, record count, start of the storage, then the records. Each
    // record holds platform, encoding, language, name number, length and offset, the last two in
    // bytes. With three records the storage starts at 6 + 36 = 42.
    const auto table = [&](std::vector<std::array<unsigned, 6>> records, std::string storage) {
        std::string t;
        be16(t, 0);
        be16(t, static_cast<unsigned>(records.size()));
        be16(t, static_cast<unsigned>(6 + 12 * records.size()));
        for (const auto& r : records)
            for (unsigned v : r) be16(t, v);
        return t + storage;
    };
    // Big-endian UTF-16: two blanks at offset 0 and "Ab" at offset 4, so a record picks one of
    // them by its offset.
    const std::string utf16 = std::string("\0 \0 ", 4) + std::string("\0A\0b", 4);
    EXPECT_EQ(family_name_from_name_table(
                  table({{1, 0, 0, 1, 2, 0}, {3, 1, 0x409, 1, 4, 0}, {3, 1, 0x409, 1, 4, 4}}, utf16)),
              "Ab");
    // A record pointing outside the storage ends the walk.
    EXPECT_EQ(family_name_from_name_table(table({{3, 1, 0x409, 1, 40, 0}, {3, 1, 0x409, 1, 4, 4}}, utf16)),
              std::nullopt);
    // A platform above 4 ends it too; an odd length is passed over.
    EXPECT_EQ(family_name_from_name_table(table({{7, 1, 0, 1, 4, 4}, {3, 1, 0x409, 1, 4, 4}}, utf16)),
              std::nullopt);
    // Platform 0 is read as well. The first record has 3 bytes, which cannot be whole UTF-16
    // units, so the second one supplies the name.
    EXPECT_EQ(family_name_from_name_table(table({{0, 3, 0, 1, 3, 4}, {0, 3, 0, 1, 4, 4}}, utf16)), "Ab");
    // Encoding 10 of the Windows platform is not accepted, although the record points at the same
    // readable text.
    EXPECT_EQ(family_name_from_name_table(table({{3, 10, 0x409, 1, 4, 4}}, utf16)), std::nullopt);
}

TEST(FontExtension, NormalisedAndPlainOrNone) {
    // Blanks around the text and leading dots go first, then the letters become small. What
    // remains must be 1 to 10 plain ASCII characters: an inner blank, a slash or an accented
    // letter gives none, and so does an eleventh character.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {".TTF", "ttf"},
        {"..otf", "otf"},
        {" .Woff2 ", "woff2"},
        {"...", std::nullopt},
        {"t t", std::nullopt},
        {"ÁB", std::nullopt},
        {"abcdefghij", "abcdefghij"},
        {"abcdefghijk", std::nullopt},
        {"a/b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(font_extension(text), expected) << text;
}

}  // namespace
}  // namespace qv::caption_burn
