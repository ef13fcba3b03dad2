#include "kick/playback.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "kick/commands.h"
#include "kick_stand_in.h"

namespace qv::kick {
namespace {

using testing::StubResponse;

class KickPlaybackTest : public KickStandIn {
  protected:
    std::string playlist_url() const { return cdn.url("/hls/master.m3u8"); }

    void channel_answers(const std::string& body) {
        web.on("GET", "/api/v2/channels/somechannel", StubResponse::json(200, body));
    }
};

TEST_F(KickPlaybackTest, LiveChannelAnswersItsTrimmedPlaylist) {
    // The address has two spaces before it and one after, and the expected result is the bare
    // address, so the resolver has to trim what the API sends.
    channel_answers(R"({"slug":"somechannel","livestream":{"id":1},"playback_url":"  )" + playlist_url() +
                    R"( "})");
    cdn.on("GET", "/hls/master.m3u8", StubResponse::text(200, "#EXTM3U\n#EXT-X-VERSION:3\n"));
    // Outer spaces and leading @ signs are dropped and letters lower-cased before the path is
    // built, so the three spellings end in the same request.
    for (std::string_view channel : {"somechannel", " @SomeChannel ", "@@SOMECHANNEL"}) {
        auto live = resolve_kick_live_url(channel, hosts());
        ASSERT_TRUE(live) << channel << ": " << live.error_text();
        EXPECT_EQ(*live, playlist_url());
    }
    for (const auto& request : web.requests()) EXPECT_EQ(request.path, "/api/v2/channels/somechannel");
}

TEST_F(KickPlaybackTest, LiveEdgeCases) {
    const std::string port = std::to_string(cdn.port());
    struct Case {
        std::string channel_document;
        std::string playlist;
        std::string expected;
    };
    // The livestream is judged first: null, absent or an array document means off the air even
    // beside a usable playback_url, while an empty object counts as live. Then the address must be
    // a top-level https .m3u8 on an accepted host; http, .mp4, null, a nested field and a foreign
    // host give the missing-address text. The last row passes both checks and fails on a body that
    // is not a playlist.
    const Case cases[] = {
        {R"({"livestream":null,"playback_url":")" + playlist_url() + R"("})", "#EXTM3U",
         "O canal não está no ar"},
        {R"({"playback_url":")" + playlist_url() + R"("})", "#EXTM3U", "O canal não está no ar"},
        {R"([1,2])", "#EXTM3U", "O canal não está no ar"},
        {R"({"livestream":{},"playback_url":"http://127.0.0.1:)" + port + R"(/hls/master.m3u8"})", "#EXTM3U",
         "A Kick não trouxe o endereço da transmissão"},
        {R"({"livestream":{},"playback_url":")" + cdn.url("/hls/master.mp4") + R"("})", "#EXTM3U",
         "A Kick não trouxe o endereço da transmissão"},
        {R"({"livestream":{},"playback_url":null})", "#EXTM3U",
         "A Kick não trouxe o endereço da transmissão"},
        {R"({"livestream":{"playback_url":")" + playlist_url() + R"("}})", "#EXTM3U",
         "A Kick não trouxe o endereço da transmissão"},
        {R"({"livestream":{},"playback_url":"https://evil.example/x.m3u8"})", "#EXTM3U",
         "A Kick não trouxe o endereço da transmissão"},
        {R"({"livestream":{},"playback_url":")" + playlist_url() + R"("})", "<html>offline</html>",
         "O canal não está no ar"},
    };
    for (const auto& c : cases) {
        channel_answers(c.channel_document);
        cdn.on("GET", "/hls/master.m3u8", StubResponse::text(200, c.playlist));
        EXPECT_EQ(resolve_kick_live_url("somechannel", hosts()).error_text(), c.expected)
            << c.channel_document;
    }
}

