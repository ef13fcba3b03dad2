#include "library/annotations.h"

#include <filesystem>
#include <map>

#include "library/reveal.h"
#include "library_fixture.h"
#include "support/file_manager_standin.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

class AnnotationTest : public LibraryTest {
  protected:
    AnnotationTest() {
        // The key string is built before emplace constructs the entry, and std::move is only a
        // cast, so reading row.name in the same call is fine. After the call the row has been
        // moved from.
        for (auto& row : annotation_commands()) rows.emplace(std::string(row.name), std::move(row));
        auto locked = library.lock_items();
        // "rec" goes in before "other", and the marker test reaches it as list()[0], so an item
        // pushed ahead of it would break that test.
        locked.list().push_back(make_item("rec", "Live", "Live/live/playlist.m3u8", ItemType::Recording));
        locked.list().push_back(make_item("other", "Outro", "Outro/Outro.mp4"));
        (void)locked.save();
    }

    Result<Json> call(const std::string& name, Json payload) {
        CommandContext context{states, "main"};
        Invocation invocation{name, std::move(payload), "main", Reply()};
        // at() throws for a name that is not in the table, so a misspelt command fails the test
        // instead of running an empty definition.
        return rows.at(name).run(context, invocation);
    }

    LibraryItem stored(const std::string& id) {
        for (const auto& item : library.snapshot_items())
            if (item.id == id) return item;
        // An unknown id gives a default item, not a failure, so a check that expects empty fields
        // would also pass on a wrong id.
        return {};
    }

    // "library.json" as it is on disk now, for the item.
    LibraryItem saved(const std::string& id) {
        for (const auto& element : Json::parse(library_text()))
            if (element["id"] == id) return read_library_item(element).value();
        return {};
    }

    // A running total, so tests take the count first and compare the difference.
    std::size_t changes() { return events_named("library://changed").size(); }

    std::map<std::string, CommandDef> rows;
};

TEST_F(AnnotationTest, ChannelsByKind) {
    // A duplicate, an unsorted order and padded spaces in one list: sorting, trimming or removing
    // duplicates would each make the comparison below fail.
    const std::vector<std::string> channels{"b", "a", "a", " c "};
    ASSERT_EQ(
        call("set_recording_channels", {{"id", "rec"}, {"kind", "clip"}, {"channels", channels}}).value(),
        nullptr);
    ASSERT_TRUE(call("set_recording_channels", {{"id", "rec"}, {"kind", "mark"}, {"channels", {"m"}}}));
    ASSERT_TRUE(call("set_recording_channels", {{"id", "rec"}, {"kind", "chat"}, {"channels", {"x"}}}));
    EXPECT_EQ(saved("rec").clip_channels, channels) << "kept exactly as sent";
    EXPECT_EQ(saved("rec").mark_channels, std::vector<std::string>{"m"});
    EXPECT_EQ(saved("rec").chat_channels, std::vector<std::string>{"x"});

    ASSERT_TRUE(
        call("set_recording_channels", {{"id", "rec"}, {"kind", "chat"}, {"channels", Json::array()}}));
    EXPECT_TRUE(saved("rec").chat_channels.empty());

    const std::size_t before = changes();
    const auto untouched = stored("rec");
    // Kinds are matched by exact case, so "Clip" selects none of the three lists and the item
    // stays equal to its earlier copy.
    EXPECT_EQ(call("set_recording_channels", {{"id", "rec"}, {"kind", "Clip"}, {"channels", {"z"}}}).value(),
              nullptr);
    EXPECT_EQ(stored("rec"), untouched);
    EXPECT_EQ(changes(), before + 1) << "an unknown kind is still saved and announced";

    // The targets are not looked up in the library: "x" matches no item and is stored all the
    // same.
    EXPECT_EQ(call("set_co_extract_targets", {{"id", "rec"}, {"ids", {"other", "x"}}}).value(), nullptr);
    EXPECT_EQ(saved("rec").co_extract_ids, (std::vector<std::string>{"other", "x"}));
}

