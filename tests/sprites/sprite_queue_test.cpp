// The sprite queue and its worker, and the two commands over them.
#include <gtest/gtest.h>
#include <signal.h>

#include "sprites/sprite_index.h"
#include "sprites_fixture.h"

namespace qv::sprites {
namespace {

std::vector<std::string> ids_of(const std::vector<Json>& events) {
    std::vector<std::string> ids;
    for (const auto& event : events) ids.push_back(event["id"].get<std::string>());
    return ids;
}

// Three queued states meet here: A waits as a background item, B, D and C are asked for on demand,
// and D is released. The expected order B, C, A shows that on-demand ids keep the order they were
// asked in and that a background id runs after them even though it was queued first.
TEST_F(SpritesTest, OnDemandItemsAreBuiltBeforeBackgroundOnesAndReleasedOnesNever) {
    request_item_sprites(states, "A");
    EXPECT_TRUE(enqueue_sprite_job(queue, "B", false));
    EXPECT_TRUE(enqueue_sprite_job(queue, "D", false));
    EXPECT_TRUE(enqueue_sprite_job(queue, "C", false));
    // Asked again on demand, A keeps its place in the background queue.
    EXPECT_FALSE(enqueue_sprite_job(queue, "A", false));
    // D has to be released before the worker starts, while it is certain to be still waiting.
    queue.release("D");
    start_worker();
    ASSERT_TRUE(wait_for_ready(3));
    // The three expected events are already in; the pause gives a wrongly kept D the time to
    // announce itself before the list is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ids_of(ready_events()), (std::vector<std::string>{"B", "C", "A"}));
    for (const auto& event : ready) EXPECT_EQ(event["ok"], false);  // none of them is in the library
    // Once built, an id may be queued again.
    EXPECT_TRUE(enqueue_sprite_job(queue, "A", true));
}

TEST_F(SpritesTest, AHungFfmpegIsKilledAtItsTimeLimitAndTheWorkerGoesOn) {
    // The folder name shows up in ffmpeg's arguments, so the calls for "Preso" hang while the
    // others reach the real program. With exec the sleep takes over the shell's own process, so
    // killing that pid ends the sleep too.
    install_ffmpeg("case \"$*\" in *Preso*) exec sleep 60;; esac\nexec /usr/bin/ffmpeg \"$@\"\n");
    queue.limits = {.probe = std::chrono::milliseconds(300), .sheet_base = std::chrono::milliseconds(300)};
    add_item("hung", "Preso", SharedClips::get().short_clip, 1);
    add_item("next", "Seguinte", SharedClips::get().short_clip, 30);
    request_item_sprites(states, "hung");
    request_item_sprites(states, "next");
    const auto started = std::chrono::steady_clock::now();
    start_worker();
    ASSERT_TRUE(wait_for_ready(2));
    // The bound is half of one 60 s sleep, so meeting it shows that the hung child was cut short
    // and not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(ready[0], (Json{{"id", "hung"}, {"ok", false}}));
    EXPECT_EQ(ready[1], (Json{{"id", "next"}, {"ok", true}}));
    EXPECT_FALSE(fs::exists(sprites_of("Preso")));
    // The worker is still running, so the published child is read under its mutex. The lock ends
    // with the test body, before the fixture's destructor joins the worker.
    std::lock_guard lock(library.sprite_child_mutex);
    EXPECT_FALSE(library.sprite_child);
}

TEST_F(SpritesTest, ReleasingTheItemBeingBuiltChangesNothing) {
    // Until this file exists the script loops, which holds the build open for as long as the test
    // needs.
    const fs::path gate = home / "gate";
    install_ffmpeg("while [ ! -e '" + gate.string() +
                   "' ]; do sleep 0.02; done\nexec /usr/bin/ffmpeg \"$@\"\n");
    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    request_item_sprites(states, "a");
    start_worker();
    // The worker is inside the build once the probe's child is published.
    ASSERT_TRUE([&] {
        // Polls for at most 3000 × 10 ms = 30 s.
        for (int i = 0; i < 3000; ++i) {
            {
                // The inner block drops the lock before the sleep; held through it, the lock would
                // keep the worker from publishing the child being waited for.
                std::lock_guard lock(library.sprite_child_mutex);
                if (library.sprite_child) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }());
    queue.release("a");
    EXPECT_FALSE(enqueue_sprite_job(queue, "a", false));  // still being built
    // The gate opens only after both calls above, or the build could end first and the id could be
    // queued again.
    qv::testing::write_test_file(gate, "");
    ASSERT_TRUE(wait_for_ready(1));
    EXPECT_EQ(ready[0], (Json{{"id", "a"}, {"ok", true}}));
}

TEST_F(SpritesTest, GetItemSpritesQueuesOnceAndAnswersTheSheetsWhenReady) {
    // An unknown id gets a plain answer and no error. It queues nothing either: the event list
    // compared below holds "a" alone.
    EXPECT_EQ(harness.call("get_item_sprites", {{"id", "nope"}}).value(),
              Json::parse(R"({"available":false,"generating":false,"index":null,"live":false})"));

    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    const Json waiting = Json::parse(R"({"available":true,"generating":true,"index":null,"live":false})");
    EXPECT_EQ(harness.call("get_item_sprites", {{"id", "a"}}).value(), waiting);
    EXPECT_EQ(harness.call("get_item_sprites", {{"id", "a"}}).value(), waiting);
    start_worker();
    ASSERT_TRUE(wait_for_ready(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ready_events(), (std::vector<Json>{Json{{"id", "a"}, {"ok", true}}}));  // built once

    auto answer = harness.call("get_item_sprites", {{"id", "a"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["available"], true);
    EXPECT_EQ((*answer)["generating"], false);
    EXPECT_EQ((*answer)["live"], false);
    // The 30 s clip is planned at one thumbnail a second, and 30 thumbnails on sheets of 5 × 5 =
    // 25 need two files.
    EXPECT_EQ((*answer)["index"]["files"], Json::array({(sprites_of("Clip") / "s001.jpg").string(),
                                                        (sprites_of("Clip") / "s002.jpg").string()}));
    EXPECT_EQ((*answer)["index"]["mode"], "full");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ready_events().size(), 1u);  // fresh sheets queue nothing

    // Releasing an id that no longer waits still succeeds, with null.
    EXPECT_EQ(harness.call("release_item_sprites", {{"id", "a"}}).value(), Json(nullptr));
    EXPECT_EQ(
        harness.call("get_item_sprites", Json::object()).error_text(),
        "invalid args `id` for command `get_item_sprites`: command get_item_sprites missing required key id");
}

TEST_F(SpritesTest, AReleasedWaitingItemIsNeverBuilt) {
    install_counting_ffmpeg();
    add_item("a", "Clip", SharedClips::get().short_clip, 30);
    EXPECT_EQ(harness.call("get_item_sprites", {{"id", "a"}}).value()["generating"], true);
    EXPECT_EQ(harness.call("release_item_sprites", {{"id", "a"}}).value(), Json(nullptr));
    // "other" is queued after "a" and serves as a marker: once its event arrives, the worker is
    // past the point where "a" would have been built. It is not in the library, so its build fails
    // without starting ffmpeg and the run count stays 0.
    request_item_sprites(states, "other");
    start_worker();
    ASSERT_TRUE(wait_for_ready(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ids_of(ready_events()), std::vector<std::string>{"other"});
    EXPECT_EQ(ffmpeg_runs(), 0);
    EXPECT_FALSE(fs::exists(sprites_of("Clip")));
}

}  // namespace
}  // namespace qv::sprites
