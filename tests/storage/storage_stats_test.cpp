/*
 * Checks how storage use is added up: each item's main file under its type, region videos under a
 * key of their own, and the size of the disk beside them. Most tests write files of known length,
 * build matching items and compare the sums exactly. One runs the same list repeatedly through a
 * size cache to show when a file is read again. The last two take the figures from the change
 * event and from the command instead of calling the computation directly.
 */
#include <gtest/gtest.h>

#include <map>

#include "library/neighbours.h"
#include "library/operations.h"
#include "storage/storage_stats.h"
#include "storage_fixture.h"

namespace qv::storage {
namespace {

namespace fs = std::filesystem;
using library::ItemType;

// A map makes the comparison independent of the order of the breakdown; a key listed twice would
// keep only its last value.
std::map<std::string, std::uint64_t> breakdown_of(const StorageStats& stats) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& entry : stats.breakdown) out[entry.key] = entry.bytes;
    return out;
}

class StorageStatsTest : public StorageTest {};

TEST_F(StorageStatsTest, OnlyEachItemsMainFileCountsUnderItsType) {
    qv::testing::write_test_file(content() / "A" / "A.mp4", std::string(100, 'a'));
    qv::testing::write_test_file(content() / "A" / "thumb.jpg", std::string(999, 't'));  // not counted
    qv::testing::write_test_file(content() / "B.mp4", std::string(50, 'b'));
    auto a = make_item("a", "A", "A/A.mp4");
    a.thumbnail_file = "A/thumb.jpg";
    // Items a and b share the default type, giving 100 + 50 under download. Item r has a file name
    // but no file on disk, so its type appears with 0, while e without a name adds no edit key at
    // all.
    std::vector<library::LibraryItem> items{
        a, make_item("b", "B", "B.mp4"), make_item("r", "R", "R/R.mp4", ItemType::Recording),
        make_item("e", "E", std::nullopt, ItemType::Edit),         // no file name: no entry
        make_item("x", "X", "../outside.mp4", ItemType::Upload)};  // leaves its base: 0 bytes
    // These 70 bytes must stay out of the sum: used_bytes is 150, not 220.
    qv::testing::write_test_file(data_root() / "outside.mp4", std::string(70, 'o'));

    auto stats = compute_storage_stats({}, items);
    EXPECT_EQ(breakdown_of(stats),
              (std::map<std::string, std::uint64_t>{{"download", 150}, {"recording", 0}, {"upload", 0}}));
    EXPECT_EQ(stats.used_bytes, 150u);
    EXPECT_GT(stats.total_bytes, 0u);
}

TEST_F(StorageStatsTest, FilesOfACustomFolderAreFoundInItsDirectory) {
    qv::testing::TempDir elsewhere;
    qv::testing::write_test_file(elsewhere / "C" / "C.mp4", std::string(30, 'c'));
    library::Folder folder;
    folder.id = "fld-1";
    folder.custom_path = elsewhere.path().string();
    auto item = make_item("c", "C", "C/C.mp4", ItemType::Edit);
    // This id ties the item to the folder, so C/C.mp4 is looked up below custom_path and not below
    // content().
    item.files_folder_id = "fld-1";
    EXPECT_EQ(breakdown_of(compute_storage_stats({folder}, {item})),
              (std::map<std::string, std::uint64_t>{{"edit", 30}}));
}

TEST_F(StorageStatsTest, RegionVideosCountTheirTopLevelFilesOnlyAndNeverAsZero) {
    fs::create_directories(content());
    EXPECT_TRUE(compute_storage_stats({}, {}).breakdown.empty());
    fs::create_directories(data_root() / "region-videos" / "sub");
    qv::testing::write_test_file(data_root() / "region-videos" / "sub" / "deep.mp4", std::string(500, 'd'));
    // The 500 bytes lie one level too deep, so the sum is 0 and the key is left out, unlike an
    // item's missing file, which is listed with 0.
    EXPECT_TRUE(compute_storage_stats({}, {}).breakdown.empty());
    qv::testing::write_test_file(data_root() / "region-videos" / "r.mp4", std::string(10, 'r'));
    auto stats = compute_storage_stats({}, {});
    EXPECT_EQ(breakdown_of(stats), (std::map<std::string, std::uint64_t>{{"regionVideos", 10}}));
    EXPECT_EQ(stats.used_bytes, 10u);
}

