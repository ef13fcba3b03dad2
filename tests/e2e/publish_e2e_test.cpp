// Publishing in the real program: the first use asks for the Zernio key, and a library card's video is
// uploaded once and posted, against a loopback HTTPS stand-in of the publishing API.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/app_fixture.h"
#include "e2e/zernio_stand_in.h"
#include "support/media_clips.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::e2e {
namespace {

using qv::testing::RecordedRequest;
using qv::testing::StubResponse;

// Drives publishing through the page while a loopback HTTPS stub answers for both the publishing
// API and its storage. SetUp puts one finished video in the library and registers the stub's
// routes; a test then adds files or routes of its own before start_app launches the program with
// the stub's address and CA in its environment. The tests compare three views of the same run:
// what the page shows, what the stub recorded and what zernio.json holds. This one key is what the
// stub accepts, what gets typed or stored, and what must never turn up in the page.
constexpr const char* kGoodKey = "chave-boa-0123456789";

// A keydown of `key` on the element matching `selector`, heard by React's root listener.
std::string press(const std::string& selector, const std::string& key) {
    // The selector is spliced into a single-quoted script string, so selectors passed here quote
    // attribute values with double quotes, as in [data-step="2"]. Without bubbles the event would
    // stop at the element and never reach the root listener.
    return "document.querySelector('" + selector + "').dispatchEvent(new KeyboardEvent('keydown', {key: '" +
           key + "', bubbles: true})); return true;";
}

class PublishAppTest : public AppTest {
  protected:
    // Only prepares files and routes. Starting is left to the test, because the second one must
    // write zernio.json before the program runs.
    void SetUp() override {
        AppTest::SetUp();
        // A skip in the base SetUp returns only from that function, so the rest of the preparation
        // has to be left out here.
        if (IsSkipped()) return;
        prepare_ready_home();
        // Must agree with the fileName in library.json below, which is relative to the content
        // folder: Aula/aula.mp4.
        video = data_root() / "content" / "Aula" / "aula.mp4";
        fs::create_directories(video.parent_path());
        qv::testing::make_test_clip(video, {.seconds = 1, .width = 64, .height = 48});
        qv::testing::write_test_file(
            data_root() / "content" / "library.json",
            R"([{"id":"v-1","title":"Aula","fileName":"Aula/aula.mp4","type":"download",)"
            R"("status":"complete","date":"2026-01-02T03:04:05+00:00"}])");
        // Decided per request by comparing the whole header, so "Bearer chave-errada" gets a 401
        // and a key sent with stray spaces would too.
        zernio.on("GET", "/api/v1/profiles", [](const RecordedRequest& request) {
            if (request.header("Authorization") != std::string("Bearer ") + kGoodKey)
                return StubResponse::json(401, R"({"error":"Unauthorized"})");
            return StubResponse::json(200, R"({"profiles":[{"_id":"p1","name":"Canal A"}]})");
        });
        qv::testing::serve_zernio_posting(zernio, "aula.mp4");
    }

    // The assertion returns only from this helper when it fails; the calling test goes on to its
    // next line. The account and twitch-gql addresses lead to a port the fixture does not serve,
    // so of the three services only zernio reaches the stub.
    void start_app() {
        start({{"SSL_CERT_FILE", trust.ca_file().string()},
               {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":")" + zernio.base_url() +
                                       R"(","twitch-gql":"http://127.0.0.1:9"})"}});
        ASSERT_TRUE(session->wait_until("return !!document.querySelector('.app-frame.home')", 20000));
    }
    // From the video step: the channel's X account on, then its text, the step bar moved by keyboard.
    void fill_x_post(const std::string& text) {
        ASSERT_TRUE(click_when_ready("[data-testid=publish-dialog] [data-step=\"2\"]"));
        ASSERT_TRUE(click_when_ready("[data-testid=publish-networks] [data-network=x] input"));
        // ArrowRight on the second step's button is what moves the dialog on to the text form; no
        // click is made on the third step.
        session->execute(press("[data-testid=publish-dialog] [data-step=\"2\"]", "ArrowRight"));
        ASSERT_TRUE(session->wait_until(
            "return !!document.querySelector('[data-testid=network-form-x] textarea')", 10000))
            << "the step bar moves by keyboard";
        // React remembers the last value set through the element itself and ignores an input event
        // that seems to change nothing. Calling the prototype's setter goes past that memory, so
        // the event that follows is taken as typing.
        session->execute(
            "const area = document.querySelector('[data-testid=network-form-x] textarea');"
            "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, "
            "arguments[0]);"
            "area.dispatchEvent(new Event('input', {bubbles: true})); return true;",
            Json::array({text}));
    }
    // Matches by the start of the path, so a longer path under the same prefix counts too. The
    // results keep the order in which the stub recorded them.
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) {
        std::vector<RecordedRequest> found;
        for (auto& request : zernio.requests())
            if (request.method == method && request.path.starts_with(path)) found.push_back(request);
        return found;
    }
    // innerText leaves out text that is not rendered, so a hidden message does not count as shown.
    // The text travels as an argument and needs no escaping.
    bool page_shows(const std::string& text) {
        return session->execute("return document.body.innerText.includes(arguments[0])", Json::array({text}))
                   .value == true;
    }
    // The key is nowhere the page can show or keep it.
    void expect_key_not_in_page() {
        // outerHTML does not carry what was typed into a field, since that lives in the value
        // property, so the inputs are searched separately.
        EXPECT_EQ(
            session
                ->execute("const k = arguments[0]; return document.documentElement.outerHTML.includes(k) "
                          "|| [...document.querySelectorAll('input')].some(i => i.value.includes(k)) || "
                          "JSON.stringify(localStorage).includes(k)",
                          Json::array({kGoodKey}))
                .value,
            false);
    }

