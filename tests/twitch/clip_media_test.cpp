/*
 * Checks the way from a clip address to a signed file address. The plain tests feed values
 * straight to slug recognition, quality choice and answer reading; the fixture tests run the whole
 * chain against a local HTTPS stub. In that chain the slug goes into a GraphQL query, the answer
 * becomes a list of signed addresses in the answer's own order, and the optional maximum height
 * picks one of them. A stub reply has to be registered before the call that needs it. Failures are
 * compared by their exact Portuguese text, so rewording a message breaks these tests.
 */
#include "twitch/clip_media.h"

#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "support/stub_server.h"
#include "support/test_tls.h"

namespace qv::twitch {
namespace {

using testing::StubResponse;
using testing::StubServer;

// The host is matched without regard to case, but the path word "clip" must be lower case and the
// slug keeps its own case. Outer blanks, empty path segments, the query and the fragment are
// dropped, so "//somechannel//clip//AbC//" still gives "AbC". A character outside the slug
// alphabet refuses the whole address instead of cutting the slug short: "Ab.C" gives nothing, not
// "Ab". An address without a scheme is refused too.
TEST(ClipSlug, RecognisesTwitchClipAddresses) {
    struct Case {
        const char* url;
        std::optional<std::string> slug;
    };
    const Case cases[] = {
        {"https://www.twitch.tv/somechannel/clip/AbC-12_x", "AbC-12_x"},
        {"https://twitch.tv/clip/AbC", "AbC"},
        {"https://clips.twitch.tv/AbC", "AbC"},
        {"https://www.clips.twitch.tv/AbC", "AbC"},
        {"https://m.twitch.tv/somechannel/clip/AbC", "AbC"},
        {"  HTTPS://WWW.TWITCH.TV/somechannel/clip/AbC?filter=clips&range=7d  ", "AbC"},
        {"https://TWITCH.tv//somechannel//clip//AbC//", "AbC"},
        {"https://clips.twitch.tv/AbC/", "AbC"},
        {"https://clips.twitch.tv/AbC#t=1", "AbC"},
        {"https://www.twitch.tv/somechannel/clip", std::nullopt},
        {"https://www.twitch.tv/somechannel/Clip/AbC", std::nullopt},
        {"https://www.twitch.tv/somechannel/clip/Ab.C", std::nullopt},
        {"https://www.twitch.tv/somechannel/clip/Abç", std::nullopt},
        {"https://www.twitch.tv/somechannel/clip/Ab%20C", std::nullopt},
        {"https://www.twitch.tv/videos/123", std::nullopt},
        {"https://clips.twitch.tv/", std::nullopt},
        {"https://example.com/somechannel/clip/AbC", std::nullopt},
        {"https://twitch.tv.example.com/clip/AbC", std::nullopt},
        {"www.twitch.tv/somechannel/clip/AbC", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(twitch_clip_slug(c.url), c.slug) << c.url;
}

// Keeps the order given, because the choice depends on it, and puts the height into the address so
// that a test can tell which entry was picked.
std::vector<ClipQuality> qualities(std::initializer_list<std::uint32_t> heights) {
    std::vector<ClipQuality> out;
    for (auto height : heights) out.push_back({"file-" + std::to_string(height), height});
    return out;
}

// The list is searched in its own order for the first known height within the maximum; if there is
// none, the last entry is taken. A height of 0 means unknown and never counts as within the
// maximum: for {1080, 0, 480} and 720, 1080 is too tall, 0 is passed over and 480 wins. The
// fallback may exceed the maximum, as {0, 1080} with 720 gives 1080. Without a maximum the first
// entry is chosen.
TEST(ClipQualityChoice, FirstWithinTheMaximumElseTheLast) {
    struct Case {
        std::vector<ClipQuality> list;
        std::optional<std::uint32_t> max;
        std::string chosen;
    };
    const Case cases[] = {
        {qualities({1080, 720, 480}), 720, "file-720"},
        {qualities({1080, 720, 480}), 360, "file-480"},
        {qualities({1080, 720, 480}), std::nullopt, "file-1080"},
        {qualities({1080, 0, 480}), 720, "file-480"},
        {qualities({1080, 720, 0}), 360, "file-0"},
        {qualities({0, 1080}), 720, "file-1080"},
        {qualities({0}), std::nullopt, "file-0"},
    };
    for (const auto& c : cases) {
        auto chosen = choose_clip_quality(c.list, c.max);
        // Stops the test here on an empty result, since the next line reads through it.
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->url, c.chosen);
    }
    // An empty list has no last entry to fall back on, so the result is empty and not an error.
    EXPECT_EQ(choose_clip_quality({}, 720), std::nullopt);
}

// An entry is kept if it has a source address, even when its quality can't be read; the height
// then becomes 0. "+720" reads as 720, while "source", a missing quality and 4294967296, which is
// one more than 32 bits can hold, read as 0. The entry without an address and the two that aren't
// objects are dropped, so nine entries give six results.
TEST(ClipAnswer, ReadsQualitiesAndBuildsSignedAddresses) {
    auto answer = Json::parse(R"({"data":{"clip":{
        "videoQualities":[{"quality":"1080","sourceURL":"https://cdn/a.mp4"},
                          {"quality":"+720","sourceURL":"https://cdn/b.mp4"},
                          {"quality":"source","sourceURL":"https://cdn/c.mp4"},
                          {"quality":4294967296,"sourceURL":"https://cdn/d.mp4"},
                          {"quality":"4294967296","sourceURL":"https://cdn/e.mp4"},
                          {"sourceURL":"https://cdn/f.mp4"},
                          {"quality":"480"}, 7, "x"],
        "playbackAccessToken":{"signature":"abc123","value":"{\"a\":1}/+=: ~"}}}})");
    auto read = clip_qualities_from_answer(answer);
    ASSERT_TRUE(read) << read.error_text();
    // The token is percent-encoded as a query value: a space becomes %20 rather than a plus sign,
    // a real plus becomes %2B, and the tilde stays as it is.
    const std::string suffix = "?sig=abc123&token=%7B%22a%22%3A1%7D%2F%2B%3D%3A%20~";
    EXPECT_EQ(*read, (std::vector<ClipQuality>{{"https://cdn/a.mp4" + suffix, 1080},
                                               {"https://cdn/b.mp4" + suffix, 720},
                                               {"https://cdn/c.mp4" + suffix, 0},
                                               {"https://cdn/d.mp4" + suffix, 0},
                                               {"https://cdn/e.mp4" + suffix, 0},
                                               {"https://cdn/f.mp4" + suffix, 0}}));
}

