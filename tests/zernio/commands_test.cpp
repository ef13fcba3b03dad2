/*
 * Sends the zernio commands through a dispatcher, from storing and clearing the key to resolving,
 * uploading and posting. The key lives in a JSON file under a temporary data folder, and later
 * commands read it back from there, so most tests begin by setting it or by writing the file
 * themselves. call() keeps the text of every answer and seen_events() gathers what was announced.
 * When a test ends, the destructor searches both, along with the captured error output, for the
 * test key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/service_urls.h"
#include "support/command_harness.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "zernio/commands.h"
#include "zernio/key_store.h"

namespace qv::zernio {
namespace {

using testing::StubResponse;
using testing::StubServer;

constexpr const char* kKey = "zk_9d2f0e6b1a47c3";

struct SeenEvent {
    std::string name;
    Json payload;
};

// The real rows behind a dispatcher, a data root in a temporary folder, the service's base address
// pointed at a loopback stand-in, and every event and answer kept for inspection.
class ZernioCommandsTest : public ::testing::Test {
  protected:
    // The server member already exists when this body runs, so its address is known. The capture
    // started here must be ended by the destructor, since GoogleTest allows only one capture of a
    // stream at a time.
    ZernioCommandsTest() {
        apply_service_url_overrides(Json{{"zernio", service.base_url()}}.dump().c_str());
        ::testing::internal::CaptureStderr();
    }

    // The body runs while the members are still alive, so events still waiting in the harness can
    // be collected and searched too.
    ~ZernioCommandsTest() override {
        std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find(kKey), std::string::npos) << logged;
        for (const auto& event : seen_events())
            EXPECT_EQ(dump_compact(event.payload).find(kKey), std::string::npos);
        for (const auto& text : answers) EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    }

    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        auto result = harness.call(name, std::move(payload));
        answers.push_back(result ? dump_compact(*result) : result.error_text());
        return result;
    }

    std::filesystem::path store() const { return home / "QuorVantoSoftware" / "zernio.json"; }
    // Every event since the test began (kept, so the destructor can check them all).
    std::vector<SeenEvent> seen_events() {
        for (auto& [name, payload] : harness.take_events())
            events.push_back({std::move(name), std::move(payload)});
        return events;
    }

    // The order of members matters: the variable needs the folder's path, the server needs the
    // authority's identity, and the harness is built last and so destroyed before them.
    testing::TempDir home;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
    testing::TrustedTestCa trust;
    StubServer service{trust.server_identity()};
    testing::CommandHarness harness{zernio_commands()};
    std::vector<SeenEvent> events;
    std::vector<std::string> answers;
};

TEST_F(ZernioCommandsTest, SettingTrimsStoresPrivatelyAndAnnounces) {
    // With the mask at 0 the system strips no permission bits, so the 0600 found below must come
    // from the store itself. The old mask is put back before the first assertion can leave the
    // test.
    mode_t old_mask = ::umask(0);
    auto saved = call("set_zernio_key", Json{{"key", std::string("  \t") + kKey + " \n"}});
    ::umask(old_mask);
    ASSERT_TRUE(saved) << saved.error_text();
    EXPECT_EQ(*saved, Json(nullptr));
    // The exact file text is pinned: two spaces of indentation and no newline at the end. The
    // blanks around the key are gone before it is written.
    EXPECT_EQ(testing::read_test_file(store()), std::string("{\n  \"api_key\": \"") + kKey + "\"\n}");
    struct stat info {};
    ASSERT_EQ(::stat(store().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto announced = seen_events();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].name, "zernio-auth://changed");
    EXPECT_EQ(announced[0].payload, Json::parse(R"({"keySet":true})"));
    EXPECT_EQ(*call("get_zernio_status"), Json::parse(R"({"keySet":true})"));
    EXPECT_EQ(zernio_api_key(), kKey);
}

TEST_F(ZernioCommandsTest, EmptyKeysAreRefusedWithoutAnyTrace) {
    // The last entry is a no-break space and an ideographic space, so trimming has to know Unicode
    // blanks and not just the ASCII ones.
    for (const char* blank : {"", "   ", "\t\n", "\u00a0\u3000"}) {
        auto refused = call("set_zernio_key", Json{{"key", blank}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error_text(), "Chave vazia");
    }
    // Leaving the argument out is a different error from a blank one. Neither creates the file or
    // sends an event.
    auto missing = call("set_zernio_key");
    ASSERT_FALSE(missing);
    EXPECT_EQ(
        missing.error_text(),
        "invalid args `key` for command `set_zernio_key`: command set_zernio_key missing required key key");
    EXPECT_FALSE(std::filesystem::exists(store()));
    EXPECT_TRUE(seen_events().empty());
}

// Clearing works with no key stored before it. It creates the file with a null key instead of
// removing it, and still announces the change.
TEST_F(ZernioCommandsTest, ClearingWritesNullAndAnnounces) {
    auto cleared = call("clear_zernio_key");
    ASSERT_TRUE(cleared) << cleared.error_text();
    EXPECT_EQ(*cleared, Json(nullptr));
    EXPECT_EQ(testing::read_test_file(store()), "{\n  \"api_key\": null\n}");
    auto announced = seen_events();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].payload, Json::parse(R"({"keySet":false})"));
}

TEST_F(ZernioCommandsTest, HandWrittenFilesAreReadWithoutErrors) {
    struct Case {
        const char* text;
        bool key_set;
    };
    // Blank, null, absent and numeric keys count as no key, and so do files that are damaged as a
    // whole: trailing text, a cut-off object, invalid UTF-8 or an array. A key given twice is
    // refused too, so neither "a" nor "b" is picked.
    const Case cases[] = {
        {R"({"api_key": "abc"})", true},
        {R"({"api_key": "  abc  ", "other": [1, 2]})", true},
        {R"({"api_key": "   "})", false},
        {R"({"api_key": null})", false},
        {R"({})", false},
        {R"({"api_key": 5})", false},
        {R"({"api_key": "a", "api_key": "b"})", false},
        {R"({"api_key": "abc"} trailing)", false},
        {R"({"api_key": )", false},
        {"\xff\xfe", false},
        {R"([1])", false},
    };
    for (const auto& c : cases) {
        testing::write_test_file(store(), c.text);
        auto status = call("get_zernio_status");
        ASSERT_TRUE(status) << c.text;
        EXPECT_EQ(*status, (Json{{"keySet", c.key_set}})) << c.text;
    }
    // The file still holds the array from the last row, so loading it finds nothing.
    EXPECT_EQ(load_zernio_key(), std::nullopt);

    // A folder in the store's place reads as no key, never as an exception.
    std::filesystem::remove(store());
    std::filesystem::create_directories(store());
    auto status = call("get_zernio_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (Json{{"keySet", false}}));
    std::filesystem::remove(store());

    testing::write_test_file(store(), R"({"api_key": "  abc  ", "other": 1})");
    EXPECT_EQ(load_zernio_key(), "  abc  ");  // as stored
    EXPECT_EQ(zernio_api_key(), "abc");       // as sent
    ASSERT_TRUE(call("set_zernio_key", Json{{"key", "new"}}));
    EXPECT_EQ(testing::read_test_file(store()), "{\n  \"api_key\": \"new\"\n}");  // the extra key is dropped
}

TEST_F(ZernioCommandsTest, WithoutAKeyNoRequestIsMade) {
    const Json calls[][2] = {
        {"zernio_resolve", Json::object()},
        {"zernio_upload_media", Json{{"filename", "missing/clip.mp4"}, {"contentType", "video/mp4"}}},
        {"zernio_create_post", Json{{"payload", Json{{"content", "c"}, {"platforms", Json::array()}}}}},
    };
    // The first pass has no store at all, the second one whose key is only a blank. Both count as
    // having no key.
    for (bool file_present : {false, true}) {
        if (file_present) testing::write_test_file(store(), R"({"api_key": " "})");
        for (const auto& [name, payload] : calls) {
            auto answer = call(name.get<std::string>(), payload);
            ASSERT_FALSE(answer) << name;
            EXPECT_EQ(answer.error_text(), "missing_key") << name;
        }
    }
    // Counts connections and not requests, so that even a connection opened without sending a
    // request would be noticed.
    EXPECT_EQ(service.connection_count(), 0u);
}

TEST_F(ZernioCommandsTest, CommandsReachTheServiceWithTheStoredKey) {
    ASSERT_TRUE(call("set_zernio_key", Json{{"key", kKey}}));
    service.on("GET", "/api/v1/profiles",
               StubResponse::json(200, R"({"profiles":[{"_id":"p1","name":"A"}]})"));
    // Profiles succeed and accounts are refused, and one refusal is enough to fail the whole
    // command without a partial list.
    service.on("GET", "/api/v1/accounts", StubResponse::json(401, "{}"));
    auto refused = call("zernio_resolve");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "unauthorized");

    service.on("POST", "/api/v1/posts", StubResponse::json(422, R"({"error":"content too long"})"));
    auto invalid =
        call("zernio_create_post", Json{{"payload", Json{{"content", "c"}, {"platforms", Json::array()}}}});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error_text(), R"(http_422:create_post:{"error":"content too long"})");
    for (const auto& request : service.requests())
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);

    // The payload fails while it is being read, so the error names the argument and the command
    // instead of carrying a service tag.
    auto unreadable = call("zernio_create_post", Json{{"payload", Json{{"platforms", Json::array()}}}});
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error_text(),
              "invalid args `payload` for command `zernio_create_post`: missing field `content`");
}

TEST_F(ZernioCommandsTest, UploadNamesMustStayInsideTheLibrary) {
    // A key has to be stored first, or these calls would stop at missing_key and never reach the
    // check of the name.
    ASSERT_TRUE(call("set_zernio_key", Json{{"key", kKey}}));
    // An absolute path, a direct step up, a path that enters job but climbs two levels, and an
    // empty name. They must be refused before the service is contacted.
    for (const char* name : {"/etc/passwd", "../outside.mp4", "job/../../x.mp4", ""}) {
        auto refused = call("zernio_upload_media", Json{{"filename", name}, {"contentType", "video/mp4"}});
        ASSERT_FALSE(refused) << name;
        EXPECT_TRUE(refused.error_text().starts_with("Arquivo fora da biblioteca")) << refused.error_text();
    }
    EXPECT_EQ(service.connection_count(), 0u);

    // A link inside the content folder that points outside it is refused as well.
    auto content = home / "QuorVantoSoftware" / "content";
    testing::write_test_file(home / "secret.txt", "private");
    std::filesystem::create_directories(content / "job");
    // The name job/link.mp4 looks fine as text, so the link has to be followed before deciding
    // where the file really is.
    std::filesystem::create_symlink(home / "secret.txt", content / "job" / "link.mp4");
    auto linked =
        call("zernio_upload_media", Json{{"filename", "job/link.mp4"}, {"contentType", "video/mp4"}});
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error_text(), "Arquivo fora da biblioteca: job/link.mp4");
    EXPECT_EQ(service.connection_count(), 0u);
}

TEST_F(ZernioCommandsTest, UploadSendsALibraryFile) {
    ASSERT_TRUE(call("set_zernio_key", Json{{"key", kKey}}));
    auto content = home / "QuorVantoSoftware" / "content";
    testing::write_test_file(content / "job-7" / "final.mp4", "mp4 bytes");
    // Takes its identity from the same authority as the service, so the client accepts its
    // certificate.
    StubServer storage(trust.server_identity());
    storage.on("PUT", "/b/final.mp4", StubResponse::text(200, ""));
    service.on(
        "POST", "/api/v1/media/presign",
        StubResponse::json(
            200, Json{{"uploadUrl", storage.url("/b/final.mp4")}, {"publicUrl", "https://cdn/f"}}.dump()));

    // The name is inside the library but the file is not there. This error shows the full path,
    // and no presign request is made.
    auto missing =
        call("zernio_upload_media", Json{{"filename", "job-7/other.mp4"}, {"contentType", "video/mp4"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "missing_file:" + (content / "job-7" / "other.mp4").string());
    EXPECT_EQ(service.request_count(), 0u);

    auto sent =
        call("zernio_upload_media", Json{{"filename", "job-7/final.mp4"}, {"contentType", "video/mp4"}});
    ASSERT_TRUE(sent) << sent.error_text();
    EXPECT_EQ(*sent, Json::parse(R"({"publicUrl":"https://cdn/f"})"));
    // The service gets the name relative to the library, not the path on this machine.
    EXPECT_EQ(Json::parse(service.requests().at(0).body)["filename"], "job-7/final.mp4");
    auto put = storage.requests().at(0);
    EXPECT_EQ(put.body, "mp4 bytes");
    // The key goes to the service alone, so the upload to the storage address carries no
    // authorization header.
    EXPECT_FALSE(put.header("authorization"));
}

}  // namespace
}  // namespace qv::zernio
