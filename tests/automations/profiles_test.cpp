/*
 * Exercises the commands that save, replace, delete, list and import automation profiles, calling
 * them by name through the StoresTest fixture. A change passes through three steps: the argument
 * is read into a profile, the profile is validated, then the whole list is written and announced.
 * A refusal at either of the first two must leave the list, the file and the event count as they
 * were. Commands work from a list in memory, so a test that wants a hand-written store file loaded
 * calls start().
 */
#include <sys/stat.h>

#include "automations/profiles.h"
#include "automations/store_fixture.h"

namespace qv::automations {
namespace {

constexpr const char* kStore = "automations.json";
constexpr const char* kChanged = "automations://changed";

// The defaults pass validation. Coordinates are whole numbers and the card has no config, so the
// stored form differs from this one: 0 becomes 0.0 and an empty config object is added.
Json profile(const std::string& id, const std::string& name = "Perfil", const std::string& kind = "trigger") {
    return Json{{"id", id},
                {"name", name},
                {"context", "download"},
                {"cards", Json::array({Json{{"id", "c1"}, {"kind", kind}, {"x", 0}, {"y", 0}}})},
                {"links", Json::array()}};
}

std::vector<std::string> ids_and_names(const Json& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.at("id").get<std::string>() + ":" + p.at("name").get<std::string>());
    return out;
}

using ProfilesTest = StoresTest;

TEST_F(ProfilesTest, ValidationRefusesBeforeAnythingChanges) {
    struct Row {
        Json profile;
        const char* expected;
    };
    // The first row breaks both the id and the name rule, which fixes the order: id first. The
    // no-break space in the second counts as white space, like the tab. The kind must equal
    // "trigger" exactly, without case folding or trimming. A profile with no cards key is readable
    // and fails only for want of a trigger.
    const Row rows[] = {
        {profile("   ", ""), "Automação sem id"},
        {profile("\u00a0\t", "Nome"), "Automação sem id"},
        {profile("p", " \n"), "Nome da automação vazio"},
        {profile("p", "Nome", "Trigger"), "Automação sem gatilho"},
        {profile("p", "Nome", " trigger"), "Automação sem gatilho"},
        {Json{{"id", "p"}, {"name", "Nome"}, {"context", "x"}}, "Automação sem gatilho"},
    };
    for (const auto& row : rows) {
        auto saved = call("save_automation", Json{{"profile", row.profile}});
        ASSERT_FALSE(saved) << row.profile.dump();
        EXPECT_EQ(saved.error_text(), row.expected);
        // A valid profile goes ahead of the bad one, so applying entries one by one would be
        // caught by the checks after the loop.
        auto replaced =
            call("replace_automations", Json{{"profiles", Json::array({profile("ok"), row.profile})}});
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error_text(), row.expected);
    }
    EXPECT_FALSE(exists(kStore));
    EXPECT_EQ(event_count(), 0u);
    EXPECT_EQ(*call("get_automations"), Json::array());

    // The trim is only for the check: the stored texts keep their white space; two triggers are fine.
    Json spaced = profile(" p ", " Nome ");
    spaced["cards"].push_back(Json{{"id", "c2"}, {"kind", "trigger"}, {"x", 1}, {"y", 1}});
    ASSERT_TRUE(call("save_automation", Json{{"profile", spaced}}));
    EXPECT_EQ(call("get_automations")->at(0).at("name"), " Nome ");
}

