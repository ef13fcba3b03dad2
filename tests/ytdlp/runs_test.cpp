// yt-dlp runs against a scripted stand-in in the tools folder of a throwaway data root: it records its
// arguments, working folder and the private configuration file it was given, then prints what the
// test wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/service_urls.h"
#include "shell/events.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "ytdlp/commands.h"
#include "ytdlp/formats.h"
#include "ytdlp/stream_url.h"

namespace qv::ytdlp {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testing::StubResponse;
using testing::StubServer;

// The script truncates args.txt on start, so the folder describes the latest run only. It
// remembers the previous argument to spot the value after --config-locations, and copies that
// file's mode and text while the run lasts, because the file is gone afterwards. A missing
// exit.txt means exit status 0.
constexpr const char* kStandIn = R"(#!/bin/sh
dir=$(dirname "$0")
pwd > "$dir/cwd.txt"
: > "$dir/args.txt"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/args.txt"; done
prev=
for a in "$@"; do
  if [ "$prev" = "--config-locations" ]; then stat -c %a "$a" > "$dir/config.mode"; cat "$a" > "$dir/config.txt"; fi
  prev=$a
done
[ -f "$dir/stdout.txt" ] && cat "$dir/stdout.txt"
[ -f "$dir/stderr.txt" ] && cat "$dir/stderr.txt" >&2
exit $(cat "$dir/exit.txt" 2>/dev/null || echo 0)
)";

// Test and child process talk through files in the tools folder: prints() sets up the next run,
// and args(), read() and ran() look at what the last one left.
class StandInYtdlp : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tools);
        testing::write_test_file(tools / "yt-dlp", kStandIn);
        ::chmod((tools / "yt-dlp").c_str(), 0755);
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(events_mutex);
            events.emplace_back(std::move(name), std::move(payload));
        });
    }
    // Runs before the members are destroyed, so the sink that captured this is gone before the
    // mutex and the event list are.
    void TearDown() override { set_event_sink(previous_sink); }

    // Rewrites all three files on each call, so the error text or exit status of an earlier step
    // cannot leak into the next run.
    void prints(std::string_view out, std::string_view err = "", int exit_code = 0) {
        testing::write_test_file(tools / "stdout.txt", out);
        testing::write_test_file(tools / "stderr.txt", err);
        testing::write_test_file(tools / "exit.txt", std::to_string(exit_code));
    }
    // The script creates args.txt even when it gets no arguments, and the fixture never deletes
    // it, so false means no run since the test began.
    bool ran() const { return fs::exists(tools / "args.txt"); }
    // Relies on the newline the script writes after every argument, the last one included:
    // "-J\n--\n" gives {"-J", "--"}. An empty argument survives as an empty string.
    Args args() const {
        Args out;
        std::string text = testing::read_test_file(tools / "args.txt");
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    std::string read(const char* name) const { return testing::read_test_file(tools / name); }

    testing::TempDir data_home;
    testing::ScopedEnv xdg{"XDG_DATA_HOME", data_home.path().string()};
    // Built from data_home, so it has to stay declared after it.
    const fs::path tools = data_home / "QuorVantoSoftware" / "tools";
    EventSink previous_sink;
    std::mutex events_mutex;
    std::vector<std::pair<std::string, Json>> events;
};

// The warning line is skipped because it does not start with http, the second line is trimmed of
// its blanks and carriage return, and the third is never reached.
TEST_F(StandInYtdlp, StreamUrlIsTheFirstHttpLine) {
    prints("WARNING: something odd\n  https://cdn.example/live.m3u8  \r\nhttps://second\n");
    EXPECT_EQ(resolve_stream_url("https://www.twitch.tv/somechannel").value_or(""),
              "https://cdn.example/live.m3u8");
    EXPECT_EQ(args(), (Args{"--get-url", "--no-warnings", "--no-playlist", "-f", "best", "--",
                            "https://www.twitch.tv/somechannel"}));

    // With deno installed the script runtime is handed over before the address.
    fs::create_symlink("/bin/true", tools / "deno");
    ASSERT_TRUE(resolve_stream_url("https://kick.com/x"));
    EXPECT_EQ(args(), (Args{"--get-url", "--no-warnings", "--no-playlist", "-f", "best", "--js-runtimes",
                            "deno:" + (tools / "deno").string(), "--", "https://kick.com/x"}));

    prints("nothing useful\nHTTP://upper\n");
    EXPECT_EQ(resolve_stream_url("https://kick.com/x").error_text(), "yt-dlp não retornou uma URL de stream");

    // With exit status 1 the trimmed error output becomes the tail of the message.
    prints("", "\n  ERROR: [kick] x: Unable to download  \n", 1);
    EXPECT_EQ(resolve_stream_url("https://kick.com/x").error_text(),
              "yt-dlp falhou ao resolver o stream: ERROR: [kick] x: Unable to download");
}

