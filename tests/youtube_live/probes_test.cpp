// The live probes against a loopback stand-in of the site: the channel's live page, its feed, the web
// API's updated_metadata answers and the watch pages, in the platform's own shapes.
#include "youtube_live/probes.h"

#include <gtest/gtest.h>

#include "site_fixture.h"

namespace qv::youtube_live {
namespace {

using testing::RecordedRequest;
using testing::StubResponse;

const std::string kConfig = innertube_config("K", "WEB", "V");
// A piece of the expected answers that repeats the values of kConfig, so the two have to change
// together.
constexpr const char* kLiveContext = R"("context":{"apiKey":"K","clientName":"WEB","clientVersion":"V"})";

// An empty author makes the probe fall back on the handle from the address. The video id, channel
// id and title are fixed because the expected answers spell them out.
std::string player(const std::string& status, bool live, const std::string& author = "Canal") {
    return dump_compact(Json{{"playabilityStatus", {{"status", status}}},
                             {"videoDetails",
                              {{"videoId", "LIVEVIDEO01"},
                               {"channelId", "UCabc"},
                               {"author", author},
                               {"title", "Ao vivo"},
                               {"isLive", live}}}});
}

// The channel id sits in the initial data as well as in the player's details, so a page can name
// its channel without a player.
std::string live_page(const std::string& player_json) {
    return youtube_page(R"({"metadata":{"channelMetadataRenderer":{"externalId":"UCabc"}}})", player_json,
                        kConfig);
}

// Ids count up from video0, so feed(10) lists video0 to video9 and a test can pick one entry by
// name.
std::string feed(int count) {
    std::string xml = "<?xml version=\"1.0\"?><feed>";
    for (int i = 0; i < count; ++i)
        xml += "<entry><yt:videoId>video" + std::to_string(i) + "</yt:videoId><title>t</title></entry>";
    return xml + "</feed>";
}

// The title comes in runs. The middle one has an emoji and no text, so joining the text runs gives
// "Ao vivo", the same title the player JSON carries.
std::string metadata(bool live) {
    return dump_compact(
        Json{{"actions",
              {{{"updateViewershipAction",
                 {{"viewCount", {{"videoViewCountRenderer", {{"isLive", live}, {"viewCount", "1"}}}}}}}},
               {{"updateTitleAction",
                 {{"title", {{"runs", {{{"text", "Ao "}}, {{"emoji", 1}}, {{"text", "vivo"}}}}}}}}}}}});
}

TEST(YoutubeProbes, LiveThroughTheLivePage) {
    YoutubeSite site;
    // The player says OK and live, which settles the answer from the live page alone. Its author
    // is empty, so "canal" in the answer comes from the handle.
    site.server.on("GET", "/@canal/live", StubResponse::text(200, live_page(player("OK", true, ""))));
    auto answer = probe_live("https://www.youtube.com/@canal/live");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer, std::string(R"({"status":"live","via":"atalho","lookup":{"videoId":"LIVEVIDEO01",)") +
                           R"("channelId":"UCabc","author":"canal","title":"Ao vivo",)" + kLiveContext +
                           "}}");
    EXPECT_EQ(site.server.requests().at(0).query, "hl=en&persist_hl=1");
    // One request in all: neither the feed nor the web API is asked once the live page has shown a
    // stream.
    EXPECT_EQ(site.server.request_count(), 1u);
}

TEST(YoutubeProbes, AScheduledStreamFallsToTheFeed) {
    YoutubeSite site;
    // The stream is not live yet, but the page still gives the channel id UCabc, and that id is
    // what the feed is asked for.
    site.server.on("GET", "/@canal/live",
                   StubResponse::text(200, live_page(player("LIVE_STREAM_OFFLINE", false))));
    site.server.on("GET", "/feeds/videos.xml", StubResponse::text(200, feed(10), "application/atom+xml"));
    // The handler reads the posted videoId and reports a live stream for video2 alone, so the
    // probe has to go past video0 and video1 to find it.
    site.server.on("POST", "/youtubei/v1/updated_metadata", [](const RecordedRequest& request) {
        return StubResponse::json(200, metadata(Json::parse(request.body)["videoId"] == "video2"));
    });
    auto answer = probe_live("@canal");
    ASSERT_TRUE(answer) << answer.error().text;
    // The feed gives ids without live state, so the title here comes from the metadata runs and
    // the author from the handle. "via" tells the two routes apart: "atalho" for the live page,
    // "rss" for the feed.
    EXPECT_EQ(*answer, std::string(R"({"status":"live","via":"rss","lookup":{"videoId":"video2",)") +
                           R"("channelId":"UCabc","author":"canal","title":"Ao vivo",)" + kLiveContext +
                           "}}");
    EXPECT_EQ(site.server.requests().at(1).query, "channel_id=UCabc");

    site.server.on("POST", "/youtubei/v1/updated_metadata", StubResponse::json(200, metadata(false)));
    // Requests pile up over the whole test, so the count is taken here and subtracted afterwards.
    const std::size_t before = site.server.request_count();
    answer = probe_live("canal");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer, R"({"status":"offline","channel_id":"UCabc","feed":10})");
    // The feed lists ten videos but six are asked about, which caps what an offline channel costs.
    // The answer still reports all 10 entries.
    EXPECT_EQ(site.server.request_count() - before, 8u);  // live page, feed, six API calls

