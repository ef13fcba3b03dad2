// An edit queued by the page of the real program and rendered by its dispatcher: the page hears the
// progress climb to 100, the item go queued, processing, complete, and finds its activity event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/app_fixture.h"

namespace qv::e2e {
namespace {

TEST_F(AppTest, ThePageQueuesAnEditAndHearsItRender) {
    const fs::path source = data_root() / "content" / "src" / "clip.mp4";
    fs::create_directories(source.parent_path());
    const std::string command =
        "/usr/bin/ffmpeg -v error -y -f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=d=3 -t 3 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
        source.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    install_stand_in_tools();
    start();

    // The page listens, queues the edit and keeps what it hears until the item has ended.
    auto queued = session->execute(R"JS(
        const heard = window.__heard = {progress: [], statuses: {}, id: null, ended: false};
        window.core.listen('library://progress', (p) => heard.progress.push(p));
        window.core.listen('library://changed', (items) => {
          for (const item of items) {
            const seen = heard.statuses[item.id] || (heard.statuses[item.id] = []);
            if (seen[seen.length - 1] !== item.status) seen.push(item.status);
            if (item.id === heard.id && ['complete', 'error', 'cancelled'].includes(item.status))
              heard.ended = true;
          }
        });
        const region = {x: 0, y: 0, width: 1, height: 1};
        return window.core.invoke('start_editor', {
            title: 'Corte da página', sourceRel: 'src/clip.mp4',
            keyframes: [{startSeconds: 0, endSeconds: 1, rows: [{regions: [region]}],
                         sceneTransition: {kind: 'fade', duration: 0.4}},
                        {startSeconds: 1.5, endSeconds: 2.5, rows: [{regions: [region]}]}]})
          .then((id) => { heard.id = id; return id; })
          .catch((e) => 'rejected: ' + e);)JS");
    ASSERT_TRUE(queued.value.is_string()) << queued.value.dump();
    ASSERT_TRUE(
        session->wait_until("const h = window.__heard; const s = h.statuses[h.id] || [];"
                            "return ['complete', 'error', 'cancelled'].includes(s[s.length - 1]);",
                            180000));
    auto heard = session->execute(R"JS(
        const h = window.__heard;
        return {id: h.id, statuses: h.statuses[h.id], progress: h.progress.filter((p) => p.id === h.id)};)JS");
    ASSERT_TRUE(heard.value.is_object()) << heard.value.dump();
    const std::string id = heard.value["id"];
    // The list is announced newest first from one worker: a "queued" list overtaken by "processing" before it
    // went out is not sent, so the page hears the states in order, "queued" possibly folded away.
    const Json& statuses = heard.value["statuses"];
    ASSERT_TRUE(statuses == Json::array({"queued", "processing", "complete"}) ||
                statuses == Json::array({"processing", "complete"}))
        << heard.value.dump();
    const Json& progress = heard.value["progress"];
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i]["progress"].get<double>(), progress[i - 1]["progress"].get<double>());
    EXPECT_EQ(progress.back()["progress"], 100);
    EXPECT_EQ(progress.back()["eta"], "00:00");

    auto log = session->execute("return window.core.invoke('get_activity_log', {})").value;
    ASSERT_TRUE(log.is_array()) << log.dump();
    Json event;
    for (const auto& entry : log)
        if (entry["refItemId"] == id) event = entry;
    ASSERT_TRUE(event.is_object()) << log.dump();
    EXPECT_EQ(event["kind"], "render");
    EXPECT_EQ(event["status"], "success");
    EXPECT_EQ(event["hasDetails"], true);

    auto items = session->execute("return window.core.invoke('get_library', {})").value;
    Json item;
    for (const auto& entry : items)
        if (entry["id"] == id) item = entry;
    ASSERT_TRUE(item.is_object()) << items.dump();
    EXPECT_EQ(item["width"], 1080);
    EXPECT_EQ(item["height"], 1920);
    EXPECT_NEAR(item["durationSeconds"].get<double>(), 2.0, 0.05);
    ASSERT_TRUE(item["thumbnailFile"].is_string()) << item.dump();
    EXPECT_TRUE(fs::exists(data_root() / "content" / item["thumbnailFile"].get<std::string>()));
}

}  // namespace
}  // namespace qv::e2e