TEST_F(StandInYtdlp, BadAddressesStartNoChild) {
    // A child would find a good answer here, so the errors and empty lists below can only come
    // from the address check. Words that start with a dash matter most, since yt-dlp could take
    // them for options.
    prints("https://cdn.example/x\n");
    for (const char* bad : {"-J", "--exec=touch /tmp/x", "  ", "", "kick.com/x", "file:///etc/passwd",
                            "https://exa mple.com"}) {
        EXPECT_EQ(resolve_stream_url(bad).error_text(),
                  "Endereço inválido: informe um link completo, começando com http:// ou https://")
            << bad;
        EXPECT_EQ(format_options_json(list_formats({}, bad)), Json::array()) << bad;
        EXPECT_FALSE(ran()) << bad;
    }
}

// The same missing program is an error for the stream address but an empty list for the formats.
// The two calls leave two status events.
TEST_F(StandInYtdlp, AMissingYtdlpIsReportedAndAnswered) {
    fs::remove(tools / "yt-dlp");
    EXPECT_EQ(resolve_stream_url("https://kick.com/x").error_text(),
              "Dependência 'yt-dlp' não encontrada. Abra Configurações → Sistema para instalar.");
    EXPECT_EQ(list_formats({}, "https://kick.com/x"), std::vector<FormatOption>{});
    std::lock_guard lock(events_mutex);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "dependencies://status");
    EXPECT_EQ(events[0].second.at("ytdlp"), false);
    EXPECT_EQ(events[0].second.at("toolsPath"), tools.string());
}

// Rows a, f and g drop out for lack of a video codec, and h, i, l and m for a height that is
// absent, negative, zero or text. Rows j and k drop out because 240.0 and 2e2 are floating-point
// numbers. Row n is kept: 4294967440 wraps at 32 bits, and 4294967440 - 4294967296 = 144. Rows c
// and d share 720, where the non-empty label wins.
constexpr const char* kDocument = R"({"id":"x","formats":[
    {"format_id":"a","vcodec":"none","height":null,"format_note":"audio"},
    {"format_id":"b","vcodec":"avc1","height":360,"format_note":"360p"},
    {"format_id":"c","vcodec":"avc1","height":720,"format_note":""},
    {"format_id":"d","vcodec":"avc1","height":720,"format_note":"720p60"},
    {"format_id":"e","vcodec":"vp9","height":1080,"format_note":"1080p"},
    {"format_id":"f","height":480},
    {"format_id":"g","vcodec":null,"height":480},
    {"format_id":"h","vcodec":"avc1"},
    {"format_id":"i","vcodec":"avc1","height":-240},
    {"format_id":"j","vcodec":"avc1","height":240.0},
    {"format_id":"k","vcodec":"avc1","height":2e2},
    {"format_id":"l","vcodec":"avc1","height":0},
    {"format_id":"m","vcodec":"avc1","height":"144"},
    {"format_id":"n","vcodec":"avc1","height":4294967440}]})";