TEST_F(AnnotationTest, AutomationIsReplacedWhole) {
    ASSERT_TRUE(
        call("set_item_automation",
             {{"id", "rec"}, {"extract", "e1"}, {"end", "n1"}, {"overrides", {{"k", 1}}}, {"batch", "b1"}}));
    ItemAutomation all{"e1", "n1", Json{{"k", 1}}, "b1"};
    EXPECT_EQ(saved("rec").automation, all);

    // Nothing is merged with the stored e1, n1, k and b1. The absent end and batch and the null
    // overrides all become nullopt, leaving only "e2".
    ASSERT_TRUE(call("set_item_automation", {{"id", "rec"}, {"extract", "e2"}, {"overrides", nullptr}}));
    EXPECT_EQ(saved("rec").automation, (ItemAutomation{"e2", std::nullopt, std::nullopt, std::nullopt}));

    // Overrides and a batch alone do not keep an automation alive, so the one stored by the
    // previous call is removed.
    ASSERT_TRUE(call("set_item_automation", {{"id", "rec"}, {"overrides", {{"k", 2}}}, {"batch", "b"}}));
    EXPECT_EQ(saved("rec").automation, std::nullopt) << "without extract and end there is no automation";
}

TEST_F(AnnotationTest, MarkersGrowShrinkAndChange) {
    auto first = call(
        "add_recording_marker",
        {{"id", "rec"}, {"args", {{"channel", "c"}, {"nick", "n"}, {"text", "t"}, {"atSeconds", -3.5}}}});
    ASSERT_TRUE(first) << first.error_text();
    EXPECT_EQ((*first)["atSeconds"], 0.0);
    // The same record sent as an array is read by position: channel, nick, text, atSeconds.
    auto second = call("add_recording_marker", {{"id", "rec"}, {"args", {"c2", "n2", "t2", 12.25}}});
    ASSERT_TRUE(second) << second.error_text();
    EXPECT_EQ((*second)["atSeconds"], 12.25);
    EXPECT_NE((*first)["id"], (*second)["id"]);
    // The four fields sent plus the generated id and createdAt make six.
    EXPECT_EQ(first->size(), 6u);
    EXPECT_TRUE((*first)["createdAt"].get<std::string>().ends_with("+00:00"));

    auto markers = saved("rec").markers;
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].id, (*first)["id"]);
    EXPECT_EQ(markers[1].text, "t2");

    ASSERT_TRUE(
        call("update_recording_marker", {{"id", "rec"}, {"markerId", markers[1].id}, {"text", " novo "}}));
    EXPECT_EQ(saved("rec").markers[1].text, " novo ");
    // An unknown marker id is answered as a success, and no marker is added for it.
    ASSERT_TRUE(call("update_recording_marker", {{"id", "rec"}, {"markerId", "nope"}, {"text", "x"}}));
    EXPECT_EQ(saved("rec").markers.size(), 2u);

    // Two markers with one id both go.
    {
        // The inner block releases the lock before the command runs. The list goes from A, B to A,
        // B, A in memory only, and removing A must leave just B.
        auto locked = library.lock_items();
        locked.list()[0].markers.push_back(locked.list()[0].markers[0]);
    }
    ASSERT_TRUE(call("remove_recording_marker", {{"id", "rec"}, {"markerId", markers[0].id}}));
    ASSERT_EQ(saved("rec").markers.size(), 1u);
    EXPECT_EQ(saved("rec").markers[0].id, markers[1].id);
}

TEST_F(AnnotationTest, ClipLogsAreKeptAsSent) {
    // The numbers agree with each other, 29 - (-1) = 30, but the start lies before zero and the
    // clip id matches no item, so clamping or a lookup would show.
    const Json args{{"channel", "c"},     {"nick", "n"},      {"name", "Clipe"},     {"seconds", 30},
                    {"startSeconds", -1}, {"endSeconds", 29}, {"clipItemId", "nope"}};
    auto log = call("add_recording_clip_log", {{"id", "rec"}, {"args", args}});
    ASSERT_TRUE(log) << log.error_text();
    EXPECT_EQ((*log)["startSeconds"], -1.0) << "no clamping";
    EXPECT_EQ((*log)["clipItemId"], "nope");
    ASSERT_EQ(saved("rec").clip_logs.size(), 1u);
    EXPECT_EQ(saved("rec").clip_logs[0].id, (*log)["id"]);
}

