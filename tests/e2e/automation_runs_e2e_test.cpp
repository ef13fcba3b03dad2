// End automations in the real program: generated clips imported with a profile are renamed, sent down
// a condition, rendered and moved by the page's run engine, with the runs, the library and the activity
// log as stored; a publish card posts through a loopback HTTPS stand-in of the publishing API.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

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

// The publish fixture writes this key into the stored settings, and the test later expects the
// same text after "Bearer " in the post's Authorization header.
constexpr const char* kKey = "chave-boa-0123456789";

// A card of `kind` at height y with `config`; cards that could ask for a review do not.
Json card(const std::string& id, const std::string& kind, int y, Json config = Json::object()) {
    // Set after the caller's config arrives, so it wins over any value passed in. Without it a
    // text or rename card could stop its run to wait for an answer, and runs_finished would time
    // out.
    config["confirmBefore"] = false;
    return Json{{"id", id}, {"kind", kind}, {"x", 0}, {"y", y}, {"config", config}};
}

// The id comes from the two ends, so "cond" to "scene" gives "cond-scene". The branch is not part
// of it: two links between the same pair would share an id. A link without a branch leaves the key
// out instead of storing null.
Json link(const std::string& from, const std::string& to, const char* branch = nullptr) {
    Json out{{"id", from + "-" + to}, {"from", from}, {"to", to}};
    if (branch) out["branch"] = branch;
    return out;
}

class AutomationRunsAppTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // here before the home is prepared.
        if (IsSkipped()) return;
        prepare_ready_home();
        clips = home / "clips";
        fs::create_directories(clips);
    }

    // Also serves as the restart in the middle of a test. The wait matters because later steps
    // call window.core in the page. A failed assertion here leaves only this helper, and the test
    // body carries on.
    void start_app(std::map<std::string, std::string> environment = {}) {
        start(std::move(environment));
        ASSERT_TRUE(session->wait_until("return !!document.querySelector('.app-frame.home')", 20000));
    }

    // Stores `profile`. The page reads (and would seed) profiles only once something is to run,
    // and never seeds over a stored list.
    void save_profile(const Json& profile) {
        ASSERT_FALSE(call("save_automation", {{"profile", profile}}).contains("failed"));
        // Reads the list back through the page until the id appears, so an import that names this
        // profile cannot run ahead of it. The profile needs a string id.
        ASSERT_TRUE(
            session->wait_until("return window.core.invoke('get_automations').then((list) => "
                                "list.some((p) => p.id === '" +
                                    profile["id"].get<std::string>() + "'))",
                                10000));
    }

    std::string create_folder(const std::string& name) {
        const Json folder =
            call("create_folder", {{"args", {{"name", name}, {"color", "c"}, {"icon", "i"}}}});
        // A reply without an id gives an empty string, which the caller can assert on.
        return folder.value("id", "");
    }

    // The name is used for both the file and the title, which is what lets run_of find the clip's
    // run afterwards. The length in seconds decides the branch when the profile has a duration
    // condition.
    void import_clip(const std::string& name, double seconds, const std::string& profile) {
        const fs::path file = clips / (name + ".mp4");
        qv::testing::make_test_clip(file, {.seconds = seconds, .width = 64, .height = 48});
        const Json id =
            call("start_upload", {{"sourcePath", file.string()}, {"title", name}, {"automationId", profile}});
        ASSERT_TRUE(id.is_string()) << id.dump();
    }

    Json runs() { return stored("automation_runs.json"); }
    Json library() { return stored(fs::path("content") / "library.json"); }

    // True once every stored run has ended (there are `count` of them).
    bool runs_finished(std::size_t count, int timeout_ms = 90000) {
        // A steady clock keeps the deadline right even if the system time changes during the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            const Json list = runs();
            std::size_t finished = 0;
            // The stored value may not be a list yet, for instance before the first run is
            // written; that counts as not finished and is polled again.
            if (list.is_array())
                for (const auto& run : list)
                    if (run.value("status", "") == "success" || run.value("status", "") == "error")
                        ++finished;
            // The size must match exactly. With a count of 2, one finished run is not enough while
            // the second is still unwritten, and a third run would make the wait time out. An
            // "error" also counts as ended, so callers check the status themselves; a cancelled or
            // waiting run never does.
            if (list.is_array() && list.size() == count && finished == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    // The pointer leads into `list`, so the caller must keep that list in a variable and not pass
    // runs() directly. The first match wins, and null means no run has the title.
    static const Json* run_of(const Json& list, const std::string& title) {
        for (const auto& run : list)
            if (run.value("itemTitle", "") == title) return &run;
        return nullptr;
    }
    // Keyed by card id, so the comparison does not depend on the order of the steps. Each value is
    // a pair such as ["success", null]; the reason tells a skipped card from a chosen branch.
    static Json steps_of(const Json& run) {
        Json out = Json::object();
        for (const auto& step : run["steps"])
            out[step["cardId"].get<std::string>()] = Json::array({step["status"], step["reason"]});
        return out;
    }

    fs::path clips;
};

TEST_F(AutomationRunsAppTest, ImportedClipsAreRenamedBranchedRenderedAndMovedOnce) {
    start_app();
    const std::string longos = create_folder("Longos");
    const std::string curtos = create_folder("Curtos");
    ASSERT_FALSE(longos.empty());
    // The condition splits at 1.5 seconds, written with a decimal comma. The 2 s clip takes "yes"
    // through the render to "Longos"; the 1 s clip takes "no" straight to the other folder. That
    // card says "curtos" while the folder is "Curtos", so the move also has to match names
    // regardless of case.
    const Json profile{
        {"id", "auto-1"},
        {"name", "Cortes"},
        {"context", "upload"},
        {"cards",
         Json::array(
             {card("trigger", "trigger", 0), card("ren", "rename", 0, {{"pattern", "{titulo} pronto"}}),
              card("cond", "condition", 0,
                   {{"condField", "condDuration"}, {"condOp", "condGt"}, {"condSeconds", "1,5"}}),
              card("scene", "editPreset", 0), card("longo", "moveToFolder", 0, {{"folder", "Longos"}}),
              card("curto", "moveToFolder", 100, {{"folder", "curtos"}})})},
        {"links", Json::array({link("trigger", "ren"), link("ren", "cond"), link("cond", "scene", "yes"),
                               link("scene", "longo"), link("cond", "curto", "no")})}};
    save_profile(profile);

    import_clip("longo", 2, "auto-1");
    import_clip("curto", 1, "auto-1");
    ASSERT_TRUE(runs_finished(2)) << runs().dump(2);
    screenshot("automation-runs-finished");

    // One snapshot is kept because the two run pointers below refer into it.
    const Json list = runs();
    const Json* long_run = run_of(list, "longo");
    const Json* short_run = run_of(list, "curto");
    ASSERT_TRUE(long_run && short_run) << list.dump(2);
    EXPECT_EQ((*long_run)["status"], "success") << long_run->dump(2);
    // The trigger has no step of its own, and cards on the branch not taken are still listed, as
    // skipped.
    EXPECT_EQ(steps_of(*long_run),
              Json::parse(R"({"ren":["success",null],"cond":["success","Seguiu pelo sim"],)"
                          R"("scene":["success",null],"longo":["success",null],)"
                          R"("curto":["skipped","Caminho não escolhido pela condição."]})"));
    EXPECT_EQ(steps_of(*short_run),
              Json::parse(R"({"ren":["success",null],"cond":["success","Seguiu pelo não"],)"
                          R"("scene":["skipped","Caminho não escolhido pela condição."],)"
                          R"("longo":["skipped","Caminho não escolhido pela condição."],)"
                          R"("curto":["success",null]})"));

    // The library as stored: both originals renamed, the short one moved, the long one's render moved, and
    // no item still carrying its end automation.
    const Json items = library();
    std::map<std::string, Json> by_id;
    for (const auto& item : items) by_id[item["id"].get<std::string>()] = item;
    // Looking up an unknown id inserts an empty entry, but a map never moves its elements, so both
    // references stay valid.
    const Json& long_item = by_id[(*long_run)["itemId"].get<std::string>()];
    const Json& short_item = by_id[(*short_run)["itemId"].get<std::string>()];
    EXPECT_EQ(long_item["title"], "longo pronto");
    EXPECT_EQ(short_item["title"], "curto pronto");
    EXPECT_EQ(short_item.value("folderId", Json()), curtos);
    // The long original stays outside any folder: after the render, the move acts on the new item.
    // The default covers a missing key as well as a stored null.
    EXPECT_TRUE(long_item.value("folderId", Json()).is_null());
    // The run records here which item its later cards work on, which for the long clip is the
    // render.
    const std::string render_id = (*long_run)["overrides"]["__currentItem"].get<std::string>();
    ASSERT_TRUE(by_id.count(render_id)) << items.dump(2);
    EXPECT_EQ(by_id[render_id]["type"], "edit");
    EXPECT_EQ(by_id[render_id]["status"], "complete");
    // The library keeps titles apart: the render of "longo pronto" beside its original gets a number.
    EXPECT_TRUE(by_id[render_id]["title"].get<std::string>().starts_with("longo pronto"))
        << by_id[render_id].dump();
    EXPECT_EQ(by_id[render_id].value("folderId", Json()), longos);
    for (const auto& item : items) {
        // No automation at all, a null one and one whose "end" is null or absent are all accepted.
        const Json automation = item.value("automation", Json());
        EXPECT_TRUE(automation.is_null() || automation.value("end", Json()).is_null()) << item.dump();
    }

    // One finished automation event per run in the activity log.
    const Json activity = call("get_activity_log", Json::object());
    int automation_events = 0;
    // Matches the profile's name plus separator anywhere in the event, counting each event once.
    for (const auto& event : activity)
        if (event.dump().find("Cortes · ") != std::string::npos) ++automation_events;
    EXPECT_EQ(automation_events, 2) << activity.dump(2);

    // After a restart nothing runs again.
    start_app();
    // Something that must not happen cannot be polled for, so the page gets a fixed time in which
    // a repeated run would show up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(runs().size(), 2u);
}

class AutomationPublishAppTest : public AutomationRunsAppTest {
  protected:
    void SetUp() override {
        AutomationRunsAppTest::SetUp();
        if (IsSkipped()) return;
        // Written before the test starts the program, so the key is already in place at launch.
        qv::testing::write_test_file(data_root() / "zernio.json", Json{{"api_key", kKey}}.dump());
        fs::permissions(data_root() / "zernio.json", fs::perms::owner_read | fs::perms::owner_write);
        zernio.on("GET", "/api/v1/profiles",
                  StubResponse::json(200, R"({"profiles":[{"_id":"p1","name":"Canal A"}]})"));
        // The file name has to agree with the clip imported as "clip" and with the upload path the
        // test counts.
        qv::testing::serve_zernio_posting(zernio, "clip.mp4");
    }
    std::vector<RecordedRequest> requests_to(const std::string& method, const std::string& path) {
        // Paths are matched by prefix, so a query string or a deeper path counts too.
        std::vector<RecordedRequest> found;
        for (auto& request : zernio.requests())
            if (request.method == method && request.path.starts_with(path)) found.push_back(request);
        return found;
    }
    // Must stay above the server: members are built in declaration order, and the server takes its
    // identity from this one.
    qv::testing::TrustedTestCa trust;
    qv::testing::StubServer zernio{trust.server_identity()};
};

TEST_F(AutomationPublishAppTest, APublishCardPostsTheImportedClipOnce) {
    start_app({{"SSL_CERT_FILE", trust.ca_file().string()},
               {"QV_SERVICE_URLS", R"({"account":"http://127.0.0.1:9","zernio":")" + zernio.base_url() +
                                       R"(","twitch-gql":"http://127.0.0.1:9"})"}});
    // Each setting returns in the post checked below: "X" becomes the platform "twitter",
    // "pubDirect" becomes publishNow, and "{titulo} no ar" becomes "clip no ar".
    const Json profile{
        {"id", "auto-pub"},
        {"name", "Postar"},
        {"context", "upload"},
        {"cards", Json::array({card("trigger", "trigger", 0), card("pub", "publish", 0,
                                                                   {{"networks", "X"},
                                                                    {"pubMode", "pubDirect"},
                                                                    {"description", "{titulo} no ar"}})})},
        {"links", Json::array({link("trigger", "pub")})}};
    save_profile(profile);
    import_clip("clip", 1, "auto-pub");
    ASSERT_TRUE(runs_finished(1)) << runs().dump(2);

    const Json run = runs()[0];
    EXPECT_EQ(run["status"], "success") << run.dump(2);
    EXPECT_EQ(steps_of(run), Json::parse(R"({"pub":["success","1 publicação enviada."]})"));
    const auto posts = requests_to("POST", "/api/v1/posts");
    // Fatal on purpose, since the first element is read next. Exactly one post and one upload show
    // that nothing was sent twice.
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_EQ(requests_to("PUT", "/bucket/clip.mp4").size(), 1u);
    EXPECT_EQ(posts[0].header("Authorization"), std::string("Bearer ") + kKey);
    const Json post = Json::parse(posts[0].body);
    EXPECT_EQ(post["content"], "clip no ar");
    EXPECT_EQ(post["platforms"], Json::parse(R"([{"platform":"twitter","accountId":"a1"}])"));
    EXPECT_EQ(post["mediaItems"], Json::parse(R"([{"type":"video","url":"https://cdn.example/clip.mp4"}])"));
    EXPECT_EQ(post["publishNow"], true);
}

}  // namespace
}  // namespace qv::e2e
