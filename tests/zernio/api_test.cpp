/*
 * Runs ZernioApi against two loopback TLS servers, one playing the service and the other the file
 * storage. A test scripts the routes, makes a call, compares the JSON or the error text, and often
 * goes on to inspect the requests the servers recorded. Error texts are built from a kind, an
 * operation and a detail, as in http_500:presign:boom, and the tests pin them exactly wherever the
 * wording does not come from a parser or the network layer. Answers handed to remember() are
 * searched for the key when the test ends. The last tests read payloads and cut text with no
 * server at all.
 */
#include "zernio/api.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::zernio {
namespace {

using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::StubResponse;
using testing::StubServer;

constexpr const char* kKey = "sk_live_8f3a1c9e77b2";

class ZernioApiTest : public ::testing::Test {
  protected:
    // Builds a new client per call, so nothing carries over between steps except what the servers
    // hold. The timeout tests pass a short limit.
    ZernioApi api(std::chrono::milliseconds limit = 5s) const {
        return ZernioApi(service.url("/api/v1"), kKey, limit);
    }

    // Every text the commands answered, to be searched for the key afterwards.
    void remember(const Result<Json>& answer) {
        answers.push_back(answer ? dump_compact(*answer) : answer.error_text());
    }
    // Covers only the answers a test handed to remember(), so a new test has to call it to be
    // included.
    void TearDown() override {
        for (const auto& text : answers) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    }

    // Both servers take their identity from this authority, so it must be declared before them.
    testing::TrustedTestCa trust;
    StubServer service{trust.server_identity()};
    StubServer storage{trust.server_identity()};
    testing::TempDir dir;
    std::vector<std::string> answers;
};

// Account a1 shows twitter renamed to x. The match is case-sensitive, so a2 is dropped, as is a3
// for its platform. In a4 the profile is an object and its _id is used, and the absent identifier
// becomes an empty handle. Accounts a5, a6 and a7 have no profile in the list. The second p1 keeps
// its row but gets no accounts, since they go to the first profile with that id.
TEST_F(ZernioApiTest, ResolveGroupsAccountsUnderTheirProfiles) {
    service.on("GET", "/api/v1/profiles", StubResponse::json(200, R"({"profiles":[
        {"_id":"p1","name":"Canal A","extra":true},
        {"_id":"p2","name":"Canal B"},
        {"_id":"p1","name":"Cópia de A"}]})"));
    service.on("GET", "/api/v1/accounts", StubResponse::json(200, R"({"accounts":[
        {"_id":"a1","platform":"twitter","profileId":"p1","platformIdentifier":"@canal"},
        {"_id":"a2","platform":"Twitter","profileId":"p1"},
        {"_id":"a3","platform":"mastodon","profileId":"p1"},
        {"_id":"a4","platform":"youtube","profileId":{"_id":"p1","name":"ignored"}},
        {"_id":"a5","platform":"tiktok"},
        {"_id":"a6","platform":"reddit","profileId":null},
        {"_id":"a7","platform":"bluesky","profileId":"p9"},
        {"_id":"a8","platform":"threads","profileId":"p2"}]})"));
    auto answer = api().resolve();
    remember(answer);
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json::parse(R"({"profiles":[
        {"id":"p1","name":"Canal A","accounts":[
            {"id":"a1","platform":"x","handle":"@canal"},
            {"id":"a4","platform":"youtube","handle":""}]},
        {"id":"p2","name":"Canal B","accounts":[{"id":"a8","platform":"threads","handle":""}]},
        {"id":"p1","name":"Cópia de A","accounts":[]}]})"));
    for (const auto& request : service.requests())
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
}

// A missing profiles or accounts array counts as an empty one, not as a decoding error. The second
// half changes only the profiles route and keeps the empty accounts answer.
TEST_F(ZernioApiTest, EmptyAnswersGiveEmptyLists) {
    service.on("GET", "/api/v1/profiles", StubResponse::json(200, "{}"));
    service.on("GET", "/api/v1/accounts", StubResponse::json(200, "{}"));
    auto none = api().resolve();
    ASSERT_TRUE(none) << none.error_text();
    EXPECT_EQ(*none, Json::parse(R"({"profiles":[]})"));

    service.on("GET", "/api/v1/profiles",
               StubResponse::json(200, R"({"profiles":[{"_id":"p1","name":"A"}]})"));
    auto lonely = api().resolve();
    ASSERT_TRUE(lonely) << lonely.error_text();
    EXPECT_EQ(*lonely, Json::parse(R"({"profiles":[{"id":"p1","name":"A","accounts":[]}]})"));
}

