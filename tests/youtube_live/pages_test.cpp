/*
 * Checks the helpers that turn a page of the site into data. Most tests hand literal text or JSON
 * to pure functions that find video ids, quoted values, embedded objects, nested keys and the
 * client identity. The fetch tests instead run against a loopback HTTPS server, where the test CA
 * must exist first because the server takes its identity from it. A fetch reports status, final
 * address and an optional body, and the body is what the scrapers would work on.
 */
#include "youtube_live/pages.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::youtube_live {
namespace {

TEST(YoutubePages, VideoIds) {
    // An id must be exactly 11 bytes long. With v=abc (3) or v=abcdefghijkl (12) the search moves
    // on to /live/ and finds its id there, but a second v= later in the same text is not tried,
    // hence the nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {" abcdefghijk ", "abcdefghijk"},
        {"a-c_efgh1jk", "a-c_efgh1jk"},
        {"\xC3\xA9"
         "bcdefghij",
         "\xC3\xA9"
         "bcdefghij"},  // 11 bytes, ten characters
        {"https://www.youtube.com/watch?v=abcdefghijk&t=5", "abcdefghijk"},
        {"https://www.youtube.com/watch?v=abc&x=1/live/abcdefghijk", "abcdefghijk"},
        {"https://www.youtube.com/watch?v=abcdefghijkl/live/abcdefghijk", "abcdefghijk"},
        {"https://www.youtube.com/watch?v=abcdefghijkl&x=watch?v=abcdefghijk", std::nullopt},
        {"https://www.youtube.com/live/abcdefghijk?feature=share", "abcdefghijk"},
        {"https://www.youtube.com/embed/abcdefghijk", "abcdefghijk"},
        {"https://www.youtube.com/shorts/abcdefghijk", "abcdefghijk"},
        {"https://youtu.be/abcdefghijk", "abcdefghijk"},
        {"https://www.youtube.com/@canal", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(extract_youtube_video_id(text), id) << text;
}

TEST(YoutubePages, Scrapers) {
    // The value ends at the first quote, escaped or not, so v\"w yields v and the backslash.
    EXPECT_EQ(scrape_quoted_after(R"(x "k":"v\"w" y)", R"("k":")"), "v\\");
    EXPECT_EQ(scrape_quoted_after(R"("k":"value)", R"("k":")"), std::nullopt);
    EXPECT_EQ(scrape_quoted_after("nothing", R"("k":")"), std::nullopt);

    // The object's end must be found past a brace in a string, an escaped quote before a brace and
    // an escaped backslash before a closing quote, and the search must stop before the second
    // object, z.
    const std::string page =
        R"(var a = 1; var ytInitialPlayerResponse = {"a":"}","b":"\"}","c":"\\","d":{"e":[1,{"f":2}]}}; var z = {})";
    auto object = scrape_json_object_after(page, "ytInitialPlayerResponse =");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->at("a"), "}");
    EXPECT_EQ(object->at("b"), "\"}");
    EXPECT_EQ(object->at("d").at("e").at(1).at("f"), 2);
    // Three ways to get nothing: braces that never balance, balanced text that is not JSON, and no
    // object at all.
    EXPECT_EQ(scrape_json_object_after(R"(m = {"a":1)", "m ="), std::nullopt);
    EXPECT_EQ(scrape_json_object_after(R"(m = {a:1})", "m ="), std::nullopt);
    EXPECT_EQ(scrape_json_object_after("m = nothing", "m ="), std::nullopt);
}

TEST(YoutubePages, RateLimit) {
    EXPECT_TRUE(is_youtube_rate_limited("https://www.google.com/sorry/index", std::nullopt));
    EXPECT_TRUE(
        is_youtube_rate_limited("https://www.youtube.com/watch", "Our systems detected unusual traffic"));
    // The body text is matched with its case, so capitals do not count as a refusal.
    EXPECT_FALSE(is_youtube_rate_limited("https://www.youtube.com/watch", "Unusual Traffic"));
    EXPECT_FALSE(is_youtube_rate_limited("https://www.youtube.com/watch", std::nullopt));
}