// The checks run in the order clip, signature, token, files, and the first that fails gives the
// text. A missing "clip" key means not found, but a null clip passes that check and fails at the
// signature. A signature that isn't a string counts as missing. An absent quality list, one that
// isn't an array and one without a usable entry end in the same text.
TEST(ClipAnswer, RefusalsInTheirOrder) {
    struct Case {
        const char* answer;
        const char* text;
    };
    const Case cases[] = {
        {R"({"data":{}})", "Clipe não encontrado"},
        {R"({"errors":[{"message":"x"}]})", "Clipe não encontrado"},
        {R"({"data":{"clip":null}})", "Sem assinatura para este clipe"},
        {R"({"data":{"clip":{"playbackAccessToken":{"signature":1,"value":"t"}}}})",
         "Sem assinatura para este clipe"},
        {R"({"data":{"clip":{"playbackAccessToken":{"signature":"s"}}}})", "Sem token para este clipe"},
        {R"({"data":{"clip":{"playbackAccessToken":{"signature":"s","value":"t"}}}})",
         "Este clipe não expôs nenhum arquivo"},
        {R"({"data":{"clip":{"videoQualities":{},"playbackAccessToken":{"signature":"s","value":"t"}}}})",
         "Este clipe não expôs nenhum arquivo"},
        {R"({"data":{"clip":{"videoQualities":[{"quality":"720"}],"playbackAccessToken":{"signature":"s","value":"t"}}}})",
         "Este clipe não expôs nenhum arquivo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clip_qualities_from_answer(Json::parse(c.answer)).error_text(), c.text) << c.answer;
}

// The Twitch GraphQL endpoint, stood in for on 127.0.0.1 over HTTPS with a throwaway CA.
class ClipEndpoint : public ::testing::Test {
  protected:
    // The stub is a member and so already exists here, which is why its address can be put into
    // the override before a test sends anything.
    void SetUp() override {
        const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"("})";
        apply_service_url_overrides(overrides.c_str());
    }

    // A later registration for the same method and path takes the place of the earlier one, which
    // lets one test go through several replies.
    void answer_with(const char* body) { gql.on("POST", "/gql", StubResponse::json(200, body)); }

    // Must stay above the server: members are initialised in the order they are declared, and the
    // server takes its identity from this one.
    testing::TrustedTestCa trust;
    StubServer gql{trust.server_identity()};
};

