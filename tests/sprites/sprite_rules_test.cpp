// The pure rules of a sprite build: mode and interval, the counts read back from ffmpeg, the filter
// and output texts, and which stored indexes still count.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>

#include "sprites/sprite_index.h"
#include "sprites/static_build.h"
#include "support/temp_dir.h"

namespace qv::sprites {
namespace {

namespace fs = std::filesystem;

// A table of durations and key frame spacings against the expected plan. Sources longer than 2700
// s go to key frame mode whatever the spacing; shorter ones need a known spacing that is close
// enough.
TEST(SpritePlan, ModeAndIntervalFollowDurationAndKeyFrameSpacing) {
    struct Case {
        double duration;
        std::optional<double> spacing;
        SpriteMode mode;
        double interval;
    };
    // The expected intervals follow duration / 600 held between 1 and 10: 1200 s gives 2, 30 s
    // gives 1, 90000 s gives 10. In key frame mode a wider spacing raises the value, again up to
    // 10, so 1800 s with key frames 4.4 s apart takes 4.4 and not 3. The row {600, 2} passes only
    // through the 3 s rule, since 1.5 × 1 is below 2.
    const Case cases[] = {
        {1200, 2, SpriteMode::Keyframe, 2},    // dense key frames
        {1200, 4, SpriteMode::Full, 2},        // 4 > 1.5 × 2
        {1200, 3, SpriteMode::Keyframe, 3},    // at most 3 s apart
        {3600, 12, SpriteMode::Keyframe, 10},  // long source; spacing capped at 10
        {3000, std::nullopt, SpriteMode::Keyframe, 5},
        {2700, std::nullopt, SpriteMode::Full, 4.5},  // exactly 2700 s is not long
        {2700.5, std::nullopt, SpriteMode::Keyframe, 2700.5 / 600},
        {600, 2, SpriteMode::Keyframe, 2},
        {30, std::nullopt, SpriteMode::Full, 1},
        {0, std::nullopt, SpriteMode::Full, 1},  // unknown length
        {90000, 0.5, SpriteMode::Keyframe, 10},  // interval clamped to 10
        {6000, 14, SpriteMode::Keyframe, 10},    // over 1.5 × 10 but long
        {1800, 4.4, SpriteMode::Keyframe, 4.4},  // 4.4 ≤ 1.5 × 3
    };
    for (const auto& c : cases) {
        const auto plan = plan_sprites(c.duration, c.spacing);
        // A missing spacing is printed as -1 when a case fails.
        EXPECT_EQ(plan.mode, c.mode) << c.duration << " " << c.spacing.value_or(-1);
        EXPECT_DOUBLE_EQ(plan.interval, c.interval) << c.duration << " " << c.spacing.value_or(-1);
    }
}

// The expected spacings equal 120 s divided by the frame count: 60 frames give 2.0 and 30 give
// 4.0. A count of 0 or 1 yields no spacing, as one key frame has no distance to a next one.
// Padding and carriage returns around the number are accepted.
TEST(SpriteOutput, KeyFrameSpacingComesFromTheLastReadableFrameCount) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"frame=10\nprogress=continue\nframe=60\nfps=0.0\nprogress=end\n", 2.0},
        {"frame=  30 \r\nprogress=end\r\n", 4.0},
        {"frame=60\nframe=N/A\n", 2.0},  // a count that does not read is passed over
        {"frame=1\nprogress=end\n", std::nullopt},
        {"frame=0\n", std::nullopt},
        {"progress=end\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, spacing] : cases)
        EXPECT_EQ(keyframe_spacing_from_progress(output), spacing) << output;
}

// Frames are numbered from zero, so the count is the last readable number plus one: frame:298
// means 299 frames. The later lines win over the earlier ones, and a line that does not parse
// leaves the previous number standing.
TEST(SpriteOutput, MetadataFramesCountTheLastNumberedBlock) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"frame:0    pts:0       pts_time:0\nlavfi.cell=1\nframe:1    pts:1\nlavfi.cell=1\n", 2},
        {"frame:298  pts:298     pts_time:596\r\nlavfi.cell=1\r\n", 299},
        {"frame:+4 pts:4\n", 5},
        {"frame:7\nframe:oops\n", 8},  // the last that reads
        {"frame:\n", std::nullopt},
        {"lavfi.cell=1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, count] : cases) EXPECT_EQ(count_metadata_frames(output), count) << output;
}