TEST(YoutubePages, AFetchSendsTheConsentCookieAndKeepsOnlySuccessfulBodies) {
    qv::testing::TrustedTestCa ca;
    qv::testing::StubServer site(ca.server_identity());
    // The lone FF byte is not valid UTF-8 and comes back as U+FFFD (EF BF BD), while the valid é
    // is untouched.
    site.on("GET", "/ok", qv::testing::StubResponse::text(200, std::string("caf\xC3\xA9 \xFF")));
    site.on("GET", "/gone", qv::testing::StubResponse::text(404, "not here"));
    site.on("GET", "/moved", qv::testing::StubResponse::redirect(302, site.url("/ok")));

    auto ok = fetch_youtube_page(site.url("/moved"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.final_url, site.url("/ok"));
    EXPECT_EQ(ok.body, "caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(site.requests().front().header("Cookie"), "SOCS=CAI;");
    EXPECT_EQ(site.requests().front().header("User-Agent"), std::string(kYoutubeUserAgent));

    // An HTTP error keeps its status but loses its body; a failed connection below gives status 0
    // and the address that was asked for.
    auto gone = fetch_youtube_page(site.url("/gone"));
    EXPECT_EQ(gone.status, 404);
    EXPECT_FALSE(gone.body);

    auto closed = fetch_youtube_page("http://127.0.0.1:9/x");
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.final_url, "http://127.0.0.1:9/x");
    EXPECT_FALSE(closed.body);
}

TEST(YoutubePages, DeepKeysAndTheClientIdentity) {
    const Json value = Json::parse(R"({"z":{"k":"deep z"},"a":[{"k":"deep a"}],"k2":1})");
    ASSERT_TRUE(find_key_deep(value, "k"));
    EXPECT_EQ(*find_key_deep(value, "k"), "deep a");  // keys searched in byte order, not document order
    // An object's own key wins over a nested one, even though "a" sorts before "k".
    const Json direct = Json::parse(R"({"a":{"k":"nested"},"k":"own"})");
    EXPECT_EQ(*find_key_deep(direct, "k"), "own");
    // The search depth is bounded: under 31 wrapping objects the key is no longer found, under 30
    // arrays it still is.
    Json nested = Json{{"k", "bottom"}};
    for (int i = 0; i < 31; ++i) nested = Json{{"n", nested}};
    EXPECT_EQ(find_key_deep(nested, "k"), nullptr);
    Json shallow = Json{{"k", "bottom"}};
    for (int i = 0; i < 30; ++i) shallow = Json::array({shallow});
    EXPECT_NE(find_key_deep(shallow, "k"), nullptr);

    // A page that names just the client keeps that name and takes key and version from the
    // built-in identity.
    const LiveChatContext named = scrape_innertube_context(R"("INNERTUBE_CLIENT_NAME":"TVHTML5")");
    EXPECT_EQ(named.client_name, "TVHTML5");
    EXPECT_EQ(named.api_key, builtin_live_chat_context().api_key);
    EXPECT_EQ(named.client_version, "2.20260826.01.00");
    EXPECT_TRUE(builtin_live_chat_context().api_key.starts_with("AIza"));

    const Json object = Json::parse(R"({"s":"text","n":1})");
    EXPECT_EQ(string_field_or_empty(&object, "s"), "text");
    EXPECT_EQ(string_field_or_empty(&object, "n"), "");
    EXPECT_EQ(string_field_or_empty(nullptr, "s"), "");
}

TEST(YoutubePages, PagesAreCappedWhileTheyStream) {
    qv::testing::TrustedTestCa ca;
    qv::testing::StubServer site(ca.server_identity());
    // One byte over the limit loses the whole body; it is not cut to size.
    site.on("GET", "/big", qv::testing::StubResponse::text(200, std::string(kMaxYoutubeBodyBytes + 1, 'a')));
    auto page = fetch_youtube_page(site.url("/big"));
    EXPECT_FALSE(page.body);
}

}  // namespace
}  // namespace qv::youtube_live
