/*
 * Runs the install and update commands by name with JSON payloads, as rows taken from
 * tools_install_commands(), and checks both their answers and the events they emit. The fixture
 * sends the data folder to a temporary directory and the code host to a loopback server holding
 * "v1" assets, then installs its own event sink. Commands push events through that sink into one
 * list, which the helpers read back under the same mutex. The environment variable and the URL
 * override have to be in place before the first command runs.
 */
#include "tools_install/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "base/service_urls.h"
#include "shell/events.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"
#include "tools_install/release_stand_in.h"

namespace qv::tools_install {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The commands as the shell calls them, over a data root of their own and a stand-in code host.
class ToolsInstallCommands : public ::testing::Test {
  protected:
    // m_home is declared before m_data_home, so the folder exists by the time XDG_DATA_HOME is
    // given its path.
    ToolsInstallCommands() : m_data_home("XDG_DATA_HOME", m_home.path().string()) {
        apply_service_url_overrides(("{\"code-host\":\"" + server.base_url() + "\"}").c_str());
        test::serve_release(server, "v1");
        // The sink captures this, so it must not outlive the fixture; the one it replaces is kept
        // for the destructor to put back.
        m_previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(m_events_mutex);
            m_events.emplace_back(std::move(name), std::move(payload));
        });
        // std::move is only a cast here: the row is moved from inside emplace, after the key
        // string has been built from row.name.
        for (auto& row : tools_install_commands()) m_rows.emplace(std::string(row.name), std::move(row));
    }
    // The destructor body runs before the members are destroyed, so no new event is sent to
    // m_events while it is being torn down.
    ~ToolsInstallCommands() override { set_event_sink(std::move(m_previous_sink)); }

    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        CommandContext context{m_states, "main"};
        Invocation invocation{name, std::move(payload), "main", Reply()};
        // at() throws for a name with no row, so a misspelt command fails the test instead of
        // inserting an empty entry. The outcome is taken from the return value; the Reply is just
        // a default one.
        return m_rows.at(name).run(context, invocation);
    }

    // Event names, with runs of download progress folded into one "step:download".
    std::vector<std::string> event_names() {
        std::lock_guard lock(m_events_mutex);
        std::vector<std::string> out;
        for (const auto& [name, payload] : m_events) {
            std::string entry = name == "dependencies://progress" ? payload["step"].get<std::string>() + ":" +
                                                                        payload["phase"].get<std::string>()
                                                                  : name;
            // An entry is skipped only when it repeats the previous one and is a download. Three
            // "ffmpeg:download" events followed by "ffmpeg:extract" give two entries, while a
            // doubled "ffmpeg:done" would still show as two.
            if (out.empty() || out.back() != entry || !entry.ends_with(":download")) out.push_back(entry);
        }
        return out;
    }

    Json last_status() {
        std::lock_guard lock(m_events_mutex);
        // Searches from the newest event back and returns a copy, so the result stays valid after
        // the lock is released. With no status event the answer is JSON null.
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            if (it->first == "dependencies://status") return it->second;
        return nullptr;
    }

    fs::path tools() const { return m_home.path() / "QuorVantoSoftware" / "tools"; }

    testing::TrustedTestCa trust;
    testing::StubServer server{trust.server_identity()};

  private:
    testing::TempDir m_home;
    testing::ScopedEnv m_data_home;
    EventSink m_previous_sink;
    std::mutex m_events_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
    ManagedStates m_states;
    std::map<std::string, CommandDef> m_rows;
};

TEST_F(ToolsInstallCommands, InstallAnnouncesProgressThenStatusPerTool) {
    auto answer = call("install_dependencies");
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json(nullptr));
    // yt-dlp has no extract step because it is served as a bare binary, while the other two come
    // in archives. A status event follows each tool, not just the last one.
    EXPECT_EQ(event_names(), (std::vector<std::string>{
                                 "ffmpeg:download", "ffmpeg:extract", "ffmpeg:done", "dependencies://status",
                                 "ytdlp:download", "ytdlp:done", "dependencies://status", "deno:download",
                                 "deno:extract", "deno:done", "dependencies://status"}));
    const Json status = last_status();
    EXPECT_EQ(status.dump(), Json({{"ytdlp", true},
                                   {"ffmpeg", true},
                                   {"deno", true},
                                   {"toolsPath", tools().string()},
                                   {"ffmpegPinned", true},
                                   {"ffmpegVersion", "2025-11-30"}})
                                 .dump());
}

TEST_F(ToolsInstallCommands, UpdateNamesTheToolAndReportsOnlySuccess) {
    // Progress events call this step "ytdlp", but the command takes "yt-dlp"; the step name is
    // refused before anything is announced.
    auto unknown = call("update_dependency", {{"name", "ytdlp"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error_text(), "Dependência desconhecida: ytdlp");
    EXPECT_TRUE(event_names().empty());

    ASSERT_TRUE(call("update_dependency", {{"name", "yt-dlp"}}));
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"ytdlp:download", "ytdlp:done", "dependencies://status"}));
    EXPECT_EQ(testing::read_test_file(tools() / "yt-dlp"), "yt-dlp v1");

    // Replaces the route set up by the fixture, so only this Deno download fails. The event count
    // stays at the three from the yt-dlp update, which shows that the failure emitted neither
    // progress nor status.
    server.on("GET", test::kDenoPath, testing::StubResponse::text(404, "gone"));
    auto failed = call("update_dependency", {{"name", "deno"}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error_text().starts_with("o Deno não está mais disponível")) << failed.error_text();
    EXPECT_EQ(event_names().back(), "dependencies://status");  // only the earlier one
    EXPECT_EQ(event_names().size(), 3u);
}

TEST_F(ToolsInstallCommands, ASecondInstallWhileOneRunsIsRefused) {
    testing::StubResponse slow = test::binary("");
    const std::string archive = test::ffmpeg_archive("slow");
    // The 700 ms pause after the first 1,000 bytes keeps the first install inside its download
    // while the other commands are tried.
    slow.parts = {{archive.substr(0, 1000), 0ms}, {archive.substr(1000), 700ms}};
    server.on("GET", test::kFfmpegPath, slow);

    Result<Json> first = error("not run");
    // The thread writes first, so it may be read only after join(). A request reaching the server
    // shows that the install is already under way, which is why the loop waits for one before
    // calling again.
    std::thread running([&] { first = call("install_dependencies"); });
    while (server.request_count() == 0) std::this_thread::sleep_for(5ms);
    for (auto [name, payload] : {std::pair<std::string, Json>{"install_dependencies", Json::object()},
                                 std::pair<std::string, Json>{"update_dependency", {{"name", "deno"}}}}) {
        auto refused = call(name, payload);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error_text(),
                  "Já existe uma instalação de ferramentas em andamento. Aguarde ela terminar.");
    }
    running.join();
    ASSERT_TRUE(first) << first.error_text();
    EXPECT_EQ(testing::read_test_file(tools() / "ffmpeg"), "ffmpeg slow");
    ASSERT_TRUE(call("update_dependency", {{"name", "deno"}}));  // free again afterwards
}

}  // namespace
}  // namespace qv::tools_install
