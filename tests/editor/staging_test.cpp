// "stage_editor_file" and "cleanup_editor_source" through the real dispatcher on a throwaway data root.
#include <regex>

#include "editor/editor_fixture.h"
#include "editor/staging.h"

namespace qv::editor {
namespace {

using qv::testing::read_test_file;
using qv::testing::write_test_file;

using StagingTest = EditorCommandsTest;

// The scope and extension are given with spaces, capitals and a leading dot. The name still comes
// out as "asset-….png", so both values are normalised before they become part of the file name.
TEST_F(StagingTest, WritesTheDecodedBytesUnderANewStagingName) {
    std::string bytes;
    // Multiplying by 7, which shares no factor with 256, makes any 256 consecutive values of i
    // give 256 different bytes. The payload therefore includes NUL and bytes above 0x7F, which
    // text handling would damage.
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>(i * 7));
    auto answer =
        call("stage_editor_file", {{"scope", " Asset "}, {"ext", ".PNG"}, {"base64Data", to_base64(bytes)}});
    ASSERT_TRUE(answer) << answer.error_text();
    const fs::path path = answer->get<std::string>();
    EXPECT_EQ(path.parent_path(), staging());
    // The pattern is a lowercase version 4 UUID: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        path.filename().string(),
        std::regex("asset-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png")))
        << path;
    EXPECT_TRUE(is_staging_name(path.filename().string()));
    // Comparing digests proves the content is equal without printing 5000 raw bytes when it fails.
    EXPECT_EQ(sha256_hex(read_test_file(path)), sha256_hex(bytes));

    // The same bytes again make a second file; nothing is reused.
    const fs::path again = stage(bytes, "mp3", "AUDIO");
    EXPECT_NE(again, path);
    EXPECT_TRUE(again.filename().string().starts_with("audio-")) << again;
    EXPECT_EQ(entries_of(staging()).size(), 2u);
}

