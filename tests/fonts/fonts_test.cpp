/*
 * Runs the font commands against a store folder and checks the answers, the change events and what
 * is left on disk. Each save sends a payload from save_payload, whose defaults describe a valid
 * TTF and which a test overrides key by key. One test loads a store file with broken records to
 * see which survive. Another skips the commands and gives hand-made headers straight to the
 * content check, where bounds can be set to the byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/commands.h"
#include "fonts/font_check.h"
#include "fonts/saved_font.h"
#include "support/base64_text.h"
#include "support/upload_store_fixture.h"

namespace qv::fonts {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_test_file;
using qv::testing::to_base64;
using qv::testing::write_test_file;

// Debian's fonts-font-awesome and fonts-dejavu-core.
const fs::path kAwesome = "/usr/share/fonts-font-awesome/fonts";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kUnsupported = "Tipo de arquivo não suportado. Aceitos: TTF, OTF, WOFF2, WOFF";

std::string font(const char* file) {
    return read_test_file(kAwesome / file);
}

class FontsTest : public qv::testing::UploadStoreTest<FontsState> {
  protected:
    FontsTest() : UploadStoreTest(font_commands(), "fonts", "fonts.json") {}

    Json save_payload(Json extra = Json::object()) {
        Json payload = {{"name", "Ícones"}, {"ext", "ttf"}, {"base64Data", to_base64(ttf)}};
        // A given key replaces its default and the others stay: {"ext", "woff"} alone still sends
        // the TTF bytes, which makes a mismatch.
        for (auto& [key, value] : extra.items()) payload[key] = value;
        return payload;
    }

    std::string ttf = font("fontawesome-webfont.ttf");
};

TEST_F(FontsTest, EachRealFontIsStoredUnderAFamilyOfItsOwn) {
    struct Case {
        std::string bytes;
        const char* ext;
        const char* stored_ext;
    };
    // The second column is what a caller may send and the third what is stored: " .WOFF2" becomes
    // "woff2", so outer spaces, the leading dot and the case are dropped.
    const std::vector<Case> cases{
        {ttf, "ttf", "ttf"},
        {font("FontAwesome.otf"), ".OTF", "otf"},
        {font("fontawesome-webfont.woff"), "woff", "woff"},
        {font("fontawesome-webfont.woff2"), " .WOFF2", "woff2"},
        {read_test_file(kDejaVu), "TTF", "ttf"},
    };
    for (const Case& c : cases) {
        const Json saved =
            call("save_font",
                 save_payload({{"name", " Ícones "}, {"ext", c.ext}, {"base64Data", to_base64(c.bytes)}}));
        const std::string id = saved["id"];
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(saved["name"], "Ícones");
        // File and family are both made from the id, so the five fonts saved here under one name
        // don't collide.
        EXPECT_EQ(saved["file"], id + "." + c.stored_ext);
        EXPECT_EQ(saved["syntheticFamily"], "usr-" + id);
        EXPECT_TRUE(saved["createdAt"].get<std::string>().ends_with("+00:00"));
        EXPECT_EQ(read_test_file(folder() / saved["file"].get<std::string>()), c.bytes);
        const Json list = call("list_fonts");
        // The newest font comes first, so each round finds its own at index 0.
        EXPECT_EQ(list[0], saved);
        // Taking the events also clears them, which is why every round expects exactly one.
        const auto events = harness.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "fonts://changed");
        // The event carries the whole list, so a listener needn't ask for it.
        EXPECT_EQ(events[0].second, list);
        EXPECT_EQ(reloaded(), list);
    }
    EXPECT_EQ(call("list_fonts").size(), cases.size());
    EXPECT_EQ(call("get_fonts_path"), Json(folder().string()));
}

TEST_F(FontsTest, RefusalsComeInOrderAndLeaveNothing) {
    const std::string woff = font("fontawesome-webfont.woff");
    const std::string woff2 = font("fontawesome-webfont.woff2");
    struct Case {
        // Laid over the valid defaults of save_payload, so a row names just the keys it spoils.
        Json extra;
        std::string text;
    };
    // Some rows break two rules to fix the order of the checks: a blank name wins over the
    // extension svg, and the extension wins over data that isn't base64.
    const std::vector<Case> cases{
        {{{"name", "  "}, {"ext", "svg"}}, "Nome da fonte vazio"},
        {{{"ext", "..."}}, "Extensão da fonte vazia"},
        {{{"ext", ".svg"}, {"base64Data", to_base64(font("fontawesome-webfont.svg"))}}, kUnsupported},
        {{{"ext", "eot"}, {"base64Data", to_base64(font("fontawesome-webfont.eot"))}}, kUnsupported},
        {{{"ext", "ttc"}}, kUnsupported},
        {{{"ext", "svg"}, {"base64Data", "%%%"}}, kUnsupported},  // the extension before the data
        {{{"ext", "ttf/.."}}, kUnsupported},
        {{{"base64Data", ""}}, "Arquivo de fonte vazio"},
        {{{"base64Data", "data:font/ttf;base64," + to_base64(ttf)}}, "Erro ao decodificar fonte: "},
        // The content has to be the font its extension names, whole.
        {{{"base64Data", to_base64(font("fontawesome-webfont.eot"))}}, "Arquivo de fonte inválido"},
        {{{"base64Data", to_base64(woff)}}, "Arquivo de fonte inválido"},
        {{{"ext", "woff2"}, {"base64Data", to_base64(ttf)}}, "Arquivo de fonte inválido"},
        {{{"ext", "woff"}, {"base64Data", to_base64(woff2)}}, "Arquivo de fonte inválido"},
        {{{"base64Data", to_base64("abc")}}, "Arquivo de fonte inválido"},
        {{{"base64Data", to_base64(ttf.substr(0, 100))}}, "Arquivo de fonte inválido"},
        {{{"base64Data", to_base64(ttf.substr(0, 1000))}}, "Arquivo de fonte inválido"},
        {{{"ext", "woff"}, {"base64Data", to_base64(woff.substr(0, woff.size() - 1))}},
         "Arquivo de fonte inválido"},
        {{{"ext", "woff2"}, {"base64Data", to_base64(woff2.substr(0, woff2.size() - 1))}},
         "Arquivo de fonte inválido"},
    };
    for (const Case& c : cases) {
        const std::string text = refusal("save_font", save_payload(c.extra));
        // The expected text is a prefix, as the decoding refusal goes on with a reason. The
        // payload is cut to 80 characters to keep a whole encoded font out of the failure message.
        EXPECT_TRUE(text.starts_with(c.text)) << dump_compact(c.extra).substr(0, 80) << ": " << text;
        if (c.text.ends_with(": ")) {
            EXPECT_GT(text.size(), c.text.size()) << "the decoder says why";
        }
    }
    // Checked after the loop, so a trace left by any of the refused saves would show.
    expect_untouched();
}

// Headers built by hand: the directory and every table it lists must lie inside the file.
TEST(FontCheck, TablesOutsideTheFileAreRefused) {
    // Builds a 12-byte header that announces one table, a 16-byte directory entry and 8 bytes of
    // table data, so the data starts at 28 and the file ends at 36.
    auto sfnt = [](std::uint32_t offset, std::uint32_t length) {
        // The length is given because the text starts with a zero byte, at which a plain C string
        // would end.
        std::string bytes("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
        bytes += "head";
        bytes += std::string(4, '\0');
        // Both numbers are written high byte first, as the font format wants: 28 becomes 00 00 00
        // 1C.
        for (std::uint32_t value : {offset, length})
            for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
        bytes += std::string(8, '\0');
        return bytes;  // 36 bytes
    };
    // 28 + 8 is 36, so the table ends exactly where the file does.
    EXPECT_TRUE(is_font_of_kind(sfnt(28, 8), "ttf"));
    // An empty table may start right at the end of the file, and this header also passes as otf.
    EXPECT_TRUE(is_font_of_kind(sfnt(36, 0), "otf"));
    // 28 + 9 is 37, one byte past the end.
    EXPECT_FALSE(is_font_of_kind(sfnt(28, 9), "ttf"));
    // In 32 bits this sum wraps round to 0x10, which would seem to lie inside the file.
    EXPECT_FALSE(is_font_of_kind(sfnt(0xFFFFFFF0u, 0x20), "ttf"));  // no wrap-around
    EXPECT_FALSE(is_font_of_kind(sfnt(28, 8), "woff"));
    EXPECT_FALSE(is_font_of_kind(sfnt(28, 8), "eot"));
    std::string no_tables = sfnt(28, 8);
    // Byte 5 is the low half of the big-endian table count, so the count goes from 1 to 0.
    no_tables[5] = 0;
    EXPECT_FALSE(is_font_of_kind(no_tables, "ttf"));
    std::string collection = sfnt(28, 8);
    // The tag is swapped for one of the same length, so the bounds stay valid and the tag alone
    // causes the refusal.
    collection.replace(0, 4, "ttcf");
    EXPECT_FALSE(is_font_of_kind(collection, "ttf"));
}

TEST_F(FontsTest, RenameDeleteAndStoreLoading) {
    const Json saved = call("save_font", save_payload());
    const std::string id = saved["id"];
    // Discards the event of the save, so that the check for no events below covers the refused
    // renames alone.
    harness.take_events();

    // The id is unknown too, so this shows that the name is checked before the font is looked up.
    EXPECT_EQ(refusal("rename_font", {{"id", "nada"}, {"newName", "   "}}), "Nome vazio");
    EXPECT_EQ(refusal("rename_font", {{"id", "nada"}, {"newName", "Outra"}}), "Fonte não encontrada");
    EXPECT_TRUE(harness.take_events().empty());
    EXPECT_EQ(call("rename_font", {{"id", id}, {"newName", " Nova "}}), nullptr);
    const Json renamed = call("list_fonts")[0];
    EXPECT_EQ(renamed["name"], "Nova");
    // A rename leaves family and file alone, as both come from the id.
    EXPECT_EQ(renamed["syntheticFamily"], saved["syntheticFamily"]);
    EXPECT_EQ(renamed["file"], saved["file"]);

    EXPECT_EQ(call("delete_font", {{"id", "nada"}}), nullptr);
    // One event comes from the rename and one from deleting an unknown id, which succeeds and
    // still announces the list.
    EXPECT_EQ(harness.take_events().size(), 2u);
    EXPECT_EQ(call("delete_font", {{"id", id}}), nullptr);
    EXPECT_EQ(files_in_folder(), 0u);
    EXPECT_EQ(read_test_file(store()), "[]");

    const Json good = {{"id", "a"},
                       {"name", "Boa"},
                       {"file", "a.ttf"},
                       {"syntheticFamily", "usr-a"},
                       {"createdAt", "2026-01-01T00:00:00+00:00"},
                       {"extra", 1}};
    Json no_family = good;
    no_family.erase("syntheticFamily");
    Json numeric_name = good;
    numeric_name["name"] = 7;
    // The good record stands between one that lacks a key and one with a number for a name, so a
    // load that gave up at the first bad record would lose it.
    write_test_file(store(), Json::array({no_family, good, numeric_name}).dump(2));
    harness.states.get<FontsState>().load();
    const Json list = call("list_fonts");
    ASSERT_EQ(list.size(), 1u);
    // Compared as text, which also fixes the order of the keys and shows that the unknown "extra"
    // is gone.
    EXPECT_EQ(
        dump_compact(list[0]),
        R"({"id":"a","name":"Boa","file":"a.ttf","syntheticFamily":"usr-a","createdAt":"2026-01-01T00:00:00+00:00"})");
    call("save_font", save_payload());
    // Two records were dropped in loading, so by the time the save has rewritten the store, the
    // earlier file has been kept aside, once.
    EXPECT_EQ(kept_aside(), 1u);
    EXPECT_EQ(reloaded().size(), 2u);
    // The new font went in front, which moves the surviving one to index 1.
    EXPECT_EQ(reloaded()[1], list[0]);
}

}  // namespace
}  // namespace qv::fonts