TEST_F(ProfilesTest, SaveAppendsThenReplacesInPlaceAndAnswersTheProfileAsRead) {
    ASSERT_TRUE(call("save_automation", Json{{"profile", profile("a", "A")}}));
    ASSERT_TRUE(call("save_automation", Json{{"profile", profile("b", "B")}}));
    ASSERT_TRUE(call("save_automation", Json{{"profile", profile("c", "C")}}));
    Json changed = profile("b", "B2");
    changed["unknown"] = 1;
    auto answer = call("save_automation", Json{{"profile", changed}});
    ASSERT_TRUE(answer);
    // The answer is the profile after reading, with defaults filled in. Comparing dumped text also
    // covers key order and the difference between 0 and 0.0.
    Json expected = profile("b", "B2");
    expected["cards"][0]["x"] = 0.0;
    expected["cards"][0]["y"] = 0.0;
    expected["cards"][0]["config"] = Json::object();
    EXPECT_EQ(dump_compact(*answer), dump_compact(expected)) << "keys the profile does not know are gone";

    auto list = *call("get_automations");
    EXPECT_EQ(ids_and_names(list), (std::vector<std::string>{"a:A", "b:B2", "c:C"}));
    auto announced = events(kChanged);
    // Three saves that append and one that replaces give four events, and the last carries the
    // whole list, not just the changed profile.
    ASSERT_EQ(announced.size(), 4u);
    EXPECT_EQ(announced.back(), list);
    EXPECT_EQ(Json::parse(file(kStore)), list);
}

TEST_F(ProfilesTest, SharedIdsAreReplacedFirstAndDeletedTogether) {
    // Replacing the list accepts repeated ids. The save that follows touches just the first x,
    // turning 1 into novo and leaving 3 alone, while the delete removes both and leaves y.
    ASSERT_TRUE(
        call("replace_automations",
             Json{{"profiles", Json::array({profile("x", "1"), profile("y", "2"), profile("x", "3")})}}));
    ASSERT_TRUE(call("save_automation", Json{{"profile", profile("x", "novo")}}));
    EXPECT_EQ(ids_and_names(*call("get_automations")), (std::vector<std::string>{"x:novo", "y:2", "x:3"}));

    auto deleted = call("delete_automation", Json{{"id", "x"}});
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, Json(nullptr));
    EXPECT_EQ(ids_and_names(*call("get_automations")), (std::vector<std::string>{"y:2"}));

    // An id that is not there still rewrites the file and announces the list unchanged.
    write(kStore, "garbage that the next save replaces");
    const auto before = events(kChanged).size();
    ASSERT_TRUE(call("delete_automation", Json{{"id", "nada"}}));
    EXPECT_EQ(Json::parse(file(kStore)), *call("get_automations"));
    ASSERT_EQ(events(kChanged).size(), before + 1);
    EXPECT_EQ(ids_and_names(events(kChanged).back()), (std::vector<std::string>{"y:2"}));
}