TEST_F(AnnotationTest, AnUnknownIdAnswersAsOnSuccessAndStillAnnounces) {
    const std::string before = library_text();
    const std::size_t announced = changes();
    auto marker = call("add_recording_marker", {{"id", "ghost"}, {"args", {"c", "n", "t", 1.0}}});
    ASSERT_TRUE(marker);
    EXPECT_EQ((*marker)["text"], "t");
    EXPECT_EQ(call("set_co_extract_targets", {{"id", "ghost"}, {"ids", {"a"}}}).value(), nullptr);
    EXPECT_EQ(library_text(), before) << "nothing saved";
    // One announcement for each of the two commands, although neither changed the file.
    EXPECT_EQ(changes(), announced + 2);
}

TEST_F(AnnotationTest, MalformedRecordsAreRefusedForTheirKey) {
    struct Case {
        const char* command;
        Json payload;
        const char* starts;
    };
    // The cases cover a missing field in an object, an array one element short, a string in place
    // of a record, an absent argument and a number where a string belongs. Only the start of each
    // message is compared, which leaves the detail after the key free to vary.
    const Case cases[] = {
        {"add_recording_marker",
         {{"id", "rec"}, {"args", {{"channel", "c"}, {"nick", "n"}, {"text", "t"}}}},
         "invalid args `args` for command `add_recording_marker`: "},
        {"add_recording_marker", {{"id", "rec"}, {"args", {"c", "n", "t"}}}, "invalid args `args`"},
        {"add_recording_clip_log", {{"id", "rec"}, {"args", "x"}}, "invalid args `args`"},
        {"set_recording_channels", {{"id", "rec"}, {"kind", "clip"}}, "invalid args `channels`"},
        {"update_recording_marker",
         {{"id", "rec"}, {"markerId", 3}, {"text", "x"}},
         "invalid args `markerId`"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.payload);
        ASSERT_FALSE(answer) << c.command << " " << c.payload.dump();
        EXPECT_TRUE(answer.error_text().starts_with(c.starts)) << answer.error_text();
    }
    // Read from memory, so a marker added before the refusal would show even if it was never
    // saved.
    EXPECT_TRUE(stored("rec").markers.empty());
}

TEST_F(AnnotationTest, ChatBoxesGoIntoTheEditJob) {
    {
        auto locked = library.lock_items();
        LibraryItem edit = make_item("edit", "Edição", "Edicao/Edicao.mp4", ItemType::Edit);
        edit.editor_job.emplace();
        // Set to true beforehand so that the check below proves that storing the boxes clears it.
        edit.editor_job->chat_pending = true;
        locked.list().push_back(std::move(edit));
    }
    std::vector<editor::ChatBoxRender> boxes(2);
    ASSERT_TRUE(set_item_chat_boxes(library, "edit", boxes));
    EXPECT_EQ(saved("edit").editor_job->chat_boxes.size(), 2u);
    EXPECT_FALSE(saved("edit").editor_job->chat_pending);
    // An item without an edit job is accepted, but no job is created to hold the boxes.
    ASSERT_TRUE(set_item_chat_boxes(library, "other", boxes));
    EXPECT_EQ(saved("other").editor_job, std::nullopt);
}

