// A recording in the real program: events reach the page, and a recording left running by a closed
// or killed program is completed at the next start.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "e2e/app_fixture.h"
#include "recording/live_source.h"
#include "support/polling.h"
#include "support/temp_dir.h"

namespace qv::e2e {
namespace {

using namespace std::chrono_literals;

// Checks that a recording cut short, by closing the program or by SIGKILL, is completed by the
// next start. Each test serves a loopback live stream, starts the program, has the page begin a
// recording and then ends the program its own way. Both finish in expect_finalised_at_restart,
// which looks at the library, the playlist and the activity log on disk, so the program must be
// gone before it is called.
class RecordingAppTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        install_stand_in_tools();
        qv::testing::install_ytdlp_wrapper(data_root() / "tools");
    }

    Json activity_json() {
        std::ifstream in(data_root() / "activity.json");
        // With exceptions off, a missing or half-written file gives a discarded value and does not
        // throw.
        return Json::parse(in, nullptr, false);
    }
    std::string status_of(const std::string& id) {
        Json items = library_json();
        // A library that cannot be read as a list answers an empty status, so a caller that polls
        // simply tries again.
        if (!items.is_array()) return "";
        for (const auto& item : items)
            if (item.value("id", "") == id) return item.value("status", "");
        return "";
    }
    std::vector<pid_t> recorders() {
        return find_processes((data_root() / "tools" / "ffmpeg").string(), home_entry());
    }

    // Starts a recording from the page and waits for its segments; answers the item id.
    std::string record(const std::string& url) {
        auto answer = session->execute(
            "return window.core.invoke('start_recording', {url: arguments[0], title: 'Ao vivo'})",
            Json::array({url}));
        // Success is a plain string id. ASSERT cannot be used in a function that returns a value,
        // so the failure is recorded and callers check for the empty id.
        if (!answer.value.is_string()) {
            ADD_FAILURE() << answer.value.dump();
            return "";
        }
        EXPECT_TRUE(qv::testing::wait_until(
            [&] { return fs::exists(data_root() / "content" / "Ao vivo" / "live" / "seg00000.ts"); }, 30s));
        return answer.value.get<std::string>();
    }

    // After a restart the item is complete and its activity event carries the start-up repair.
    void expect_finalised_at_restart(const std::string& id) {
        EXPECT_TRUE(qv::testing::wait_until([&] { return recorders().empty(); }, 10s))
            << "capture processes outlived the program";
        // Still processing before the restart, which shows that the completion seen below is the
        // work of the new start.
        EXPECT_EQ(status_of(id), "processing");
        start();
        ASSERT_TRUE(qv::testing::wait_until([&] { return status_of(id) == "complete"; }, 30s))
            << status_of(id);
        std::ifstream in(data_root() / "content" / "Ao vivo" / "live" / "playlist.m3u8");
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        // This tag marks an HLS playlist as finished; without it players keep waiting for more
        // segments.
        EXPECT_EQ(last, "#EXT-X-ENDLIST");
        // There is no break, so the last event for the item decides.
        bool repaired = false;
        for (const auto& event : activity_json())
            if (event.value("refItemId", "") == id)
                repaired = event.value("status", "") == "cancelled" &&
                           event.value("reason", "") == "Interrompido (app fechado)";
        EXPECT_TRUE(repaired) << activity_json().dump();
    }

    qv::testing::TempDir stream_folder;
};

TEST_F(RecordingAppTest, ProgressReachesThePageAndAClosedProgramCompletesAtTheNextStart) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    start();
    // Listening begins before the recording so that the first event is not missed.
    session->execute(
        "window.seen = []; window.core.listen('library://recording-progress', p => window.seen.push(p)); "
        "return true");
    const std::string id = record(live.url());
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(session->wait_until("return window.seen.length >= 3", 10000));
    EXPECT_EQ(session->execute("return window.seen[0].id").value, id);

    session->execute("window.core.shell('window|close'); return true");
    ASSERT_TRUE(qv::testing::wait_until([&] { return find_processes(binary, home_entry()).empty(); }, 10s));
    expect_finalised_at_restart(id);
}

TEST_F(RecordingAppTest, AKilledProgramCompletesItsRecordingAtTheNextStart) {
    qv::testing::LiveSource live(stream_folder.path(), {.width = 320, .height = 240});
    ASSERT_TRUE(live.wait_for_segments(1));
    start();
    const std::string id = record(live.url());
    ASSERT_FALSE(id.empty());
    for (pid_t app : find_processes(binary, home_entry())) ::kill(app, SIGKILL);
    ASSERT_TRUE(qv::testing::wait_until([&] { return find_processes(binary, home_entry()).empty(); }, 10s));
    // This session belonged to the killed program, so it is dropped before the next start.
    session.reset();
    expect_finalised_at_restart(id);
}

}  // namespace
}  // namespace qv::e2e
