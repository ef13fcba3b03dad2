// yt-dlp runs against a scripted stand-in in the tools folder of a throwaway data root: each run records
// its arguments and process id, then prints the listing the test wrote for that run.
#include "youtube_streams/channel_lives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/command_harness.h"
#include "support/polling.h"
#include "support/process_groups.h"
#include "support/temp_dir.h"
#include "youtube_streams/commands.h"

namespace qv::youtube_streams {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The run number comes from the runs file, which counts as 0 when absent, so deleting it makes the
// next run number 1 again and replay out-1 and exit-1. A run without an out file prints nothing,
// and one without an exit file exits 0. In the hang case the sleep is a separate child process, so
// ending the shell alone would leave it running.
constexpr const char* kStandIn = R"(#!/bin/sh
dir=$(dirname "$0")
n=$(( $(cat "$dir/runs" 2>/dev/null || echo 0) + 1 ))
echo $n > "$dir/runs"
echo $$ > "$dir/pid-$n"
pwd > "$dir/cwd-$n"
: > "$dir/args-$n"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/args-$n"; done
if [ -f "$dir/hang" ]; then sleep 600 & wait; fi
[ -f "$dir/out-$n" ] && cat "$dir/out-$n"
# Much on standard error too, so a reader that waited for the end would block on a full pipe.
head -c 300000 /dev/zero | tr '\0' 'e' >&2
exit $(cat "$dir/exit-$n" 2>/dev/null || echo 0)
)";