TEST_F(ZernioApiTest, ResolveFailuresCarryTheirTags) {
    std::string accented;
    for (int i = 0; i < 450; ++i) accented += "é";  // 2 bytes each: cut by characters, not bytes
    std::string first_400;
    // The expected text is 400 characters or 800 bytes long. A cut at 400 bytes would leave only
    // 200 of them.
    for (int i = 0; i < 400; ++i) first_400 += "é";
    // A profile reference may be a string or an object with an _id; the number 7 is neither. The
    // raw body is kept in a variable because the error repeats it in full.
    const std::string bad_accounts = R"({"accounts":[{"_id":"a1","platform":"x","profileId":7}]})";

    struct Case {
        const char* name;
        StubResponse profiles;
        StubResponse accounts;
        std::string expected;
    };
    // Statuses 401 and 403 both become a bare "unauthorized" and lose their body, while other
    // failing statuses keep code, operation and text. A default accounts answer marks the rows
    // that the profiles answer decides alone. A field given twice is refused, so neither "A" nor
    // "B" is silently chosen.
    const Case cases[] = {
        {"401", StubResponse::json(401, "{}"), {}, "unauthorized"},
        {"403 on accounts", StubResponse::json(200, "{}"), StubResponse::json(403, "nope"), "unauthorized"},
        {"500 cut to 400 characters",
         StubResponse::text(500, accented),
         {},
         "http_500:profiles:" + first_400},
        {"404 on accounts", StubResponse::json(200, "{}"), StubResponse::text(404, "gone"),
         "http_404:accounts:gone"},
        {"profile without name",
         StubResponse::json(200, R"({"profiles":[{"_id":"p1"}]})"),
         {},
         R"(decode:profiles:missing field `name`:body:{"profiles":[{"_id":"p1"}]})"},
        {"name given twice",
         StubResponse::json(200, R"({"profiles":[{"_id":"p1","name":"A","name":"B"}]})"),
         {},
         R"(decode:profiles:duplicate field `name`:body:{"profiles":[{"_id":"p1","name":"A","name":"B"}]})"},
        {"profile id as a number", StubResponse::json(200, "{}"), StubResponse::json(200, bad_accounts),
         "decode:accounts:data did not match any variant of untagged enum ProfileIdRef:body:" + bad_accounts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering a route again replaces its answer, so each row starts with its own pair.
        service.on("GET", "/api/v1/profiles", c.profiles);
        service.on("GET", "/api/v1/accounts", c.accounts);
        auto answer = api().resolve();
        remember(answer);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.expected);
    }

    // The words between the tag and the body come from the JSON parser, so only the two ends are
    // compared.
    service.on("GET", "/api/v1/profiles", StubResponse::json(200, "not json at all"));
    auto garbled = api().resolve();
    ASSERT_FALSE(garbled);
    EXPECT_TRUE(garbled.error_text().starts_with("decode:profiles:")) << garbled.error_text();
    EXPECT_TRUE(garbled.error_text().ends_with(":body:not json at all")) << garbled.error_text();
}