    // A refusal during the metadata calls ends the probe with an error. Reporting "offline" here
    // would turn a block into a false statement about the channel.
    site.server.on("POST", "/youtubei/v1/updated_metadata", StubResponse::json(429, "{}"));
    answer = probe_live("canal");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "BLOCKED: updated_metadata");
}

TEST(YoutubeProbes, PagesThatShowNoLive) {
    YoutubeSite site;
    site.server.on("GET", "/consent", StubResponse::text(200, "<form>Before you continue</form>"));
    site.server.on("GET", "/sorry/index", StubResponse::text(200, "sorry"));
    // A bad status gives "unreachable". Pages that do answer are sorted by final address and
    // content, and "bytes" is the length of the body received: 5 for "sorry", 32 for the consent
    // form, 15 for the bare page. The last case has initial data but no channel id, so it is
    // offline with a null id and a feed of 0.
    const std::pair<StubResponse, std::string> cases[] = {
        {StubResponse::text(429, "slow"), R"({"status":"unreachable","http_status":429})"},
        {StubResponse::text(404, "no"), R"({"status":"unreachable","http_status":404})"},
        {StubResponse::redirect(302, site.server.url("/sorry/index")),
         R"({"status":"blocked","reason":"trafego incomum","http_status":200,"bytes":5})"},
        {StubResponse::redirect(302, site.server.url("/consent")),
         R"({"status":"blocked","reason":"consentimento","http_status":200,"bytes":32})"},
        {StubResponse::text(200, "<html>ok</html>"),
         R"({"status":"blocked","reason":"pagina estranha","http_status":200,"bytes":15})"},
        {StubResponse::text(200, youtube_page(R"({"a":1})")),
         R"({"status":"offline","channel_id":null,"feed":0})"},
    };
    for (const auto& [response, expected] : cases) {
        site.server.on("GET", "/@canal/live", response);
        auto answer = probe_live("@canal");
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, expected);
    }
    // Blank input is an error, unlike the cases above, where a page without a live stream is still
    // a successful answer.
    auto bad = probe_live("   ");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "Canal inválido");
}

TEST(YoutubeProbes, Recordability) {
    YoutubeSite site;
    // The answer leans towards recordable: an unknown status such as CONTENT_CHECK_REQUIRED, or a
    // page without player JSON, gives true with a null reason. OK alone is not enough, since a
    // video that is not live counts as offline.
    const std::pair<std::string, std::string> cases[] = {
        {player("OK", true), R"({"reason":null,"recordable":true})"},
        {player("OK", false), R"({"reason":"offline","recordable":false})"},
        {player("LIVE_STREAM_OFFLINE", false), R"({"reason":"offline","recordable":false})"},
        {player("LOGIN_REQUIRED", false), R"({"reason":"restricted","recordable":false})"},
        {player("AGE_CHECK_REQUIRED", false), R"({"reason":"restricted","recordable":false})"},
        {player("UNPLAYABLE", false), R"({"reason":"restricted","recordable":false})"},
        {player("ERROR", false), R"({"reason":"unavailable","recordable":false})"},
        {player("CONTENT_CHECK_REQUIRED", false), R"({"reason":null,"recordable":true})"},
        {"", R"({"reason":null,"recordable":true})"},
    };
    for (const auto& [player_json, expected] : cases) {
        site.server.on("GET", "/watch", StubResponse::text(200, youtube_page(R"({"a":1})", player_json)));
        EXPECT_EQ(video_recordable("https://youtu.be/abcdefghijk"), expected) << player_json;
    }
    EXPECT_EQ(site.server.requests().back().query, "v=abcdefghijk&hl=en&persist_hl=1");
    // A refused page says nothing about the video, so it does not forbid recording either.
    site.server.on("GET", "/watch", StubResponse::text(429, ""));
    EXPECT_EQ(video_recordable("abcdefghijk"), R"({"reason":null,"recordable":true})");
    // Text without a video id gets the same lenient answer, and the unchanged count shows that no
    // page was fetched for it.
    const std::size_t before = site.server.request_count();
    EXPECT_EQ(video_recordable("no id here"), R"({"reason":null,"recordable":true})");
    EXPECT_EQ(site.server.request_count(), before);
}