TEST_F(StorageStatsTest, AMissingContentFolderTakesTheDiskFiguresFromTheDataRoot) {
    fs::create_directories(data_root());
    ASSERT_FALSE(fs::exists(content()));
    auto stats = compute_storage_stats({}, {});
    EXPECT_GT(stats.total_bytes, 0u);
    // Computing the figures must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(content()));
}

// After a change only the files of items that changed are read again; a growing recording is read every time.
TEST_F(StorageStatsTest, TheSizeCacheReadsAFileAgainOnlyWhenItsItemChanged) {
    using library::ItemStatus;
    qv::testing::write_test_file(content() / "A" / "A.mp4", std::string(10, 'a'));
    qv::testing::write_test_file(content() / "R" / "R.mp4", std::string(5, 'r'));
    auto done = make_item("a", "A", "A/A.mp4");
    done.status = ItemStatus::Complete;
    auto recording = make_item("r", "R", "R/R.mp4", ItemType::Recording);
    recording.status = ItemStatus::Processing;
    MediaSizeCache sizes;
    EXPECT_EQ(compute_storage_stats({}, {done, recording}, &sizes).used_bytes, 15u);

    qv::testing::write_test_file(content() / "A" / "A.mp4", std::string(40, 'a'));  // behind the item's back
    qv::testing::write_test_file(content() / "R" / "R.mp4", std::string(25, 'r'));  // the recording grew
    // 10 remembered + 25 read again: the finished item itself is unchanged, so its file's growth
    // to 40 goes unseen.
    EXPECT_EQ(compute_storage_stats({}, {done, recording}, &sizes).used_bytes, 35u);

    recording.status = ItemStatus::Complete;
    done.status = ItemStatus::Error;
    // Both statuses changed, so both files are read: 40 + 25.
    EXPECT_EQ(compute_storage_stats({}, {done, recording}, &sizes).used_bytes, 65u);

    // An item that left the list and came back is new again.
    compute_storage_stats({}, {recording}, &sizes);
    qv::testing::write_test_file(content() / "A" / "A.mp4", std::string(1, 'a'));
    // The call without the finished item dropped its remembered size, so the file is read anew: 1
    // + 25.
    EXPECT_EQ(compute_storage_stats({}, {done, recording}, &sizes).used_bytes, 26u);
    EXPECT_EQ(compute_storage_stats({}, {done, recording}).used_bytes, 26u);
}

TEST_F(StorageStatsTest, EveryLibraryChangeIsFollowedByTheFiguresOfTheSameList) {
    // The hook captures this fixture and stays set until it is cleared below, which must happen
    // before the fixture is destroyed.
    library::neighbour_calls().emit_storage_stats = [this](const std::vector<library::ItemMedia>& media) {
        emit_storage_stats(folders, media);
    };
    qv::testing::write_test_file(content() / "D" / "D.mp4", std::string(7, 'd'));
    library::emit_library_changed({make_item("d", "D", "D/D.mp4")});
    library::neighbour_calls().emit_storage_stats = nullptr;
    auto names = event_names();
    ASSERT_EQ(names, (std::vector<std::string>{"library://changed", "storage://changed"}));
    auto payload = events_named("storage://changed").front().payload;
    EXPECT_EQ(payload.at("usedBytes"), 7);
    EXPECT_EQ(dump_compact(payload.at("breakdown")), R"([{"key":"download","bytes":7}])");
    std::vector<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it) keys.push_back(it.key());
    // The order matters here and is not alphabetical: the object has to keep its fields in the
    // order they were added.
    EXPECT_EQ(keys, (std::vector<std::string>{"usedBytes", "totalBytes", "freeBytes", "breakdown"}));
}

TEST_F(StorageStatsTest, TheCommandAnswersTheFiguresOfTheLibraryInMemory) {
    qv::testing::write_test_file(content() / "F" / "F.mp4", std::string(12, 'f'));
    set_items({make_item("f", "F", "F/F.mp4", ItemType::Recording)});
    auto answer = call("get_storage_stats");
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(answer->at("usedBytes"), 12);
    EXPECT_EQ(dump_compact(answer->at("breakdown")), R"([{"key":"recording","bytes":12}])");
}

}  // namespace
}  // namespace qv::storage