TEST_F(ProfilesTest, ReplaceAllOrNothing) {
    ASSERT_TRUE(call("replace_automations", Json{{"profiles", Json::array({profile("a"), profile("b")})}}));
    const std::string stored = file(kStore);
    // Only the middle profile is bad, and its valid neighbours on both sides must be dropped with
    // it.
    auto refused = call("replace_automations",
                        Json{{"profiles", Json::array({profile("c"), profile("d", ""), profile("e")})}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "Nome da automação vazio");
    EXPECT_EQ(file(kStore), stored);
    EXPECT_EQ(ids_and_names(*call("get_automations")), (std::vector<std::string>{"a:Perfil", "b:Perfil"}));

    // An empty array contains nothing to refuse, so it clears the list: the file becomes a bare []
    // and the empty list is announced.
    auto emptied = call("replace_automations", Json{{"profiles", Json::array()}});
    ASSERT_TRUE(emptied);
    EXPECT_EQ(*emptied, Json::array());
    EXPECT_EQ(file(kStore), "[]");
    EXPECT_EQ(events(kChanged).back(), Json::array());
}

TEST_F(ProfilesTest, FileIsPrettyInKeyOrderWithWholeNumbersAsFloats) {
    // Mixes keys out of order, unknown keys, a null branch, whole and exponent numbers, and one
    // card given as an array of its values.
    const std::string argument = R"({"profile": {
        "links": [{"to": "c2", "from": "c1", "id": "l1", "branch": null},
                  {"id": "l2", "from": "c2", "to": "c1", "branch": "no"}],
        "cards": [{"config": {"b": 1, "a": {"z": true, "y": "ação \"q\"\u0001"}}, "y": -12.5, "x": 260,
                   "kind": "trigger", "id": "c1"},
                  ["c2", "wait", 0.1, 1e2]],
        "context": "download", "name": "Perfil", "id": "p1", "extra": [1]}})";
    ASSERT_TRUE(call_text("save_automation", argument));
    // Profile, card and link fields come out in a fixed order, while the free-form config keeps
    // its own: b stays before a, and its 1 stays an integer. Coordinates are floats, so 260 gives
    // 260.0 and 1e2 gives 100.0. The null branch is left out, and c2 gets an empty config.
    const std::string expected = R"([
  {
    "id": "p1",
    "name": "Perfil",
    "context": "download",
    "cards": [
      {
        "id": "c1",
        "kind": "trigger",
        "x": 260.0,
        "y": -12.5,
        "config": {
          "b": 1,
          "a": {
            "z": true,
            "y": "ação \"q\"\u0001"
          }
        }
      },
      {
        "id": "c2",
        "kind": "wait",
        "x": 0.1,
        "y": 100.0,
        "config": {}
      }
    ],
    "links": [
      {
        "id": "l1",
        "from": "c1",
        "to": "c2"
      },
      {
        "id": "l2",
        "from": "c2",
        "to": "c1",
        "branch": "no"
      }
    ]
  }
])";
    EXPECT_EQ(file(kStore), expected);
    EXPECT_EQ(dump_compact(events(kChanged).back()), dump_compact(Json::parse(expected)));
    EXPECT_NE(dump_compact(events(kChanged).back()).find("\"x\":260.0"), std::string::npos);

    // Records given as arrays of their values, trailing defaults left out.
    ASSERT_TRUE(
        call_text("save_automation", R"({"profile": ["p2", "Dois", "upload", [["c", "trigger", 1, 2]]]})"));
    // Values are matched to fields by position: id, name, context, cards. Links and the card's
    // config get their empty defaults, and the new id lands behind p1.
    EXPECT_EQ(dump_compact(call("get_automations")->at(1)),
              R"({"id":"p2","name":"Dois","context":"upload",)"
              R"("cards":[{"id":"c","kind":"trigger","x":1.0,"y":2.0,"config":{}}],"links":[]})");
}

TEST_F(ProfilesTest, UnreadableArgumentsNameKeyAndCommand) {
    struct Row {
        const char* command;
        const char* arguments;
        const char* key;
        const char* reason;
    };
    // These arguments fail while being read, before the validation rules run. Cards may be left
    // out, but an explicit null is refused. An array may stop early only after the required
    // fields: two values lack the context, and six exceed the five fields.
    const Row rows[] = {
        {"save_automation", "{}", "profile", "command save_automation missing required key profile"},
        {"save_automation", R"({"profile": {"id": "p", "name": "n"}})", "profile", "missing field `context`"},
        {"save_automation", R"({"profile": {"id": "p", "name": null, "context": "c"}})", "profile",
         "invalid type: null, expected a string"},
        {"save_automation", R"({"profile": {"id": "p", "name": "n", "context": "c", "cards": null}})",
         "profile", "invalid type: null, expected a sequence"},
        {"save_automation",
         R"({"profile": {"id": "p", "name": "n", "context": "c", "cards": [{"id": "c", "kind": "trigger", "x": "1", "y": 0}]}})",
         "profile", "invalid type: string \"1\", expected f64"},
        {"save_automation",
         R"({"profile": {"id": "p", "name": "n", "context": "c", "cards": [{"id": "c", "kind": "trigger", "y": 0}]}})",
         "profile", "missing field `x`"},
        {"save_automation",
         R"({"profile": {"id": "p", "name": "n", "context": "c", "cards": [{"id": "c", "kind": "trigger", "x": 0, "y": 0, "config": "x"}]}})",
         "profile", "invalid type: string \"x\", expected a map"},
        {"save_automation",
         R"({"profile": {"id": "p", "name": "n", "context": "c", "links": [{"id": "l", "from": "a"}]}})",
         "profile", "missing field `to`"},
        {"save_automation", R"({"profile": ["p", "n", "c", [], [], 1]})", "profile",
         "invalid length 6, expected fewer elements in array"},
        {"save_automation", R"({"profile": ["p", "n"]})", "profile",
         "invalid length 2, expected struct AutomationProfile with 5 elements"},
        {"delete_automation", R"({"id": 5})", "id", "invalid type: integer `5`, expected a string"},
        {"replace_automations", R"({"profiles": null})", "profiles",
         "invalid type: null, expected a sequence"},
        {"replace_automations", R"({"profiles": {}})", "profiles", "invalid type: map, expected a sequence"},
        {"read_automations_file", "{}", "path", "command read_automations_file missing required key path"},
    };
    for (const auto& row : rows) {
        auto answer = call_text(row.command, row.arguments);
        ASSERT_FALSE(answer) << row.arguments;
        EXPECT_EQ(answer.error_text(), bridge_refusal(row.key, row.command, row.reason)) << row.arguments;
    }
    EXPECT_FALSE(exists(kStore));
    EXPECT_EQ(event_count(), 0u);
}