TEST(YoutubeProbes, ResolvingAChannel) {
    YoutubeSite site;
    // Both members are present and canonicalBaseUrl decides, giving "dono". The /user/ page below
    // has just the vanity address, which is used because it holds a handle.
    site.server.on("GET", "/channel/UCxyz",
                   StubResponse::text(200, R"({"canonicalBaseUrl":"/@dono","vanityChannelUrl":"x"})"));
    site.server.on("GET", "/user/velho",
                   StubResponse::text(200, R"({"vanityChannelUrl":"http://www.youtube.com/@velho"})"));
    // The vanity address here has no @ handle, so the page loads and the channel still cannot be
    // named.
    site.server.on("GET", "/c/nome",
                   StubResponse::text(200, R"({"vanityChannelUrl":"http://www.youtube.com/c/nome"})"));
    site.server.on("GET", "/soqueiro", StubResponse::text(429, ""));
    site.server.on("GET", "/sumido", StubResponse::text(500, ""));
    // A leading "!" marks an expected error and is stripped before the comparison. Video
    // addresses, a bare /c, an empty path and ".." as a name are refused as invalid, while 429 and
    // 500 from a channel page give two different texts.
    const std::pair<std::string, std::string> cases[] = {
        {"@canal", "canal"},
        {"  https://www.youtube.com/@canal.tv/videos?x=1 ", "canal.tv"},
        {"https://www.youtube.com/channel/UCxyz/", "dono"},
        {"http://m.youtube.com/user/velho", "velho"},
        {"youtube.com/c/nome", "!Não deu para descobrir o canal deste endereço"},
        {"https://www.youtube.com/watch?v=abcdefghijk", "!Endereço de canal inválido"},
        {"https://youtu.be/abcdefghijk", "!Endereço de canal inválido"},
        {"https://www.youtube.com/c", "!Endereço de canal inválido"},
        {"https://www.youtube.com/", "!Endereço de canal inválido"},
        {"https://www.youtube.com/..", "!Endereço de canal inválido"},
        {"https://www.youtube.com/channel/..", "!Endereço de canal inválido"},
        {"https://www.youtube.com/soqueiro", "!BLOCKED: página do canal"},
        {"https://www.youtube.com/sumido", "!A página do canal não respondeu"},
    };
    for (const auto& [input, expected] : cases) {
        auto answer = resolve_channel(input);
        if (expected.starts_with("!")) {
            ASSERT_FALSE(answer) << input << " → " << *answer;
            EXPECT_EQ(answer.error().text, expected.substr(1)) << input;
        } else {
            ASSERT_TRUE(answer) << input << " → " << answer.error().text;
            EXPECT_EQ(*answer, expected) << input;
        }
    }
    // The first request belongs to the third case, so the two inputs that already held a handle
    // were resolved without touching the site.
    EXPECT_EQ(site.server.requests().at(0).target, "/channel/UCxyz?hl=en&persist_hl=1");
}

TEST(YoutubeProbes, TheChannelOfAVideo) {
    YoutubeSite site;
    // The two blobs share the work: the handle comes from ownerProfileUrl in the initial data, the
    // other members from the player's details.
    site.server.on("GET", "/watch",
                   StubResponse::text(
                       200, youtube_page(R"({"owner":{"ownerProfileUrl":"http://www.youtube.com/@dono"}})",
                                         player("OK", true))));
    auto answer = channel_for_video("https://www.youtube.com/watch?v=abcdefghijk");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer,
              R"({"author":"Canal","channelId":"UCabc","handle":"dono","isLive":true,"title":"Ao vivo"})");

    // Without a player the handle alone is enough for success; the other members become empty
    // strings and false instead of being left out.
    site.server.on("GET", "/watch", StubResponse::text(200, R"({"canonicalBaseUrl":"/@outro"})"));
    answer = channel_for_video("abcdefghijk");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, R"({"author":"","channelId":"","handle":"outro","isLive":false,"title":""})");

    // A page without a handle, a refusal and a server failure each have their own text. The third
    // case is a 200, recognised as a refusal by its wording.
    const std::pair<StubResponse, std::string> failures[] = {
        {StubResponse::text(200, "<html></html>"), "Não deu para descobrir o canal deste vídeo"},
        {StubResponse::text(403, ""), "BLOCKED: página do vídeo"},
        {StubResponse::text(200, "unusual traffic"), "BLOCKED: página do vídeo"},
        {StubResponse::text(502, ""), "A página do vídeo não respondeu"},
    };
    for (const auto& [response, text] : failures) {
        site.server.on("GET", "/watch", response);
        answer = channel_for_video("abcdefghijk");
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().text, text);
    }
    // No id can be read from the text, which is an error here, whereas video_recordable answers
    // leniently.
    answer = channel_for_video("nada");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "Endereço de vídeo inválido");
}

}  // namespace
}  // namespace qv::youtube_live
