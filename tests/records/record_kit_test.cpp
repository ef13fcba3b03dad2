/*
 * Describes a few small enums and structs to the record kit, then checks how they are read from
 * JSON and written back. Text goes through parse into a Json tree, read_json turns the tree into a
 * record or a refusal, and write_json with the dump functions goes the other way. The json_enum
 * and json_record descriptions drive both directions, so the order of their entries decides the
 * key order written and the positions of the array form. Refusal texts are compared whole, so a
 * change of wording in the kit shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/records.h"

namespace qv::records {
namespace {

// Names are matched to the enumerators by position and with their case, so "dark" reads as Dark
// while "Dark" is an unknown variant.
enum class Shade { Light, Dark, Auto };
constexpr auto json_enum(Shade) {
    return enum_names<Shade>("Shade", "light", "dark", "auto");
}

enum class Side { Left, Right };
constexpr auto json_enum(Side) {
    // Besides "right", the form {"right": null} is accepted for this enum. Shade lacks the option
    // and refuses such a map, and a map with two keys is refused here as well.
    return enum_names<Side>("Side", "left", "right").also_unit_objects();
}

struct Point {
    double x = 0;
    double y = 0;

    static constexpr auto json_record() {
        return record<Point>("Point", field("x", &Point::x).required(), field("y", &Point::y).required());
    }
};

// The member initialisers are the defaults: a key that is absent and not required leaves them as
// they are, so shade stays Auto and volume 1.0.
struct Panel {
    std::string title;
    std::uint32_t width = 0;
    Shade shade = Shade::Auto;
    std::optional<std::string> note;
    std::vector<Point> points;
    bool pinned = false;
    float volume = 1.0f;
    std::optional<Side> side;

    static constexpr auto json_record() {
        // Reordering these entries changes both the written text and the meaning of the array
        // form. The omit options act on writing: an empty points, a false pinned and an unset side
        // leave no key, while an unset note is written as null.
        return record<Panel>("Panel",                                       //
                             field("title", &Panel::title).required(),      //
                             field("width", &Panel::width).required(),      //
                             field("shade", &Panel::shade),                 //
                             field("note", &Panel::note),                   //
                             field("points", &Panel::points).omit_empty(),  //
                             field("pinned", &Panel::pinned).omit_empty(),  //
                             field("volume", &Panel::volume),               //
                             field("side", &Panel::side).omit_absent());
    }
};

// The counterpart to Panel for stricter and looser rules. objects_only refuses the array form;
// null_is_default lets a null count keep its 3, while a null flag is refused because a bool has no
// such option here. A null text is simply an unset optional.
struct Strict {
    bool flag = false;
    std::optional<std::string> text;
    std::uint32_t count = 3;

    static constexpr auto json_record() {
        return record<Strict>("Strict", field("flag", &Strict::flag), field("text", &Strict::text),
                              field("count", &Strict::count).null_is_default())
            .objects_only();
    }
};

Json parse(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins) {
    auto parsed = parse_json(text, duplicates);
    // EXPECT is used because ASSERT cannot return from a function that yields a value. Refused
    // text marks the test as failed and the caller goes on with a null Json.
    EXPECT_TRUE(parsed) << parsed.error_text();
    return parsed ? parsed.value() : Json();
}

std::string refusal_of_panel(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins) {
    auto read = read_json<Panel>(parse(text, duplicates));
    // The word "read" stands for success, so a row whose document is unexpectedly accepted fails
    // with a visible difference.
    return read ? "read" : read.error_text();
}

TEST(RecordKit, RefusalTexts) {
    struct Case {
        const char* json;
        const char* refusal;
    };
    // A wrong kind is an "invalid type", the right kind outside its range an "invalid value":
    // 4294967296 is 2^32, one more than a u32 holds. Of several missing fields the first described
    // is named, so {} complains of title. An array that stops before the required fields are
    // filled is refused by its length, and one longer than the description is refused too.
    const Case cases[] = {
        {R"({"width": 5})", "missing field `title`"},
        {R"({})", "missing field `title`"},
        {R"({"title": "a"})", "missing field `width`"},
        {R"({"title": null, "width": 1})", "invalid type: null, expected a string"},
        {R"({"title": 7, "width": 1})", "invalid type: integer `7`, expected a string"},
        {R"({"title": "a", "width": "5"})", "invalid type: string \"5\", expected u32"},
        {R"({"title": "a", "width": 1080.0})", "invalid type: floating point `1080.0`, expected u32"},
        {R"({"title": "a", "width": 7e2})", "invalid type: floating point `700.0`, expected u32"},
        {R"({"title": "a", "width": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"title": "a", "width": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"title": "a", "width": 1, "shade": "Dark"})",
         "unknown variant `Dark`, expected one of `light`, `dark`, `auto`"},
        {R"({"title": "a", "width": 1, "shade": 2})", "invalid type: integer `2`, expected enum Shade"},
        {R"({"title": "a", "width": 1, "shade": {"dark": null}})", "invalid type: map, expected enum Shade"},
        {R"({"title": "a", "width": 1, "side": "up"})", "unknown variant `up`, expected `left` or `right`"},
        {R"({"title": "a", "width": 1, "side": {"left": null, "right": null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"title": "a", "width": 1, "shade": null})", "invalid type: null, expected enum Shade"},
        {R"({"title": "a", "width": 1, "pinned": "true"})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"title": "a", "width": 1, "points": {}})", "invalid type: map, expected a sequence"},
        {R"({"title": "a", "width": 1, "points": [{"x": 1}]})", "missing field `y`"},
        {R"({"title": "a", "width": 1, "points": [[1]]})",
         "invalid length 1, expected struct Point with 2 elements"},
        {R"({"title": "a", "width": 1, "points": [[1, 2, 3]]})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"title": "a", "width": 1, "points": [true]})",
         "invalid type: boolean `true`, expected struct Point"},
        {R"({"title": "a", "width": 1, "volume": "loud"})", "invalid type: string \"loud\", expected f32"},
        {R"("panel")", "invalid type: string \"panel\", expected struct Panel"},
        {R"(null)", "invalid type: null, expected struct Panel"},
        {R"(["a"])", "invalid length 1, expected struct Panel with 8 elements"},
        {R"(["a", 1, "dark", null, [], false, 0.5, "left", 9])",
         "invalid length 9, expected fewer elements in array"},
        {R"(["a", 1.5])", "invalid type: floating point `1.5`, expected u32"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal_of_panel(c.json), c.refusal) << c.json;
}

TEST(RecordKit, DuplicateKeysAreRefusedOnlyWhenKept) {
    const char* text = R"({"title": "a", "width": 1, "title": "b"})";
    // With Keep both title entries reach the record reader, which refuses the second. By default
    // the parser has already merged them, so the reader sees one title holding "b".
    EXPECT_EQ(refusal_of_panel(text, DuplicateKeys::Keep), "duplicate field `title`");
    auto last_wins = read_json<Panel>(parse(text));
    ASSERT_TRUE(last_wins);
    EXPECT_EQ(last_wins->title, "b");
    // A map inside a kept document still lets the later entry win.
    auto map = read_json<std::map<std::string, int>>(parse(R"({"k": 1, "k": 2})", DuplicateKeys::Keep));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("k"), 2);
}

TEST(RecordKit, ReadsDefaultsOptionalsAndArrayForm) {
    // The unknown key "extra" is skipped with everything nested in it, and a null note is the same
    // as no note.
    auto read =
        read_json<Panel>(parse(R"({"title": "t", "width": 3, "extra": {"deep": [1, 2]}, "note": null})"));
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(read->shade, Shade::Auto);
    EXPECT_FALSE(read->note);
    EXPECT_FLOAT_EQ(read->volume, 1.0f);

    // Elements are taken in the order of json_record, for the nested Point as well: [1, 2] gives x
    // 1 and y 2. The whole number 1 is accepted for the float volume.
    auto array = read_json<Panel>(parse(R"(["t", 3, "dark", "n", [[1, 2]], true, 1, {"right": null}])"));
    ASSERT_TRUE(array) << array.error_text();
    EXPECT_EQ(array->shade, Shade::Dark);
    EXPECT_EQ(array->note, "n");
    ASSERT_EQ(array->points.size(), 1u);
    EXPECT_EQ(array->points[0].y, 2.0);
    EXPECT_EQ(array->side, Side::Right);

    // Two elements cover the required title and width; the remaining six fields keep their
    // defaults.
    auto short_array = read_json<Panel>(parse(R"(["t", 3])"));
    ASSERT_TRUE(short_array) << short_array.error_text();
    EXPECT_EQ(short_array->shade, Shade::Auto);

    EXPECT_EQ(read_json<Strict>(parse("[true]")).error_text(),
              "invalid type: sequence, expected struct Strict");
    auto lenient = read_json<Strict>(parse(R"({"count": null, "text": null})"));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->count, 3u);
    EXPECT_EQ(read_json<Strict>(parse(R"({"flag": null})")).error_text(),
              "invalid type: null, expected a boolean");
}

TEST(RecordKit, WritesInKeyOrderWithOmissions) {
    Panel panel;
    panel.title = "t";
    panel.width = 1920;
    panel.volume = 0.1f;
    // The default shade is still written, as only fields with an omit option can disappear.
    EXPECT_EQ(write_compact(panel), R"({"title":"t","width":1920,"shade":"auto","note":null,"volume":0.1})");
    panel.points = {{1, 2.5}};
    panel.pinned = true;
    panel.side = Side::Left;
    panel.note = "n";
    EXPECT_EQ(write_compact(panel),
              R"({"title":"t","width":1920,"shade":"auto","note":"n","points":[{"x":1.0,"y":2.5}],)"
              R"("pinned":true,"volume":0.1,"side":"left"})");
    // What is written reads back to the same record.
    auto again = read_json<Panel>(write_json(panel));
    ASSERT_TRUE(again) << again.error_text();
    // Panel has no operator==, so the two records are compared through their written text.
    EXPECT_EQ(write_compact(*again), write_compact(panel));
}

// Shortest means the fewest digits that read back to the same value: 0.1 + 0.2 needs seventeen,
// while 0.3f must be judged as a float, since widening it to double first would show
// 0.30000001192092896. JSON has no NaN or infinity, hence the null.
TEST(RecordKit, NumbersAreWrittenShortestWithPointZeroAndNullWhenNotFinite) {
    EXPECT_EQ(dump_compact(write_json(1.0)), "1.0");
    EXPECT_EQ(dump_compact(write_json(10.0)), "10.0");
    EXPECT_EQ(dump_compact(write_json(0.1 + 0.2)), "0.30000000000000004");
    EXPECT_EQ(dump_compact(write_json(1.0f)), "1.0");
    EXPECT_EQ(dump_compact(write_json(0.3f)), "0.3");
    EXPECT_EQ(dump_compact(write_json(std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ(dump_compact(write_json(-std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(dump_compact(write_json(std::numeric_limits<float>::infinity())), "null");
    EXPECT_EQ(dump_compact(write_json(std::int64_t{-5})), "-5");
}

// Whatever reads must write back readably: a float that would round to infinity, or a value that is
// not finite, is refused rather than stored as a null that the next read refuses.
TEST(RecordKit, NumbersOutsideTheirRangeAreRefused) {
    EXPECT_EQ(read_json<float>(Json(1e39)).error_text(),
              "invalid value: floating point `1e+39`, expected a number in the f32 range");
    EXPECT_EQ(read_json<float>(Json(-1e39)).error_text(),
              "invalid value: floating point `-1e+39`, expected a number in the f32 range");
    // As a double, 3.4028235e38 lies slightly above the largest float but rounds to it, so it is
    // accepted. A value too small for a float, such as 1e-50, becomes zero and is not refused.
    EXPECT_EQ(read_json<float>(Json(3.4028235e38)).value(), std::numeric_limits<float>::max());
    EXPECT_EQ(read_json<float>(Json(1e-50)).value(), 0.0f);
    // An infinity can reach the reader only through a Json built in code, because the parser
    // already refuses 1e400 as out of range.
    EXPECT_EQ(read_json<double>(Json(std::numeric_limits<double>::infinity())).error_text(),
              "invalid value: floating point `inf`, expected a finite f64");
    EXPECT_EQ(parse_json("[1e400]").error_text(), "number out of range at line 1 column 5");
}

struct Insets {
    double top = 0;
    double left = 0;
    static constexpr auto json_record() {
        return record<Insets>("Insets", field("top", &Insets::top).omit_zero(),
                              field("left", &Insets::left).omit_zero());
    }
};

TEST(RecordKit, OmitZeroLeavesOutBothZerosButWritesNaN) {
    // -0.0 compares equal to zero, so it is left out and its sign is not kept. NaN equals nothing,
    // so it counts as non-zero and is written, as null.
    EXPECT_EQ(write_compact(Insets{0.0, -0.0}), "{}");
    EXPECT_EQ(write_compact(Insets{2.5, std::numeric_limits<double>::quiet_NaN()}),
              R"({"top":2.5,"left":null})");
}

TEST(RecordKit, PrettyLayoutHasTwoSpacesAndNoTrailingNewline) {
    Point p{1, 2};
    EXPECT_EQ(write_pretty(p), "{\n  \"x\": 1.0,\n  \"y\": 2.0\n}");
    // An empty list stays on one line even in the pretty layout.
    EXPECT_EQ(write_pretty(std::vector<Point>{}), "[]");
}

}  // namespace
}  // namespace qv::records

namespace qv::records {
namespace {

TEST(RecordKit, ReadsStraightFromText) {
    // read_json_text joins parsing and reading in one call. The choice about repeated keys is
    // handed to the parser, so the same text gives x = 3 or a refusal, and a parser refusal comes
    // through with its position.
    EXPECT_EQ(read_json_text<Point>(R"({"x": 1, "y": 2, "x": 3})")->x, 3.0);
    EXPECT_EQ(read_json_text<Point>(R"({"x": 1, "y": 2, "x": 3})", DuplicateKeys::Keep).error_text(),
              "duplicate field `x`");
    EXPECT_EQ(read_json_text<Point>(R"({"x": 1)").error_text(),
              "EOF while parsing a value at line 1 column 7");
}

}  // namespace
}  // namespace qv::records
