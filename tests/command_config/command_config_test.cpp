// The per-channel chat commands over the real store: matching by platform and channel after Unicode
// lower-casing, in-place replacement, removal by id, events, restarts and damaged files kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_config/command_config.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv::command_config {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::write_test_file;

// Builds a record with each key the store requires. The url follows from the channel, so two
// records for different channels differ there as well.
Json config(const std::string& id, const std::string& platform, const std::string& channel,
            const std::string& clip = "!clip") {
    return {{"id", id},
            {"platform", platform},
            {"channel", channel},
            {"url", "https://example.invalid/" + channel},
            {"clip", {{"command", clip}, {"users", {"ana"}}}},
            {"mark", {{"command", "!mark"}, {"users", Json::array()}}}};
}

class CommandConfigTest : public ::testing::Test {
  protected:
    // Loading happens here, after the members are built, so XDG_DATA_HOME already points into the
    // temporary directory.
    void SetUp() override { harness.states.emplace<CommandConfigState>().load(); }

    fs::path store_path() const { return home / "data/QuorVantoSoftware" / kStoreName; }
    Json call(const std::string& name, Json payload = Json::object()) {
        return harness.call(name, std::move(payload)).value();
    }
    // Every change answers the list and sends the same list.
    Json change(const std::string& name, Json payload) {
        (void)harness.take_events();
        Json list = call(name, std::move(payload));
        // The events were emptied just before the call, so what is taken here belongs to this
        // change alone.
        auto events = harness.take_events();
        EXPECT_EQ(events.size(), 1u);
        // EXPECT_EQ does not stop the function, so this guard keeps events[0] from being read out
        // of an empty list. ASSERT_EQ cannot be used in a function that returns a value.
        if (events.size() == 1) {
            EXPECT_EQ(events[0].first, kChangedEvent);
            EXPECT_EQ(events[0].second, list);
        }
        // The file must already hold the new list when the command answers. This also applies to a
        // removal that matches no entry.
        EXPECT_EQ(Json::parse(read_test_file(store_path())), list);
        return list;
    }
    // Keeps order and duplicates, which the tests need to check both an entry's place and a
    // repeated id.
    std::vector<std::string> ids(const Json& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry["id"]);
        return out;
    }
    // The directory must exist, as directory_iterator throws otherwise. The order of the copies is
    // unspecified, so a caller may rely on copies[0] only after checking that there is just one.
    std::vector<fs::path> kept_aside() {
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(store_path().parent_path()))
            if (entry.path().filename().string().starts_with(std::string(kStoreName) + ".corrupt-"))
                copies.push_back(entry.path());
        return copies;
    }

    // The order of these members matters: the environment value is built from home, and
    // destruction runs in reverse, so the harness goes first and the directory last.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{command_config_commands()};
};

TEST_F(CommandConfigTest, ChannelsMatchAfterUnicodeLowerCasingAndKeepTheirPlace) {
    // Loading and reading with no file present gives an empty list and does not create one.
    EXPECT_EQ(call("get_command_config"), Json::array());
    EXPECT_FALSE(fs::exists(store_path()));

    change("upsert_channel_config", {{"config", config("a", "kick", "primeiro")}});
    change("upsert_channel_config", {{"config", config("b", "twitch", "árvore")}});
    change("upsert_channel_config", {{"config", config("c", "youtube", "último")}});
    // "TWITCH"/"ÁRVORE" equals "twitch"/"árvore" once lower-cased, so b2 takes b's place in the
    // middle instead of being appended. Plain ASCII lower-casing would miss the Á.
    const Json replaced =
        change("upsert_channel_config", {{"config", config("b2", "TWITCH", "ÁRVORE", "!corte")}});
    EXPECT_EQ(ids(replaced), (std::vector<std::string>{"a", "b2", "c"}));
    // Lower-casing serves the comparison alone; the record is stored with the spelling it came
    // with.
    EXPECT_EQ(replaced[1], config("b2", "TWITCH", "ÁRVORE", "!corte"));

    // The same id on another channel is a second entry; removing the id removes both.
    EXPECT_EQ(ids(change("upsert_channel_config", {{"config", config("a", "twitch", "outro")}})),
              (std::vector<std::string>{"a", "b2", "c", "a"}));
    EXPECT_EQ(ids(change("remove_channel_config", {{"id", "a"}})), (std::vector<std::string>{"b2", "c"}));
    EXPECT_EQ(ids(change("remove_channel_config", {{"id", "nobody"}})),
              (std::vector<std::string>{"b2", "c"}));

    // The next run starts from the file.
    qv::testing::CommandHarness restarted{command_config_commands()};
    restarted.states.emplace<CommandConfigState>().load();
    EXPECT_EQ(restarted.call("get_command_config").value(), call("get_command_config"));
}