TEST_F(KickPlaybackTest, UnfetchablePlaylistMeansNotOnTheAir) {
    channel_answers(R"({"livestream":{},"playback_url":")" + playlist_url() + R"("})");
    // The body would pass as a playlist, so the 404 status by itself must be enough for the
    // off-air answer.
    cdn.on("GET", "/hls/master.m3u8", StubResponse::text(404, "#EXTM3U"));
    EXPECT_EQ(resolve_kick_live_url("somechannel", hosts()).error_text(), "O canal não está no ar");
}

TEST_F(KickPlaybackTest, ChannelsBeyondLettersDigitsDashAndUnderscoreAreRefusedUnasked) {
    // Spaces and @ signs are stripped first, which leaves nothing of the blank and "@@" rows; the
    // others keep a space, dot, slash, question mark or non-ASCII letter.
    for (std::string_view channel :
         {"some channel", "some.channel", "", "  ", "@@", "canal/../x", "çanal", "a?b"})
        EXPECT_EQ(resolve_kick_live_url(channel, hosts()).error_text(), "Canal inválido") << channel;
    EXPECT_EQ(web.request_count(), 0u);
}

TEST_F(KickPlaybackTest, ApiFailuresPassThrough) {
    // A failed channel query keeps its own text with the server's words, unlike a failed playlist
    // fetch, which becomes the off-air answer.
    web.on("GET", "/api/v2/channels/somechannel", StubResponse::text(404, "Not found"));
    EXPECT_EQ(resolve_kick_live_url("somechannel", hosts()).error_text(),
              "A Kick recusou a consulta: Not found");
}

// Supplies a fallback that records the address it is given and answers with a fixed one, so the
// value tells who answered and the list tells what was asked.
class KickMediaUrlTest : public KickStandIn {
  protected:
    Result<std::string> resolve(std::string_view url) {
        return resolve_kick_media_url(
            url,
            [this](const std::string& address) -> Result<std::string> {
                fallbacks.push_back(address);
                return std::string("https://ytdlp.example/found.m3u8");
            },
            hosts());
    }

    std::vector<std::string> fallbacks;
};

TEST_F(KickMediaUrlTest, RecordingUrlInThePageIsAnsweredWithoutTheQuote) {
    web.on(
        "GET", "/somechannel/clips/clip_1",
        StubResponse::text(
            200,
            R"(<script>{"id":1,"recording_url":"https://stream.kick.com/a/b/master.m3u8","x":"https://other.m3u8"}</script>)",
            "text/html"));
    // The padding must be trimmed before the fetch. In the page the address starts after the
    // recording_url key and stops at its closing quote, so the second .m3u8 address is left alone.
    auto found = resolve("  " + web.url("/somechannel/clips/clip_1") + "\n");
    ASSERT_TRUE(found) << found.error_text();
    EXPECT_EQ(*found, "https://stream.kick.com/a/b/master.m3u8");
    EXPECT_TRUE(fallbacks.empty());
}

TEST_F(KickMediaUrlTest, CandidateEndsAtWhiteSpaceBackslashOrTheEnd) {
    struct Case {
        std::string page;
        std::string expected;
    };
    // The rows end the address at a space, at the backslash of escaped JSON, at the end of the
    // text and at a tab. A query after .m3u8 is part of the address and stays.
    const Case cases[] = {
        {"recording_url = https://s.k/a.m3u8 tail", "https://s.k/a.m3u8"},
        {R"(recording_url\":\"https://s.k/b.m3u8\",)", "https://s.k/b.m3u8"},
        {"recording_url:https://s.k/c.m3u8", "https://s.k/c.m3u8"},
        {"recording_url https://s.k/d.m3u8?token=1\ttab", "https://s.k/d.m3u8?token=1"},
    };
    for (const auto& c : cases) {
        web.on("GET", "/v", StubResponse::text(200, c.page));
        EXPECT_EQ(resolve(web.url("/v")).value_or("(failed)"), c.expected) << c.page;
    }
    EXPECT_TRUE(fallbacks.empty());
}

