/*
 * Checks how the editor's records turn from JSON into structs and back: which text is refused and
 * in what words, what a missing or null value becomes, and which keys are written. Text goes
 * through parse into a Json, read or refusal makes a record or an error text of it, and rewritten
 * writes the record out compactly for comparison. Records are accepted both as objects and as
 * arrays of values in declaration order, so many cases come in both forms. No state passes between
 * the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editor/job.h"
#include "records/records.h"

namespace qv::editor {
namespace {

using records::DuplicateKeys;

// By default a repeated key is settled here, before a record reader sees it. Tests about repeats
// have to pass Keep, or the readers would have nothing to refuse.
Json parse(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins) {
    auto parsed = records::parse_json(text, duplicates);
    EXPECT_TRUE(parsed) << parsed.error_text() << " in " << text;
    // A failed parse is reported but not fatal: the caller goes on with a null document, so its
    // own check will usually fail too and show which record was being read.
    return parsed ? parsed.value() : Json();
}

template <class T>
T read(std::string_view text) {
    auto value = records::read_json<T>(parse(text));
    EXPECT_TRUE(value) << value.error_text() << " in " << text;
    // The default record on failure lets the test carry on after the reported error, so later
    // expectations may fail as a consequence of the first.
    return value ? std::move(value).value() : T{};
}

// The opposite of read: an error is the expected outcome and is not reported. Text that is
// accepted gives "read", which matches none of the expected messages, so a case that should be
// refused but is not fails visibly.
template <class T>
std::string refusal(std::string_view text) {
    auto value = records::read_json<T>(parse(text));
    return value ? "read" : value.error_text();
}

// Reading and writing in one step shows the normal form of a text: defaults filled in, unknown
// keys gone and keys in declaration order.
template <class T>
std::string rewritten(std::string_view text) {
    return records::write_compact(read<T>(text));
}

// An array form: the leading values, then `nulls` nulls.
std::string with_nulls(std::string_view leading, std::size_t nulls) {
    std::string text = "[" + std::string(leading);
    for (std::size_t i = 0; i < nulls; ++i) text += ", null";
    return text + "]";
}

// Every region field with a value it accepts, and one element more.
constexpr const char* kRegionArray47 =
    "[0, 0, 1, 1, 1, 0, false, 0, 0, 0, 0, 0, false, false, null, 0, 0, 0, 0, 0, 0, 0,"
    " null, null, null, null, null, null, null, null, null, 0, 0, 0, 0,"
    " null, null, null, null, null, null, [], null, null, null, null, 0]";

// The smallest region that can be read: these four keys are required and the others have defaults
// or may be absent.
constexpr std::string_view kRegion = R"({"x": 0, "y": 0, "width": 1, "height": 1})";

// The text is placed inside the array brackets as it stands, so it may hold several scenes divided
// by commas, or scenes in array form.
std::string job_with_scene(std::string_view scene) {
    return R"({"sourceRel": "a.mp4", "keyframes": [)" + std::string(scene) + "]}";
}

// Needs at least one member, since the comma before it is already written and JSON allows none at
// the end.
std::string region_with(std::string_view members) {
    return R"({"x": 0, "y": 0, "width": 1, "height": 1, )" + std::string(members) + "}";
}

struct Refusal {
    // A plain function pointer: the instances of refusal for different records share one
    // signature, so a single table can mix jobs, regions, assets and chat boxes.
    std::string (*read)(std::string_view);
    // Has to be valid JSON in itself, because the refusals meant here come from the record reader
    // and not from the parser.
    std::string json;
    // The whole message, compared exactly. A value is quoted with the type found: 3.0 is refused
    // for a u32 as floating point although it is whole, and 1e39 is refused because 32-bit floats
    // end near 3.4e38.
    std::string text;
};

// A wrong value is reported where it is met, a missing key only once the object has ended. With
// several keys missing, the first declared is named: a region with only y and width lacks x and
// height, and the message says x. Unknown keys are passed over, whatever they hold, and names are
// matched by case, so "Keyframes" does not count as keyframes.
TEST(EditorRecords, RefusalTextsAndTheirOrder) {
    // Arrays fail in two ways. One that ends before a required value names the struct and its full
    // number of elements, as ["a"] does for a job; one with too many values, such as 12 for the 11
    // of a job, asks for fewer. Null is refused for members that have a default but are not
    // optional, such as weight or videoAudioRanges: leaving the key out is fine, writing null is
    // not.
    const Refusal cases[] = {
        // Required keys are checked after the last key, in declaration order.
        {refusal<EditorJob>, R"({"sourceRel": "a"})", "missing field `keyframes`"},
        {refusal<EditorJob>, R"({})", "missing field `sourceRel`"},
        {refusal<EditorJob>, R"({"Keyframes": [], "sourceRel": "a", "version": {"any": 1}})",
         "missing field `keyframes`"},
        // A wrong value is met before the end of the object, so it wins over a missing key.
        {refusal<EditorJob>, R"({"audioMasterVolume": "1", "keyframes": []})",
         "invalid type: string \"1\", expected f32"},
        {refusal<EditorJob>, R"({"sourceRel": "a", "keyframes": [], "audioMasterVolume": null})",
         "invalid type: null, expected f32"},
        {refusal<EditorJob>, R"({"sourceRel": "a", "keyframes": [], "assets": null})",
         "invalid type: null, expected a sequence"},
        {refusal<EditorJob>, R"({"sourceRel": "a", "keyframes": [], "preserveOriginal": 1})",
         "invalid type: integer `1`, expected a boolean"},
        {refusal<EditorJob>, R"({"sourceRel": 5, "keyframes": []})",
         "invalid type: integer `5`, expected a string"},
        {refusal<EditorJob>, R"({"sourceRel": "a", "keyframes": [], "audioMasterVolume": 1e39})",
         "invalid value: floating point `1e+39`, expected a number in the f32 range"},
        {refusal<EditorJob>, R"(["a"])", "invalid length 1, expected struct EditorJob with 11 elements"},
        {refusal<EditorJob>, R"(["a", [], [], [], [], 1, false, [], false, [], false, 0])",
         "invalid length 12, expected fewer elements in array"},
        {refusal<EditorJob>, R"("a.mp4")", "invalid type: string \"a.mp4\", expected struct EditorJob"},
        // Scenes, rows and overlays.
        {refusal<EditorJob>, job_with_scene(R"({"startSeconds": 0, "endSeconds": 1}, {"startSeconds": 2})"),
         "missing field `endSeconds`"},
        {refusal<EditorJob>, job_with_scene(R"([0])"),
         "invalid length 1, expected struct EditorKeyframeRaw with 8 elements"},
        {refusal<EditorJob>, job_with_scene(R"([0, 1, null, null, null, null, null, null, null])"),
         "invalid length 9, expected fewer elements in array"},
        {refusal<EditorJob>,
         job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "overlay": {"file": "o.png"}})"),
         "missing field `kind`"},
        {refusal<EditorJob>,
         job_with_scene(
             R"({"startSeconds": 0, "endSeconds": 1, "overlay": {"file": "o.png", "kind": "Image"}})"),
         "unknown variant `Image`, expected one of `image`, `gif`, `video`"},
        {refusal<EditorJob>, job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "overlay": ["o.png"]})"),
         "invalid length 1, expected struct EditorOverlay with 2 elements"},
        {refusal<EditorJob>,
         job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "rows": [{"weight": 2}]})"),
         "missing field `regions`"},
        {refusal<EditorJob>, job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "rows": [[2]]})"),
         "invalid length 1, expected struct EditorRow with 2 elements"},
        {refusal<EditorJob>, job_with_scene(R"({"startSeconds": "0", "endSeconds": 1})"),
         "invalid type: string \"0\", expected f64"},
        {refusal<EditorJob>,
         job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "sceneTransition": {"duration": 1}})"),
         "missing field `kind`"},
        {refusal<EditorJob>,
         job_with_scene(
             R"({"startSeconds": 0, "endSeconds": 1, "sceneTransition": {"kind": "none", "duration": 1}})"),
         "unknown variant `none`, expected one of `fade`, `fadeBlack`, `fadeWhite`, `dissolve`, `wipeLeft`, "
         "`wipeRight`, `slideLeft`, `slideRight`, `circleOpen`, `zoomIn`, `pixelize`, `smoothLeft`"},
        {refusal<EditorJob>,
         job_with_scene(R"({"startSeconds": 0, "endSeconds": 1, "sceneTransition": ["fade"]})"),
         "invalid length 1, expected struct SceneTransition with 2 elements"},
        // Regions.
        {refusal<EditorRegion>, R"({"x": 0, "y": 0, "width": 1})", "missing field `height`"},
        {refusal<EditorRegion>, R"({"y": 0, "width": 1})", "missing field `x`"},
        {refusal<EditorRegion>, R"([0, 0, 1])",
         "invalid length 3, expected struct EditorRegion with 46 elements"},
        {refusal<EditorRegion>, kRegionArray47, "invalid length 47, expected fewer elements in array"},
        {refusal<EditorRegion>, R"(true)", "invalid type: boolean `true`, expected struct EditorRegion"},
        {refusal<EditorRegion>, region_with(R"("objectFit": "Cover")"),
         "unknown variant `Cover`, expected one of `cover`, `contain`, `fill`"},
        {refusal<EditorRegion>, region_with(R"("objectFit": 1)"),
         "invalid type: integer `1`, expected enum ObjectFit"},
        {refusal<EditorRegion>, region_with(R"("outBorderColor": 1.5)"),
         "invalid type: floating point `1.5`, expected u32"},
        {refusal<EditorRegion>, region_with(R"("outBorderColor": 3.0)"),
         "invalid type: floating point `3.0`, expected u32"},
        {refusal<EditorRegion>, region_with(R"("outBorderColor": -1)"),
         "invalid value: integer `-1`, expected u32"},
        {refusal<EditorRegion>, region_with(R"("outShadowColor": 4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {refusal<EditorRegion>, region_with(R"("videoAudioRanges": null)"),
         "invalid type: null, expected a sequence"},
        {refusal<EditorRegion>, region_with(R"("weight": null)"), "invalid type: null, expected f64"},
        {refusal<EditorRegion>, region_with(R"("detached": null)"), "invalid type: null, expected a boolean"},
        {refusal<EditorRegion>, region_with(R"("videoVolume": "1")"),
         "invalid type: string \"1\", expected f32"},
        {refusal<EditorRegion>, region_with(R"("videoVolume": -1e39)"),
         "invalid value: floating point `-1e+39`, expected a number in the f32 range"},
        {refusal<EditorRegion>, region_with(R"("videoAudioRanges": [{"startSeconds": 0, "endSeconds": 1}])"),
         "missing field `volume`"},
        {refusal<EditorRegion>, region_with(R"("videoAudioRanges": [[0, 1]])"),
         "invalid length 2, expected struct EditorRegionVideoRange with 3 elements"},
        {refusal<EditorRegion>,
         region_with(R"("videoAudioRanges": [{"startSeconds": 0, "endSeconds": 1, "volume": 1e39}])"),
         "invalid value: floating point `1e+39`, expected a number in the f32 range"},
        {refusal<EditorRegion>, region_with(R"("grade": {"brightness": null})"),
         "invalid type: null, expected f64"},
        {refusal<EditorRegion>, region_with(R"("grade": [1, 1, 1, 0, 0, 0, 0])"),
         "invalid length 7, expected fewer elements in array"},
        {refusal<EditorRegion>, region_with(R"("transition": {"inKind": "Fade"})"),
         "unknown variant `Fade`, expected one of `none`, `fade`, `zoom`, `fadeZoom`, `slide`, `fadeSlide`"},
        {refusal<EditorRegion>, region_with(R"("transition": {"inDuration": null})"),
         "invalid type: null, expected f64"},
        {refusal<EditorRegion>, region_with(R"("transition": {"inEasing": "in"})"),
         "unknown variant `in`, expected one of `linear`, `out`, `inOut`"},
        {refusal<EditorRegion>, region_with(R"("transition": {"outDirection": "north"})"),
         "unknown variant `north`, expected one of `left`, `right`, `up`, `down`"},
        {refusal<EditorRegion>, region_with(R"("zoom": {"keys": [{"ease": "Hold"}]})"),
         "unknown variant `Hold`, expected one of `linear`, `in`, `out`, `inOut`, `hold`"},
        {refusal<EditorRegion>, region_with(R"("zoom": {"keys": null})"),
         "invalid type: null, expected a sequence"},
        {refusal<EditorRegion>, region_with(R"("zoom": "in")"),
         "invalid type: string \"in\", expected struct RegionZoom"},
        {refusal<EditorRegion>, region_with(R"("zoom": {"keys": [{"scale": null}]})"),
         "invalid type: null, expected f64"},
        // Assets and audio.
        {refusal<EditorAsset>,
         R"({"file": "a.png", "kind": "image", "startSeconds": 0, "endSeconds": 1, "x": 0, "y": 0, "width": 1})",
         "missing field `height`"},
        {refusal<EditorAsset>, R"({"startSeconds": 0})", "missing field `file`"},
        {refusal<EditorAsset>, R"(["a.png", "image", 0, 1, 0, 0, 1])",
         "invalid length 7, expected struct EditorAsset with 33 elements"},
        {refusal<EditorAsset>, with_nulls(R"("a.png", "image", 0, 1, 0, 0, 1, 1)", 26),
         "invalid length 34, expected fewer elements in array"},
        {refusal<EditorAsset>, R"(["a.png", "Image", 0, 1, 0, 0, 1, 1])",
         "unknown variant `Image`, expected one of `image`, `gif`, `shape`, `text`"},
        {refusal<EditorAsset>, R"(["a.png", {"image": 1}, 0, 1, 0, 0, 1, 1])",
         "invalid type: integer `1`, expected unit variant"},
        {refusal<EditorAsset>, R"(["a.png", {}, 0, 1, 0, 0, 1, 1])",
         "invalid value: map, expected map with a single key"},
        {refusal<EditorAsset>, R"(["a.png", "image", 0, 1, 0, 0, 1, 1, null, "false"])",
         "invalid type: string \"false\", expected a boolean"},
        {refusal<EditorAudio>, R"({"startSeconds": 1})", "missing field `file`"},
        {refusal<EditorAudio>, R"({"file": "a.mp3", "startSeconds": 0, "endSeconds": 1, "volume": null})",
         "invalid type: null, expected f32"},
        {refusal<EditorAudio>, R"({"file": "a.mp3", "startSeconds": 0, "endSeconds": 1, "ranges": null})",
         "invalid type: null, expected a sequence"},
        {refusal<EditorAudio>, R"(["a.mp3", 2])",
         "invalid length 2, expected struct EditorAudio with 6 elements"},
        {refusal<EditorAudio>,
         R"({"file": "a.mp3", "startSeconds": 0, "endSeconds": 1, "ranges": [{"startSeconds": 0}]})",
         "missing field `endSeconds`"},
        {refusal<EditorJob>, R"({"sourceRel": "a", "keyframes": [], "audioRanges": [[0, 1]]})",
         "invalid length 2, expected struct EditorAudioRange with 3 elements"},
        // Chat boxes.
        {refusal<ChatBoxRender>,
         R"({"x": 0, "y": 0, "width": 1, "height": 1, "startSeconds": 0, "endSeconds": 1, "frames": []})",
         "missing field `blankFile`"},
        {refusal<ChatBoxRender>,
         R"({"x": 0, "y": 0, "width": 1, "height": 1, "startSeconds": 0, "endSeconds": 1, "blankFile": "b.png"})",
         "missing field `frames`"},
        {refusal<ChatBoxRender>, R"([0, 0, 1, 1, 0, 1])",
         "invalid length 6, expected struct ChatBoxRender with 13 elements"},
        {refusal<ChatBoxRender>, R"([0, 0, 1, 1, 0, 1, 0, "b.png", null, [["c.png", 1]]])",
         "invalid length 2, expected struct CaptionFrameRef with 3 elements"},
        {refusal<ChatBoxRender>, R"([0, 0, 1, 1, 0, 1, 0, "b.png", null, [{"start": 0, "end": 1}]])",
         "missing field `file`"},
        {refusal<ChatBoxRender>, R"([0, 0, 1, 1, 0, 1, 0, "b.png", null, [], {"outKind": null}])",
         "invalid type: null, expected enum TransitionKind"},
        {refusal<ChatBoxRender>, R"([0, 0, 1, 1, 0, 1, null, "b.png", null, []])",
         "invalid type: null, expected f64"},
    };
    // The JSON is printed on failure because many cases expect the same message and could not be
    // told apart by it.
    for (const auto& c : cases) EXPECT_EQ(c.read(c.json), c.text) << c.json;
}

// Some keys are written even at their defaults, others only when they hold something: an empty
// captionFrames or chatBoxes appears, an empty assets or audioRanges does not.
TEST(EditorRecords, MinimalJobIsWrittenWithItsAlwaysKeysInOrder) {
    const std::string expected =
        R"({"sourceRel":"a.mp4","keyframes":[],"audioMasterVolume":1.0,"preserveOriginal":false,)"
        R"("captionFrames":[],"captionPending":false,"chatBoxes":[],"chatPending":false})";
    // The unknown version key is read without complaint and is not written back.
    EXPECT_EQ(rewritten<EditorJob>(R"({"sourceRel": "a.mp4", "keyframes": [], "version": 3})"), expected);
    // An array may end early once the required values are there; the members after them take their
    // defaults.
    EXPECT_EQ(rewritten<EditorJob>(R"(["a.mp4", []])"), expected);
    EXPECT_EQ(
        rewritten<EditorJob>(R"({"keyframes": [], "sourceRel": "a.mp4", "assets": [], "audioRanges": []})"),
        expected);
}

// A 32-bit value is written with the fewest digits that lead back to it. Widened to 64 bits first,
// 0.1 would come out as 0.10000000149011612, and a stored job would change its text merely by
// being saved.
TEST(EditorRecords, ThirtyTwoBitNumbersAreWrittenAtTheirOwnPrecision) {
    struct Case {
        const char* volume;
        const char* written;
    };
    // 0.123456789 has more digits than 32 bits can tell apart, so it shortens to 0.12345679.
    // 3.4028235e38 is the largest finite value and must still be accepted. 1e-50 lies below the
    // smallest one and becomes 0 instead of an error, unlike a number that is too large.
    const Case cases[] = {{"0.1", "0.1"},
                          {"1", "1.0"},
                          {"2", "2.0"},
                          {"0.123456789", "0.12345679"},
                          {"3.4028235e38", "3.4028235e+38"},
                          {"1e-50", "0.0"}};
    for (const auto& c : cases) {
        auto job = read<EditorJob>(
            std::string(R"({"sourceRel": "a", "keyframes": [], "audioMasterVolume": )") + c.volume + "}");
        auto written = records::write_json(job);
        EXPECT_EQ(dump_compact(written["audioMasterVolume"]), c.written) << c.volume;
        // What was written reads back to the same 32-bit value.
        EXPECT_EQ(records::read_json<EditorJob>(written)->audio_master_volume, job.audio_master_volume);
    }
}

// A scene may hold rows or the flat list of regions, but the struct only has rows, so reading
// converts. The three scenes cover rows present, only regions present, and neither.
TEST(EditorRecords, ScenesAreConvertedToRowsWhenRead) {
    auto job = read<EditorJob>(job_with_scene(
        R"({"startSeconds": 0, "endSeconds": 1, "rows": [], "regions": [{"x": 0, "y": 0, "width": 1, "height": 1}]},)"
        R"({"startSeconds": 1, "endSeconds": 2, "regions": [)"
        R"({"x": 0, "y": 0, "width": 1, "height": 0.5, "weight": 2}, {"x": 0, "y": 0.5, "width": 1, "height": 0.5, "weight": 1}]},)"
        R"([2, 3])"));
    // Has to hold before the scenes are indexed below.
    ASSERT_EQ(job.keyframes.size(), 3u);
    // The key rows decides by being present, not by its content: an empty list wins, and the
    // region beside it is ignored.
    EXPECT_TRUE(job.keyframes[0].rows.empty());
    ASSERT_EQ(job.keyframes[1].rows.size(), 2u);
    // The two regions lie one above the other, so each gets a row of its own and the row takes
    // over its weight. The heights are both 0.5, which shows that 2 and 1 come from the weights
    // and not from the layout.
    EXPECT_EQ(job.keyframes[1].rows[0].weight, 2.0);
    EXPECT_EQ(job.keyframes[1].rows[1].weight, 1.0);
    ASSERT_EQ(job.keyframes[1].rows[1].regions.size(), 1u);
    EXPECT_EQ(job.keyframes[1].rows[1].regions[0].y, 0.5);
    EXPECT_TRUE(job.keyframes[2].rows.empty());
    // "regions" is never written; the flat layout comes back as rows.
    EXPECT_EQ(dump_compact(records::write_json(job.keyframes[1])["rows"][0]),
              R"({"weight":2.0,"regions":[{"x":0.0,"y":0.0,"width":1.0,"height":0.5,"weight":2.0,"outX":0.0,)"
              R"("outY":0.0,"outWidth":0.0,"outHeight":0.0,"outBorderColor":0}]})");
}

// Absent, null and empty are told apart here: a null overlay counts as absent and is not written,
// a row without a weight gets 1, and an empty list of regions is kept.
TEST(EditorRecords, ScenePresenceRules) {
    auto scene = read<EditorKeyframe>(
        R"({"startSeconds": 0, "endSeconds": 1, "rows": [{"regions": []}], "overlay": null, "name": " Cena 1 ", "accentColor": "#FFF"})");
    EXPECT_FALSE(scene.overlay);
    // The name is kept with its outer spaces; reading does not trim it.
    EXPECT_EQ(scene.name, " Cena 1 ");
    EXPECT_EQ(scene.rows[0].weight, 1.0);
    EXPECT_EQ(
        records::write_compact(scene),
        R"({"startSeconds":0.0,"endSeconds":1.0,"rows":[{"weight":1.0,"regions":[]}],"name":" Cena 1 ","accentColor":"#FFF"})");
    // In array form a null holds the place of a value that is not given, so that the overlay can
    // stand fifth. A variant may be written as a map with a single key whose value is null.
    auto overlay = read<EditorKeyframe>(R"([0, 1, null, null, {"file": "o.gif", "kind": {"gif": null}}])");
    // Guards the arrow on the next line, which must not be used on an empty optional.
    ASSERT_TRUE(overlay.overlay);
    EXPECT_EQ(overlay.overlay->kind, OverlayKind::Gif);
    auto transition =
        read<EditorKeyframe>(R"({"startSeconds": 0, "endSeconds": 1, "sceneTransition": ["dissolve", 1]})");
    EXPECT_EQ(transition.scene_transition,
              (merge::SceneTransition{merge::SceneTransitionKind::Dissolve, 1.0}));
}

// A region has 46 members, yet only ten keys are always written. The others follow one of two
// rules: a plain number or flag is left out at 0 or false, an optional one when it is absent.
TEST(EditorRecords, RegionDefaultsAndOmissions) {
    const std::string ten_keys =
        R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"weight":1.0,"outX":0.0,"outY":0.0,"outWidth":0.0,)"
        R"("outHeight":0.0,"outBorderColor":0})";
    EXPECT_EQ(rewritten<EditorRegion>(kRegion), ten_keys);
    EXPECT_EQ(rewritten<EditorRegion>("[0, 0, 1, 1]"), ten_keys);
    // Compares the structs as well, since a difference in a member that is left out at its default
    // would not show in the text.
    EXPECT_EQ(read<EditorRegion>("[0, 0, 1, 1]"), read<EditorRegion>(kRegion));
    // null is absent for the optionals, and absent ones are never written as null
    EXPECT_EQ(
        rewritten<EditorRegion>(region_with(
            R"("objectFit": null, "outBorderColorTop": null, "videoVolume": null, "grade": null, "zoom": null)")),
        ten_keys);
    // numbers equal to 0 (negative zero too) and false flags are left out; a present optional 0 is written
    EXPECT_EQ(rewritten<EditorRegion>(
                  region_with(R"("blur": -0.0, "detached": false, "flipX": false, "cropBlur": 0)")),
              ten_keys);
    // weight belongs to the ten fixed keys, so its 0 is written where a blur of 0 would be left
    // out. outBorderWidthTop is optional, so its 0 is a real choice and stays.
    EXPECT_EQ(rewritten<EditorRegion>(
                  region_with(R"("weight": 0, "blur": 2.5, "flipY": true, "outBorderWidthTop": 0)")),
              R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"weight":0.0,"blur":2.5,"outX":0.0,"outY":0.0,)"
              R"("outWidth":0.0,"outHeight":0.0,"flipY":true,"outBorderColor":0,"outBorderWidthTop":0.0})");
    EXPECT_EQ(read<EditorRegion>(region_with(R"("objectFit": {"fill": null})")).object_fit, ObjectFit::Fill);
    // JSON has no hexadecimal numbers, so colours travel as plain integers: 16711680 is 255 ×
    // 65536, or 0xFF0000.
    EXPECT_EQ(read<EditorRegion>(region_with(R"("outBorderColor": 16711680)")).out_border_color, 0xFF0000u);
    // An empty zoom object is not the same as null: it is present, with no keys, and has to be
    // written again as such.
    EXPECT_EQ(
        rewritten<EditorRegion>(region_with(R"("zoom": {}, "videoVolume": 1)")),
        R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"weight":1.0,"outX":0.0,"outY":0.0,"outWidth":0.0,)"
        R"("outHeight":0.0,"outBorderColor":0,"videoVolume":1.0,"zoom":{"keys":[]}})");
}

// These records have no required members, so {} and [] are both complete. They are also written in
// full, so the text spells the defaults out and does not depend on them when it is read again.
TEST(EditorRecords, MotionRecordsReadEmptyObjectsAsTheirDefaults) {
    EXPECT_EQ(
        rewritten<RegionTransition>("{}"),
        R"({"inKind":"none","inDuration":0.5,"inEasing":"out","inZoom":1.15,"inDirection":"left",)"
        R"("outKind":"none","outDuration":0.5,"outEasing":"out","outZoom":1.15,"outDirection":"left"})");
    EXPECT_EQ(rewritten<ZoomKey>("{}"), R"({"t":0.0,"scale":1.0,"x":0.5,"y":0.5,"ease":"inOut","blur":0.0})");
    EXPECT_EQ(rewritten<RegionGrade>("[]"),
              R"({"brightness":1.0,"contrast":1.0,"saturation":1.0,"hue":0.0,"sepia":0.0,"invert":0.0})");
    EXPECT_EQ(rewritten<RegionZoom>("{}"), R"({"keys":[]})");
    EXPECT_EQ(read<RegionTransition>(R"({"inDirection": {"down": null}})").in_direction,
              TransitionDirection::Down);
    // Two values fill the first two members, kind and duration of the way in; the rest, down to
    // out_zoom, keep their defaults.
    auto partial = read<RegionTransition>(R"(["fade", 2])");
    EXPECT_EQ(partial.in_kind, TransitionKind::Fade);
    EXPECT_EQ(partial.in_duration, 2.0);
    EXPECT_EQ(partial.out_zoom, 1.15);
}

// Optional members of an asset are written whenever they are present, even when they hold false,
// in contrast to the plain flags of a region.
TEST(EditorRecords, AssetAndAudioPresence) {
    const char* eight =
        R"({"file":"a.png","kind":"gif","startSeconds":0.0,"endSeconds":1.0,"x":0.0,"y":0.0,"width":1.0,"height":1.0})";
    // The text is already in normal form, so it doubles as its own expected result.
    EXPECT_EQ(rewritten<EditorAsset>(eight), eight);
    // The ninth value, null, leaves its member absent, while the tenth, false, sets flipX. Only
    // the second is written back.
    EXPECT_EQ(
        rewritten<EditorAsset>(R"(["a.png", "gif", 0, 1, 0, 0, 1, 1, null, false, null, null, null])"),
        R"({"file":"a.png","kind":"gif","startSeconds":0.0,"endSeconds":1.0,"x":0.0,"y":0.0,"width":1.0,)"
        R"("height":1.0,"flipX":false})");
    // The null leaves opacity absent, and "Opacity" is an unknown key because of its capital, so
    // its 0.5 must not slip in.
    EXPECT_FALSE(
        read<EditorAsset>(R"({"file":"a.png","kind":"image","startSeconds":0,"endSeconds":1,"x":0,"y":0,)"
                          R"("width":1,"height":1,"opacity":null,"Opacity":0.5})")
            .opacity);

    // Three of the six values are enough. The volume falls back to 1 and is written; the empty
    // ranges and the absent path are not.
    auto audio = read<EditorAudio>(R"(["a.mp3", 2, 5])");
    EXPECT_EQ(audio.volume, 1.0f);
    EXPECT_TRUE(audio.ranges.empty());
    EXPECT_FALSE(audio.ephemeral_path);
    EXPECT_EQ(records::write_compact(audio),
              R"({"file":"a.mp3","startSeconds":2.0,"endSeconds":5.0,"volume":1.0})");
    // Reading does not limit the numbers: a range that starts at −3 and a volume of 2 come back as
    // they were given. The range is read from an array but written as an object.
    EXPECT_EQ(
        rewritten<EditorAudio>(
            R"({"file": "a.mp3", "startSeconds": 0, "endSeconds": 1, "volume": 0.1, "ranges": [[-3, 1, 2]], "ephemeralPath": null})"),
        R"({"file":"a.mp3","startSeconds":0.0,"endSeconds":1.0,"volume":0.1,)"
        R"("ranges":[{"startSeconds":-3.0,"endSeconds":1.0,"volume":2.0}]})");
}

// Two optionals of one record behave differently: an absent maskFile is written as null, an absent
// transition has no key at all. Code that reads this text has to expect both.
TEST(EditorRecords, ChatBoxWritesMaskAsNullAndLeavesOutAnAbsentTransition) {
    const char* text =
        R"({"x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4, "startSeconds": 1, "endSeconds": 2,)"
        R"( "blankFile": "b.png", "maskFile": null, "frames": [["f.png", 1, 2]], "transition": null})";
    auto box = read<ChatBoxRender>(text);
    EXPECT_EQ(box.blur, 0.0);
    const std::string written = records::write_compact(box);
    EXPECT_EQ(written,
              R"({"x":0.1,"y":0.2,"width":0.3,"height":0.4,"startSeconds":1.0,"endSeconds":2.0,"blur":0.0,)"
              R"("blankFile":"b.png","maskFile":null,"frames":[{"file":"f.png","start":1.0,"end":2.0}]})");
    // Reading the normal form again must give an equal box, so neither the null nor the missing
    // key loses anything.
    EXPECT_EQ(read<ChatBoxRender>(written), box);
    // The transition stands eleventh and names only outKind; the members it leaves out take the
    // defaults of RegionTransition.
    auto faded = read<ChatBoxRender>(R"([0, 0, 1, 1, 0, 1, 0, "b.png", "m.png", [], {"outKind": "fade"}])");
    ASSERT_TRUE(faded.transition);
    EXPECT_EQ(faded.transition->out_kind, TransitionKind::Fade);
    EXPECT_EQ(faded.transition->in_kind, TransitionKind::None);
    EXPECT_EQ(faded.transition->out_duration, 0.5);
    EXPECT_EQ(serialize_chat_boxes({}), "[]");
    EXPECT_EQ(serialize_chat_boxes_pretty({}), "[]");
    // A list of boxes is the compact form of each box inside brackets, so the text of a lone box
    // can be reused here.
    EXPECT_EQ(serialize_chat_boxes({box}), "[" + written + "]");
}

// Two policies for one fault: a stored job takes the last of the repeated values and still opens,
// a chat file is refused. Both start from a document that has kept the repeats.
TEST(EditorRecords, RepeatedKeysWinInStoredJobsAndAreRefusedInChatFiles) {
    const char* job_text = R"({"sourceRel": "a.mp4", "keyframes": [], "sourceRel": "b.mp4"})";
    // The plain record reader is the strict one; taking the last value is something the stored
    // reader adds.
    auto strict = records::read_json<EditorJob>(parse(job_text, DuplicateKeys::Keep));
    EXPECT_EQ(strict.error_text(), "duplicate field `sourceRel`");
    auto stored = read_stored_editor_job(parse(job_text, DuplicateKeys::Keep));
    ASSERT_TRUE(stored) << stored.error_text();
    // Two levels are checked in turn: first that reading succeeded, then that there is a job in
    // the result.
    ASSERT_TRUE(*stored);
    EXPECT_EQ((*stored)->source_rel, "b.mp4");

    // A stored null means that there is no job, which is a success with an empty optional and not
    // an error.
    auto none = read_stored_editor_job(Json(nullptr));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // Leniency ends at repeated keys: a region deep inside that lacks its height still makes the
    // whole job unreadable.
    EXPECT_EQ(
        read_stored_editor_job(
            parse(
                R"({"sourceRel": "a.mp4", "keyframes": [{"startSeconds": 0, "endSeconds": 1, "rows": [{"regions": [{"x": 0, "y": 0, "width": 1}]}]}]})"))
            .error_text(),
        "missing field `height`");

    const char* box =
        R"({"x": 0, "x": 1, "y": 0, "width": 1, "height": 1, "startSeconds": 0, "endSeconds": 1, "blankFile": "b.png", "frames": []})";
    // The function takes text, not a Json, so it parses for itself and the repeat is still there
    // when the boxes are read.
    EXPECT_EQ(read_chat_boxes_text(std::string("[") + box + "]").error_text(), "duplicate field `x`");
    // Only known members are checked for repeats; an unknown key is passed over however often it
    // occurs.
    auto unknown_twice = read_chat_boxes_text(
        R"([{"extra": 1, "extra": 2, "x": 0, "y": 0, "width": 1, "height": 1, "startSeconds": 0, "endSeconds": 1, "blankFile": "b.png", "frames": []}])");
    EXPECT_TRUE(unknown_twice) << unknown_twice.error_text();
    // Text that is no JSON comes back through the same error as a refused record, with the
    // parser's line and column.
    EXPECT_EQ(read_chat_boxes_text("[").error_text(), "EOF while parsing a value at line 1 column 1");
}

}  // namespace
}  // namespace qv::editor
