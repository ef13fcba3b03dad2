// Static builds with Debian's ffmpeg on generated clips: what is made, when it is reused, and what
// a failure leaves on disk.
#include <gtest/gtest.h>

#include <random>

#include "sprites/sprite_index.h"
#include "sprites/static_build.h"
#include "sprites_fixture.h"

namespace qv::sprites {
namespace {

using library::ItemStatus;
using library::ItemType;

// ASSERT_TRUE returns only from this helper, so a sheet that ffprobe can't describe skips the size
// checks below while the calling test goes on to its next sheet.
void expect_sheet_size(const fs::path& sheet) {
    Json report = qv::testing::ffprobe_report(sheet);
    ASSERT_TRUE(report.is_object()) << sheet;
    EXPECT_EQ(report["streams"][0]["width"], 1600) << sheet;
    EXPECT_EQ(report["streams"][0]["height"], 900) << sheet;
}

// Directory iteration has no fixed order, so the names are sorted before a test compares them with
// a literal list.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the names the index should list, counting from 1 with at least three digits: 7 gets two
// zeros and becomes s007.jpg, 12 becomes s012.jpg.
std::vector<std::string> sheet_names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= count; ++i) {
        std::string number = std::to_string(i);
        // The min keeps the unsigned subtraction from wrapping once a number has more than three
        // digits; 1000 gets no padding and gives s1000.jpg.
        names.push_back("s" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number +
                        ".jpg");
    }
    return names;
}

// A "%" in the folder would otherwise make ffmpeg write one literal file, counted as a sheet.
TEST_F(SpritesTest, ALongClipWithDenseKeyFramesGetsTwelveSheetsFromKeyFrames) {
    // The same string serves as item id, title and folder name, so build() and sprites_of() can
    // share it.
    for (const std::string folder : {"Clip", "100% live"}) {
        add_item(folder, folder, SharedClips::get().long_clip, 600);
        ASSERT_TRUE(build(folder)) << folder;
        auto index = read_sprite_index(sprites_of(folder));
        ASSERT_TRUE(index) << folder;
        EXPECT_EQ(index->mode, SpriteMode::Keyframe);
        EXPECT_DOUBLE_EQ(index->interval, 2);
        // One picture every 2 s of 600 s gives 300, with one fewer tolerated. At 25 pictures a
        // sheet, both 299 and 300 round up to 12 sheets.
        EXPECT_GE(index->count, 299u);
        EXPECT_LE(index->count, 300u);
        EXPECT_EQ(index->files, sheet_names(12));
        EXPECT_DOUBLE_EQ(index->duration, 600);
        // The index records the source's modification time, which is how a later build can tell
        // that the media changed.
        EXPECT_EQ(index->source_mtime_ms, file_mtime_ms(content() / folder / (folder + ".mp4")));
        for (const auto& file : index->files) expect_sheet_size(sprites_of(folder) / file);
        auto expected = sheet_names(12);
        // "index.json" sorts before "s001.jpg", so putting it in front keeps the list in the order
        // entries_of() returns.
        expected.insert(expected.begin(), "index.json");
        EXPECT_EQ(entries_of(sprites_of(folder)), expected);
        EXPECT_FALSE(fs::exists(content() / folder / "sprites.new"));
    }
}