TEST_F(StandInYtdlp, FormatsAreDistinctHeightsWithTheirLabels) {
    prints(kDocument);
    const std::string url = "https://www.youtube.com/watch?v=abcdefghijk";
    auto formats = list_formats({"/auth/cookies.txt", "token"}, "  " + url + " ");
    EXPECT_EQ(format_options_json(formats),
              Json::parse(R"([{"height":144,"label":""},{"height":360,"label":"360p"},
        {"height":720,"label":"720p60"},{"height":1080,"label":"1080p"}])"));
    // The address is trimmed, runs in the tools folder, and gets no cookies (video platform) nor the token.
    EXPECT_EQ(args(), (Args{"-J", "--no-playlist", "--", url}));
    // The script's pwd line ends in a newline, which is cut off before comparing. The expected
    // side has its links resolved.
    EXPECT_EQ(fs::path(read("cwd.txt").substr(0, read("cwd.txt").size() - 1)), fs::canonical(tools));

    // These runs exit with 0, yet output that is not JSON, has no usable row or is not an object
    // gives an empty list, not a failure.
    for (const char* output :
         {"not json", R"({"formats":[]})", R"({"formats":[{"vcodec":"none","height":720}]})", R"([1,2])"}) {
        prints(output);
        EXPECT_EQ(list_formats({}, url), std::vector<FormatOption>{}) << output;
    }
    // A failing exit status outweighs a complete document on standard output.
    prints(kDocument, "ERROR: boom", 1);
    EXPECT_EQ(list_formats({}, url), std::vector<FormatOption>{});
}

TEST_F(StandInYtdlp, FormatsOfATwitchVideoCarryCookiesAndThePrivateTokenFile) {
    testing::TempDir temp;
    // Temporary files go to a folder of this test's own, so finding it empty at the end shows that
    // the run left nothing behind.
    testing::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    prints(kDocument);
    const std::string url = "https://www.twitch.tv/videos/123";
    EXPECT_EQ(list_formats({"/auth/cookies.txt", "s3cret"}, url).size(), 4u);

    Args given = args();
    // Four arguments for -J, --no-playlist and the cookies pair, two for the configuration file,
    // then the separator and the address. The file's own path, given[5], is not known in advance
    // and is left out of the comparisons.
    ASSERT_EQ(given.size(), 8u);
    EXPECT_EQ(Args(given.begin(), given.begin() + 4),
              (Args{"-J", "--no-playlist", "--cookies", "/auth/cookies.txt"}));
    EXPECT_EQ(given[4], "--config-locations");
    EXPECT_EQ(Args(given.begin() + 6, given.end()), (Args{"--", url}));
    // Command lines can be read by other processes on the machine, so the token may travel only
    // inside the configuration file.
    for (const auto& arg : given) EXPECT_EQ(arg.find("s3cret"), std::string::npos);
    EXPECT_EQ(read("config.mode"), "600\n");
    EXPECT_EQ(read("config.txt"), "# coding: utf-8\n--add-header 'Authorization: OAuth s3cret'\n");
    // Removed once the run is over.
    EXPECT_FALSE(fs::exists(given[5]));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(FormatRows, ReadOneFormat) {
    // A note that is not text costs the row its label, not its place in the list.
    EXPECT_EQ(read_format_height(Json::parse(R"({"vcodec":"h264","height":720,"format_note":7})")),
              (FormatOption{720, ""}));
    // Heights are cut to 32 bits before they are judged: 4294967297 becomes 1 and is kept, while
    // 4294967296 becomes 0 and is refused like a plain zero.
    EXPECT_EQ(read_format_height(Json::parse(R"({"vcodec":"h264","height":4294967297})")),
              (FormatOption{1, ""}));
    EXPECT_EQ(read_format_height(Json::parse(R"({"vcodec":"h264","height":4294967296})")), std::nullopt);
    EXPECT_EQ(read_format_height(Json::parse("[]")), std::nullopt);
    EXPECT_EQ(collect_video_heights(Json::parse(R"({"formats":{}})")), std::vector<FormatOption>{});
    EXPECT_EQ(collect_video_heights(Json::parse(R"([])")), std::vector<FormatOption>{});
}

// The Twitch GraphQL endpoint on 127.0.0.1 for clip addresses.
class ClipFormats : public StandInYtdlp {
  protected:
    void SetUp() override {
        StandInYtdlp::SetUp();
        const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
        // yt-dlp would answer with four heights if it were started, which gives the empty lists
        // and the ran() checks below their meaning.
        prints(kDocument);
    }

    // Declared before the server, which takes its TLS identity from it.
    testing::TrustedTestCa trust;
    StubServer gql{trust.server_identity()};
};

// "source" is not a number and is left out, the two 720 entries become one, and the rest come back
// in ascending order with labels made from the height.
TEST_F(ClipFormats, ClipsAreListedFromTheirQualitiesWithoutYtdlp) {
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"clip":{
        "videoQualities":[{"quality":"720","sourceURL":"https://cdn/720.mp4"},
                          {"quality":"1080","sourceURL":"https://cdn/1080.mp4"},
                          {"quality":"source","sourceURL":"https://cdn/s.mp4"},
                          {"quality":"360","sourceURL":"https://cdn/360.mp4"},
                          {"quality":"720","sourceURL":"https://cdn/720b.mp4"}],
        "playbackAccessToken":{"signature":"s","value":"t"}}}})"));
    auto formats = list_formats({}, "https://www.twitch.tv/somechannel/clip/AbC-12_x");
    EXPECT_EQ(format_options_json(formats), Json::parse(R"([{"height":360,"label":"360p"},
        {"height":720,"label":"720p"},{"height":1080,"label":"1080p"}])"));
    EXPECT_FALSE(ran());
    ASSERT_EQ(gql.request_count(), 1u);
    // The quotes are searched for with their backslashes because the query is itself a string
    // inside the JSON body.
    EXPECT_NE(gql.requests()[0].body.find(R"(clip(slug: \"AbC-12_x\"))"), std::string::npos);
}