TEST_F(ProfilesTest, RepeatedKeysTakeTheLaterValue) {
    // Taking the earlier value would show twice: the id would be first, and the card would be a
    // wait, so the save would be refused for having no trigger.
    ASSERT_TRUE(
        call_text("save_automation", R"({"profile": {"id": "first", "id": "p", "name": "n", "context": "c",
        "cards": [{"id": "c", "kind": "wait", "kind": "trigger", "x": 0, "y": 0}]}})"));
    auto list = *call("get_automations");
    EXPECT_EQ(list.at(0).at("id"), "p");
    EXPECT_EQ(list.at(0).at("cards").at(0).at("kind"), "trigger");

    // Import follows the same rule. A lone object is answered as a list of one, and missing cards
    // are no obstacle here.
    write("import.json", R"({"id": "a", "name": "x", "name": "y", "context": "c"})");
    auto read = call("read_automations_file", Json{{"path", path("import.json").string()}});
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(read->at(0).at("name"), "y");
}

TEST_F(ProfilesTest, ReadingAFileForImport) {
    const std::string good = profile("a").dump();
    const std::string untriggered = profile("b", "", "wait").dump();
    struct Row {
        std::string content;
        std::string expected_error;  // empty: answers `expected_ids`
        std::vector<std::string> expected_ids;
    };
    // An array whose entries are all unreadable counts as empty, while unreadable entries beside
    // good ones are skipped: z has no name, so only a remains. A lone value that is not a readable
    // profile gets a different message. White space around the JSON is fine, but trailing text and
    // a leading byte order mark are not. Repeated ids are kept. In the last row 0xC3 opens a
    // two-byte sequence that 0x28 cannot complete.
    const std::vector<Row> rows = {
        {"[]", "Nenhuma automação encontrada no arquivo", {}},
        {"[1, 2, 3]", "Nenhuma automação encontrada no arquivo", {}},
        {R"({"id": "a", "name": "n"})", "Arquivo não parece uma automação", {}},
        {"null", "Arquivo não parece uma automação", {}},
        {"\"texto\"", "Arquivo não parece uma automação", {}},
        {good + " x", "Arquivo não é um JSON válido", {}},
        {"\xEF\xBB\xBF" + good, "Arquivo não é um JSON válido", {}},
        {"", "Arquivo não é um JSON válido", {}},
        {"[" + good + R"(, {"id": "z", "context": "c"}])", "", {"a"}},
        {"\n " + good + " \n", "", {"a"}},
        {untriggered, "", {"b"}},  // not validated: the interface decides
        {"[" + good + "," + untriggered + "," + good + "]", "", {"a", "b", "a"}},
        {"\"\xC3\x28\"", "Erro ao ler o arquivo: o conteúdo não é UTF-8 válido", {}},
    };
    ASSERT_TRUE(call("save_automation", Json{{"profile", profile("kept")}}));
    const std::string stored = file(kStore);
    const auto events_before = event_count();
    for (const auto& row : rows) {
        write("import.json", row.content);
        auto read = call("read_automations_file", Json{{"path", path("import.json").string()}});
        if (!row.expected_error.empty()) {
            ASSERT_FALSE(read) << row.content;
            EXPECT_EQ(read.error_text(), row.expected_error) << row.content;
            continue;
        }
        ASSERT_TRUE(read) << row.content << ": " << read.error_text();
        std::vector<std::string> ids;
        for (const auto& p : *read) ids.push_back(p.at("id"));
        EXPECT_EQ(ids, row.expected_ids) << row.content;
    }
    // The system's own error text follows the fixed prefix. A directory gets that text too, not
    // the message used for pipes and devices below.
    auto missing = call("read_automations_file", Json{{"path", path("nenhum.json").string()}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "Erro ao ler o arquivo: No such file or directory");
    auto folder = call("read_automations_file", Json{{"path", root.string()}});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error_text(), "Erro ao ler o arquivo: Is a directory");

    // Devices, pipes and huge files are refused before anything is read.
    ASSERT_EQ(::mkfifo(path("pipe.json").c_str(), 0600), 0);
    write("huge.json", "[]");
    std::filesystem::resize_file(path("huge.json"), kMaxAutomationsFileBytes + 1);
    const std::pair<std::string, std::string> refused[] = {
        {"/dev/zero", "Erro ao ler o arquivo: não é um arquivo comum"},
        {path("pipe.json").string(), "Erro ao ler o arquivo: não é um arquivo comum"},
        {path("huge.json").string(), "Erro ao ler o arquivo: o arquivo passa de 16 MiB, o máximo aceito"},
    };
    for (const auto& [source, text] : refused) {
        auto answer = call("read_automations_file", Json{{"path", source}});
        ASSERT_FALSE(answer) << source;
        EXPECT_EQ(answer.error_text(), text) << source;
    }

    EXPECT_EQ(file(kStore), stored);
    EXPECT_EQ(event_count(), events_before);
    EXPECT_EQ(ids_and_names(*call("get_automations")), (std::vector<std::string>{"kept:Perfil"}));
}