TEST_F(SpritesTest, AShortClipWithOneKeyFrameIsDecodedWhole) {
    // No duration stored: the build probes it.
    add_item("short", "Curto", SharedClips::get().short_clip, std::nullopt);
    // build() takes the item id while sprites_of() takes the folder name, which differ here.
    ASSERT_TRUE(build("short"));
    auto index = read_sprite_index(sprites_of("Curto"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->mode, SpriteMode::Full);
    EXPECT_DOUBLE_EQ(index->interval, 1);
    // At one picture a second, 26 is the smallest count that spills past 25 onto a second sheet,
    // so the whole range agrees with the two files expected below.
    EXPECT_GE(index->count, 26u);
    EXPECT_LE(index->count, 30u);
    EXPECT_EQ(index->files, sheet_names(2));
    EXPECT_NEAR(index->duration, 30, 0.5);
}

TEST_F(SpritesTest, FreshSheetsAreReusedAndStaleOnesRebuilt) {
    install_counting_ffmpeg();
    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    ASSERT_TRUE(build("a"));
    const int first = ffmpeg_runs();
    EXPECT_EQ(first, 2);  // the key-frame probe and the sheet run
    int runs = first;
    // Each step either leaves the sheets alone (no ffmpeg) or makes the next request rebuild them.
    const fs::path sprites = sprites_of("Clip");
    // The steps add up: s002.jpg stays missing during the third one, and the build still reuses
    // the set. A stored duration of 30.4 against the indexed 30 is close enough to count as
    // unchanged.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"repeat", [] {}},
        {"later sheet deleted", [&] { fs::remove(sprites / "s002.jpg"); }},
        {"duration moved by 0.4 s", [&] { set_duration("a", 30.4); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_TRUE(build("a")) << what;
        EXPECT_EQ(ffmpeg_runs(), runs) << what;
    }
    // Edits one field of the index on disk and leaves the rest valid, so a rebuild can only come
    // from that field.
    const auto rewrite_index = [&](const std::function<void(Json&)>& change) {
        Json index = Json::parse(qv::testing::read_test_file(sprites / "index.json"));
        change(index);
        qv::testing::write_test_file(sprites / "index.json", index.dump());
    };
    // Order matters, since each entry starts from the set the previous one rebuilt. The touched
    // source makes the index take over 30.4, so the move to 31.5 is a difference of 1.1 s.
    const std::pair<const char*, std::function<void()>> rebuilds[] = {
        {"source touched",
         [&] {
             const fs::path source = content() / "Clip" / "Clip.mp4";
             fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
         }},
        {"duration moved by 1 s", [&] { set_duration("a", 31.5); }},
        {"first sheet deleted", [&] { fs::remove(sprites / "s001.jpg"); }},
        {"index of version 3", [&] { rewrite_index([](Json& index) { index["version"] = 3; }); }},
        {"index without mode", [&] { rewrite_index([](Json& index) { index.erase("mode"); }); }},
        {"index without files", [&] { rewrite_index([](Json& index) { index["files"] = Json::array(); }); }},
        {"live strips", [&] { rewrite_index([](Json& index) { index["live"] = true; }); }},
    };
    for (const auto& [what, step] : rebuilds) {
        step();
        EXPECT_TRUE(build("a")) << what;
        // A rebuild costs the same two ffmpeg runs as the first build: the key-frame probe and the
        // sheet run.
        EXPECT_EQ(ffmpeg_runs(), runs + 2) << what;
        // Taking the real count again keeps one failed step from making the following ones fail
        // too.
        runs = ffmpeg_runs();
        EXPECT_TRUE(fs::exists(sprites / "s001.jpg")) << what;
    }
}

TEST_F(SpritesTest, ADamagedSourceFailsAndLeavesNoSpritesFolder) {
    // The fixed seed yields the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(41);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    qv::testing::TempDir work;
    qv::testing::write_test_file(work / "noise.mp4", noise);
    add_item("noise", "Ruido", work / "noise.mp4", 12);
    EXPECT_FALSE(build("noise"));
    EXPECT_FALSE(fs::exists(sprites_of("Ruido")));
    EXPECT_FALSE(fs::exists(content() / "Ruido" / "sprites.new"));
    // Cleaning up after a failed build must not touch the media file itself.
    EXPECT_TRUE(fs::exists(content() / "Ruido" / "Ruido.mp4"));
}

TEST_F(SpritesTest, WithoutFfmpegTheBuildFailsAndTheToolStatusIsAnnounced) {
    fs::remove(tools() / "ffmpeg");
    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    EXPECT_FALSE(build("a"));
    EXPECT_FALSE(fs::exists(sprites_of("Clip")));
    bool announced = false;
    // If several status events were sent, the last one decides, because each match overwrites the
    // flag.
    for (auto& [name, payload] : harness.take_events())
        if (name == "dependencies://status") announced = payload["ffmpeg"] == false;
    EXPECT_TRUE(announced);
}

TEST_F(SpritesTest, ItemsWithoutFinishedMediaHaveNoSource) {
    install_counting_ffmpeg();
    const std::pair<ItemStatus, ItemType> unfinished[] = {
        {ItemStatus::Queued, ItemType::Download},      {ItemStatus::Processing, ItemType::Download},
        {ItemStatus::Error, ItemType::Download},       {ItemStatus::Cancelled, ItemType::Download},
        {ItemStatus::Moving, ItemType::Download},      {ItemStatus::Processing, ItemType::Edit},
        {ItemStatus::Processing, ItemType::Recording},  // running, but its file is no playlist
    };
    int n = 0;
    for (const auto& [status, type] : unfinished) {
        const std::string id = "item" + std::to_string(n++);
        // The clip is real and playable, so only the status and type can be the reason for the
        // refusal.
        add_item(id, id, SharedClips::get().short_clip, 30, status, type);
        EXPECT_FALSE(build(id)) << id;
        EXPECT_FALSE(fs::exists(content() / id / "sprites")) << id;
    }
    EXPECT_FALSE(build("unknown"));
    // Zero runs shows that the items are turned down before ffmpeg is started, rather than by a
    // failing run.
    EXPECT_EQ(ffmpeg_runs(), 0);
}

TEST_F(SpritesTest, FileNamesLeadingOutOfTheContentFolderHaveNoSource) {
    // Real clips where a naive join would find them: above the content folder and at an absolute path.
    const fs::path above = home / "data" / "outside";
    const fs::path absolute = home / "abs";
    for (const fs::path& folder : {above, absolute}) {
        fs::create_directories(folder);
        fs::copy_file(SharedClips::get().short_clip, folder / "x.mp4");
    }
    install_counting_ffmpeg();
    // Two steps up from an item's folder leave the content folder, and joining a path with an
    // absolute one drops the left side, so both copied clips would be reachable by a plain join.
    const std::string names[] = {"../../outside/x.mp4", (absolute / "x.mp4").string(), "/etc/x.mp4"};
    int n = 0;
    for (const auto& name : names) {
        const std::string id = "escape" + std::to_string(n++);
        // The item is filled in by hand to set file_name directly. It is a complete download, so
        // its status gives no reason to refuse it.
        library::LibraryItem item;
        item.id = id;
        item.title = id;
        item.file_name = name;
        item.type = library::ItemType::Download;
        item.status = library::ItemStatus::Complete;
        item.date = "2026-01-02T03:04:05+00:00";
        item.duration_seconds = 30;
        {
            // The inner block destroys the lock object before build() is called below.
            auto locked = library.lock_items();
            locked.list().insert(locked.list().begin(), std::move(item));
            ASSERT_TRUE(locked.save());
        }
        EXPECT_FALSE(build(id)) << name;
    }
    EXPECT_EQ(ffmpeg_runs(), 0);
    for (const fs::path& folder : {above, absolute}) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
            left.push_back(entry.path().filename().string());
        // The clip must still be alone in its folder: no sprites folder or other output may appear
        // beside it.
        EXPECT_EQ(left, std::vector<std::string>{"x.mp4"}) << folder;
    }
    EXPECT_FALSE(fs::exists("/etc/sprites"));
}

TEST_F(SpritesTest, ARunThatFailsKeepsTheSheetsThereWere) {
    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    ASSERT_TRUE(build("a"));
    const std::string index_before = qv::testing::read_test_file(sprites_of("Clip") / "index.json");
    const fs::path source = content() / "Clip" / "Clip.mp4";
    // Without a newer source the build would reuse the existing sheets and never reach the failing
    // ffmpeg installed below.
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));

    // Real sheets, then a failing exit status: nothing of that run may stay.
    install_ffmpeg("/usr/bin/ffmpeg \"$@\"\nexit 1\n");
    EXPECT_FALSE(build("a"));
    // The old index stays byte for byte, including the earlier source time.
    EXPECT_EQ(qv::testing::read_test_file(sprites_of("Clip") / "index.json"), index_before);
    EXPECT_EQ(entries_of(sprites_of("Clip")),
              (std::vector<std::string>{"index.json", "s001.jpg", "s002.jpg"}));
    EXPECT_FALSE(fs::exists(content() / "Clip" / "sprites.new"));

    // A first build that fails the same way leaves no folder at all.
    add_item("b", "Outro", SharedClips::get().short_clip, 30);
    // The failing ffmpeg is still installed, and this item has no earlier sheets to fall back on.
    EXPECT_FALSE(build("b"));
    EXPECT_FALSE(fs::exists(sprites_of("Outro")));
    EXPECT_FALSE(fs::exists(content() / "Outro" / "sprites.new"));
}

}  // namespace
}  // namespace qv::sprites