TEST_F(ZernioApiTest, NetworkFailuresNameTheOperationAndTheKind) {
    // The answer is held back for 800 ms against a limit of 300 ms, so the time runs out before a
    // response begins.
    service.on("GET", "/api/v1/profiles", [](const RecordedRequest&) {
        std::this_thread::sleep_for(800ms);
        return StubResponse::json(200, "{}");
    });
    auto timed_out = api(300ms).resolve();
    remember(timed_out);
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(timed_out.error_text().starts_with("network:profiles:")) << timed_out.error_text();
    EXPECT_TRUE(timed_out.error_text().ends_with(" (timeout)")) << timed_out.error_text();

    // Here the headers do arrive and promise 100 bytes, but one byte is sent before the 10 s
    // stall. The limit of 500 ms therefore expires while the body is being read, which adds
    // "body:" to the tag.
    StubResponse body_stalls = StubResponse::json(200, "{");
    body_stalls.content_length = 100;
    body_stalls.stall = 10s;
    service.on("GET", "/api/v1/profiles", body_stalls);
    auto body_timed_out = api(500ms).resolve();
    ASSERT_FALSE(body_timed_out);
    EXPECT_TRUE(body_timed_out.error_text().starts_with("network:profiles:body:"))
        << body_timed_out.error_text();
    EXPECT_TRUE(body_timed_out.error_text().ends_with(" (timeout)")) << body_timed_out.error_text();

    int closed_port = 0;
    {
        // Leaving the inner block destroys the server, so its port number is known but nobody
        // listens on it. The limit is a generous 5 s so that the failure is a refused connection
        // and not a timeout.
        StubServer gone;
        closed_port = gone.port();
    }
    auto refused =
        ZernioApi("https://127.0.0.1:" + std::to_string(closed_port) + "/api/v1", kKey, 5s).resolve();
    remember(refused);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error_text().starts_with("network:profiles:")) << refused.error_text();
    EXPECT_TRUE(refused.error_text().ends_with(" (connect)")) << refused.error_text();
}