    // Declared before the stub because members are built in order and the stub takes its identity
    // from this CA.
    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer zernio{trust.server_identity()};
    fs::path video;
};

// One run passes through refusal, acceptance, publishing and removal of the key; each part starts
// from the state the one before it left.
TEST_F(PublishAppTest, FirstUseSavesTheKeyAndTheCardsVideoIsUploadedOnceAndPosted) {
    start_app();
    // No zernio.json has been written, so the card's publish button leads to the key setup and not
    // to the publish dialog.
    ASSERT_TRUE(session->wait_until(
        click_until_shown(".card-actions [data-action=publish]", "[data-testid=zernio-setup-key]"), 20000));

    // A wrong key is refused by the service and said so.
    session->execute(type_into("[data-testid=zernio-setup-key]", "chave-errada"));
    session->execute(press("[data-testid=zernio-setup-key]", "Enter"));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=zernio-setup-status]')?.dataset.status === "
        "'unauthorized'",
        15000));
    EXPECT_TRUE(page_shows("O Zernio não aceitou essa chave. Confira e cole de novo."));

    // Two spaces on each side stand for a careless paste. The key must be trimmed before it is
    // sent and stored, as the stub's comparison and the file check below both want it bare.
    session->execute(type_into("[data-testid=zernio-setup-key]", std::string("  ") + kGoodKey + "  "));
    session->execute(press("[data-testid=zernio-setup-key]", "Enter"));
    ASSERT_TRUE(session->wait_until(
        "return document.querySelector('[data-testid=zernio-setup-status]')?.dataset.status === 'ok'",
        15000));
    const fs::path key_file = data_root() / "zernio.json";
    EXPECT_EQ(Json::parse(qv::testing::read_test_file(key_file))["api_key"], kGoodKey);
    // The mask drops the set-id and sticky bits; what remains must be exactly read and write for
    // the owner (0600).
    EXPECT_EQ(fs::status(key_file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    screenshot("publish-first-use-key-accepted");
    ASSERT_TRUE(click_when_ready("[data-testid=zernio-setup] .button-primary"));

    // Video, then the channel's X account, then its text.
    ASSERT_TRUE(
        session->wait_until("return !!document.querySelector('[data-testid=publish-dialog]')", 15000));
    expect_key_not_in_page();
    fill_x_post("Aula nova");
    screenshot("publish-x-settings");
    ASSERT_TRUE(click_when_ready("[data-testid=publish-send]"));
    // The dialog closing by itself is the sign of success. If it stays, the error it shows is
    // added to the failure.
    ASSERT_TRUE(session->wait_until("return !document.querySelector('[data-testid=publish-dialog]')", 30000))
        << session
               ->execute("return document.querySelector('[data-testid=publish-error-message]')?.textContent")
               .value.dump();

    const auto presigns = requests_to("POST", "/api/v1/media/presign");
    const auto puts = requests_to("PUT", "/bucket/aula.mp4");
    const auto posts = requests_to("POST", "/api/v1/posts");
    // Asserted and not just expected, because the first element of each list is read below.
    ASSERT_EQ(presigns.size(), 1u);
    ASSERT_EQ(puts.size(), 1u);
    ASSERT_EQ(posts.size(), 1u);
    // The presign request names the video by its path in the library, while the upload address
    // ends in the bare file name.
    EXPECT_EQ(Json::parse(presigns[0].body),
              Json::parse(R"({"filename":"Aula/aula.mp4","contentType":"video/mp4"})"));
    EXPECT_EQ(puts[0].body, qv::testing::read_test_file(video));
    EXPECT_FALSE(puts[0].header("Authorization")) << "storage never gets the key";
    EXPECT_EQ(posts[0].header("Authorization"), std::string("Bearer ") + kGoodKey);
    const Json post = Json::parse(posts[0].body);
    EXPECT_EQ(post["content"], "Aula nova");
    // The network the page calls x is named twitter in the API.
    EXPECT_EQ(post["platforms"], Json::parse(R"([{"platform":"twitter","accountId":"a1"}])"));
    // The post refers to the video by its public address, not by the one it was uploaded to.
    EXPECT_EQ(post["mediaItems"], Json::parse(R"([{"type":"video","url":"https://cdn.example/aula.mp4"}])"));
    EXPECT_EQ(post["publishNow"], true);

    // With a key saved the key dialog shows only dots.
    ASSERT_TRUE(session->wait_until(
        click_until_shown(".card-actions [data-action=publish]", "[data-testid=zernio-status-label]"),
        15000));
    ASSERT_TRUE(session->wait_until(
        click_until_shown("[data-testid=zernio-status-label]", "[data-testid=zernio-key-status]"), 10000));
    screenshot("publish-key-dialog-saved");
    // The pattern wants exactly 24 dots while the key has 20 characters, so the field does not
    // give away the key's length.
    EXPECT_TRUE(session->wait_until(
        "return [...document.querySelectorAll('input')].some(i => /^•{24}$/.test(i.value))", 5000));
    expect_key_not_in_page();

    // Removing the key brings back the first use.
    ASSERT_TRUE(click_when_ready("[data-testid=zernio-key-dialog] .button-danger"));
    ASSERT_TRUE(
        session->wait_until("return !!document.querySelector('[data-testid=zernio-setup-key]')", 10000));
    // The file must still exist and parse. Indexing a missing member of this temporary yields
    // null, so a dropped api_key and a null one both pass.
    EXPECT_EQ(Json::parse(qv::testing::read_test_file(key_file))["api_key"], nullptr);
}

TEST_F(PublishAppTest, PostsRefusedByTheServiceShowTheFailureWithoutTheKey) {
    // A key stored before the start skips the setup, so the card opens the publish dialog
    // directly.
    qv::testing::write_test_file(data_root() / "zernio.json", Json{{"api_key", kGoodKey}}.dump());
    fs::permissions(data_root() / "zernio.json", fs::perms::owner_read | fs::perms::owner_write);
    // Takes the place of the accepting answer registered in SetUp. The refusal repeats the key in
    // its text, which gives the check at the end of the test something to catch; uploading still
    // works.
    zernio.on("POST", "/api/v1/posts",
              StubResponse::json(422, std::string(R"({"error":"Conta desconectada ")") + kGoodKey + "\"}"));
    start_app();
    ASSERT_TRUE(session->wait_until(
        click_until_shown(".card-actions [data-action=publish]", "[data-testid=publish-dialog]"), 20000));
    fill_x_post("Aula nova");
    ASSERT_TRUE(click_when_ready("[data-testid=publish-send]"));
    ASSERT_TRUE(
        session->wait_until("return !!document.querySelector('[data-testid=publish-error-message]')", 30000));
    // The failure stays up; the pause also lets the dialog's fade-in finish before the picture.
    session->wait_until("return new Promise(r => setTimeout(() => r(true), 1500))", 5000);
    EXPECT_EQ(
        session->execute("return !!document.querySelector('[data-testid=publish-error-message]')").value,
        true)
        << session->execute("return document.body.innerText").value.dump();
    screenshot("publish-posts-refused");
    EXPECT_TRUE(page_shows("Falha na publicação"));
    const std::string message =
        session->execute("return document.querySelector('[data-testid=publish-error-message]').textContent")
            .value.get<std::string>();
    // The prefix names the step that failed, and the service's own words follow it.
    EXPECT_TRUE(message.starts_with("create_post:")) << message;
    EXPECT_NE(message.find("Conta desconectada"), std::string::npos) << message;
    expect_key_not_in_page();
    // The video went up before the post was refused, and the refusal did not cause a second
    // upload.
    EXPECT_EQ(requests_to("PUT", "/bucket/aula.mp4").size(), 1u);
}

}  // namespace
}  // namespace qv::e2e
