/*
 * Checks how the channel list is read from live_monitor.json and written back. The cases put a
 * text on disk, load it into a fresh LiveMonitorState and compare the channels, then often save
 * through change_channels and compare the bytes. A file that cannot be read in full counts as an
 * empty list, and it is kept under another name when a save replaces it. The state must be loaded
 * before a save.
 */
#include <gtest/gtest.h>
#include "support/test_paths.h"

#include <filesystem>

#include "live_monitor/live_monitor_state.h"
#include "sample_channels.h"
#include "support/temp_dir.h"

namespace qv::live_monitor {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;
using testing::write_test_file;

std::string golden_text() {
    return read_test_file(qv::testing::source_dir() / "tests/live_monitor/golden/live_monitor.json");
}

// The six keys a record cannot do without.
const char* const kRequiredOnly =
    R"({"id":"a","platform":"kick","handle":"h","url":"https://kick.com/h","label":"h","enabled":true})";

// The state is replaced on each load, so nothing held in memory passes from one text to the next;
// only the folder is shared.
class StoreTest : public ::testing::Test {
  protected:
    fs::path store() const { return dir / "live_monitor.json"; }
    std::vector<MonitoredChannel> load_from(std::string_view text) {
        write_test_file(store(), text);
        state = std::make_unique<LiveMonitorState>(records::StoreLocation::fixed(dir.path()));
        state->load();
        return state->channel_copies();
    }
    // Swaps the whole list inside the change callback. It uses the current state, so load_from or
    // a load by hand has to come first.
    Result<Json> save(std::vector<MonitoredChannel> replacement) {
        return change_channels(*state->channels, SaveFailure::Refuses,
                               [&](std::vector<MonitoredChannel>& channels) -> Result<Json> {
                                   channels = replacement;
                                   return Json(nullptr);
                               });
    }
    // Matches by prefix because the rest of the name varies. The order is whatever the folder
    // gives, so callers should not rely on it when there are several.
    std::vector<fs::path> kept_aside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("live_monitor.json.corrupt-"))
                found.push_back(entry.path());
        return found;
    }

    testing::TempDir dir;
    std::unique_ptr<LiveMonitorState> state;
};

TEST_F(StoreTest, TheFileHasEveryKeyInOrderWithNullsAndReadsBack) {
    // Starting from a valid empty file means the save has nothing to keep aside, which is checked
    // below.
    load_from("[]");
    ASSERT_TRUE(save(golden_channels()));
    EXPECT_EQ(read_test_file(store()), golden_text());
    // Writing and reading are each compared with the golden text, so a mistake made the same way
    // in both cannot cancel out.
    EXPECT_EQ(load_from(golden_text()), golden_channels());
    EXPECT_TRUE(kept_aside().empty());

    ASSERT_TRUE(save({}));
    EXPECT_EQ(read_test_file(store()), "[]");
}

TEST_F(StoreTest, MissingOptionalKeysTakeTheirDefaults) {
    auto loaded = load_from(std::string("[") + kRequiredOnly + "]");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].status, ChannelStatus::Unknown);
    EXPECT_FALSE(loaded[0].record_chat);
    EXPECT_TRUE(loaded[0].clip_commands);
    EXPECT_TRUE(loaded[0].mark_commands);
    EXPECT_TRUE(loaded[0].chat_channels.empty());
    EXPECT_FALSE(loaded[0].last_checked_at || loaded[0].max_height || loaded[0].avatar_url);

    // Other keys are skipped; the enumerations also read as one-key objects; a record may be an array.
    loaded = load_from(
        R"([{"id":"b","platform":{"youtube":null},"handle":"h","url":"u","label":"l","enabled":false,)"
        R"("status":{"offline":null},"extra":{"x":[1]}},)"
        R"(["c","twitch","h","u","l",true,"error",5,"falhou",null,true,["x"],false,false,[],[],1080,null,null,)"
        R"("https://a/b",7]])");
    // The record given as an array is read by position with nothing skipped: 1080 is the 17th
    // value and 7 the 21st and last. A field added or moved in the middle shifts those after it.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].platform, ChannelPlatform::Youtube);
    EXPECT_EQ(loaded[0].status, ChannelStatus::Offline);
    EXPECT_EQ(loaded[1].status, ChannelStatus::Error);
    EXPECT_EQ(loaded[1].last_error, "falhou");
    EXPECT_EQ(loaded[1].max_height, 1080u);
    EXPECT_EQ(loaded[1].avatar_checked_at, 7);
}

TEST_F(StoreTest, OneBadRecordEmptiesTheListAndTheFileIsKeptAsideBeforeItIsReplaced) {
    const std::string good = kRequiredOnly;
    const std::string without_enabled =
        R"({"id":"a","platform":"kick","handle":"h","url":"https://kick.com/h","label":"h"})";
    // Drops the closing brace of the good record and appends one more key, so "label":"outra"
    // makes the key appear twice.
    auto with = [&](const std::string& extra) { return good.substr(0, good.size() - 1) + "," + extra + "}"; };
    // Each text has one defect: a missing required key, a repeated key, a null or a wrong type
    // where none is allowed, a number out of range (4294967296 is 2^32, one more than 32 bits
    // hold), a name in the wrong case, text after the list, a wrong outer type, a cut-off list, or
    // a byte that is not UTF-8.
    const std::string cases[] = {
        "[" + good + "," + without_enabled + "]",
        "[" + with(R"("label":"outra")") + "]",
        "[" + with(R"("status":null)") + "]",
        "[" + with(R"("chatChannels":null)") + "]",
        "[" + with(R"("lastCheckedAt":1.5)") + "]",
        "[" + with(R"("maxHeight":4294967296)") + "]",
        "[" + with(R"("maxHeight":-1)") + "]",
        "[" + with(R"("status":"Online")") + "]",
        R"([{"id":"a","platform":"Twitch","handle":"h","url":"u","label":"l","enabled":true}])",
        "[" + good + "] x",
        "{}",
        "[",
        "\xff",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // A new folder for each text keeps the count of set-aside files at that text's own.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        EXPECT_TRUE(load_from(text).empty());
        ASSERT_TRUE(save(golden_channels()));
        const auto aside = kept_aside();
        // Looked for after the save, the moment at which the unreadable text would otherwise be
        // lost.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_test_file(aside[0]), text);
        EXPECT_EQ(read_test_file(store()), golden_text());
    }
}

TEST_F(StoreTest, NoFileIsAnEmptyListAndNothingToKeep) {
    // The state is made by hand here because load_from would create the file.
    state = std::make_unique<LiveMonitorState>(records::StoreLocation::fixed(dir.path()));
    state->load();
    EXPECT_TRUE(state->channel_copies().empty());
    EXPECT_EQ(state->cursor->next, 0u);
    ASSERT_TRUE(save({}));
    EXPECT_TRUE(kept_aside().empty());
}

}  // namespace
}  // namespace qv::live_monitor