// One table drives the refusals, and the folder check after the loop covers all of them together.
TEST_F(StagingTest, RefusalsWriteNothing) {
    struct Case {
        const char* scope;
        const char* ext;
        std::string data;
        std::string text;  // the whole answer, or its beginning when it ends with ": "
    };
    const std::string good = to_base64("png bytes");
    // The order of checks shows in the answers: "..." comes with bad base64 but is reported as an
    // empty extension, so the extension is judged before the data is decoded. The scope is echoed
    // as it was sent, hence the two spaces before "video". The last three rows show that decoding
    // is strict: a line break inside the text, missing padding ("Zm9vYg" has six characters) and a
    // data URL prefix are each refused.
    const Case cases[] = {
        {"assets", "png", good, "Escopo inválido para staging: assets"},
        {" video", "png", good, "Escopo inválido para staging:  video"},
        {"asset", "...", "not base64 at all", "Extensão vazia"},
        {"asset", " . ", good, "Extensão vazia"},
        {"asset", "p/ng", good, "Extensão inválida para staging: p/ng"},
        {"asset", "../x", good, "Extensão inválida para staging: ../x"},
        {"asset", "abcdefghijk", good, "Extensão inválida para staging: abcdefghijk"},
        {"asset", "png", "", "Arquivo vazio"},
        {"asset", "png", good.substr(0, 4) + "\n" + good.substr(4), "Erro ao decodificar arquivo: "},
        {"asset", "png", "Zm9vYg", "Erro ao decodificar arquivo: "},
        {"asset", "png", "data:image/png;base64," + good, "Erro ao decodificar arquivo: "},
    };
    for (const auto& c : cases) {
        auto answer = call("stage_editor_file", {{"scope", c.scope}, {"ext", c.ext}, {"base64Data", c.data}});
        ASSERT_FALSE(answer) << c.scope << " " << c.ext;
        // A decode error ends with a detail that is not pinned here, so just its fixed beginning
        // is compared.
        if (c.text.ends_with(": "))
            EXPECT_TRUE(answer.error_text().starts_with(c.text)) << answer.error_text();
        else
            EXPECT_EQ(answer.error_text(), c.text);
    }
    // Even the staging folder is absent, so a refusal comes before the folder is created.
    EXPECT_FALSE(fs::exists(staging()));

    // Leaving the key out is not the same as sending an empty string: the argument check answers,
    // not "Arquivo vazio".
    auto missing = call("stage_editor_file", {{"scope", "asset"}, {"ext", "png"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(),
              "invalid args `base64Data` for command `stage_editor_file`: command stage_editor_file missing "
              "required key base64Data");
}

TEST_F(StagingTest, CleanupRemovesOnlyCompiledSources) {
    const fs::path compiled = content() / ".editor_compiled";
    write_test_file(compiled / "x.mp4", "v");
    write_test_file(compiled / "keep.mp4", "v");
    write_test_file(content() / "other" / "x", "v");
    write_test_file(content() / "library.json", "[]");
    // On Linux a backslash is an ordinary character, so this is one file directly in the content
    // folder, not "x" inside ".editor_compiled".
    write_test_file(content() / ".editor_compiled\\x", "v");
    fs::create_directories(compiled / "empty");
    // These paths must all be ignored. Some name things outside the folder, some name the folder
    // itself or a directory in it, and two reach keep.mp4 by a spelling other than the plain
    // ".editor_compiled/" prefix.
    for (const char* rel : {"other/x", ".editor_compiled/../library.json", ".editor_compiled",
                            ".editor_compiled/", ".editor_compiled\\x", "/.editor_compiled/keep.mp4",
                            ".editor_compiled/empty", "./.editor_compiled/keep.mp4", ""}) {
        auto answer = call("cleanup_editor_source", {{"rel", rel}});
        // An ignored path still answers success with null, so the caller cannot tell it from a
        // removal.
        ASSERT_TRUE(answer) << rel;
        EXPECT_TRUE(answer->is_null());
    }
    EXPECT_EQ(entries_of(compiled), (std::vector<std::string>{"empty", "keep.mp4", "x.mp4"}));
    EXPECT_TRUE(fs::exists(content() / "other" / "x"));
    EXPECT_TRUE(fs::exists(content() / "library.json"));
    EXPECT_TRUE(fs::exists(content() / ".editor_compiled\\x"));

    // The second round names a file that is already gone and must succeed as well. The surrounding
    // spaces are trimmed.
    for (int round = 0; round < 2; ++round) {
        auto answer = call("cleanup_editor_source", {{"rel", " .editor_compiled/x.mp4 "}});
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->is_null());
    }
    EXPECT_EQ(entries_of(compiled), (std::vector<std::string>{"empty", "keep.mp4"}));
}

TEST(StagedFiles, AreRegularFilesDirectlyInTheStagingFolder) {
    qv::testing::TempDir home;
    // The variable has to be set before the first is_staged_file call, because the staging folder
    // is looked up below it.
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
    const fs::path folder = home / "QuorVantoSoftware" / "editor_temp";
    const std::string name = "asset-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.png";
    write_test_file(folder / name, "p");
    write_test_file(folder / "sub" / name, "p");
    write_test_file(home / name, "p");
    // The link has a valid staging name and leads to a regular file, so it is refused for being a
    // link.
    fs::create_symlink(home / name, folder / ("audio-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.png"));
    EXPECT_TRUE(is_staged_file(folder / name));
    // The path is judged after ".." is resolved, so a detour through "sub" still counts as
    // directly inside.
    EXPECT_TRUE(is_staged_file(folder / "sub" / ".." / name));
    EXPECT_FALSE(is_staged_file(folder / "sub" / name));
    EXPECT_FALSE(is_staged_file(home / name));
    EXPECT_FALSE(is_staged_file(folder / "audio-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.png"));
    EXPECT_FALSE(is_staged_file(folder / "missing.png"));
    EXPECT_FALSE(is_staged_file(fs::path("QuorVantoSoftware/editor_temp") / name));

    EXPECT_TRUE(is_staging_name(name));
    // Each name breaks one rule: capital hex digits, an unlisted scope, no extension, a dot with
    // nothing after it, an underscore in place of a hyphen, and a name of another shape
    // altogether.
    for (const char* other :
         {"asset-0B6A2C1E-9F3D-4A5B-8C7D-112233445566.png", "video-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.png",
          "asset-0b6a2c1e-9f3d-4a5b-8c7d-112233445566", "asset-0b6a2c1e-9f3d-4a5b-8c7d-112233445566.",
          "asset-0b6a2c1e_9f3d-4a5b-8c7d-112233445566.png", "chat.json"})
        EXPECT_FALSE(is_staging_name(other)) << other;
}

}  // namespace
}  // namespace qv::editor