TEST_F(KickMediaUrlTest, EverythingElseIsLeftToYtDlp) {
    const std::string page_url = web.url("/v");
    struct Case {
        int status;
        std::string page;
    };
    // Each row lacks one condition: the address is an .mp4, the key is null with an .mp4
    // following, the key is absent, the address stands before the key, or the page came with a 404
    // despite a good body.
    const Case cases[] = {
        {200, R"({"recording_url":"https://stream.kick.com/a/video.mp4"})"},
        {200, R"({"recording_url":null} https://later.example/x.mp4)"},
        {200, "no key here https://x.m3u8"},
        {200, "https://before.m3u8 recording_url"},
        {404, R"({"recording_url":"https://stream.kick.com/a/master.m3u8"})"},
    };
    for (const auto& c : cases) {
        web.on("GET", "/v", StubResponse::text(c.status, c.page));
        EXPECT_EQ(resolve(" " + page_url).value_or("(failed)"), "https://ytdlp.example/found.m3u8") << c.page;
    }
    ASSERT_EQ(fallbacks.size(), std::size(cases));
    for (const auto& address : fallbacks) EXPECT_EQ(address, page_url);
}

TEST_F(KickMediaUrlTest, PagesOffKickAreNotFetchedAndEmptyAddressesRefused) {
    EXPECT_EQ(resolve("https://www.youtube.com/watch?v=x").value_or(""), "https://ytdlp.example/found.m3u8");
    EXPECT_EQ(resolve("-o /tmp/x").value_or(""), "https://ytdlp.example/found.m3u8");
    EXPECT_EQ(web.request_count(), 0u);
    EXPECT_EQ(resolve("   ").error_text(), "Endereço vazio");
    // Still two: the blank address was refused before the fallback could be asked.
    EXPECT_EQ(fallbacks.size(), 2u);
}

TEST_F(KickMediaUrlTest, FallbackErrorsPassUnchanged) {
    auto failed = resolve_kick_media_url(
        "https://example.com/v",
        [](const std::string&) -> Result<std::string> { return error("yt-dlp falhou"); }, hosts());
    EXPECT_EQ(failed.error_text(), "yt-dlp falhou");
}

TEST_F(KickMediaUrlTest, TheCommandExistsOnlyWithAStreamResolver) {
    auto names = [](const std::vector<CommandDef>& rows) {
        std::vector<std::string_view> out;
        for (const auto& row : rows) out.push_back(row.name);
        return out;
    };
    EXPECT_EQ(names(kick_commands()),
              (std::vector<std::string_view>{"resolve_kick_live_url", "kick_media_fetch"}));

    // The command is given no hosts here, so the API address is redirected through the
    // process-wide overrides before it runs.
    std::string overrides = R"({"kick-api":")" + web.base_url() + R"("})";
    apply_service_url_overrides(overrides.c_str());
    web.on("GET", "/v",
           StubResponse::text(200, R"("recording_url":"https://stream.kick.com/v/master.m3u8")"));
    std::vector<std::string> asked;
    auto rows = kick_commands([&asked](const std::string& url) -> Result<std::string> {
        asked.push_back(url);
        return error("yt-dlp não retornou uma URL de stream");
    });
    // A failed check must stop the test here, because call() below indexes rows[2].
    ASSERT_EQ(names(rows), (std::vector<std::string_view>{"resolve_kick_live_url", "kick_media_fetch",
                                                          "resolve_kick_media_url"}));
    ManagedStates states;
    CommandContext context{states, "main"};
    auto call = [&](std::string url) {
        return rows[2].run(context,
                           Invocation{"resolve_kick_media_url", Json{{"url", std::move(url)}}, "main", {}});
    };
    EXPECT_EQ(call(web.url("/v")).value_or(Json()), "https://stream.kick.com/v/master.m3u8");
    EXPECT_EQ(call("https://www.twitch.tv/x").error_text(), "yt-dlp não retornou uma URL de stream");
    EXPECT_EQ(asked, std::vector<std::string>{"https://www.twitch.tv/x"});
}

}  // namespace
}  // namespace qv::kick
