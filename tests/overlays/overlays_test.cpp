/*
 * Runs the overlay commands by name against a store in a test folder and compares four views after
 * a change: the command's answer, the list, the emitted event and the JSON reloaded from disk. The
 * fixture supplies call() for commands that succeed and refusal() for the error text of those that
 * fail. Taking events empties the queue, so each test has to take them at the right moment for its
 * counts to hold. The last test writes the store file itself and reloads the state from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "overlays/commands.h"
#include "overlays/saved_overlay.h"
#include "support/base64_text.h"
#include "support/upload_store_fixture.h"

namespace qv::overlays {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::to_base64;
using qv::testing::write_test_file;

// The length is passed explicitly because the data holds zero bytes; built from the bare literal,
// the string would stop at the first of them.
const std::string kGif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);

class OverlaysTest : public qv::testing::UploadStoreTest<OverlaysState> {
  protected:
    OverlaysTest() : UploadStoreTest(overlay_commands(), "overlays", "overlays.json") {}

    // Starts from a payload that is valid in itself and lays extra over it key by key. With
    // {"ext": ".GIF"} the name and data stay as they are, so a case states just the field it is
    // about.
    Json save_payload(Json extra = Json::object()) {
        Json payload = {{"name", "Moldura"}, {"ext", "png"}, {"base64Data", to_base64(kGif)}};
        for (auto& [key, value] : extra.items()) payload[key] = value;
        return payload;
    }
};

TEST_F(OverlaysTest, KindFollowsTheExtensionAndTheSecondSaveStandsFirst) {
    struct Case {
        const char* ext;
        const char* file_ext;
        const char* kind;
    };
    // The extension is trimmed, loses its leading dot and goes to lower case before it is used:
    // ".GIF" gives gif and "png " gives png. The kind needs the exact word gif, so gifs falls back
    // to image, as does mp4.
    for (const Case& c :
         {Case{".GIF", "gif", "gif"}, Case{"png ", "png", "image"}, Case{"webp", "webp", "image"},
          Case{"mp4", "mp4", "image"}, Case{"gifs", "gifs", "image"}}) {
        const Json saved = call("save_overlay", save_payload({{"name", " Brilho "}, {"ext", c.ext}}));
        const std::string id = saved["id"];
        EXPECT_EQ(saved["kind"], c.kind) << c.ext;
        EXPECT_EQ(saved["file"], id + "." + c.file_ext);
        EXPECT_EQ(saved["name"], "Brilho");
        EXPECT_EQ(read_test_file(folder() / saved["file"].get<std::string>()), kGif);
        // The newest overlay is at index 0, so on each pass the one just saved must come first.
        const Json list = call("list_overlays");
        EXPECT_EQ(list[0], saved);
        // Taking the events on each pass is what keeps the count at one per save. The event
        // carries the whole list, not just the new overlay.
        const auto events = harness.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "overlays://changed");
        EXPECT_EQ(events[0].second, list);
        EXPECT_EQ(reloaded(), list);
    }
    EXPECT_EQ(call("list_overlays").size(), 5u);
    EXPECT_EQ(call("get_overlays_path"), Json(folder().string()));
}

TEST_F(OverlaysTest, BadUploadsAreRefusedAndLeaveNothing) {
    const std::string data = to_base64(kGif);
    struct Case {
        Json extra;
        std::string text;
    };
    // An extension made of dots and blanks has nothing left after trimming and counts as empty,
    // while a slash or a length of 17 makes it invalid. A data URL is not stripped of its prefix,
    // so it fails in the decoder.
    const std::vector<Case> cases{
        {{{"name", " \n "}}, "Nome do overlay vazio"},
        {{{"ext", "..."}}, "Extensão do overlay vazia"},
        {{{"ext", ". "}}, "Extensão do overlay vazia"},
        {{{"ext", "png/.."}}, "Extensão do overlay inválida"},
        {{{"ext", std::string(17, 'g')}}, "Extensão do overlay inválida"},
        {{{"base64Data", ""}}, "Arquivo de overlay vazio"},
        {{{"base64Data", "data:image/gif;base64," + data}}, "Erro ao decodificar overlay: "},
    };
    for (const Case& c : cases) {
        const std::string text = refusal("save_overlay", save_payload(c.extra));
        EXPECT_TRUE(text.starts_with(c.text)) << dump_compact(c.extra) << ": " << text;
        // An expected text that ends in ": " is just the start of the message; the decoder's own
        // reason must follow it.
        if (c.text.ends_with(": ")) {
            EXPECT_GT(text.size(), c.text.size()) << "the decoder says why";
        }
    }
    expect_untouched();
}

TEST_F(OverlaysTest, RenameAndDelete) {
    const Json saved = call("save_overlay", save_payload());
    const std::string id = saved["id"];
    // Drops the event of the save, so that the checks below count renames and deletes alone.
    harness.take_events();

    // Both ids are unknown, yet the blank name is reported first: the name is checked before the
    // overlay is looked up.
    EXPECT_EQ(refusal("rename_overlay", {{"id", "nada"}, {"newName", "   "}}), "Nome vazio");
    EXPECT_EQ(refusal("rename_overlay", {{"id", "nada"}, {"newName", "Outro"}}), "Overlay não encontrado");
    EXPECT_TRUE(harness.take_events().empty());
    EXPECT_EQ(call("rename_overlay", {{"id", id}, {"newName", " Novo "}}), nullptr);
    const Json renamed = call("list_overlays")[0];
    EXPECT_EQ(renamed["name"], "Novo");
    EXPECT_EQ(renamed["file"], saved["file"]);
    EXPECT_EQ(renamed["kind"], saved["kind"]);

    EXPECT_EQ(call("delete_overlay", {{"id", "nada"}}), nullptr);
    // One event is from the rename, the other from deleting an unknown id, which succeeds and
    // announces the list although nothing was removed.
    EXPECT_EQ(harness.take_events().size(), 2u);
    EXPECT_EQ(files_in_folder(), 1u);
    // A file that is already missing must not block the delete, or its record could not be removed
    // through the command.
    fs::remove(folder() / saved["file"].get<std::string>());  // gone by hand
    EXPECT_EQ(call("delete_overlay", {{"id", id}}), nullptr);
    EXPECT_EQ(read_test_file(store()), "[]");
    EXPECT_EQ(harness.take_events().back().second, Json::array());
}

// A record whose file names something outside the folder does not load, so its delete cannot reach out.
TEST_F(OverlaysTest, AStoreLoadsItsGoodElementsOnly) {
    const Json good = {{"id", "a"},
                       {"name", "Boa"},
                       {"file", "a.png"},
                       {"kind", "image"},
                       {"createdAt", "2026-01-01T00:00:00+00:00"}};
    write_test_file(home / "data" / "fora.png", "x");
    std::vector<Json> bad;
    // Makes three copies of the good element, each lacking one field, to show that these fields
    // are required.
    for (const char* key : {"createdAt", "kind", "file"}) {
        Json element = good;
        element.erase(key);
        bad.push_back(element);
    }
    Json video = good;
    video["id"] = "v";
    video["kind"] = "video";
    Json unknown_kind = good;
    unknown_kind["kind"] = "sticker";
    // This element keeps the id "a" of the good one. Had it loaded, the delete of "a" below could
    // have matched it.
    Json climbing = good;
    climbing["file"] = "../../fora.png";
    write_test_file(store(),
                    Json::array({good, bad[0], bad[1], bad[2], video, unknown_kind, climbing}).dump(2));
    harness.states.get<OverlaysState>().load();

    const Json list = call("list_overlays");
    // Seven elements were written and two remain, the good one and the video, still in file order.
    // One bad element does not cost the others.
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[1]["kind"], "video");
    EXPECT_EQ(call("delete_overlay", {{"id", "a"}}), nullptr);
    EXPECT_TRUE(fs::exists(home / "data" / "fora.png"));
    EXPECT_EQ(kept_aside(), 1u);

    // A root of the wrong shape loads empty, and the next change writes an array over it.
    write_test_file(store(), R"({"overlays": []})");
    harness.states.get<OverlaysState>().load();
    EXPECT_EQ(call("list_overlays"), Json::array());
    call("save_overlay", save_payload());
    EXPECT_EQ(reloaded().size(), 1u);
}

}  // namespace
}  // namespace qv::overlays
