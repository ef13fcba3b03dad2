/*
 * Runs the tool commands by name against a temporary data root and checks the returned JSON, the
 * files left on disk and the events sent. The fixture points XDG_DATA_HOME at an empty folder,
 * installs a recording event sink and keeps the command rows in a map by name. A test acts through
 * call() or the free functions of the tools code, then compares events() and the folder contents.
 * The environment and the sink are shared state outside the fixture, so the order of setup and
 * teardown matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "settings/app_config.h"
#include "settings/paths.h"
#include "shell/events.h"
#include "support/temp_dir.h"
#include "tools/commands.h"
#include "tools/dependencies.h"
#include "tools/encoder.h"
#include "tools/ffmpeg_args.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;

// A data root of its own for every test, events recorded, and the commands called as the shell does.
class ToolsCommands : public ::testing::Test {
  protected:
    ToolsCommands() : m_data_home("XDG_DATA_HOME", m_home.path().string()) {
        // The sink takes the lock because an event may arrive on a thread other than the test's.
        // The mutex and the list are already constructed when this body runs, so the sink can be
        // called at once.
        m_previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(m_events_mutex);
            m_events.emplace_back(std::move(name), std::move(payload));
        });
        // The row is moved inside emplace, after the key string has been built from row.name, so
        // the order of the two arguments does not matter. A second row with the same name would be
        // dropped.
        for (auto& row : tools_commands()) m_rows.emplace(std::string(row.name), std::move(row));
    }
    // The sink holds `this`, so it has to be replaced here, before the members it writes to are
    // destroyed.
    ~ToolsCommands() override { set_event_sink(std::move(m_previous_sink)); }

    // Runs one command the way an invocation from "main" would. An unknown name throws from at()
    // and fails the test instead of adding an empty row, and a call without a payload sends an
    // empty object, not null.
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        CommandContext context{m_states, "main"};
        Invocation invocation{name, std::move(payload), "main", Reply()};
        return m_rows.at(name).run(context, invocation);
    }

    // Gives back a copy taken under the lock, so a list held by a test does not grow with later
    // events.
    std::vector<std::pair<std::string, Json>> events() {
        std::lock_guard lock(m_events_mutex);
        return m_events;
    }

    // Spelled out here instead of asked from the code under test, so a changed folder name makes
    // the tests fail.
    fs::path data_root() const { return m_home.path() / "QuorVantoSoftware"; }
    fs::path tools() const { return data_root() / "tools"; }

  private:
    // Must stay ahead of m_data_home: the constructor reads its path to set the variable.
    // Destruction runs in reverse, so the variable is given up before the folder object goes.
    testing::TempDir m_home;
    testing::ScopedEnv m_data_home;
    EventSink m_previous_sink;
    std::mutex m_events_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
    ManagedStates m_states;
    std::map<std::string, CommandDef> m_rows;
};

TEST_F(ToolsCommands, ToolsLiveUnderTheDataRoot) {
    EXPECT_EQ(tools_dir().value(), tools());
    EXPECT_EQ(tool_path("yt-dlp").value(), tools() / "yt-dlp");
    // Has to come before ensure_tools_dir(), which makes the folder.
    EXPECT_FALSE(fs::exists(tools())) << "resolving creates nothing";
    EXPECT_EQ(ensure_tools_dir().value(), tools());
    EXPECT_TRUE(fs::is_directory(tools()));

    auto status = call("get_dependencies_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("toolsPath"), tools().string());
    EXPECT_EQ(status->at("ffmpeg"), false);
}

TEST_F(ToolsCommands, AMissingToolFailsAndRefreshesTheStatus) {
    auto missing = resolve_tool_or_report("ffmpeg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(),
              "Dependência 'ffmpeg' não encontrada. Abra Configurações → Sistema para instalar.");
    // A failed lookup through resolve_tool_or_report() sends exactly one status event, with the
    // flag of the missing tool false.
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "dependencies://status");
    EXPECT_EQ(seen[0].second.at("ffmpeg"), false);

    fs::create_directories(tools());
    fs::create_symlink("/usr/bin/ffmpeg", tools() / "ffmpeg");
    EXPECT_TRUE(resolve_tool_or_report("ffmpeg"));
    // The one event is still that of the failed lookup above.
    EXPECT_EQ(events().size(), 1u) << "no event when the tool is there";
}

TEST_F(ToolsCommands, DenoIsHandedToYtDlpOnlyWhenInstalled) {
    std::vector<std::string> args{"--no-playlist"};
    push_js_runtime_args(args);
    EXPECT_EQ(args, std::vector<std::string>{"--no-playlist"});
    EXPECT_TRUE(events().empty());
    // One byte is enough, since a regular file of this name counts as installed without being run.
    testing::write_test_file(tools() / "deno", "x");
    push_js_runtime_args(args);
    EXPECT_EQ(args, (std::vector<std::string>{"--no-playlist", "--js-runtimes",
                                              "deno:" + (tools() / "deno").string()}));
}

TEST_F(ToolsCommands, NoDataRoot) {
    // With both variables gone no data root can be worked out. The status command still succeeds,
    // with false flags and an empty path, while the lookups return the error.
    testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv no_home("HOME", std::nullopt);
    auto status = call("get_dependencies_status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->dump(),
              R"({"ytdlp":false,"ffmpeg":false,"deno":false,"toolsPath":"","ffmpegPinned":false,)"
              R"("ffmpegVersion":"2025-11-30"})");
    EXPECT_EQ(resolve_tool_path("ffmpeg").error_text(), "HOME não disponível");
    EXPECT_EQ(resolve_tool_or_report("deno").error_text(), "HOME não disponível");
    // Of the three calls above only resolve_tool_or_report() sends an event; the status command
    // and resolve_tool_path() stay silent.
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].second.at("toolsPath"), "");
}

TEST_F(ToolsCommands, EncoderChoice) {
    EXPECT_EQ(call("get_encoder").value(), Json(nullptr)) << "fresh settings: automatic";
    EXPECT_EQ(encoder_for_jobs(), EncoderKind::Cpu);

    ASSERT_TRUE(call("set_encoder", Json{{"encoder", "nvidia"}}));
    EXPECT_EQ(settings::load_app_config().encoder, EncoderKind::Nvidia);
    // Compared as text, so the space after the colon is part of what is checked.
    EXPECT_NE(testing::read_test_file(data_root() / "config.json").find(R"("encoder": "nvidia")"),
              std::string::npos);
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "encoder://changed");
    EXPECT_EQ(seen[0].second, Json("nvidia"));
    EXPECT_EQ(call("get_encoder").value(), Json("nvidia"));

    // "amd" is a valid name, so the command succeeds, but the kind is not in
    // platform_hw_encoders(). Reading it back therefore gives null, and jobs fall back to the CPU.
    ASSERT_TRUE(call("set_encoder", Json{{"encoder", "amd"}}));
    EXPECT_EQ(call("get_encoder").value(), Json(nullptr)) << "amd is not offered here";
    EXPECT_EQ(encoder_for_jobs(), EncoderKind::Cpu);
    ASSERT_TRUE(call("set_encoder", Json{{"encoder", "vaapi"}}));
    EXPECT_EQ(call("get_encoder").value(), Json("vaapi"));
    EXPECT_EQ(encoder_for_jobs(), EncoderKind::Vaapi);
}

TEST_F(ToolsCommands, BadEncoderNamesChangeNothing) {
    ASSERT_TRUE(call("set_encoder", Json{{"encoder", "cpu"}}));
    // The valid choice above makes sure there is a config.json to compare byte for byte after the
    // refusals.
    const std::string before = testing::read_test_file(data_root() / "config.json");
    // Counted after the cpu choice, so that its own event is not taken for one sent by a refused
    // call.
    const auto events_before = events().size();
    struct Case {
        Json payload;
        std::string text;
    };
    // Wrong case, an unknown name, null and a missing key are each refused. Null is an error here
    // although get_encoder returns null for the automatic choice, so that answer cannot be sent
    // back as it is.
    const Case cases[] = {
        {Json{{"encoder", "NVIDIA"}},
         "invalid args `encoder` for command `set_encoder`: unknown variant `NVIDIA`, expected one of `cpu`, "
         "`nvidia`, `amd`, `vaapi`"},
        {Json{{"encoder", "auto"}},
         "invalid args `encoder` for command `set_encoder`: unknown variant `auto`, expected one of `cpu`, "
         "`nvidia`, `amd`, `vaapi`"},
        {Json{{"encoder", nullptr}},
         "invalid args `encoder` for command `set_encoder`: invalid type: null, expected enum EncoderKind"},
        {Json::object(),
         "invalid args `encoder` for command `set_encoder`: command set_encoder missing required key "
         "encoder"},
    };
    for (const auto& c : cases) {
        auto refused = call("set_encoder", c.payload);
        ASSERT_FALSE(refused) << c.payload.dump();
        EXPECT_EQ(refused.error_text(), c.text);
    }
    EXPECT_EQ(testing::read_test_file(data_root() / "config.json"), before);
    EXPECT_EQ(events().size(), events_before);
}

TEST_F(ToolsCommands, DetectEncoders) {
    auto missing = call("detect_encoders");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(),
              "Dependência 'ffmpeg' não encontrada. Abra Configurações → Sistema para instalar.");
    // The error text is the same as from resolve_tool_or_report(), but this path sends no event.
    EXPECT_TRUE(events().empty()) << "detection reports no status";

    fs::create_directories(tools());
    fs::create_symlink("/usr/bin/ffmpeg", tools() / "ffmpeg");
    // This probes the real ffmpeg, so the empty list holds only on a machine without a working
    // hardware encoder.
    EXPECT_EQ(call("detect_encoders").value(), Json::array());
    EXPECT_FALSE(fs::exists(data_root() / "config.json")) << "detection changes no setting";
}

TEST_F(ToolsCommands, ThreadAndReadRateFollowThePerformanceSettings) {
    FfmpegArgs none;
    // The overload without a count takes it from the settings, and fresh settings carry no limit,
    // so nothing is added.
    push_thread_args(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(readrate_arg(), std::nullopt);

    ASSERT_TRUE(settings::update_app_config([](settings::AppConfig& c) {
        c.performance.cpu_limit = settings::CpuLimit::Percent50;
        c.performance.speed_limit = settings::SpeedLimit::Times4;
    }));
    FfmpegArgs limited;
    push_thread_args(limited);
    // The number is asked from cpu_limit_threads() and not written out, so the test fixes that the
    // three options share it, not how large it is. The dereference needs the limit saved above.
    const std::string n = std::to_string(*settings::cpu_limit_threads());
    EXPECT_EQ(limited, (FfmpegArgs{"-threads", n, "-filter_threads", n, "-filter_complex_threads", n}));
    EXPECT_EQ(readrate_arg(), "4");
}

}  // namespace
}  // namespace qv::tools