// The token holds characters that need encoding, and the three heights leave room for a match in
// the middle as well as for the fallback to the last.
constexpr const char* kThreeQualities = R"({"data":{"clip":{
    "videoQualities":[{"quality":"1080","sourceURL":"https://cdn.example/1080.mp4"},
                      {"quality":"720","sourceURL":"https://cdn.example/720.mp4"},
                      {"quality":"480","sourceURL":"https://cdn.example/480.mp4"}],
    "playbackAccessToken":{"signature":"sig","value":"a/b+c=d:e"}}}})";

// A maximum of 720 passes over 1080 and takes the second file; 360 is below all three, so the last
// is taken.
TEST_F(ClipEndpoint, ResolvesTheChosenFileWithItsEncodedToken) {
    answer_with(kThreeQualities);
    EXPECT_EQ(resolve_twitch_clip_media("AbC", 720).value_or(""),
              "https://cdn.example/720.mp4?sig=sig&token=a%2Fb%2Bc%3Dd%3Ae");
    EXPECT_EQ(resolve_twitch_clip_media("  AbC  ", 360).value_or(""),
              "https://cdn.example/480.mp4?sig=sig&token=a%2Fb%2Bc%3Dd%3Ae");

    auto requests = gql.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request came from the padded slug, so its equality with the query for "AbC" shows
    // that blanks are trimmed before the query is built.
    const std::string query = Json::parse(requests[1].body).at("query").get<std::string>();
    EXPECT_EQ(query, clip_access_query("AbC"));
    EXPECT_NE(query.find(R"(clip(slug: "AbC"))"), std::string::npos);
    EXPECT_NE(
        query.find(
            R"(playbackAccessToken(params: {platform: "web", playerBackend: "mediaplayer", playerType: "site"}))"),
        std::string::npos);
    EXPECT_EQ(requests[1].header("Client-ID"), "p4vq8rz2mwk6tn1sj9hd3xy7cbl5fg");
    // An empty optional means the header wasn't sent at all: clips are asked for without a user's
    // token.
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
}

// Left as it is, the quote in this slug would end the GraphQL string and the rest would be read as
// query text. Parsing the body first removes the JSON layer of escapes, so the backslash found
// below is the one GraphQL sees.
TEST_F(ClipEndpoint, ASlugWithAQuoteStaysInsideOneString) {
    answer_with(kThreeQualities);
    ASSERT_TRUE(fetch_twitch_clip_access(R"(a") { x } #)"));
    const std::string query = Json::parse(gql.requests().at(0).body).at("query").get<std::string>();
    EXPECT_NE(query.find(R"(clip(slug: "a\") { x } #"))"), std::string::npos) << query;
}

// A slug that is empty after trimming is refused before the network is touched, hence the request
// count of zero.
TEST_F(ClipEndpoint, ABlankSlugSendsNothing) {
    EXPECT_EQ(fetch_twitch_clip_access(" \t ").error_text(), "Clipe inválido");
    EXPECT_EQ(resolve_twitch_clip_media("", std::nullopt).error_text(), "Clipe inválido");
    EXPECT_EQ(gql.request_count(), 0u);
}

// Errors from the query and from reading the answer come out of the resolver unchanged. The status
// is judged before the body, so a 404 is reported as such although its body is valid JSON.
TEST_F(ClipEndpoint, EndpointFailuresPassThrough) {
    gql.on("POST", "/gql", StubResponse::json(404, "{}"));
    EXPECT_EQ(resolve_twitch_clip_media("AbC", std::nullopt).error_text(),
              "Twitch respondeu HTTP 404 Not Found");
    answer_with(R"({"data":{"clip":null}})");
    EXPECT_EQ(resolve_twitch_clip_media("AbC", 720).error_text(), "Sem assinatura para este clipe");
}

// The command gets no maximum, so the first file is chosen. Its result is a JSON string that
// itself holds JSON text, which is why the test parses it once more before comparing.
TEST_F(ClipEndpoint, TheCommandAnswersAJsonTextWithTheFirstFile) {
    answer_with(kThreeQualities);
    auto rows = twitch_clip_commands();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "fetch_twitch_clip_media");
    EXPECT_EQ(rows[0].kind, CommandKind::Async);
    ManagedStates states;
    CommandContext context{states, "main"};
    Invocation call{"fetch_twitch_clip_media", Json{{"slug", "AbC"}}, "main", {}};
    auto answer = rows[0].run(context, call);
    ASSERT_TRUE(answer) << answer.error_text();
    ASSERT_TRUE(answer->is_string());
    EXPECT_EQ(Json::parse(answer->get<std::string>()),
              Json({{"url", "https://cdn.example/1080.mp4?sig=sig&token=a%2Fb%2Bc%3Dd%3Ae"}}));
}

}  // namespace
}  // namespace qv::twitch