TEST_F(CommandConfigTest, ARecordLackingAKeyIsRefusedAndTouchesNothing) {
    // Puts one valid record on disk first, so that there is content a refused change could damage.
    change("upsert_channel_config", {{"config", config("a", "kick", "canal")}});
    const std::string before = read_test_file(store_path());
    Json without_url = config("b", "kick", "outro");
    without_url.erase("url");
    auto refused = harness.call("upsert_channel_config", {{"config", without_url}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(),
              "invalid args `config` for command `upsert_channel_config`: missing field `url`");
    EXPECT_FALSE(harness.call("remove_channel_config"));
    // Compares the raw text, so even a rewrite of the same list in another layout would show. The
    // next check covers the list in memory.
    EXPECT_EQ(read_test_file(store_path()), before);
    EXPECT_EQ(ids(call("get_command_config")), std::vector<std::string>{"a"});
}

TEST_F(CommandConfigTest, StoredFilesRead) {
    // Covers two tolerated differences: the unknown key "extra" is dropped, and a clip without
    // users reads as an empty list.
    const std::string good = R"([{"id":"a","platform":"kick","channel":"c","url":"u","extra":1,
        "clip":{"command":"!clip"},"mark":{"command":"!mark","users":["x"]}}])";
    const std::string without_url = R"([{"id":"a","platform":"kick","channel":"c",
        "clip":{"command":"!clip"},"mark":{"command":"!mark"}}])";
    // Repeats the key "id" in one object. A lenient JSON reader would quietly pick one of the
    // values; here the file counts as damaged.
    const std::string repeated = R"([{"id":"a","id":"b","platform":"kick","channel":"c","url":"u",
        "clip":{"command":"!clip"},"mark":{"command":"!mark"}}])";
    struct Case {
        std::string text;
        Json expected;
        bool kept_aside;
    };
    const Json good_list = Json::parse(R"([{"id":"a","platform":"kick","channel":"c","url":"u",
        "clip":{"command":"!clip","users":[]},"mark":{"command":"!mark","users":["x"]}}])");
    fs::create_directories(store_path().parent_path());
    for (const auto& [text, expected, aside] :
         {Case{good, good_list, false}, Case{without_url, Json::array(), true},
          Case{repeated, Json::array(), true}, Case{"não é json", Json::array(), true}}) {
        SCOPED_TRACE(text);
        // Clears the copies left by the previous case, so the count below belongs to this file
        // alone.
        for (const auto& copy : kept_aside()) fs::remove(copy);
        write_test_file(store_path(), text);
        qv::testing::CommandHarness run{command_config_commands()};
        run.states.emplace<CommandConfigState>().load();
        EXPECT_EQ(run.call("get_command_config").value(), expected);
        // Removing an unknown id leaves the list as it was but still writes the store, which makes
        // the file comparable with the expected list at the end.
        ASSERT_TRUE(run.call("remove_channel_config", {{"id", "nobody"}}));
        const auto copies = kept_aside();
        ASSERT_EQ(copies.size(), aside ? 1u : 0u);
        if (aside) {
            // The copy keeps the damaged text exactly, so its content can still be recovered by
            // hand.
            EXPECT_EQ(read_test_file(copies[0]), text);
        }
        EXPECT_EQ(Json::parse(read_test_file(store_path())), expected);
    }
}

}  // namespace
}  // namespace qv::command_config
