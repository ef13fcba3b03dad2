/*
 * Makes saves fail on purpose and checks what the automation stores leave behind. Commands must
 * answer with an error and undo their change in memory, so that a later save cannot carry it to
 * disk. Forgetting a deleted item is the exception: its change stays in memory and reaches the
 * file with the next successful save. A last test checks that starting without data creates no
 * folder.
 */
#include "automations/store_fixture.h"
#include "library/neighbours.h"

namespace qv::automations {
namespace {

// A small profile that save_automation accepts, with a single trigger card.
Json profile(const std::string& id) {
    return Json{{"id", id},
                {"name", "Perfil"},
                {"context", "download"},
                {"cards", Json::array({Json{{"id", "c"}, {"kind", "trigger"}, {"x", 0}, {"y", 0}}})}};
}

// A run whose status decides what applies to it: the table cancels a "running" one and clears a
// "success" one.
Json run(const std::string& id, const std::string& status) {
    return Json{{"id", id},      {"profileId", "p"}, {"profileName", "P"}, {"context", "download"},
                {"itemId", "i"}, {"itemTitle", "T"}, {"trigger", "end"},   {"status", status},
                {"createdAt", 1}};
}

Json batch(const std::string& id, const std::string& status) {
    return Json{{"id", id},           {"profileId", "p"}, {"profileName", "P"}, {"targetId", "t"},
                {"targetTitle", "T"}, {"title", "J"},     {"status", status},   {"createdAt", 1}};
}

Json memory(const std::string& item) {
    return Json{{"itemId", item}, {"updatedAt", 0}};
}

// A bridge command with its arguments, kept as data so that one loop can run different commands.
struct Call {
    std::string name;
    Json arguments;
};

// One scenario for one store: a good call, a call that fails, then another good call.
struct Row {
    std::string store;
    // The store's name as it appears in the error text, after "Erro ao salvar ".
    std::string label;
    std::string getter;
    std::string event;
    Call first;    // succeeds before the store becomes unwritable
    Call failing;  // must fail and leave no trace
    Call later;    // succeeds once the store can be written again
};

using FailedSavesTest = StoresTest;

// The temporary file of the atomic write is made a folder, so the write fails even for root.
TEST_F(FailedSavesTest, AFailedSaveIsAnsweredAndLeavesNoChangeBehind) {
    // The failing calls cover adding, replacing the list, cancelling, clearing and updating in
    // place, as each changes memory in its own way. Deleting "nada" matches no profile, so it
    // triggers a later save without altering the list.
    const std::vector<Row> rows = {
        {"automations.json",
         "automações",
         "get_automations",
         "automations://changed",
         {"save_automation", {{"profile", profile("a")}}},
         {"save_automation", {{"profile", profile("b")}}},
         {"delete_automation", {{"id", "nada"}}}},
        {"automations.json",
         "automações",
         "get_automations",
         "automations://changed",
         {"save_automation", {{"profile", profile("a")}}},
         {"replace_automations", {{"profiles", Json::array()}}},
         {"delete_automation", {{"id", "nada"}}}},
        {"automation_runs.json",
         "execuções",
         "get_automation_runs",
         "automation-runs://changed",
         {"upsert_automation_run", {{"run", run("r", "running")}}},
         {"cancel_automation_run", {{"id", "r"}}},
         {"upsert_automation_run", {{"run", run("s", "pending")}}}},
        {"automation_runs.json",
         "execuções",
         "get_automation_runs",
         "automation-runs://changed",
         {"upsert_automation_run", {{"run", run("r", "success")}}},
         {"clear_automation_runs", Json::object()},
         {"upsert_automation_run", {{"run", run("s", "pending")}}}},
        {"automation_batches.json",
         "lotes",
         "get_automation_batches",
         "automation-batches://changed",
         {"upsert_automation_batch", {{"batch", batch("b", "waiting")}}},
         {"upsert_automation_batch", {{"batch", batch("b", "done")}}},
         {"upsert_automation_batch", {{"batch", batch("c", "waiting")}}}},
        {"extract_memory.json",
         "memória de extração",
         "get_extract_memory",
         "extract-memory://changed",
         {"set_extract_memory", {{"memory", memory("a")}}},
         {"set_extract_memory", {{"memory", memory("b")}}},
         {"set_extract_memory", {{"memory", memory("c")}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing.name);
        // Two rows may share a store, so the files are wiped before start() to keep the previous
        // row's data out.
        std::filesystem::remove_all(root);
        start();
        ASSERT_TRUE(call(row.first.name, row.first.arguments));
        // Taken after the first call, so the list is not empty and a lost entry can be noticed.
        const Json before = *call(row.getter);
        const std::string stored = file(row.store);
        const auto announced = events(row.event).size();

        std::filesystem::create_directories(path(row.store + ".tmp"));
        auto failed = call(row.failing.name, row.failing.arguments);
        ASSERT_FALSE(failed);
        // The ending is the system's text for opening a folder as a file.
        EXPECT_EQ(failed.error_text(), "Erro ao salvar " + row.label + ": Is a directory");
        EXPECT_EQ(*call(row.getter), before) << "the change is rolled back";
        EXPECT_EQ(file(row.store), stored);
        EXPECT_EQ(events(row.event).size(), announced);

        // Unblocks the store; a plain remove is enough because the folder is empty.
        std::filesystem::remove(path(row.store + ".tmp"));
        ASSERT_TRUE(call(row.later.name, row.later.arguments));
        auto after = Json::parse(file(row.store));
        EXPECT_EQ(after, *call(row.getter));
        EXPECT_EQ(events(row.event).back(), after);
        // If the failed replace_automations had stayed in memory, the later save would write 0
        // profiles where 1 was stored before.
        EXPECT_GE(after.size(), before.size()) << "what failed never reaches the file later";
    }
}

TEST_F(FailedSavesTest, ADataRootThatCannotBeMadeIsAnsweredWithItsOwnText) {
    testing::write_test_file(home / "file", "x");
    // The data root would lie below a regular file, so the folder cannot be created, whatever the
    // user's rights. It is set before start(), so loading meets the same obstacle and must still
    // give an empty list.
    testing::ScopedEnv elsewhere{"XDG_DATA_HOME", (home / "file").string()};
    start();
    auto failed = call("save_automation", Json{{"profile", profile("a")}});
    ASSERT_FALSE(failed);
    // Compares just the beginning, as the rest depends on the system's reason.
    EXPECT_TRUE(failed.error_text().starts_with("Erro ao criar diretório: ")) << failed.error_text();
    EXPECT_EQ(*call("get_automations"), Json::array());
    EXPECT_EQ(event_count(), 0u);
}

TEST_F(FailedSavesTest, ForgettingADeletedItemKeepsTheChangeWhenTheSaveFails) {
    testing::write_test_file(path("extract_memory.json"),
                             dump_pretty(Json::array({memory("gone"), memory("a")})));
    start();
    std::filesystem::create_directories(path("extract_memory.json.tmp"));
    library::forget_item_in_extract_memory("gone");
    // There is no rollback here: the item itself is already deleted, so bringing its entry back
    // would leave a memory of something that no longer exists.
    EXPECT_EQ(call("get_extract_memory")->size(), 1u) << "the item is gone; the next save writes it";
    EXPECT_EQ(event_count(), 0u);
    std::filesystem::remove(path("extract_memory.json.tmp"));
    ASSERT_TRUE(call("set_extract_memory", Json{{"memory", memory("b")}}));
    // "a" and "b"; had "gone" come back, there would be three.
    EXPECT_EQ(Json::parse(file("extract_memory.json")).size(), 2u);
}

}  // namespace
}  // namespace qv::automations

namespace qv::automations {
namespace {

using FirstStartTest = StoresTest;

TEST_F(FirstStartTest, EveryListIsEmptyAndNothingIsWritten) {
    start();
    for (const char* getter :
         {"get_automations", "get_automation_runs", "get_automation_batches", "get_extract_memory"}) {
        auto list = call(getter);
        ASSERT_TRUE(list) << getter;
        EXPECT_EQ(*list, Json::array()) << getter;
    }
    // Reading must not create the data folder; the first save does that.
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(event_count(), 0u);
}

}  // namespace
}  // namespace qv::automations
