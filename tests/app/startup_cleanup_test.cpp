/*
 * Exercises the startup housekeeping: tightening the modes of secret files, deleting old region
 * videos, emptying staging folders and dropping an unusable content folder setting. The fixture
 * points XDG_DATA_HOME into a temp folder, and the tests lay out files under root() before calling
 * the functions, which find their stores through that variable. The checks look at what is left on
 * disk, as much at what must survive as at what must go.
 */
#include "app/startup_cleanup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>

#include "library/library_state.h"
#include "settings/app_config.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Members are built in declaration order: home must come before data_home, whose initializer uses
// it. Teardown runs the other way, so the temp folder outlives the environment override.
class StartupCleanupTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    fs::path root() const { return home / "data" / "QuorVantoSoftware"; }

    // Uses lstat, so a link would report its own mode and not its target's. The mask drops the
    // file type and the special bits.
    static mode_t mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    // Sets the modification time to now minus age; a negative age gives a time in the future. It
    // returns void because ASSERT_EQ needs that.
    static void set_age(const fs::path& path, std::chrono::system_clock::time_point now,
                        std::chrono::seconds age) {
        // utime takes whole seconds, so the fraction is cut off and the file ends up less than a
        // second older than asked. An age of 86,399 s therefore still stays below 86,400 s.
        const auto when =
            std::chrono::duration_cast<std::chrono::seconds>((now - age).time_since_epoch()).count();
        struct utimbuf times {
            static_cast<time_t>(when), static_cast<time_t>(when)
        };
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
};

TEST_F(StartupCleanupTest, SecretsLoseGroupAndOtherBitsOnly) {
    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
    };
    // The owner's bits must come through untouched: 0400 stays 0400 and is not raised to 0600,
    // while 0604 loses only the 04 for others.
    const Case cases[] = {{"session.json", 0644, 0600},
                          {"auth.json", 0600, 0600},
                          {"zernio.json", 0400, 0400},
                          {"activity.json", 0604, 0600},
                          {"auth/cookies.txt", 0660, 0600}};
    for (const Case& c : cases) {
        // The mode is set by chmod after the write, since chmod is not subject to the umask and so
        // gives exactly the bits in the table.
        qv::testing::write_test_file(root() / c.name, "{}");
        ::chmod((root() / c.name).c_str(), c.before);
    }
    repair_secret_permissions(secret_store_paths());
    for (const Case& c : cases) EXPECT_EQ(mode_of(root() / c.name), c.after) << c.name;
}

TEST_F(StartupCleanupTest, MissingSecretsAreNotCreatedAndLinksAreNotFollowed) {
    const auto elsewhere = home / "elsewhere.json";
    qv::testing::write_test_file(elsewhere, "{}");
    ::chmod(elsewhere.c_str(), 0644);
    fs::create_directories(root());
    // A store path that is a link to a 0644 file: a chmod that followed it would turn
    // elsewhere.json into 0600.
    fs::create_symlink(elsewhere, root() / "session.json");
    repair_secret_permissions(secret_store_paths());
    EXPECT_EQ(mode_of(elsewhere), 0644u);
    EXPECT_FALSE(fs::exists(root() / "auth.json"));
    EXPECT_FALSE(fs::exists(root() / "auth"));
}

