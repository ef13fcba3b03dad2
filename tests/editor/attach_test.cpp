// "attach_editor_captions", "get_caption_recipe" and "attach_editor_chat" on edits made by "start_editor".
#include <atomic>
#include <thread>

#include "editor/editor_fixture.h"
#include "library/operations.h"
#include "records/parse.h"
#include "records/store_file.h"

namespace qv::editor {
namespace {

using qv::testing::read_test_file;
using qv::testing::write_test_file;

// Checks how captions and chat pictures are attached to an edit that start_editor has queued. Each
// test makes an edit, calls an attach command through the dispatcher and compares the places that
// must agree: the answer, the files in the job folder and the item in the library. Caption frames
// travel as base64 text inside the call, while chat pictures are staged first and then moved by
// path. The refusal tests therefore also look at the staged files, which must still be there
// afterwards.
class AttachTest : public EditorCommandsTest {
  protected:
    AttachTest() { write_test_file(content() / "src" / "clip.mp4", "video"); }

    // A queued edit with a recipe and chat pending; its id.
    std::string start_edit(const std::string& title = "Edição") {
        auto answer = call("start_editor", {{"title", title},
                                            {"sourceRel", "src/clip.mp4"},
                                            {"keyframes", Json::array({plain_keyframe(0, 1)})},
                                            {"captionRecipe", {{"lines", 2}}},
                                            {"chatPending", true}});
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns a string. A failed start gives an empty id.
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }
    // The job folder carries the edit's title, so a test that passes its own title to start_edit
    // has to pass the same one here.
    fs::path job_dir(const std::string& title = "Edição") const { return content() / title; }

