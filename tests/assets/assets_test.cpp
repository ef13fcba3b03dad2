/*
 * Runs the asset commands by name through a command harness and checks what they answer, which
 * files they leave on disk and which events they send out. The fixture points the data home at a
 * temporary directory before the commands' state is loaded, so commands and tests look at the same
 * files. Two views of the records are compared: the state the commands work on, read with
 * list_assets, and a second state loaded afresh from the store, which shows what was really
 * written. Events pile up until they are taken, so the tests empty the queue before a step whose
 * events they count.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assets/commands.h"
#include "assets/saved_asset.h"
#include "support/base64_text.h"
#include "support/command_harness.h"
#include "support/media_clips.h"
#include "support/temp_dir.h"

namespace qv::assets {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::to_base64;
using qv::testing::write_test_file;

// A real one-frame picture made by ffmpeg.
std::string picture_bytes(const fs::path& folder, const char* file_name, int frames) {
    // The frame count is passed to ffmpeg as a limit, so the same helper makes a still with 1 and
    // an animation with 3. The sound track is dropped, since neither format can hold one.
    qv::testing::ClipSpec spec;
    spec.seconds = 0.2;
    spec.width = 16;
    spec.height = 16;
    spec.video_codec = {"-frames:v", std::to_string(frames)};
    spec.audio_codec = {"-an"};
    // ffmpeg's image writer expects a numbered pattern as its output name. With -update 1 it
    // writes to one plain name such as logo.png. The GIF writer puts all frames in one file and
    // needs no such option.
    if (std::string_view(file_name).ends_with(".png")) spec.output_options = {"-update", "1"};
    return read_test_file(qv::testing::make_test_clip(folder / file_name, spec));
}

// Gives each test its own data directory, its own loaded state and a real PNG to upload. The
// helpers below record a failed expectation and go on, so a test that depends on a value has to
// assert it itself.
class AssetsTest : public ::testing::Test {
  protected:
    // The load sits in the constructor body because that runs after all members are built. By then
    // XDG_DATA_HOME already points into the temporary directory, so the user's own store is not
    // read.
    AssetsTest() { harness.states.emplace<AssetsState>().load(); }

    // The expected location is spelled out here instead of being asked from the code under test,
    // so a changed directory name makes the tests fail.
    fs::path root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path folder() const { return root() / "assets"; }

    // For commands that must succeed. On an error the text is reported with the command's name and
    // null is returned, so the calling test continues with a null value.
    Json call(const std::string& name, Json payload = Json::object()) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error_text());
        return answer ? *answer : Json();
    }
    // The counterpart of call, for commands that must fail. An unexpected success is reported with
    // its answer and gives an empty string, which then also fails the comparison with the expected
    // text.
    std::string refusal(const std::string& name, Json payload) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_FALSE(answer) << name << " answered " << (answer ? dump_compact(*answer) : "");
        return answer ? "" : answer.error_text();
    }
    // Starts from an upload that is accepted and lets the given fields replace or extend it. A
    // case therefore differs from a good request only in the fields it names.
    Json save_payload(Json extra = Json::object()) {
        Json payload = {{"name", "Logo"}, {"ext", "png"}, {"base64Data", to_base64(png)}};
        for (auto& [key, value] : extra.items()) payload[key] = value;
        return payload;
    }
    // A new state shares no memory with the one in the harness, so what it returns can only come
    // from the files.
    std::vector<SavedAsset> reloaded() const {
        AssetsState state;
        state.load();
        return state.snapshot();
    }
    // A folder that does not exist counts as empty. Without that check the iterator would throw in
    // the tests where a refused upload never created the folder.
    std::size_t files_in_folder() const {
        if (!fs::exists(folder())) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
    }

    // The order of these members matters, as they are built from top to bottom: the directory, the
    // variable pointing into it, the harness, then the picture written into the directory. They
    // are destroyed in reverse, so the directory outlives everything that uses it.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{asset_commands()};
    // The source picture lies directly in the temporary directory, beside data, and so does not
    // count in files_in_folder.
    std::string png = picture_bytes(home.path(), "logo.png", 1);
};

TEST_F(AssetsTest, SavedPictureIsFirstEverywhereWithItsExactBytes) {
    call("save_asset", save_payload({{"name", "Antigo"}}));
    // Drops the event of the first save, so that the single event counted below belongs to the
    // second.
    harness.take_events();
    // The name is trimmed to "Logo". The extension ".PNG" loses its dot and its capitals, which
    // makes the stored file name the id followed by ".png".
    const Json saved = call("save_asset", save_payload({{"name", " Logo "}, {"ext", ".PNG"}}));
    const std::string id = saved["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(saved["name"], "Logo");
    EXPECT_EQ(saved["kind"], "image");
    EXPECT_EQ(saved["file"], id + ".png");
    EXPECT_TRUE(saved["createdAt"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(read_test_file(folder() / (id + ".png")), png);
    // width and height are written as null when absent, in the answer and in the store
    EXPECT_TRUE(saved.contains("width") && saved["width"].is_null());
    EXPECT_FALSE(saved.contains("imageConfig"));
    const std::string stored = read_test_file(root() / "assets.json");
    // The space after the colon also shows that the store is written in the indented form, unlike
    // the compact text used in messages.
    EXPECT_NE(stored.find("\"width\": null"), std::string::npos) << stored;
    EXPECT_FALSE(stored.ends_with("\n"));

    const Json list = call("list_assets");
    // Asserted and not just expected, because the lines below index both elements.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], saved);
    EXPECT_EQ(list[1]["name"], "Antigo");
    const auto events = harness.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "assets://changed");
    // The event carries the complete list, the same as list_assets answers, and not only the new
    // record.
    EXPECT_EQ(events[0].second, list);
    EXPECT_EQ(records::write_json(reloaded()), list);
}

TEST_F(AssetsTest, KindFollowsTheExtensionUnlessGiven) {
    const std::string gif = picture_bytes(home.path(), "moving.gif", 3);
    // A null kind here means that the field is left out of the request; the loop below adds it
    // only when there is a value.
    struct Case {
        const char* ext;
        Json kind;
        const char* expected;
    };
    // Without a kind, "GIF" is lower-cased and gives "gif", while "gifs" gives "image" because the
    // whole extension has to match. A given kind wins over the extension, as "gif" with "image"
    // shows. A kind may also be written as an object with the variant as its key and null as its
    // value.
    for (const Case& c : {Case{"GIF", nullptr, "gif"}, Case{"gif", "image", "image"},
                          Case{" .Gif", Json{{"text", nullptr}}, "text"}, Case{"gifs", nullptr, "image"}}) {
        Json payload = save_payload({{"ext", c.ext}, {"base64Data", to_base64(gif)}});
        if (!c.kind.is_null()) payload["kind"] = c.kind;
        EXPECT_EQ(call("save_asset", payload)["kind"], c.expected) << c.ext;
    }
    EXPECT_NE(refusal("save_asset", save_payload({{"kind", "video"}})).find("unknown variant `video`"),
              std::string::npos);
}

// The layer records are checked for form only and handed back unchanged.
TEST_F(AssetsTest, LayerRecordsReadingTable) {
    // These six fields are enough for an accepted text record. The cases below take one away,
    // change one or add one.
    const Json text = {{"text", "Oi"},      {"fontFamily", "sans-serif"}, {"fontSize", 24},
                       {"fontWeight", 700}, {"textColor", "#ffffff"},     {"textAlign", "center"}};
    // Works on a copy, so a change made for one case does not reach the next. The key may be new,
    // such as colorRanges, or replace one of the six.
    auto with = [&](const char* key, Json value) {
        Json record = text;
        record[key] = std::move(value);
        return record;
    };
    Json no_align = text;
    no_align.erase("textAlign");

    struct Refused {
        const char* key;
        Json value;
        const char* text;
    };
    // The messages are compared whole, as they name the argument, the command and the reason. An
    // integer field refuses 700.0 although its value is whole, whereas the number 24 is accepted
    // below for fontSize and becomes 24.0. A record may also come as an array of values in field
    // order: three are too few here, while the six in the table below are enough.
    const std::vector<Refused> refused{
        {"textConfig", no_align,
         "invalid args `textConfig` for command `save_asset`: missing field `textAlign`"},
        {"textConfig", with("fontWeight", 700.0),
         "invalid args `textConfig` for command `save_asset`: invalid type: floating point `700.0`, expected "
         "u32"},
        {"textConfig", with("fontWeight", -1),
         "invalid args `textConfig` for command `save_asset`: invalid value: integer `-1`, expected u32"},
        {"textConfig", with("text", nullptr),
         "invalid args `textConfig` for command `save_asset`: invalid type: null, expected a string"},
        {"textConfig", with("colorRanges", Json::array({nullptr})),
         "invalid args `textConfig` for command `save_asset`: invalid type: null, expected struct "
         "TextColorRange"},
        {"textConfig", Json::array({"Oi", "serif", 24}),
         "invalid args `textConfig` for command `save_asset`: invalid length 3, expected struct TextConfig "
         "with 14 "
         "elements"},
        {"shapeConfig", true,
         "invalid args `shapeConfig` for command `save_asset`: invalid type: boolean `true`, expected struct "
         "ShapeConfig"},
        {"shapeConfig", "rectangle",
         "invalid args `shapeConfig` for command `save_asset`: invalid type: string \"rectangle\", expected "
         "struct "
         "ShapeConfig"},
        {"imageConfig",
         {{"radiusTL", "0.1"}},
         "invalid args `imageConfig` for command `save_asset`: invalid type: string \"0.1\", expected f64"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(refusal("save_asset", save_payload({{r.key, r.value}})), r.text) << dump_compact(r.value);
    // A badly formed record is refused before anything is written, so there is no picture without
    // a record, no store and no event.
    EXPECT_EQ(files_in_folder(), 0u);
    EXPECT_FALSE(fs::exists(root() / "assets.json"));
    EXPECT_TRUE(harness.take_events().empty());

    struct Kept {
        const char* key;
        Json value;
        const char* written;
    };
    // The expected text fixes both the order of the fields and the form of the numbers. A colour
    // range sent as color, end, start comes back as start, end, color, and its 10 to 2 is not
    // reordered or refused. An empty colorRanges stays as [], a null one disappears, and
    // letterSpacing is not written back.
    const std::vector<Kept> kept{
        {"textConfig", with("letterSpacing", 2),
         R"({"text":"Oi","fontFamily":"sans-serif","fontSize":24.0,"fontWeight":700,"textColor":"#ffffff",)"
         R"("textAlign":"center"})"},
        {"textConfig", with("colorRanges", Json::array()),
         R"({"text":"Oi","fontFamily":"sans-serif","fontSize":24.0,"fontWeight":700,"textColor":"#ffffff",)"
         R"("textAlign":"center","colorRanges":[]})"},
        {"textConfig", with("colorRanges", nullptr),
         R"({"text":"Oi","fontFamily":"sans-serif","fontSize":24.0,"fontWeight":700,"textColor":"#ffffff",)"
         R"("textAlign":"center"})"},
        {"textConfig", with("colorRanges", Json::array({{{"color", "#f00"}, {"end", 2}, {"start", 10}}})),
         R"({"text":"Oi","fontFamily":"sans-serif","fontSize":24.0,"fontWeight":700,"textColor":"#ffffff",)"
         R"("textAlign":"center","colorRanges":[{"start":10,"end":2,"color":"#f00"}]})"},
        {"textConfig", Json::array({"Oi", "serif", 24, 600, "#fff", "left"}),
         R"({"text":"Oi","fontFamily":"serif","fontSize":24.0,"fontWeight":600,"textColor":"#fff","textAlign":"left"})"},
        {"shapeConfig",
         {{"color", "#3b82f6"}, {"shapeVariant", "rectangle"}},
         R"({"shapeVariant":"rectangle","color":"#3b82f6"})"},
        {"imageConfig", Json::object(), "{}"},
        {"imageConfig",
         {{"shadowOpacity", 1}, {"borderRadius", 0.5}},
         R"({"borderRadius":0.5,"shadowOpacity":1.0})"},
    };
    for (const Kept& k : kept) {
        const Json saved = call("save_asset", save_payload({{k.key, k.value}}));
        EXPECT_EQ(dump_compact(saved[k.key]), k.written) << dump_compact(k.value);
        // A new asset goes to the front, so the first reloaded record is the one just saved.
        EXPECT_EQ(records::write_json(reloaded().front())[k.key], saved[k.key]);
    }
    // A null configuration counts as one not given and leaves no key behind.
    EXPECT_FALSE(call("save_asset", save_payload({{"imageConfig", nullptr}})).contains("imageConfig"));
}

TEST_F(AssetsTest, BadUploadsAreRefusedAndWriteNothing) {
    const std::string data = to_base64(png);
    // The text is compared as a prefix. Where it ends in a colon and a space, the reason from the
    // decoder has to follow.
    struct Case {
        Json extra;
        std::string text;
    };
    // "..." is empty once its dots are stripped and so gets the message for an empty extension,
    // while separators, control characters and 17 letters get the one for an invalid extension.
    // The decoder is strict: it takes no data URL prefix, no line break, no "-" or "_" from the
    // URL alphabet, and no "QUJ", whose three characters lack the padding to four. The string with
    // a zero byte needs its explicit length, or it would end at "p".
    const std::vector<Case> cases{
        {{{"name", "   "}}, "Nome do asset vazio"},
        {{{"name", "  "}, {"ext", "..."}}, "Nome do asset vazio"},  // the name is checked first
        {{{"ext", "..."}}, "Extensão do asset vazia"},
        {{{"ext", " . "}}, "Extensão do asset vazia"},
        {{{"ext", "png/../x"}}, "Extensão do asset inválida"},
        {{{"ext", "p\\ng"}}, "Extensão do asset inválida"},
        {{{"ext", std::string("p\0g", 3)}}, "Extensão do asset inválida"},
        {{{"ext", "p\tg"}}, "Extensão do asset inválida"},
        {{{"ext", std::string(17, 'x')}}, "Extensão do asset inválida"},
        {{{"base64Data", ""}}, "Arquivo de asset vazio"},
        {{{"base64Data", "data:image/png;base64," + data}}, "Erro ao decodificar asset: "},
        {{{"base64Data", data.substr(0, 8) + "\n" + data.substr(8)}}, "Erro ao decodificar asset: "},
        {{{"base64Data", "-_8="}}, "Erro ao decodificar asset: "},
        {{{"base64Data", "QUJ"}}, "Erro ao decodificar asset: "},
    };
    for (const Case& c : cases) {
        const std::string text = refusal("save_asset", save_payload(c.extra));
        EXPECT_TRUE(text.starts_with(c.text)) << dump_compact(c.extra) << ": " << text;
        if (c.text.ends_with(": ")) {
            EXPECT_GT(text.size(), c.text.size()) << "the decoder says why";
        }
    }
    EXPECT_EQ(files_in_folder(), 0u);
    EXPECT_FALSE(fs::exists(root() / "assets.json"));
    EXPECT_TRUE(harness.take_events().empty());
    // Sixteen letters are the longest extension accepted, one fewer than the refused case above.
    // The file name then has 53 characters: 36 for the id, 1 for the dot and 16 for the extension.
    EXPECT_EQ(
        call("save_asset", save_payload({{"ext", std::string(16, 'x')}}))["file"].get<std::string>().size(),
        36u + 1 + 16);
}

TEST_F(AssetsTest, RenameTransformsAndDelete) {
    const Json saved = call("save_asset", save_payload({{"imageConfig", {{"borderWidth", 2}}}}));
    const std::string id = saved["id"];
    harness.take_events();

    // The id is unknown and the name is blank, so the answer shows that the name is checked before
    // the id is looked up.
    EXPECT_EQ(refusal("rename_asset", {{"id", "nada"}, {"newName", "  "}}), "Nome vazio");
    EXPECT_EQ(refusal("rename_asset", {{"id", "nada"}, {"newName", "Outro"}}), "Asset não encontrado");
    // The first eight characters of a real id do not find it; ids are compared whole.
    EXPECT_EQ(refusal("rename_asset", {{"id", id.substr(0, 8)}, {"newName", "Outro"}}),
              "Asset não encontrado");
    EXPECT_EQ(call("rename_asset", {{"id", id}, {"newName", " Novo "}}), Json(nullptr));
    EXPECT_EQ(call("list_assets")[0]["name"], "Novo");

    // The transforms are required: both a null and a missing value are refused, unlike
    // imageConfig, which may be left out.
    const std::string transforms_error =
        refusal("update_asset_transforms", {{"id", id}, {"transforms", nullptr}});
    EXPECT_TRUE(
        transforms_error.starts_with("invalid args `transforms` for command `update_asset_transforms`"))
        << transforms_error;
    EXPECT_TRUE(refusal("update_asset_transforms", {{"id", id}}).starts_with("invalid args `transforms`"));
    EXPECT_EQ(refusal("update_asset_transforms", {{"id", "nada"}, {"transforms", Json::object()}}),
              "Asset não encontrado");
    // An empty object is a valid value. As this call has no imageConfig, the stored border width
    // has to survive it.
    call("update_asset_transforms", {{"id", id}, {"transforms", Json::object()}});
    Json stored = call("list_assets")[0];
    EXPECT_EQ(stored["transforms"], Json::object());
    EXPECT_EQ(stored["imageConfig"], Json::parse(R"({"borderWidth":2.0})")) << "kept without imageConfig";
    // Here the imageConfig is given, and it replaces the stored one as a whole: {} removes the
    // border width. Nested transform fields are kept and the unknown key is dropped.
    call("update_asset_transforms",
         {{"id", id},
          {"transforms", {{"opacity", 0.5}, {"transition", {{"inKind", "fade"}}}, {"unknown", 1}}},
          {"imageConfig", Json::object()}});
    stored = call("list_assets")[0];
    EXPECT_EQ(stored["transforms"]["opacity"], 0.5);
    EXPECT_EQ(stored["transforms"]["transition"]["inKind"], "fade");
    EXPECT_FALSE(stored["transforms"].contains("unknown"));
    EXPECT_EQ(stored["imageConfig"], Json::object());
    // The refused calls in between must not have added any events of their own.
    EXPECT_EQ(harness.take_events().size(), 3u);  // rename and two transform updates

    const std::string before = read_test_file(root() / "assets.json");
    // Deleting an id that does not exist is no error. The store stays the same byte for byte, yet
    // the list is still announced once.
    EXPECT_EQ(call("delete_asset", {{"id", "nada"}}), Json(nullptr));
    EXPECT_EQ(read_test_file(root() / "assets.json"), before);
    EXPECT_EQ(harness.take_events().size(), 1u);
    EXPECT_EQ(call("delete_asset", {{"id", id}}), Json(nullptr));
    EXPECT_FALSE(fs::exists(folder() / saved["file"].get<std::string>()));
    EXPECT_EQ(call("list_assets"), Json::array());
    // The last deletion leaves a store with an empty array, not a missing file.
    EXPECT_EQ(read_test_file(root() / "assets.json"), "[]");
}

TEST_F(AssetsTest, UpdateFileChecksTheNameFirstAndReplacesThePictureWhole) {
    const Json saved = call("save_asset", save_payload({{"accentColor", ""}, {"width", 16}}));
    EXPECT_EQ(saved["accentColor"], "") << "an empty colour is kept when saving";
    const std::string id = saved["id"];
    // The path is taken once from the saved record and used for the whole test, since an update
    // keeps the file name.
    const fs::path file = folder() / saved["file"].get<std::string>();
    harness.take_events();

    // A refused name changes nothing: neither the picture nor the record.
    EXPECT_EQ(refusal("update_asset_file",
                      {{"id", id}, {"base64Data", to_base64("jpeg bytes")}, {"width", 99}, {"name", "  "}}),
              "Nome vazio");
    EXPECT_EQ(read_test_file(file), png);
    // The refused request also carried a width of 99, so 16 shows that none of its fields were
    // applied.
    EXPECT_EQ(call("list_assets")[0]["width"], 16);
    EXPECT_EQ(refusal("update_asset_file", {{"id", "nada"}, {"base64Data", to_base64("x")}}),
              "Asset não encontrado");
    EXPECT_EQ(refusal("update_asset_file", {{"id", id}, {"base64Data", ""}}), "Arquivo de asset vazio");
    EXPECT_TRUE(harness.take_events().empty());

    // Only the fields sent are changed: the height becomes 9 while the width stays 16. The bytes
    // are stored as they come, here plain text under a name ending in .png, and the whole numbers
    // of the position come back as 10.0 and 1.0.
    const Json changed =
        call("update_asset_file", {{"id", id},
                                   {"base64Data", to_base64("jpeg bytes")},
                                   {"height", 9},
                                   {"accentColor", "#ff0000"},
                                   {"position", {{"x", 10}, {"y", 0}, {"width", 1}, {"height", 1}}}});
    EXPECT_EQ(read_test_file(file), "jpeg bytes");
    EXPECT_EQ(changed["file"], saved["file"]);
    EXPECT_EQ(changed["createdAt"], saved["createdAt"]);
    EXPECT_EQ(changed["width"], 16);
    EXPECT_EQ(changed["height"], 9);
    EXPECT_EQ(changed["accentColor"], "#ff0000");
    EXPECT_EQ(dump_compact(changed["position"]), R"({"x":10.0,"y":0.0,"width":1.0,"height":1.0})");
    // The accent colour is absent here and so remains. In the next call it is an empty string,
    // which removes it, whereas the save at the start kept the empty string.
    EXPECT_EQ(call("update_asset_file", {{"id", id}, {"base64Data", to_base64("b")}})["accentColor"],
              "#ff0000");
    EXPECT_FALSE(call("update_asset_file", {{"id", id}, {"base64Data", to_base64("b")}, {"accentColor", ""}})
                     .contains("accentColor"));
    const auto events = harness.take_events();
    // One event for each of the three accepted updates; the last one must match the present list.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().second, call("list_assets"));
    std::size_t leftovers = files_in_folder();
    EXPECT_EQ(leftovers, 1u) << "no temporary file is left beside the picture";
}

TEST_F(AssetsTest, DamagedStoreKeepsTheReadableEntriesAndIsKeptAside) {
    const Json entry = {{"id", "a"}, {"name", "A"}, {"file", "a.png"}, {"kind", "image"}, {"createdAt", "t"}};
    // Makes one entry that differs from the good one in a single field. A discarded value, which
    // cannot occur in real JSON, is the signal to remove the field.
    auto variant = [&](const char* key, Json value) {
        Json e = entry;
        if (value.is_discarded())
            e.erase(key);
        else
            e[key] = std::move(value);
        return e;
    };
    // Three of the eight elements can be read: "1", "3" and the one written as an array, whose
    // sixth value gives the width 5. The others are dropped for a missing createdAt, a kind with a
    // capital letter, two file names that are not plain names, and a position without a height.
    Json stored =
        Json::array({variant("id", "1"), variant("createdAt", Json(Json::value_t::discarded)),
                     variant("id", "3"), variant("kind", "Image"), variant("file", ".."),
                     variant("file", "x/y.png"), variant("position", {{"x", 1}, {"y", 1}, {"width", 1}}),
                     Json::array({"4", "Quatro", "4.gif", "gif", "t", 5, nullptr})});
    write_test_file(root() / "assets.json", dump_pretty(stored));
    // The fixture loaded the state before this file existed, so it has to be loaded again to see
    // the damaged entries.
    harness.states.get<AssetsState>().load();
    const Json list = call("list_assets");
    ASSERT_EQ(list.size(), 3u) << dump_compact(list);
    EXPECT_EQ(list[0]["id"], "1");
    EXPECT_EQ(list[1]["id"], "3");
    EXPECT_EQ(list[2]["id"], "4");
    EXPECT_EQ(list[2]["width"], 5);

    // The rename saves the store, which now holds only the three readable entries. The old text
    // must therefore be found in one file beside it, unchanged.
    call("rename_asset", {{"id", "3"}, {"newName", "Três"}});
    std::vector<fs::path> aside;
    for (const auto& f : fs::directory_iterator(root()))
        if (f.path().filename().string().starts_with("assets.json.corrupt-")) aside.push_back(f.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_test_file(aside[0]), dump_pretty(stored));
    EXPECT_EQ(reloaded().size(), 3u);

    // An object instead of an array, a text that breaks off and an empty file all load as an empty
    // list.
    for (const char* text : {"{\"id\": \"1\"}", "[{\"id\": ", ""}) {
        write_test_file(root() / "assets.json", text);
        EXPECT_TRUE(reloaded().empty()) << text;
    }
}

TEST_F(AssetsTest, GroupsAreKeptInTheNormalFormWithoutAnEvent) {
    EXPECT_EQ(call("get_asset_groups"), Json::array());
    // Groups may hold any JSON values as long as they form an array. Object keys come back sorted,
    // and numbers in their normal form: 1.50 as 1.5 and 1e2 as 100.0.
    call("set_asset_groups",
         {{"groups", Json::parse(R"([1, "a", {"name": "x", "id": 2, "n": 1.50, "e": 1e2}])")}});
    const Json groups = call("get_asset_groups");
    EXPECT_EQ(dump_compact(groups), R"([1,"a",{"e":100.0,"id":2,"n":1.5,"name":"x"}])");
    const std::string file = read_test_file(root() / "asset_groups.json");
    EXPECT_TRUE(file.starts_with("[\n  1,\n  \"a\",\n  {\n    \"e\"")) << file;
    EXPECT_TRUE(harness.take_events().empty());

    // An object in place of the array is refused, and the file from the accepted call stays as it
    // was.
    EXPECT_TRUE(refusal("set_asset_groups", {{"groups", {{"a", 1}}}}).starts_with("invalid args `groups`"));
    EXPECT_EQ(read_test_file(root() / "asset_groups.json"), file);
    // Reading a damaged file answers an empty list and no error.
    for (const char* text : {"{\"a\": 1}", "not json"}) {
        write_test_file(root() / "asset_groups.json", text);
        EXPECT_EQ(call("get_asset_groups"), Json::array()) << text;
    }
}

TEST_F(AssetsTest, DamagedGroupsAreKeptAsideBeforeTheyAreReplaced) {
    fs::create_directories(root());
    // The flag says whether the groups are read before they are replaced. The copy must be made
    // either way, so it cannot depend on an earlier read having noticed the damage.
    const std::pair<const char*, bool> cases[] = {{"not json", false}, {"{\"a\": 1}", true}};
    for (const auto& [text, read_first] : cases) {
        // The prefix matches both the file and its copies, so each round starts with none and the
        // one copy counted below is its own.
        for (const auto& f : fs::directory_iterator(root()))
            if (f.path().filename().string().starts_with("asset_groups.json")) fs::remove(f.path());
        write_test_file(root() / "asset_groups.json", text);
        if (read_first) {
            EXPECT_EQ(call("get_asset_groups"), Json::array());
        }
        call("set_asset_groups", {{"groups", Json::array({"g"})}});
        std::vector<fs::path> aside;
        for (const auto& f : fs::directory_iterator(root()))
            if (f.path().filename().string().starts_with("asset_groups.json.corrupt-"))
                aside.push_back(f.path());
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(read_test_file(aside[0]), text);
        EXPECT_EQ(call("get_asset_groups"), Json::array({"g"}));
    }
    // A whole file is replaced without a copy.
    call("set_asset_groups", {{"groups", Json::array({"h"})}});
    // The copy from the last round is still there, so a count of one means that this save added
    // none.
    std::size_t copies = 0;
    for (const auto& f : fs::directory_iterator(root()))
        copies += f.path().filename().string().starts_with("asset_groups.json.corrupt-");
    EXPECT_EQ(copies, 1u);
}

TEST_F(AssetsTest, PathIsCreatedAndAnUnresolvableRootIsReported) {
    // Asking for the path also creates the folder, which did not exist until now.
    EXPECT_EQ(call("get_assets_path"), folder().string());
    EXPECT_TRUE(fs::is_directory(folder()));
    // These override the fixture's value until the test ends. As the first call has just
    // succeeded, the refusals show that the root is worked out again for each command and not
    // remembered.
    qv::testing::ScopedEnv no_data_home{"XDG_DATA_HOME", ""};
    qv::testing::ScopedEnv no_home{"HOME", ""};
    EXPECT_EQ(refusal("get_assets_path", Json::object()), "HOME não disponível");
    EXPECT_EQ(refusal("save_asset", save_payload()), "HOME não disponível");
    EXPECT_EQ(refusal("set_asset_groups", {{"groups", Json::array()}}), "HOME não disponível");
    // Reading the groups does not report the missing root but answers an empty list.
    EXPECT_EQ(call("get_asset_groups"), Json::array());
}

}  // namespace
}  // namespace qv::assets