TEST_F(StartupCleanupTest, RegionVideosGoOnlyWhenUnnamedAndADayOld) {
    // The same instant sets the ages and is passed to the cleanup, so the one-day boundary doesn't
    // move with the time the test takes.
    const auto now = std::chrono::system_clock::now();
    const auto videos = root() / "region-videos";
    // The two names sit under different keys and in different files, one in the root and one in
    // content, and both must protect their video.
    qv::testing::write_test_file(root() / "assets.json", R"([{"file":"named-in-a-store.mp4"}])");
    qv::testing::write_test_file(root() / "content" / "library.json", R"([{"x":"named-in-library.mp4"}])");
    struct Case {
        const char* name;
        std::chrono::seconds age;
        bool kept;
    };
    // A day is 86,400 s and the limit is inclusive: at 86,399 s an unnamed video stays, at 86,400
    // s it goes. A time in the future counts as fresh, and a named video stays at any of the ages
    // tried.
    const Case cases[] = {
        {"fresh.mp4", 86'399s, true},
        {"old.mp4", 86'400s, false},
        {"older.mp4", 90'000s, false},
        {"future.mp4", -3600s, true},
        {"named-in-a-store.mp4", 900'000s, true},
        {"named-in-library.mp4", 900'000s, true},
    };
    for (const Case& c : cases) {
        qv::testing::write_test_file(videos / c.name, "v");
        set_age(videos / c.name, now, c.age);
    }
    // A folder that is old, unnamed and ends in .mp4 meets the other conditions, so it survives
    // only because it is not a file.
    fs::create_directories(videos / "sub.mp4");
    set_age(videos / "sub.mp4", now, 900'000s);

    remove_unreferenced_region_videos(now);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(videos / c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(videos / "sub.mp4"));
}

// The video is old enough to go and nothing names it, but no store file was written either.
// Without store text there is no evidence that a video is unused, so it must stay.
TEST_F(StartupCleanupTest, NoStoreTextMeansNoRegionVideoIsDeleted) {
    const auto now = std::chrono::system_clock::now();
    const auto video = root() / "region-videos" / "old.mp4";
    qv::testing::write_test_file(video, "v");
    set_age(video, now, 900'000s);
    remove_unreferenced_region_videos(now);
    EXPECT_TRUE(fs::exists(video));
}

TEST_F(StartupCleanupTest, EmptyingAFolderKeepsItsSubfolders) {
    const auto folder = root() / "editor_temp";
    qv::testing::write_test_file(folder / "staged.png", "x");
    qv::testing::write_test_file(folder / "sub" / "inner.png", "x");
    qv::testing::write_test_file(home / "outside.png", "x");
    // The link's target lies outside the folder, so the test can tell removing the link from
    // removing what it points at.
    fs::create_symlink(home / "outside.png", folder / "link.png");
    empty_folder_files(folder);
    EXPECT_FALSE(fs::exists(folder / "staged.png"));
    EXPECT_FALSE(fs::is_symlink(folder / "link.png"));  // the link goes, what it points at stays
    EXPECT_TRUE(fs::exists(home / "outside.png"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "inner.png"));
    empty_folder_files(home / "missing");  // nothing to do, no failure
}

TEST_F(StartupCleanupTest, FilesOfWaitingEditsSurviveTheEmptying) {
    const auto staging = root() / "editor_temp";
    const auto content = root() / "content";
    const auto compiled = content / ".editor_compiled";
    for (const char* name :
         {"asset-kept.png", "mask.png", "audio-kept.mp3", "region.mp4", "done.png", "stray.png"})
        qv::testing::write_test_file(staging / name, "x");
    for (const char* name : {"source.mp4", "stray.mp4"}) qv::testing::write_test_file(compiled / name, "x");

    // Builds an edit whose asset file is its own while source, mask, audio and region video are
    // shared by both edits. Only the asset name therefore shows whether an edit's status protected
    // its files.
    auto edit = [&](library::ItemStatus status, const std::string& asset) {
        library::LibraryItem item;
        item.id = asset;
        item.type = library::ItemType::Edit;
        item.status = status;
        editor::EditorJob job;
        // Relative to the content folder, which is why files_of_waiting_edits also takes that
        // folder.
        job.source_rel = ".editor_compiled/source.mp4";
        editor::EditorAsset layer;
        layer.ephemeral_path = (staging / asset).string();
        // The detour through "sub/.." names the same file in another spelling; mask.png survives
        // only if paths are normalized before they are compared.
        layer.mask_ephemeral_path = (staging / "sub" / ".." / "mask.png").string();
        job.assets.push_back(layer);
        editor::EditorAudio track;
        track.ephemeral_path = (staging / "audio-kept.mp3").string();
        job.audios.push_back(track);
        editor::EditorRegion region;
        region.video_ephemeral_path = (staging / "region.mp4").string();
        // The region video sits inside a row of a keyframe, so collecting the files has to descend
        // that far.
        job.keyframes.push_back({0, 1, {editor::EditorRow{1.0, {region}}}, {}, {}, {}, {}});
        item.editor_job = job;
        return item;
    };
    // Only the queued edit still needs its files: asset-kept.png stays and done.png, named by the
    // completed one, is removed.
    const std::vector<library::LibraryItem> items{edit(library::ItemStatus::Queued, "asset-kept.png"),
                                                  edit(library::ItemStatus::Complete, "done.png")};
    // One keep list serves both folders, as it holds staged files as well as the compiled source.
    const auto keep = files_of_waiting_edits(items, content);
    empty_folder_files(staging, keep);
    empty_folder_files(compiled, keep);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(staging))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"asset-kept.png", "audio-kept.mp3", "mask.png", "region.mp4"}));
    EXPECT_TRUE(fs::exists(compiled / "source.mp4"));
    EXPECT_FALSE(fs::exists(compiled / "stray.mp4"));
}

// Adds a way to store a content folder override through the settings code itself, so
// check_content_override reads a config.json written the normal way.
class ContentOverrideTest : public StartupCleanupTest {
  protected:
    void set_override(const std::string& text) {
        ASSERT_TRUE(
            settings::update_app_config([&](settings::AppConfig& c) { c.content_dir_override = text; }));
    }
    fs::path config_file() const { return root() / "config.json"; }
};

TEST_F(ContentOverrideTest, AnExistingFolderIsKeptWithoutWritingTheSettings) {
    const auto folder = home / "Videos";
    fs::create_directories(folder);
    set_override(folder.string());
    // Taken after set_override has written the file. Comparing the time as well as the text also
    // catches a rewrite with identical content.
    const auto written = fs::last_write_time(config_file());
    const auto text = qv::testing::read_test_file(config_file());
    EXPECT_FALSE(check_content_override());
    EXPECT_EQ(qv::testing::read_test_file(config_file()), text);
    EXPECT_EQ(fs::last_write_time(config_file()), written);
}

TEST_F(ContentOverrideTest, AMissingFolderOrAFileIsDroppedAndTheStoresReadAgain) {
    qv::testing::write_test_file(home / "a-file", "x");
    // A path that doesn't exist and one that is a regular file are treated alike. The override is
    // set anew in each pass because the previous pass cleared it.
    for (const fs::path& gone : {home / "gone", home / "a-file"}) {
        set_override(gone.string());
        qv::testing::write_test_file(root() / "content" / "library.json", "[]");
        EXPECT_TRUE(check_content_override()) << gone;
        EXPECT_FALSE(settings::load_app_config().content_dir_override) << gone;
    }
}

TEST_F(ContentOverrideTest, TheVerbatimPrefixIsStrippedBeforeTheFolderTest) {
    // Unescaped, the text is \\?\C:\Users\x\Videos. A backslash is an ordinary file name character
    // on Linux, so this is a relative name and not a path with folders.
    set_override("\\\\?\\C:\\Users\\x\\Videos");
    EXPECT_TRUE(check_content_override());
    // "C:\Users\x\Videos" is no folder here: stripped, then dropped.
    EXPECT_FALSE(settings::load_app_config().content_dir_override);

    set_override("\\\\?\\UNC\\server");  // no drive letter: kept as written for the folder test
    EXPECT_TRUE(check_content_override());
    EXPECT_FALSE(settings::load_app_config().content_dir_override);
}

}  // namespace
}  // namespace qv