// The arguments are duration, interval, the count read from ffmpeg, if there is one, and the
// number of sheets. The result is the smallest of the counted frames, duration / interval and 25
// per sheet, but at least 1: 600 / 2 = 300 allows the counted 299, while a single sheet stops at
// 25.
TEST(SpriteOutput, CountIsCappedByTheSheetsAndNeverZero) {
    EXPECT_EQ(thumbnail_count(600, 2, 299, 12), 299u);
    EXPECT_EQ(thumbnail_count(600, 2, std::nullopt, 12), 300u);
    EXPECT_EQ(thumbnail_count(600, 2, 5000, 12), 300u);  // never more than the duration gives
    EXPECT_EQ(thumbnail_count(600, 2, 5000, 1), 25u);    // nor than the sheets hold
    EXPECT_EQ(thumbnail_count(0, 1, 40, 2), 1u);         // unknown length: one thumbnail
    EXPECT_EQ(thumbnail_count(10, 1, 0, 1), 1u);
    // A quotient of 1e300 fits no integer type, and converting it would be undefined behaviour, so
    // the cap of 3 × 25 = 75 has to apply before the conversion.
    EXPECT_EQ(thumbnail_count(1e300, 1, std::nullopt, 3), 75u);
}

TEST(SpriteOutput, FilterAndOutputTextsDoNotFollowTheLocale) {
    // Brazilian Portuguese writes decimals with a comma, and a comma separates filters in ffmpeg's
    // syntax, so "1,0000" would break the filter chain.
    std::setlocale(LC_ALL, "pt_BR.UTF-8");
    EXPECT_EQ(sprite_tile_filter(1.0, 5, 5),
              "fps=1/1.0000,metadata=mode=add:key=cell:value=1,metadata=mode=print:file=-,split=2[bg][fg];"
              "[bg]scale=320:180:force_original_aspect_ratio=increase,crop=320:180,gblur=sigma=25[bgb];"
              "[fg]scale=320:180:force_original_aspect_ratio=decrease[fgs];[bgb][fgs]overlay=(W-w)/2:(H-h)/2,"
              "tile=5x5");
    EXPECT_TRUE(sprite_tile_filter(2.5, 10, 1).starts_with("fps=1/2.5000,"));
    // Unequal numbers show that columns come before rows.
    EXPECT_TRUE(sprite_tile_filter(2.5, 10, 1).ends_with(",tile=10x1"));
    // The locale belongs to the whole process; it is put back so that later tests in the binary do
    // not run under it.
    std::setlocale(LC_ALL, "C");
    // ffmpeg expands % sequences in the output name, so a percent sign from the folder is doubled
    // and only the %03d for the sheet number stays active.
    EXPECT_EQ(sheet_output_pattern("/m/100% live/sprites.new"), "/m/100%% live/sprites.new/s%03d.jpg");
    EXPECT_EQ(sheet_output_pattern("/m/Clip/sprites.new"), "/m/Clip/sprites.new/s%03d.jpg");
}

constexpr const char* kGoodIndex = R"({"version":4,"interval":2.0,"count":30,"cols":5,"rows":5,
    "thumbWidth":320,"thumbHeight":180,"files":["s001.jpg","s002.jpg"],"duration":60.0,"mode":"keyframe",
    "sourceMtimeMs":null,"live":false})";

// The refused objects each differ in one point from the accepted one without sourceMtimeMs, so
// each shows one rule; the last two texts are not whole JSON. That accepted object lists one sheet
// for 30 thumbnails, so the reader does not hold the count against the number of files.
TEST(SpriteIndexFile, OnlyAWholeIndexOfTheCurrentVersionCounts) {
    const std::pair<std::string, bool> cases[] = {
        {kGoodIndex, true},
        {R"({"version":4,"interval":2.0,"count":30,"cols":5,"rows":5,"thumbWidth":320,"thumbHeight":180,
             "files":["s001.jpg"],"duration":60.0,"mode":"full"})",
         true},  // no sourceMtimeMs, no live
        {R"({"version":3,"interval":2.0,"count":30,"cols":5,"rows":5,"thumbWidth":320,"thumbHeight":180,
             "files":["s001.jpg"],"duration":60.0,"mode":"full"})",
         false},
        {R"({"version":4,"interval":2.0,"count":30,"cols":5,"rows":5,"thumbWidth":320,"thumbHeight":180,
             "files":[],"duration":60.0,"mode":"full"})",
         false},
        {R"({"version":4,"interval":2.0,"count":30,"cols":5,"rows":5,"thumbWidth":320,"thumbHeight":180,
             "files":["s001.jpg"],"duration":60.0})",
         false},  // no mode
        {R"({"version":4,"interval":"2","count":30,"cols":5,"rows":5,"thumbWidth":320,"thumbHeight":180,
             "files":["s001.jpg"],"duration":60.0,"mode":"full"})",
         false},  // a text where a number belongs
        {"{\"version\":4,", false},
        {"", false},
    };
    for (const auto& [text, counts] : cases) {
        qv::testing::TempDir folder;
        qv::testing::write_test_file(folder / "index.json", text);
        EXPECT_EQ(read_sprite_index(folder.path()).has_value(), counts) << text;
    }
    // A folder without an index gives no value, just as an unreadable index does.
    qv::testing::TempDir empty;
    EXPECT_FALSE(read_sprite_index(empty.path()));

    qv::testing::TempDir folder;
    qv::testing::write_test_file(folder / "index.json", R"({"version":4,"interval":1.0,"count":3,"cols":5,
        "rows":5,"thumbWidth":320,"thumbHeight":180,"files":["s001.jpg"],"duration":3.0,"mode":"full"})");
    auto read = read_sprite_index(folder.path());
    ASSERT_TRUE(read);
    // Keys left out of the file read back as no stored time and not live.
    EXPECT_FALSE(read->source_mtime_ms);
    EXPECT_FALSE(read->live);
}