// Extra keys are copied last, so one named id or live_status would replace the value given before
// it.
Json entry(std::string id, std::string status, Json extra = Json::object()) {
    Json out = {{"id", std::move(id)}, {"live_status", std::move(status)}};
    for (auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// Gives the entries the ids old0, old1 and so on, all with one status; 99 of them carry about 400
// kB of titles.
Json listing(std::size_t count, const std::string& status = "not_live") {
    Json entries = Json::array();
    // Long titles make the listing far larger than a pipe holds.
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(entry("old" + std::to_string(i), status, {{"title", std::string(4000, 't')}}));
    return {{"_type", "playlist"}, {"entries", entries}};
}

class StandInYtdlp : public ::testing::Test {
  protected:
    // The script must be in place and executable before a test body runs, since the code under
    // test starts it as a program.
    void SetUp() override {
        fs::create_directories(tools);
        testing::write_test_file(tools / "yt-dlp", kStandIn);
        ::chmod((tools / "yt-dlp").c_str(), 0755);
    }

    // Sets up run number run, counted from 1, and must be called before that run starts. The exit
    // code is rewritten each time, so an earlier failure code for the same number does not linger.
    void prints(int run, const Json& value, int exit_code = 0) { prints_text(run, value.dump(), exit_code); }
    void prints_text(int run, const std::string& text, int exit_code = 0) {
        testing::write_test_file(tools / ("out-" + std::to_string(run)), text);
        testing::write_test_file(tools / ("exit-" + std::to_string(run)), std::to_string(exit_code));
    }
    // The script creates the file on its first run, so a missing file means that nothing was
    // started.
    int runs() const {
        return fs::exists(tools / "runs") ? std::stoi(testing::read_test_file(tools / "runs")) : 0;
    }
    // Reads back one argument per line. The loop relies on the newline the script writes after
    // each argument: it ends when the position after the last newline equals the text size.
    Args args(int run) const {
        Args out;
        std::string text = testing::read_test_file(tools / ("args-" + std::to_string(run)));
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    std::vector<ChannelLiveStream> lives(std::string_view input) { return yt_channel_lives(input, options); }

    // The order of these members matters: xdg and tools are both initialised from data_home, so it
    // has to be constructed first.
    testing::TempDir data_home;
    testing::ScopedEnv xdg{"XDG_DATA_HOME", data_home.path().string()};
    const fs::path tools = data_home / "QuorVantoSoftware" / "tools";
    // The credentials are empty, which is why the argument lists expected below hold no cookie or
    // token options.
    ListOptions options{[] { return ytdlp::DownloadCredentials{}; }};
};

TEST_F(StandInYtdlp, AFullListingWithoutPastStreamsIsListedAgainLonger) {
    // 99 old entries and one live make exactly the 100 that were asked for, and none is was_live,
    // so older streams may lie beyond the end and a second run asks for 400.
    Json first = listing(99);
    first["entries"].push_back(entry("live1", "is_live", {{"title", "Ao vivo"}}));
    Json second = listing(150);
    second["entries"].push_back(entry("live2", "is_live"));
    prints(1, first);
    prints(2, second);
    auto found = lives("https://www.youtube.com/@Name/streams");
    ASSERT_EQ(runs(), 2);
    EXPECT_EQ(args(1), (Args{"--flat-playlist", "-J", "--playlist-end", "100", "--",
                             "https://www.youtube.com/@Name/streams"}));
    EXPECT_EQ(args(2), (Args{"--flat-playlist", "-J", "--playlist-end", "400", "--",
                             "https://www.youtube.com/@Name/streams"}));
    // The folder is made canonical because the path of the temporary folder may contain symbolic
    // links; the added newline is the one pwd prints.
    EXPECT_EQ(testing::read_test_file(tools / "cwd-1"), fs::canonical(tools).string() + "\n");
    // Only live2 is left: a successful second listing replaces the first and is not merged with
    // it, or live1 would be here too.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].video_id, "live2");
}

TEST_F(StandInYtdlp, AListingThatReachesPastStreamsIsListedOnce) {
    // With 101 entries this listing is as full as the one in the test before; the was_live entry
    // alone makes the difference and prevents a second run.
    Json first = listing(99);
    first["entries"].push_back(entry("past", "was_live"));
    first["entries"].push_back(entry("live1", "is_live"));
    prints(1, first);
    auto found = lives("@name");
    EXPECT_EQ(runs(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].video_id, "live1");

    // A short listing is never listed again either.
    fs::remove(tools / "runs");
    // The count was just removed, so this replaces the output of run 1, and a count of 1 below
    // means one new run. 99 entries stay under the limit of 100 although none is was_live.
    prints(1, listing(99));
    EXPECT_TRUE(lives("@name").empty());
    EXPECT_EQ(runs(), 1);
}

TEST_F(StandInYtdlp, AFailedLongerListingKeepsTheFirstListingsStreams) {
    // 101 entries without a past stream force the second run, which then exits 1 with text that is
    // not JSON.
    Json first = listing(100);
    first["entries"].push_back(entry("live1", "is_live"));
    prints(1, first);
    prints_text(2, "ERROR: too many requests", 1);
    auto found = lives("@name");
    EXPECT_EQ(runs(), 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].video_id, "live1");
}

TEST_F(StandInYtdlp, OnlyLiveEntriesWithAnIdAreAnsweredWithTheirThumbnail) {
    // Entry a gets the 320 wide picture rather than 120 or 480, b the wider of two narrow ones,
    // and c the 1280 one because the others have no width or a negative one. A picture without a
    // url, as in d, counts as none. A title that is not text becomes empty.
    const Json entries = Json::array({
        entry("a", "is_live",
              {{"title", "Primeira"},
               {"thumbnails", Json::array({{{"url", "t120"}, {"width", 120}},
                                           {{"url", "t480"}, {"width", 480}},
                                           {{"url", "t320"}, {"width", 320}}})}}),
        entry("b", "is_live",
              {{"title", 5},
               {"thumbnails",
                Json::array({{{"url", "t246"}, {"width", 246}}, {{"url", "t120"}, {"width", 120}}})}}),
        entry("c", "is_live",
              {{"thumbnails", Json::array({{{"url", "wide"}, {"width", 1280}},
                                           {{"url", "none"}},
                                           {{"url", "neg"}, {"width", -5}}})}}),
        entry("d", "is_live", {{"thumbnails", Json::array({{{"width", 640}}})}}),
        entry("e", "is_live", {{"thumbnails", Json::array()}}),
        entry("", "is_live"),
        {{"live_status", "is_live"}, {"title", "sem id"}},
        entry("f", "is_upcoming"),
        entry("g", "was_live"),
        entry("h", "not_live"),
        {{"id", "i"}},
        "not an object",
    });
    prints(1, Json{{"entries", entries}});
    // Going through the command rather than the function also checks the JSON that callers
    // receive.
    testing::CommandHarness harness(youtube_streams_commands([] { return ytdlp::DownloadCredentials{}; }));
    auto answer = harness.call("yt_channel_lives", {{"input", "@name"}});
    ASSERT_TRUE(answer) << answer.error_text();
    // Comparing the dumped text pins the order of the keys and of the entries, and that a missing
    // thumbnail is written as null instead of being left out.
    EXPECT_EQ(
        answer->dump(),
        R"([{"videoId":"a","title":"Primeira","url":"https://www.youtube.com/watch?v=a","thumbnail":"t320"},)"
        R"({"videoId":"b","title":"","url":"https://www.youtube.com/watch?v=b","thumbnail":"t246"},)"
        R"({"videoId":"c","title":"","url":"https://www.youtube.com/watch?v=c","thumbnail":"wide"},)"
        R"({"videoId":"d","title":"","url":"https://www.youtube.com/watch?v=d","thumbnail":null},)"
        R"({"videoId":"e","title":"","url":"https://www.youtube.com/watch?v=e","thumbnail":null}])");
}

TEST_F(StandInYtdlp, TheHandleIsEncodedInThePath) {
    prints(1, Json{{"entries", Json::array()}});
    EXPECT_TRUE(lives("@canal é&x").empty());
    // The space becomes %20, the two UTF-8 bytes of é become %C3%A9 and the ampersand becomes %26,
    // so none of them can end or split the path.
    EXPECT_EQ(args(1).back(), "https://www.youtube.com/@canal%20%C3%A9%26x/streams");
    // An input of only an at sign still runs, with an empty handle.
    lives("@");
    EXPECT_EQ(args(2).back(), "https://www.youtube.com/@/streams");
    // Nothing left of the input runs nothing.
    EXPECT_TRUE(lives(" /// ").empty());
    // Still 2 after three calls, so the last one started no process.
    EXPECT_EQ(runs(), 2);
}

TEST_F(StandInYtdlp, EveryFailureAnswersAnEmptyList) {
    // Holds a live entry, so the empty answer to run 1 with exit code 1 can only come from the
    // exit code.
    Json live = Json{{"entries", Json::array({entry("a", "is_live")})}};
    prints_text(1, "{not json");
    EXPECT_TRUE(lives("@name").empty());
    fs::remove(tools / "runs");
    prints(1, live, 1);
    EXPECT_TRUE(lives("@name").empty());
    fs::remove(tools / "runs");
    // This also sets the exit code back to 0, leaving the empty output as the only cause of
    // failure.
    prints_text(1, "");
    EXPECT_TRUE(lives("@name").empty());

    fs::remove(tools / "yt-dlp");
    testing::CommandHarness harness(youtube_streams_commands({}));
    // A failed call would turn into null here, which differs from an empty array, so the check
    // also proves that the command succeeded.
    EXPECT_EQ(harness.call("yt_channel_lives", {{"input", "@name"}}).value_or(Json()), Json::array());
    const auto events = harness.take_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().first, "dependencies://status");
}

TEST_F(StandInYtdlp, AHangingYtdlpIsKilledWithWhatItStarted) {
    testing::write_test_file(tools / "hang", "");
    // Far below the 600 seconds the script sleeps, so the call can only return this early by
    // giving up on it.
    options.time_limit = std::chrono::milliseconds(1500);
    EXPECT_TRUE(lives("@name").empty());
    ASSERT_EQ(runs(), 1);
    // The shell's own process id serves as the group id, which holds when the shell was started as
    // leader of its own group.
    const pid_t group = std::stoi(testing::read_test_file(tools / "pid-1"));
    // The group's other members die of the signal a moment after the call returns.
    EXPECT_TRUE(testing::wait_until([&] { return !testing::group_alive(group); }, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace qv::youtube_streams
