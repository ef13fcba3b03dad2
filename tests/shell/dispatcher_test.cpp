#include <gtest/gtest.h>
#include <future>

#include <set>

#include "app/command_rows.h"
#include "shell/dispatcher.h"

namespace qv {
namespace {

struct PathArgs {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

struct OptionalArgs {
    std::optional<std::string> sourcePath;
    std::optional<std::string> title;
    std::optional<std::int64_t> cutStart;
    std::optional<std::int64_t> cutEnd;
    std::optional<std::string> automationId;
};

// A dispatcher over test rows that reuse real table names; each row records whether its body ran.
class DispatcherTest : public ::testing::Test {
  protected:
    DispatcherTest()
        : dispatcher(states,
                     {
                         command("get_app_version", CommandKind::Sync,
                                 [this](CommandContext&) -> Result<Json> {
                                     ++body_runs;
                                     return Json("1.31.2");
                                 }),
                         command<PathArgs>(
                             "save_file_bytes", CommandKind::Sync,
                             [this](CommandContext&, const PathArgs& a) -> Result<Json> {
                                 ++body_runs;
                                 return Json{{"path", a.path}, {"count", a.bytes.size()}};
                             },
                             arg("path", &PathArgs::path), arg("bytes", &PathArgs::bytes)),
                         command<OptionalArgs>(
                             "start_upload", CommandKind::Async,
                             [this](CommandContext&, const OptionalArgs& a) -> Result<Json> {
                                 ++body_runs;
                                 return Json{{"title", a.title ? Json(*a.title) : Json(nullptr)},
                                             {"cutStart", a.cutStart ? Json(*a.cutStart) : Json(nullptr)}};
                             },
                             arg("sourcePath", &OptionalArgs::sourcePath), arg("title", &OptionalArgs::title),
                             arg("cutStart", &OptionalArgs::cutStart), arg("cutEnd", &OptionalArgs::cutEnd),
                             arg("automationId", &OptionalArgs::automationId)),
                     }) {}

    Result<Json> call(const std::string& name, std::optional<Json> payload) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        if (!dispatcher.handle_invoke(std::move(invocation))) return error(command_not_found_text(name));
        return future.get();
    }

    ManagedStates states;
    std::atomic<int> body_runs{0};
    Dispatcher dispatcher;
};

TEST_F(DispatcherTest, Refusals) {
    struct Row {
        const char* name;
        const char* payload;  // nullptr: a raw bytes payload
        const char* expected_error;
    };
    const Row rows[] = {
        {"get_app_versio", "{}", "Command get_app_versio not found"},
        {"GET_APP_VERSION", "{}", "Command GET_APP_VERSION not found"},
        {"get_app_version ", "{}", "Command get_app_version  not found"},
        {"save_file_bytes", "{}",
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes missing required key "
         "path"},
        {"save_file_bytes", R"({"bytes":[1]})",
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes missing required key "
         "path"},
        {"save_file_bytes", R"({"path":null,"bytes":[1]})",
         "invalid args `path` for command `save_file_bytes`: invalid type: null, expected a string"},
        {"save_file_bytes", R"({"path":"/x","bytes":[256]})",
         "invalid args `bytes` for command `save_file_bytes`: invalid value: integer `256`, expected u8"},
        {"save_file_bytes", R"({"path":"/x","bytes":[1.5]})",
         "invalid args `bytes` for command `save_file_bytes`: invalid type: floating point `1.5`, expected "
         "u8"},
        {"save_file_bytes", R"({"path":5})",
         "invalid args `path` for command `save_file_bytes`: invalid type: integer `5`, expected a string"},
        {"save_file_bytes", nullptr,
         "invalid args `path` for command `save_file_bytes`: command save_file_bytes expected a value for "
         "key path "
         "but the IPC call used a bytes payload"},
    };
    for (const auto& row : rows) {
        std::optional<Json> payload;
        if (row.payload) payload = Json::parse(row.payload);
        auto answer = call(row.name, payload);
        ASSERT_FALSE(answer) << row.name << " " << (row.payload ? row.payload : "bytes");
        EXPECT_EQ(answer.error_text(), row.expected_error);
    }
    EXPECT_EQ(body_runs, 0) << "no refused call may run its body";
}

TEST_F(DispatcherTest, ExtraMembersAreIgnoredAndOptionalNullIsAbsent) {
    auto version = call("get_app_version", Json{{"unexpected", 1}});
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, Json("1.31.2"));

    auto saved = call("save_file_bytes", Json{{"path", "/tmp/x"}, {"bytes", {1, 2, 3}}, {"extra", true}});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at("count"), 3);

    auto with_null = call("start_upload", Json{{"cutStart", nullptr}});
    auto left_out = call("start_upload", Json::object());
    ASSERT_TRUE(with_null);
    ASSERT_TRUE(left_out);
    EXPECT_EQ(*with_null, *left_out);
}

TEST_F(DispatcherTest, AsyncCallsRunConcurrently) {
    std::vector<std::future<Result<Json>>> answers;
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [this, i] {
            return call("start_upload", Json{{"title", std::to_string(i)}});
        }));
    for (int i = 0; i < 8; ++i) {
        auto answer = answers[i].get();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->at("title"), std::to_string(i));
    }
}

TEST(CommandTable, NamesKindsAndRegisteredRows) {
    const auto& table = command_names();
    std::set<std::string_view> names;
    int sync = 0, async = 0, task = 0;
    for (const auto& entry : table) {
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate " << entry.name;
        EXPECT_GE(entry.name.size(), 9u) << entry.name;
        EXPECT_LE(entry.name.size(), 28u) << entry.name;
        sync += entry.kind == CommandKind::Sync;
        async += entry.kind == CommandKind::Async;
        task += entry.kind == CommandKind::Task;
    }
    EXPECT_EQ(table.size(), 238u);
    // The two chat reads, stage_editor_file, attach_editor_captions, attach_editor_chat,
    // read_automations_file, set_cookies_from_path, save_asset, update_asset_file, save_overlay and
    // save_region_video run on the worker pool: a long chat file, a whole staged or uploaded file or a
    // file the user names takes longer than a frame.
    EXPECT_EQ(sync, 158 - 2 - 3 - 2 - 2 - 1 - 1);
    EXPECT_EQ(async, 78 + 2 + 3 + 2 + 2 + 1 + 1);
    EXPECT_EQ(task, 2);
    for (const auto& row : all_command_rows()) EXPECT_EQ(check_row_against_table(row), "") << row.name;
}

}  // namespace
}  // namespace qv