    // Takes the text as it stands, without encoding it, so that a test can also send broken or
    // empty base64.
    static Json frame(std::string base64, double start, double end) {
        return {{"base64", std::move(base64)}, {"start", start}, {"end", end}};
    }
    // Picture j is shown from second j to j + 1, and each call stages a new blank picture. The
    // keys in `extra` replace those of the same name at the top level, so {"width", 0} makes a box
    // without area.
    Json chat_box(const std::vector<std::string>& pictures, Json extra = Json::object()) {
        Json frames = Json::array();
        for (std::size_t j = 0; j < pictures.size(); ++j)
            frames.push_back({{"path", pictures[j]}, {"start", double(j)}, {"end", double(j) + 1}});
        Json box = {{"x", 0.1},
                    {"y", 0.2},
                    {"width", 0.3},
                    {"height", 0.4},
                    {"startSeconds", 0},
                    {"endSeconds", 5},
                    {"blankPath", stage("blank")},
                    {"frames", frames}};
        box.update(extra);
        return box;
    }
};

TEST_F(AttachTest, CaptionsWriteTheDecodedFramesAndClearThePendingFlag) {
    const std::string id = start_edit();
    // value_or turns a failed call into null, which then shows up as a plain mismatch.
    EXPECT_EQ(call("get_caption_recipe", {{"id", id}}).value_or(Json()), Json({{"lines", 2}}));

    // Four frames of which two survive: white space around the base64 is accepted, while invalid
    // text and an empty text are dropped.
    const Json frames = {frame(" \n" + to_base64("first") + "\r\n ", 0, 1), frame("not base64!", 1, 2),
                         frame(to_base64("third"), 2, 3), frame("", 3, 4)};
    auto answer =
        call("attach_editor_captions", {{"id", id}, {"frames", frames}, {"blank", to_base64("blank")}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_TRUE(answer->is_null());

    // A file is numbered by its frame's position in the request, so dropping frame 1 leaves a gap
    // between 0000 and 0002. The recipe is gone from the folder because the captions made from it
    // are now attached.
    EXPECT_EQ(entries_of(job_dir()),
              (std::vector<std::string>{"cap_0000.png", "cap_0002.png", "cap_blank.png", "captions.json"}));
    EXPECT_EQ(read_test_file(job_dir() / "cap_0000.png"), "first");
    EXPECT_EQ(read_test_file(job_dir() / "cap_0002.png"), "third");
    EXPECT_EQ(read_test_file(job_dir() / "cap_blank.png"), "blank");
    EXPECT_EQ(
        read_test_file(job_dir() / "captions.json"),
        R"([{"file":"cap_0000.png","start":0.0,"end":1.0},{"file":"cap_0002.png","start":2.0,"end":3.0}])");
    // item() returns a temporary, so the job is copied out before that temporary ends with the
    // statement.
    const EditorJob job = *item(id)->editor_job;
    EXPECT_FALSE(job.caption_pending);
    EXPECT_EQ(job.caption_frames.size(), 2u);
    const Json listed = last_library_change();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at("editorJob").at("captionPending"), false);
    // library.json is written with a space after the colon, unlike the compact captions.json
    // above.
    EXPECT_NE(library_text().find("\"file\": \"cap_0002.png\""), std::string::npos);

    auto recipe = call("get_caption_recipe", {{"id", id}});
    ASSERT_FALSE(recipe);
    EXPECT_TRUE(recipe.error_text().starts_with("Receita de legenda não encontrada: "))
        << recipe.error_text();

    // An empty list still replaces everything; a missing blank leaves the old one.
    ASSERT_TRUE(call("attach_editor_captions", {{"id", id}, {"frames", Json::array()}, {"blank", nullptr}}));
    EXPECT_EQ(read_test_file(job_dir() / "captions.json"), "[]");
    EXPECT_EQ(read_test_file(job_dir() / "cap_blank.png"), "blank");
    EXPECT_TRUE(item(id)->editor_job->caption_frames.empty());
}

TEST_F(AttachTest, RefusedAttachesTouchNothing) {
    const std::string id = start_edit();
    auto unknown =
        call("attach_editor_captions", {{"id", "nope"}, {"frames", {frame(to_base64("x"), 0, 1)}}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error_text(), "Item não encontrado");
    EXPECT_EQ(call("get_caption_recipe", {{"id", "nope"}}).error_text(), "Item não encontrado");
    EXPECT_EQ(call("attach_editor_chat", {{"id", "nope"}, {"boxes", Json::array()}}).error_text(),
              "Item não encontrado");
    // A frame without `start` is refused while the arguments are read, and the error names the
    // argument, the command and the field.
    auto no_start =
        call("attach_editor_captions", {{"id", id}, {"frames", {{{"base64", "eA=="}, {"end", 1}}}}});
    EXPECT_EQ(no_start.error_text(),
              "invalid args `frames` for command `attach_editor_captions`: missing field `start`");

    // A download shares the shape of an item but has no edit job: refused before any file is written.
    const std::string staged = stage("p");
    library::LibraryItem download;
    download.id = "dl";
    download.title = "Baixado";
    download.file_name = "Baixado/Baixado.mp4";
    download.type = library::ItemType::Download;
    download.status = library::ItemStatus::Complete;
    ASSERT_TRUE(library::add_library_item(library, download));
    EXPECT_EQ(call("attach_editor_captions", {{"id", "dl"}, {"frames", {frame(to_base64("x"), 0, 1)}}})
                  .error_text(),
              "Item não é uma edição");
    Json box = chat_box({staged});
    EXPECT_EQ(call("attach_editor_chat", {{"id", "dl"}, {"boxes", {box}}}).error_text(),
              "Item não é uma edição");
    // The refusal comes before the download's folder is created and before either staged picture
    // is moved.
    EXPECT_FALSE(fs::exists(content() / "Baixado"));
    EXPECT_TRUE(fs::exists(staged));
    EXPECT_TRUE(fs::exists(box.at("blankPath").get<std::string>()));
    // After all these refusals the edit's own folder holds just the recipe that start_editor
    // wrote.
    EXPECT_EQ(entries_of(job_dir()), std::vector<std::string>{"caption_recipe.json"});

    // The job folder is the fileName's first piece, never anything that climbs out.
    for (const char* name : {"/abs/x.mp4", "../x.mp4", "./x.mp4", ""}) {
        // The bad name is put straight into the library entry, and the next call reads it from
        // there. The folder is checked before the recipe is looked for, so the download can serve
        // for this although it is no edit.
        ASSERT_TRUE(library::update_library_item(
            library, "dl", [&](library::LibraryItem& entry) { entry.file_name = name; }));
        EXPECT_EQ(call("get_caption_recipe", {{"id", "dl"}}).error_text(), "Pasta do job inválida") << name;
    }
    // No file name at all is a different case from an empty one and has its own message.
    ASSERT_TRUE(library::update_library_item(library, "dl",
                                             [&](library::LibraryItem& entry) { entry.file_name.reset(); }));
    EXPECT_EQ(call("get_caption_recipe", {{"id", "dl"}}).error_text(), "Item sem arquivo");
}

TEST_F(AttachTest, ARecipeThatIsAPlainNumberIsAnsweredAsIs) {
    const std::string id = start_edit();
    write_test_file(job_dir() / "caption_recipe.json", "42");
    EXPECT_EQ(call("get_caption_recipe", {{"id", id}}).value_or(Json()), Json(42));
    // Text that does not parse gives "inválida", as opposed to "não encontrada" for a recipe that
    // is absent.
    write_test_file(job_dir() / "caption_recipe.json", "{");
    EXPECT_TRUE(
        call("get_caption_recipe", {{"id", id}}).error_text().starts_with("Receita de legenda inválida: "));
}

TEST_F(AttachTest, ChatBoxesMoveTheirPicturesAndAgreeWithChatJson) {
    const std::string id = start_edit();
    Json boxes = Json::array();
    boxes.push_back(chat_box({stage("zero-a")}, {{"width", 0}}));  // box 0: left out
    const std::string mask = stage("mask");
    boxes.push_back(
        chat_box({stage("one-a"), stage("one-b")},  // box 1
                 {{"blur", 2.5},
                  {"maskPath", mask},
                  {"transition", {{"inKind", "none"}, {"outKind", "fade"}}},
                  {"msgBlur", 0.3},
                  {"msgMasks", Json::array({{{"path", stage("bubbles")}, {"start", 0.5}, {"end", 2}}})}}));
    const std::string unused_mask = stage("unused mask");
    const std::string unused_bubbles = stage("unused bubbles");
    // Each extra here lacks what it depends on: the mask has no blur, the message masks have no
    // msgBlur, and a transition with "none" on both sides is no transition. The box itself is kept
    // without them.
    boxes.push_back(
        chat_box({stage("two-a")},  // box 2: blur 0, no mask
                 {{"maskPath", unused_mask},
                  {"transition", {{"inKind", "none"}, {"outKind", "none"}}},
                  {"msgMasks", Json::array({{{"path", unused_bubbles}, {"start", 0}, {"end", 1}}})}}));
    boxes.push_back(chat_box({}));                                 // box 3: no frames
    // The path lies outside the staging folder. The file is written just below, so the box is
    // refused for where its picture is and not because the picture is absent.
    boxes.push_back(chat_box({(home / "outside.png").string()}));  // box 4: not staged
    write_test_file(home / "outside.png", "outside");

    auto answer = call("attach_editor_chat", {{"id", id}, {"boxes", boxes}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_TRUE(answer->is_null());

    // The number in a name is the box's index in the request, so boxes 1 and 2 keep their numbers
    // although box 0 was left out. The recipe is still here, since attaching chat does not use it
    // up.
    EXPECT_EQ(entries_of(job_dir()),
              (std::vector<std::string>{"caption_recipe.json", "chat.json", "chat1_0000.png",
                                        "chat1_0001.png", "chat2_0000.png", "chatblank1.png",
                                        "chatblank2.png", "chatmask1.png", "chatmsg1_0000.png"}));
    EXPECT_EQ(read_test_file(job_dir() / "chat1_0001.png"), "one-b");
    EXPECT_EQ(read_test_file(job_dir() / "chatmsg1_0000.png"), "bubbles");
    // Staged files that no kept box uses stay where they were.
    EXPECT_TRUE(fs::exists(unused_mask));
    EXPECT_TRUE(fs::exists(unused_bubbles));
    EXPECT_TRUE(fs::exists(home / "outside.png"));
    EXPECT_TRUE(fs::exists(boxes[4].at("blankPath").get<std::string>()));  // a refused box keeps its files
    EXPECT_TRUE(fs::exists(boxes[0].at("frames")[0].at("path").get<std::string>()));

    auto in_file = read_chat_boxes_text(read_test_file(job_dir() / "chat.json"));
    ASSERT_TRUE(in_file) << in_file.error_text();
    const EditorJob job = *item(id)->editor_job;
    EXPECT_FALSE(job.chat_pending);
    // The boxes are stored twice, in chat.json and in the library item, and the two copies must be
    // equal.
    EXPECT_EQ(*in_file, job.chat_boxes);
    ASSERT_EQ(job.chat_boxes.size(), 2u);
    const ChatBoxRender& first = job.chat_boxes[0];
    EXPECT_EQ(first.blank_file, "chatblank1.png");
    // The request said 2.5; blur is capped at 1.
    EXPECT_EQ(first.blur, 1.0);
    EXPECT_EQ(first.mask_file, std::optional<std::string>("chatmask1.png"));
    ASSERT_TRUE(first.transition);
    EXPECT_EQ(first.transition->out_kind, TransitionKind::Fade);
    EXPECT_EQ(first.frames[1].file, "chat1_0001.png");
    EXPECT_EQ(first.frames[1].start, 1.0);
    EXPECT_EQ(first.msg_blur, 0.3);
    EXPECT_EQ(first.msg_masks, (std::vector<caption_burn::CaptionFrameRef>{{"chatmsg1_0000.png", 0.5, 2}}));
    EXPECT_FALSE(job.chat_boxes[1].mask_file);
    EXPECT_FALSE(job.chat_boxes[1].transition);
    EXPECT_TRUE(job.chat_boxes[1].msg_masks.empty());
    // Looks at the raw JSON, because the parsed boxes cannot tell a null from a missing key: an
    // absent mask is written as null, while the message fields are left out. Index 1 is the
    // request's box 2.
    const Json written = records::parse_json(read_test_file(job_dir() / "chat.json")).value_or(Json());
    EXPECT_TRUE(written[1].at("maskFile").is_null());
    EXPECT_FALSE(written[1].contains("msgBlur"));
    EXPECT_FALSE(written[1].contains("msgMasks"));
}

TEST_F(AttachTest, TooManyChatPicturesAreRefusedWithNothingMoved) {
    const std::string id = start_edit();
    const std::string picture = stage("p");
    Json many = Json::array();
    // One picture is listed again and again, because the limit counts entries and not distinct
    // files. Each box has 4001 entries, under the limit of 8000 on its own, so it is the sum over
    // both boxes, 8002, that is refused.
    for (int j = 0; j < 4001; ++j) many.push_back({{"path", picture}, {"start", 0}, {"end", 1}});
    Json box = chat_box({});
    box["frames"] = many;
    auto answer = call("attach_editor_chat", {{"id", id}, {"boxes", {box, box}}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error_text(), "Imagens de chat demais: 8002 (máximo 8000)");
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_TRUE(fs::exists(box.at("blankPath").get<std::string>()));
    EXPECT_TRUE(item(id)->editor_job->chat_pending);
    EXPECT_FALSE(fs::exists(job_dir() / "chat.json"));

    // The refusal leaves the edit usable: an empty list is still accepted afterwards, is written
    // as "[]" and clears the pending flag.
    ASSERT_TRUE(call("attach_editor_chat", {{"id", id}, {"boxes", Json::array()}}));
    EXPECT_EQ(read_test_file(job_dir() / "chat.json"), "[]");
    EXPECT_FALSE(item(id)->editor_job->chat_pending);
}

TEST_F(AttachTest, AReaderPollingChatJsonNeverSeesAPartialFile) {
    const std::string id = start_edit();
    std::atomic<bool> done{false};
    // Written by the reader thread and read by the test, hence atomic.
    std::atomic<int> seen{0}, partial{0};
    std::thread reader([&] {
        while (!done) {
            auto file = records::read_whole_file(job_dir() / "chat.json");
            // Until the first round has written chat.json there is nothing to read; such a pass is
            // not counted.
            if (file.failure != 0) continue;
            ++seen;
            // A file cut off in the middle of writing would not parse as a list of boxes.
            if (!read_chat_boxes_text(file.text)) ++partial;
        }
    });
    // Each round writes a list of 200 frames over the previous one, giving the reader many chances
    // to meet a file that is being replaced.
    for (int round = 0; round < 15; ++round) {
        std::vector<std::string> pictures;
        for (int j = 0; j < 200; ++j) pictures.push_back(stage("frame"));
        ASSERT_TRUE(call("attach_editor_chat", {{"id", id}, {"boxes", {chat_box(pictures)}}}));
    }
    // The reader loops until this is set, so it has to come before join.
    done = true;
    reader.join();
    // Without a single successful read, the zero below would prove nothing.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(read_test_file(job_dir() / "chat0_0001.png"), "frame");  // box 0's second picture
}

}  // namespace
}  // namespace qv::editor