TEST(SpriteIndexFile, IsWrittenWithEveryKeyInOrderAndAnsweredWithAbsolutePaths) {
    qv::testing::TempDir folder;
    // Only some fields are set. Version, grid and thumbnail size in the expected text come from
    // the defaults of SpriteIndex, so changing a default changes the stored file and this test.
    SpriteIndex index;
    index.interval = 2;
    index.count = 3;
    index.files = {"s001.jpg"};
    index.duration = 6;
    index.mode = SpriteMode::Keyframe;
    ASSERT_TRUE(write_sprite_index(folder.path(), index));
    EXPECT_EQ(
        qv::testing::read_test_file(folder / "index.json"),
        "{\n  \"version\": 4,\n  \"interval\": 2.0,\n  \"count\": 3,\n  \"cols\": 5,\n  \"rows\": 5,\n"
        "  \"thumbWidth\": 320,\n  \"thumbHeight\": 180,\n  \"files\": [\n    \"s001.jpg\"\n  ],\n"
        "  \"duration\": 6.0,\n  \"mode\": \"keyframe\",\n  \"sourceMtimeMs\": null,\n  \"live\": false\n}");
    // No temporary file may stay beside the finished index.
    EXPECT_FALSE(fs::exists(folder / "index.json.tmp"));
    // The file stores bare names; the folder is joined on only for the answer.
    EXPECT_EQ(sprite_file_paths(index, folder.path()).files,
              std::vector<std::string>{(folder / "s001.jpg").string()});
}

TEST(SpriteIndexFile, ReuseNeedsTheSameSourceTimeAndDurationAndTheFirstSheet) {
    qv::testing::TempDir folder;
    const fs::path source = folder / "clip.mp4";
    qv::testing::write_test_file(source, "x");
    const fs::path sprites = folder / "sprites";
    // Only the first of the two listed sheets is ever written, so the reuse accepted below shows
    // that the second one is not looked for.
    qv::testing::write_test_file(sprites / "s001.jpg", "jpg");
    SpriteIndex index;
    index.files = {"s001.jpg", "s002.jpg"};
    index.duration = 60;
    index.source_mtime_ms = file_mtime_ms(source);
    ASSERT_TRUE(write_sprite_index(sprites, index));

    EXPECT_TRUE(is_sprite_index_reusable(sprites, source, 60));
    // The tolerance is half a second and includes its limit: 60.5 passes against a stored 60 and
    // 60.6 does not.
    EXPECT_TRUE(is_sprite_index_reusable(sprites, source, 60.5));
    EXPECT_TRUE(is_sprite_index_reusable(sprites, source, 0));  // the item has no duration
    EXPECT_FALSE(is_sprite_index_reusable(sprites, source, 60.6));
    // A missing source has no time to compare with the stored one, so the index is refused.
    EXPECT_FALSE(is_sprite_index_reusable(sprites, folder / "gone.mp4", 60));

    // A live index is refused even though its time, duration and first sheet all still match.
    index.live = true;
    ASSERT_TRUE(write_sprite_index(sprites, index));
    EXPECT_FALSE(is_sprite_index_reusable(sprites, source, 60));

    // Without a stored time the source's time does not matter.
    index.live = false;
    index.source_mtime_ms.reset();
    ASSERT_TRUE(write_sprite_index(sprites, index));
    EXPECT_TRUE(is_sprite_index_reusable(sprites, folder / "gone.mp4", 60));

    // The index itself is still whole here; losing the first sheet alone is enough to refuse it.
    fs::remove(sprites / "s001.jpg");
    EXPECT_FALSE(is_sprite_index_reusable(sprites, source, 60));
}

TEST(SpriteIndexFile, ModificationTimesAreMilliseconds) {
    qv::testing::TempDir folder;
    qv::testing::write_test_file(folder / "f", "x");
    // The file clock may count from another epoch than the system clock, so the time is converted
    // with from_sys. Of the nanoseconds given, 1'700'000'000'123 whole milliseconds remain and the
    // last 456'789 ns are dropped.
    const auto when = fs::file_time_type::clock::from_sys(
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(1'700'000'000'123'456'789)));
    fs::last_write_time(folder / "f", when);
    EXPECT_EQ(file_mtime_ms(folder / "f"), 1'700'000'000'123u);
    // A missing file gives no value, not zero.
    EXPECT_FALSE(file_mtime_ms(folder / "missing"));
}

}  // namespace
}  // namespace qv::sprites