TEST_F(ProfilesTest, StartUpReadsTheArrayTolerantly) {
    // The object could be read as a profile but is not inside an array: unlike import, start-up
    // does not accept a lone object and begins with an empty list.
    write(kStore, R"({"id": "p", "name": "n", "context": "c"})");
    start();
    EXPECT_EQ(*call("get_automations"), Json::array());

    Json bad_card = profile("b");
    bad_card["cards"][0].erase("x");
    // Two entries cannot be read: b, whose card lacks x, and the number 7. Each is skipped alone,
    // so a and c survive around them.
    write(kStore, Json::array({profile("a"), bad_card, profile("c"), 7}));
    const std::string damaged = file(kStore);
    start();
    EXPECT_EQ(ids_and_names(*call("get_automations")), (std::vector<std::string>{"a:Perfil", "c:Perfil"}));
    EXPECT_EQ(file(kStore), damaged) << "nothing is written at start-up";
    EXPECT_EQ(event_count(), 0u);

    // The first change writes the list without the skipped entries; the damaged file is kept aside.
    ASSERT_TRUE(call("delete_automation", Json{{"id", "c"}}));
    EXPECT_EQ(ids_and_names(Json::parse(file(kStore))), (std::vector<std::string>{"a:Perfil"}));
    auto aside = kept_aside(kStore);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(testing::read_test_file(aside[0]), damaged);
}

}  // namespace
}  // namespace qv::automations