TEST_F(AnnotationTest, AFrameFileMovesOrIsCopied) {
    qv::testing::write_test_file(home / "a.png", "frame");
    ASSERT_TRUE(move_file_or_copy(home / "a.png", home / "b.png"));
    EXPECT_EQ(qv::testing::read_test_file(home / "b.png"), "frame");
    EXPECT_FALSE(fs::exists(home / "a.png"));
    // /dev/shm is another file system on most machines; the rename fails there and the copy takes over.
    if (fs::is_directory("/dev/shm")) {
        // The process id keeps test runs going on at the same time from using the same file name.
        const fs::path other = fs::path("/dev/shm") / ("qv-frame-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(move_file_or_copy(home / "b.png", other));
        EXPECT_EQ(qv::testing::read_test_file(other), "frame");
        EXPECT_FALSE(fs::exists(home / "b.png"));
        // This file lies outside the test's home folder, so it is removed by hand.
        fs::remove(other);
    }
    auto missing = move_file_or_copy(home / "none.png", home / "c.png");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error_text().starts_with("Erro ao mover frame do chat: ")) << missing.error_text();
}

// ---- reveal, against a file manager of the test's own ----

class RevealTest : public AnnotationTest {
  protected:
    static void SetUpTestSuite() {
        bus = new qv::testing::PrivateSessionBus();
        file_manager = new qv::testing::FileManagerStandIn(bus->address());
    }
    static void TearDownTestSuite() {
        delete file_manager;
        delete bus;
    }
    // Without this, calls recorded by an earlier test would count in the exact comparisons below.
    void SetUp() override { file_manager->clear(); }

    // The path is not percent-encoded, so a path with spaces or accents would not give an escaped
    // URI.
    static std::string uri(const fs::path& path) { return "file://" + path.string(); }

    static inline qv::testing::PrivateSessionBus* bus = nullptr;
    static inline qv::testing::FileManagerStandIn* file_manager = nullptr;
};

TEST_F(RevealTest, TheJobFolderOpensInTheFileManager) {
    // The folder has to exist, or the command answers with an error. The stored name is
    // Live/live/playlist.m3u8, and its first piece, Live, is the folder expected.
    fs::create_directories(content() / "Live" / "live");
    auto revealed = call("reveal_library_item", {{"id", "rec"}});
    ASSERT_TRUE(revealed) << revealed.error_text();
    EXPECT_EQ(*revealed, nullptr);
    using Call = qv::testing::FileManagerStandIn::Call;
    EXPECT_EQ(file_manager->calls(), (std::vector<Call>{{"ShowFolders", {uri(content() / "Live")}, ""}}))
        << "the recording's folder, not its live subfolder";

    // A stored name of one piece is the file itself: it is shown selected in its folder.
    {
        auto locked = library.lock_items();
        locked.list().push_back(make_item("loose", "Solto", "solto.mp4"));
    }
    qv::testing::write_test_file(content() / "solto.mp4", "x");
    file_manager->clear();
    ASSERT_TRUE(call("reveal_library_item", {{"id", "loose"}}));
    EXPECT_EQ(file_manager->calls(), (std::vector<Call>{{"ShowItems", {uri(content() / "solto.mp4")}, ""}}));
}

TEST_F(RevealTest, WhatCannotBeRevealed) {
    {
        auto locked = library.lock_items();
        // Has no file name at all, unlike "other", which has one whose folder is absent. The two
        // get different messages.
        locked.list().push_back(
            make_item("queued", "Na fila", std::nullopt, ItemType::Download, ItemStatus::Queued));
    }
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        {"ghost", "Este item ainda não tem arquivo em disco."},
        {"queued", "Este item ainda não tem arquivo em disco."},
        {"other", "O caminho não existe mais no disco."},  // its folder was never made
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("reveal_library_item", {{"id", c.id}}).error_text(), c.text) << c.id;
    // For a missing path this function gives the library's own message, while the next one passes
    // on the system's text.
    EXPECT_EQ(open_in_file_manager(home / "gone").error_text(), "O caminho não existe mais no disco.");
    EXPECT_EQ(open_path_if_exists(home / "gone").error_text(), "No such file or directory");
    // Three commands and two direct calls were refused, and none of them may have reached the file
    // manager.
    EXPECT_TRUE(file_manager->calls().empty());

    ASSERT_TRUE(open_path_if_exists(home.path()));
    EXPECT_EQ(file_manager->calls().size(), 1u);
}

}  // namespace
}  // namespace qv::library
