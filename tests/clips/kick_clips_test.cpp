/*
 * Runs the Kick clip lookup against a local TLS server that plays the Kick API. The fixture points
 * the service address at that server, each test sets the answer for a path, and fetch then returns
 * either the parsed page or the error. The checks cover both directions: the path and query that
 * were sent, and the page made from the answer. A route must be set before the fetch that needs
 * it.
 */
#include "clips/kick_clips.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "clips/clips_browser.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::clips {
namespace {

using testing::StubResponse;

constexpr const char* kClipsPath = "/api/v2/channels/somechannel/clips";

class KickClipsTest : public ::testing::Test {
  protected:
    // The stub is a member and already has its address here, so the override can name it. It has
    // to be in place before the first fetch, which would otherwise go to the real service.
    void SetUp() override {
        std::string overrides = R"({"kick-api":")" + kick.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
    }

    Result<Json> fetch(std::string_view channel, std::string_view period = "all",
                       std::optional<std::string> cursor = std::nullopt) {
        auto text = fetch_channel_clips("kick", channel, period, cursor);
        if (!text) return text.error();
        return Json::parse(*text);
    }

    std::string last_query() const {
        auto requests = kick.requests();
        return requests.empty() ? std::string() : requests.back().query;
    }

    // Declared ahead of its users: the stub takes its TLS identity from this CA, and the variable
    // below gives curl the CA's file, so the certificate check can pass.
    testing::TrustedTestCa trust;
    // The curl program reads its trusted roots from CURL_CA_BUNDLE, not SSL_CERT_FILE.
    testing::ScopedEnv curl_roots{"CURL_CA_BUNDLE", trust.ca_file().string()};
    testing::StubServer kick{trust.server_identity()};
};

TEST_F(KickClipsTest, PagesFollowTheCursor) {
    kick.on("GET", kClipsPath, [](const testing::RecordedRequest& request) {
        // The stub picks the page by whether the query holds a cursor, so the second page is
        // reached only if the first one's nextCursor is really sent back.
        if (request.query.find("cursor=") == std::string::npos)
            return StubResponse::json(200, R"({"clips":[{"id":"clip_1","title":"Primeiro","views":50,
                "duration":12.25,"created_at":"2024-05-01T10:00:00Z","thumbnail_url":"https://t.example/1.jpg",
                "video_url":"https://clips.example/1.mp4","creator":{"username":"fã"},"category":{"name":"Just Chatting"}}],
                "nextCursor":"page2"})");
        return StubResponse::json(200, R"({"clips":[{"id":"clip_2","view_count":7}],"nextCursor":""})");
    });

    auto first = fetch("somechannel", "week");
    ASSERT_TRUE(first) << first.error_text();
    EXPECT_EQ(last_query(), "sort=view&time=week");
    // The answer holds no page address for the clip, so url is built from the service address, the
    // channel and the clip id. The stub's address is therefore spliced into the expected text.
    EXPECT_EQ(*first, Json::parse(R"({"clips":[{"id":"clip_1","platform":"kick","slug":null,
        "playUrl":"https://clips.example/1.mp4","url":")" +
                                  kick.base_url() + R"(/somechannel/clips/clip_1",
        "title":"Primeiro","views":50,"durationSeconds":12.25,"createdAt":"2024-05-01T10:00:00Z",
        "thumbnail":"https://t.example/1.jpg","creator":"fã","category":"Just Chatting"}],"cursor":"page2"})"));

    auto second = fetch("somechannel", "week", first->at("cursor").get<std::string>());
    ASSERT_TRUE(second) << second.error_text();
    EXPECT_EQ(last_query(), "sort=view&time=week&cursor=page2");
    ASSERT_EQ(second->at("clips").size(), 1u);
    EXPECT_EQ(second->at("clips")[0].at("views"), 7);
    EXPECT_TRUE(second->at("cursor").is_null());  // an empty nextCursor counts as none

    // An empty cursor is no cursor.
    ASSERT_TRUE(fetch("somechannel", "week", std::string()));
    EXPECT_EQ(last_query(), "sort=view&time=week");
}