// Both a clip that comes back as null and a 500 answer end in an empty list. Clip addresses never
// fall back to yt-dlp.
TEST_F(ClipFormats, AFailedClipQueryAnswersEmptyEvenWhenYtdlpCould) {
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"clip":null}})"));
    EXPECT_EQ(list_formats({}, "https://clips.twitch.tv/AbC"), std::vector<FormatOption>{});
    gql.on("POST", "/gql", StubResponse::json(500, "{}"));
    EXPECT_EQ(list_formats({}, "https://clips.twitch.tv/AbC"), std::vector<FormatOption>{});
    EXPECT_FALSE(ran());
}

TEST_F(ClipFormats, CommandsAnswerThroughTheirRows) {
    gql.on("POST", "/gql", StubResponse::json(200, R"({"data":{"clip":{
        "videoQualities":[{"quality":"480","sourceURL":"https://cdn/480.mp4"}],
        "playbackAccessToken":{"signature":"s","value":"t"}}}})"));
    int credential_loads = 0;
    auto rows = ytdlp_commands([&] {
        ++credential_loads;
        return DownloadCredentials{};
    });
    ASSERT_EQ(rows.size(), 2u);
    ManagedStates states;
    CommandContext context{states, "main"};
    // Runs a row directly, without a dispatcher. It holds the context by reference, and the
    // context in turn uses states, so both must outlive the calls.
    auto call = [&](std::size_t row, const char* url) {
        return rows[row].run(context,
                             Invocation{std::string(rows[row].name), Json{{"url", url}}, "main", {}});
    };
    EXPECT_EQ(rows[0].name, "extract_stream_url");
    EXPECT_EQ(rows[1].name, "list_formats");
    EXPECT_EQ(rows[0].kind, CommandKind::Async);
    EXPECT_EQ(rows[1].kind, CommandKind::Async);

    prints("https://cdn.example/x.m3u8\n");
    EXPECT_EQ(call(0, "https://kick.com/x").value_or(Json()), "https://cdn.example/x.m3u8");
    EXPECT_EQ(call(0, "-x").error_text(),
              "Endereço inválido: informe um link completo, começando com http:// ou https://");
    EXPECT_EQ(call(1, "https://clips.twitch.tv/AbC").value_or(Json()),
              Json::parse(R"([{"height":480,"label":"480p"}])"));
    prints(kDocument);
    EXPECT_EQ(call(1, "https://kick.com/x").value_or(Json()).size(), 4u);
    EXPECT_EQ(call(1, "nonsense").value_or(Json()), Json::array());
    // Only the three list_formats calls load credentials, including the clip and the refused
    // address. The two extract_stream_url calls load none.
    EXPECT_EQ(credential_loads, 3);
}

}  // namespace
}  // namespace qv::ytdlp