TEST_F(ZernioApiTest, UploadPresignsThenPutsTheExactBytesWithoutTheKey) {
    std::string bytes;
    // The pattern runs through the values 0 to 250, so the file holds zero bytes, line breaks and
    // bytes that are not valid UTF-8. A step that treated it as text would change it.
    for (int i = 0; i < 200000; ++i) bytes.push_back(char((i * 31) % 251));
    testing::write_test_file(dir / "clip.mp4", bytes);
    service.on("POST", "/api/v1/media/presign", [&](const RecordedRequest&) {
        // The empty uploadUrl is passed over in favour of url, and the numeric publicUrl in favour
        // of viewUrl. A field has to be a non-empty string to be used.
        return StubResponse::json(200, Json{{"uploadUrl", ""},
                                            {"url", storage.url("/bucket/clip.mp4?X-Sig=abc")},
                                            {"publicUrl", 5},
                                            {"viewUrl", "https://cdn.example/clip.mp4"}}
                                           .dump());
    });
    storage.on("PUT", "/bucket/clip.mp4", StubResponse::text(200, ""));

    auto answer = api().upload_media(dir / "clip.mp4", "job-1/clip.mp4", "video/mp4");
    remember(answer);
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json::parse(R"({"publicUrl":"https://cdn.example/clip.mp4"})"));

    auto presign = service.requests().at(0);
    EXPECT_EQ(presign.header("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(presign.header("content-type"), "application/json");
    EXPECT_EQ(Json::parse(presign.body),
              Json::parse(R"({"filename":"job-1/clip.mp4","contentType":"video/mp4"})"));
    auto put = storage.requests().at(0);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.query, "X-Sig=abc");
    // The upload address carries its own signature in the query, and the storage is a different
    // host from the service, so the key must not be sent there.
    EXPECT_FALSE(put.header("authorization"));
    EXPECT_EQ(put.header("content-type"), "video/mp4");
    // Compared as a plain condition so that a failure does not print 200000 bytes.
    EXPECT_TRUE(put.body == bytes);
}

TEST_F(ZernioApiTest, UploadFailuresCarryTheirTags) {
    testing::write_test_file(dir / "clip.mp4", "video");
    const std::string put_url = storage.url("/bucket/clip.mp4");
    storage.on("PUT", "/bucket/clip.mp4", StubResponse::text(403, "AccessDenied"));
    struct Case {
        const char* name;
        StubResponse presign;
        std::string expected;
        // The storage server is not reset between rows, so this is a running total. It makes the
        // order of rows matter: the one that reaches the storage comes last and expects 1.
        std::size_t puts;  // PUT requests the storage saw so far
    };
    const std::string no_public = Json{{"uploadUrl", put_url}}.dump();
    // Refused for its scheme alone, before a connection is tried, although a usable public address
    // comes with it.
    const std::string plain =
        Json{{"uploadUrl", "http://127.0.0.1:9/x"}, {"publicUrl", "https://cdn/x"}}.dump();
    const Case cases[] = {
        {"presign 403", StubResponse::json(403, "{}"), "unauthorized", 0},
        {"presign 500", StubResponse::text(500, "boom"), "http_500:presign:boom", 0},
        {"presign not JSON", StubResponse::text(200, "<html>"), "", 0},
        {"no upload address", StubResponse::json(200, R"({"publicUrl":"https://cdn/x","url":""})"),
         R"(decode:presign:no_upload_url:body:{"publicUrl":"https://cdn/x","url":""})", 0},
        {"plain http upload address", StubResponse::json(200, plain),
         "decode:presign:upload_url_not_https:body:" + plain, 0},
        {"storage refuses",
         StubResponse::json(200, Json{{"uploadUrl", put_url}, {"publicUrl", "https://cdn/x"}}.dump()),
         "http_403:put_file:AccessDenied", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", "/api/v1/media/presign", c.presign);
        auto answer = api().upload_media(dir / "clip.mp4", "clip.mp4", "video/mp4");
        remember(answer);
        ASSERT_FALSE(answer);
        // An empty expectation marks the row whose message includes the parser's own wording,
        // where only the tag is fixed.
        if (c.expected.empty())
            EXPECT_TRUE(answer.error_text().starts_with("decode:presign:")) << answer.error_text();
        else
            EXPECT_EQ(answer.error_text(), c.expected);
        EXPECT_EQ(storage.request_count(), c.puts);
    }

    // Without a public address the file is still uploaded, then the answer says what was missing.
    storage.on("PUT", "/bucket/clip.mp4", StubResponse::text(200, ""));
    service.on("POST", "/api/v1/media/presign", StubResponse::json(200, no_public));
    auto uploaded = api().upload_media(dir / "clip.mp4", "clip.mp4", "video/mp4");
    ASSERT_FALSE(uploaded);
    EXPECT_EQ(uploaded.error_text(), "decode:presign:no_public_url_field:body:" + no_public);
    EXPECT_EQ(storage.requests().back().body, "video");

    // Problems with the local file are found before the upload is announced, so the count of
    // presign requests must not move. A path that does not exist and a folder that cannot be read
    // as a file have separate tags.
    const std::size_t presigns = service.request_count();
    auto missing = api().upload_media(dir / "gone.mp4", "gone.mp4", "video/mp4");
    EXPECT_EQ(missing.error_text(), "missing_file:" + (dir / "gone.mp4").string());
    auto folder = api().upload_media(dir.path(), "x", "video/mp4");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error_text().starts_with("io:read_file:")) << folder.error_text();
    EXPECT_EQ(service.request_count(), presigns);
}

PostPayload read_payload(const char* json) {
    auto payload = records::read_json<PostPayload>(Json::parse(json));
    // The non-fatal check is needed because GoogleTest's ASSERT macros work only in functions
    // returning void. After a failure the test carries on with a default payload.
    EXPECT_TRUE(payload) << payload.error_text();
    return payload.value_or(PostPayload{});
}

// The platform name is mapped back from x to twitter, the reverse of what resolve does. Null
// options, a false publishNow and the unknown "extra" field are left out. The body is compared as
// text, so the order of the fields is checked too.
TEST_F(ZernioApiTest, CreatePostSendsTheServiceForm) {
    service.on("POST", "/api/v1/posts", StubResponse::json(201, R"({"id":"post-9"})"));
    auto answer = api().create_post(read_payload(R"({
        "content":"Olá","publishNow":false,"extra":1,
        "platforms":[{"platform":"x","accountId":"a1","platformSpecificData":null},
                     {"platform":"youtube","accountId":"a2","platformSpecificData":{"title":"T"}}],
        "mediaItems":[{"type":"video","url":"https://cdn/x.mp4"}],
        "scheduledFor":null,"tiktokSettings":null})"));
    remember(answer);
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json::parse(R"({"id":"post-9"})"));
    auto sent = service.requests().at(0);
    EXPECT_EQ(sent.header("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.body, R"({"content":"Olá","platforms":[{"platform":"twitter","accountId":"a1"},)"
                         R"({"platform":"youtube","accountId":"a2","platformSpecificData":{"title":"T"}}],)"
                         R"("mediaItems":[{"type":"video","url":"https://cdn/x.mp4"}]})");

    // With the options set they are all passed on, publishNow included because it is true. A
    // payload without mediaItems still sends an empty array.
    auto now = api().create_post(read_payload(
        R"({"content":"c","platforms":[],"publishNow":true,"scheduledFor":"2025-01-01T10:00:00Z","timezone":"America/Sao_Paulo","tiktokSettings":{"privacy":"PUBLIC"}})"));
    ASSERT_TRUE(now) << now.error_text();
    EXPECT_EQ(
        service.requests().at(1).body,
        R"({"content":"c","platforms":[],"mediaItems":[],"publishNow":true,)"
        R"("scheduledFor":"2025-01-01T10:00:00Z","timezone":"America/Sao_Paulo","tiktokSettings":{"privacy":"PUBLIC"}})");
}

TEST_F(ZernioApiTest, CreatePostAnswers) {
    std::string long_body(500, 'v');
    struct Case {
        const char* name;
        StubResponse answer;
        std::optional<std::string> id;  // nothing: the call fails with `text`
        std::string text;
    };
    // Once the status says the post was created, an empty or unreadable body is no failure: the
    // call succeeds with an empty id. An error that invited a retry could create the post twice.
    // The 422 body of 500 characters is cut to 400.
    const Case cases[] = {
        {"id", StubResponse::json(201, R"({"id":"p-1"})"), "p-1", ""},
        {"_id", StubResponse::json(200, R"({"_id":"p-2","status":"ok"})"), "p-2", ""},
        {"empty body", StubResponse::json(201, ""), "", ""},
        {"not JSON", StubResponse::text(201, "created!"), "", ""},
        {"403", StubResponse::json(403, "{}"), std::nullopt, "unauthorized"},
        {"422 cut", StubResponse::json(422, long_body), std::nullopt,
         "http_422:create_post:" + std::string(400, 'v')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.on("POST", "/api/v1/posts", c.answer);
        auto answer = api().create_post(read_payload(R"({"content":"c","platforms":[]})"));
        remember(answer);
        if (c.id) {
            ASSERT_TRUE(answer) << answer.error_text();
            EXPECT_EQ(*answer, (Json{{"id", *c.id}}));
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error_text(), c.text);
        }
    }
}

// The server sends the whole authorization header back in its error text. Only the key is replaced
// by ***, so the rest of the message stays readable.
TEST_F(ZernioApiTest, AnEchoedKeyIsMasked) {
    service.on("GET", "/api/v1/profiles", [](const RecordedRequest& request) {
        return StubResponse::text(400, "bad header: " + request.header("authorization").value_or(""));
    });
    auto answer = api().resolve();
    remember(answer);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error_text(), "http_400:profiles:bad header: Bearer ***");
}

TEST(PostPayloadReading, RefusesMissingFields) {
    struct Case {
        const char* json;
        const char* text;
    };
    // A missing field is reported by its bare name even when it sits inside a list item. An
    // explicit null for publishNow is refused although leaving the field out is fine, unlike
    // scheduledFor and tiktokSettings, which accept null.
    const Case cases[] = {
        {R"({"platforms":[]})", "missing field `content`"},
        {R"({"content":"c"})", "missing field `platforms`"},
        {R"({"content":"c","platforms":[{"platform":"x"}]})", "missing field `accountId`"},
        {R"({"content":"c","platforms":[],"mediaItems":[{"type":"video"}]})", "missing field `url`"},
        {R"({"content":5,"platforms":[]})", "invalid type: integer `5`, expected a string"},
        {R"({"content":"c","platforms":[],"publishNow":null})", "invalid type: null, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto payload = records::read_json<PostPayload>(Json::parse(c.json));
        ASSERT_FALSE(payload) << c.json;
        EXPECT_EQ(payload.error_text(), c.text) << c.json;
    }
}

TEST(TakeChars, CutsCharactersNotBytes) {
    EXPECT_EQ(take_chars("abc", 2), "ab");
    // The two characters kept here take up three bytes.
    EXPECT_EQ(take_chars("ação", 2), "aç");
    EXPECT_EQ(take_chars("ab", 10), "ab");
    // An invalid byte counts as one character and comes out as U+FFFD, so "a" and the replacement
    // use up the limit of 2. The literal is split because the compiler would otherwise read the b
    // as part of the hex escape.
    EXPECT_EQ(take_chars("a\xff"
                         "b",
                         2),
              "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv::zernio