TEST_F(KickClipsTest, PeriodsAndCursorsInTheQuery) {
    kick.on("GET", kClipsPath, StubResponse::json(200, R"({"clips":[]})"));
    struct Case {
        std::string_view period;
        std::optional<std::string> cursor;
        std::string_view query;
    };
    // Periods other than day, week and month fall back to all, and the match is by exact case, so
    // Week does too. In a cursor, letters, digits and -._~ stay as they are and the rest is
    // escaped byte by byte: ç is two bytes in UTF-8 and becomes %C3%A7. An unescaped & would end
    // the cursor early.
    const Case cases[] = {
        {"day", std::nullopt, "sort=view&time=day"},
        {"month", std::nullopt, "sort=view&time=month"},
        {"year", std::nullopt, "sort=view&time=all"},
        {"", std::nullopt, "sort=view&time=all"},
        {"Week", std::nullopt, "sort=view&time=all"},
        {"all", "abc123XYZ", "sort=view&time=all&cursor=abc123XYZ"},
        {"all", "eyJ0=a/b+c&d", "sort=view&time=all&cursor=eyJ0%3Da%2Fb%2Bc%26d"},
        {"all", "-._~ ç", "sort=view&time=all&cursor=-._~%20%C3%A7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fetch("somechannel", c.period, c.cursor));
        EXPECT_EQ(last_query(), c.query) << c.period;
    }
}

// Spaces, tabs and leading @ signs are removed, but the case of the name is kept. Slashes and the
// question mark are escaped, so a/../b?x can neither climb to another path nor start a query.
TEST_F(KickClipsTest, ChannelGoesIntoThePathAsOneSegment) {
    kick.on("GET", "/api/v2/channels/SomeChannel/clips", StubResponse::json(200, R"({"clips":[]})"));
    ASSERT_TRUE(fetch(" \t@@SomeChannel "));
    EXPECT_EQ(kick.requests().back().path, "/api/v2/channels/SomeChannel/clips");
    kick.on("GET", "/api/v2/channels/a%2F..%2Fb%3Fx/clips", StubResponse::json(200, R"({"clips":[]})"));
    auto page = fetch("a/../b?x");
    ASSERT_TRUE(page) << page.error_text();
    EXPECT_EQ(kick.requests().back().path, "/api/v2/channels/a%2F..%2Fb%3Fx/clips");
}

// Of the eleven entries, the four without a non-empty text id are dropped and the other seven keep
// their order. view_count is used only when views is missing: a has views null and gets 0, while b
// has no views and gets 10. For the play address, an empty video_url does give way to clip_url, as
// in e, and video_url wins when both are set, as in f.
TEST_F(KickClipsTest, ClipsAreMappedByTheKickTable) {
    kick.on("GET", kClipsPath, StubResponse::json(200, R"({"clips":[
        {"id":"a","views":null,"view_count":10},
        {"id":"b","view_count":10},
        {"id":"c","views":"3","view_count":10},
        {"id":"d","views":4.5},
        {"id":"e","video_url":"","clip_url":"https://clips.example/e.mp4"},
        {"id":"f","video_url":"https://clips.example/f-video.mp4","clip_url":"https://clips.example/f.mp4"},
        {"title":"sem id"},
        {"id":""},
        {"id":12},
        "not an object",
        {"id":"g","creator":{"username":""},"category":{"name":5},"thumbnail_url":"","title":"","duration":"9"}],
        "nextCursor":"more"})"));
    auto page = fetch("somechannel");
    ASSERT_TRUE(page) << page.error_text();
    const Json& clips = page->at("clips");
    ASSERT_EQ(clips.size(), 7u);
    std::vector<std::string> ids;
    for (const auto& clip : clips) ids.push_back(clip.at("id").get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(clips[0].at("views"), 0);
    EXPECT_EQ(clips[1].at("views"), 10);
    EXPECT_EQ(clips[2].at("views"), 0);
    EXPECT_EQ(clips[3].at("views"), 0);
    EXPECT_TRUE(clips[0].at("playUrl").is_null());
    EXPECT_EQ(clips[4].at("playUrl"), "https://clips.example/e.mp4");
    EXPECT_EQ(clips[5].at("playUrl"), "https://clips.example/f-video.mp4");
    // An empty creator name stays empty text, while a category name that isn't text becomes null.
    // The duration is text as well and falls to 0.
    EXPECT_EQ(clips[6].at("creator"), "");
    EXPECT_TRUE(clips[6].at("category").is_null());
    EXPECT_TRUE(clips[6].at("thumbnail").is_null());
    EXPECT_EQ(clips[6].at("durationSeconds"), 0.0);
    EXPECT_EQ(page->at("cursor"), "more");
}

// A cursor is passed on only with at least one kept clip, so a caller that follows cursors stops
// here even if nextCursor is set. Clips of the wrong type, and a root that isn't an object, count
// as an empty page and not as an error.
TEST_F(KickClipsTest, NoClipsMeansNoCursor) {
    for (std::string body :
         {R"({"clips":[],"nextCursor":"more"})", R"({"clips":[{"title":"x"}],"nextCursor":"m"})",
          R"({"clips":{},"nextCursor":"more"})", R"({"nextCursor":"more"})", R"([])"}) {
        kick.on("GET", kClipsPath, StubResponse::json(200, body));
        auto page = fetch("somechannel");
        ASSERT_TRUE(page) << page.error_text();
        EXPECT_EQ(*page, Json::parse(R"({"clips":[],"cursor":null})")) << body;
    }
}

TEST_F(KickClipsTest, ApiFailuresAreTheAnswer) {
    kick.on("GET", kClipsPath, StubResponse::text(403, "<html>Just a moment...</html>", "text/html"));
    EXPECT_EQ(fetch("somechannel").error_text(), "A Kick recusou a consulta: <html>Just a moment...</html>");
    // This answer takes the place of the 403 for the same path. A status of 200 with a body that
    // isn't JSON is an error of its own, and only its fixed beginning is compared.
    kick.on("GET", kClipsPath, StubResponse::text(200, "<html>", "text/html"));
    EXPECT_TRUE(fetch("somechannel").error_text().starts_with("Resposta inesperada da Kick: "));
}

}  // namespace
}  // namespace qv::clips
