/*
 * Checks the status report on the transcription tools by laying out files in a temporary tools
 * folder and comparing the JSON built from it. The report depends on what is on disk at the moment
 * of the call, so a test writes or removes files first and asks afterwards. The last two tests
 * need no folder: they look up model ids and validate language codes.
 */
#include "whisper/status.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "whisper/layout.h"
#include "whisper/models.h"

namespace qv::whisper {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_test_file;

class WhisperStatusTest : public ::testing::Test {
  protected:
    // Built afresh on each call, so a test can change the folder and ask again.
    Json status() const { return whisper_status_json(build_whisper_status_in(tools)); }

    TempDir dir;
    // Only a path, declared after `dir` because it is made from it. Nothing creates the folder
    // until a test writes into it.
    fs::path tools = dir / "data/tools";
};

TEST_F(WhisperStatusTest, NothingInstalledListsEveryModelInTableOrder) {
    // Compared as text, which fixes the order of the keys and of the models as well as their
    // values.
    const std::string expected =
        R"({"binaryInstalled":false,"installedVariant":null,"vadInstalled":false,"alignRuntimeInstalled":false,)"
        R"("alignLangs":[],"whisperPath":")" +
        (tools / "whisper").string() +
        R"(","models":[{"id":"tiny","label":"Tiny","approxBytes":77700000,"installed":false},)"
        R"({"id":"base","label":"Base","approxBytes":147900000,"installed":false},)"
        R"({"id":"small","label":"Small","approxBytes":487600000,"installed":false},)"
        R"({"id":"medium","label":"Medium","approxBytes":1533000000,"installed":false},)"
        R"({"id":"large-v3-turbo","label":"Large v3 Turbo","approxBytes":1624000000,"installed":false},)"
        R"({"id":"large-v3","label":"Large v3","approxBytes":3094000000,"installed":false}]})";
    EXPECT_EQ(dump_compact(status()), expected);
    EXPECT_FALSE(fs::exists(tools)) << "the status creates nothing";
}

TEST_F(WhisperStatusTest, AnUnresolvableToolsFolderReadsAsNothingInstalled) {
    // An error passed in place of the folder still gives a full report: an empty path, and all six
    // models listed.
    const Json unresolved = whisper_status_json(build_whisper_status_in(error("HOME não disponível")));
    EXPECT_EQ(unresolved["whisperPath"], "");
    EXPECT_EQ(unresolved["binaryInstalled"], false);
    EXPECT_EQ(unresolved["models"].size(), 6u);
}

TEST_F(WhisperStatusTest, TheVariantIsReadOnlyBesideAnInstalledProgram) {
    struct Case {
        const char* variant;
        bool program;
        Json expected;
    };
    // The text is trimmed, so " vulkan\n" reads as "vulkan". Blank text and bytes that are not
    // UTF-8 give null, and so does a good variant without the program.
    const Case cases[] = {
        {" vulkan\n", true, "vulkan"}, {"cpu", true, "cpu"},        {" \t\n", true, nullptr},
        {"vulkan", false, nullptr},    {"\xff\xfe", true, nullptr},
    };
    for (const auto& c : cases) {
        // Without this the program written by an earlier case would still be there for the one
        // that expects none.
        fs::remove_all(tools);
        write_test_file(whisper_dir(tools) / "variant.txt", c.variant);
        if (c.program) write_test_file(whisper_cli_path(tools), "program");
        const Json answer = status();
        EXPECT_EQ(answer["installedVariant"], c.expected) << c.variant;
        EXPECT_EQ(answer["binaryInstalled"], c.program) << c.variant;
    }
    // Without a variant file the installed program reports none.
    fs::remove(whisper_dir(tools) / "variant.txt");
    // Relies on the last case above having left its program in place.
    EXPECT_EQ(status()["installedVariant"], nullptr);
}

TEST_F(WhisperStatusTest, AFolderInPlaceOfTheProgramIsNotAProgram) {
    fs::create_directories(whisper_cli_path(tools));
    EXPECT_EQ(status()["binaryInstalled"], false);
    // Plain remove is enough, as the folder is empty.
    fs::remove(whisper_cli_path(tools));
    write_test_file(whisper_dir(tools) / "real-cli", "program");
    // The relative target is resolved from the link's own folder, which is why "real-cli" was
    // written there.
    fs::create_symlink("real-cli", whisper_cli_path(tools));
    EXPECT_EQ(status()["binaryInstalled"], true) << "a link to a file counts";
}

TEST_F(WhisperStatusTest, LanguagesAreFoldersHoldingAModelSorted) {
    // Written out of order, so the sorted answer cannot come from the order of creation.
    for (const char* lang : {"pt", "en", "es"})
        write_test_file(align_lang_dir(tools, lang) / "model.int8.onnx", "model");
    // A folder without the model file is no language, and neither is the loose file written next.
    write_test_file(align_lang_dir(tools, "de") / "vocab.json", "{}");
    write_test_file(align_dir(tools) / "notes", "not a language");
    write_test_file(onnxruntime_lib_path(tools), "runtime");
    const Json answer = status();
    EXPECT_EQ(answer["alignLangs"], Json::array({"en", "es", "pt"}));
    EXPECT_EQ(answer["alignRuntimeInstalled"], true);
}

TEST_F(WhisperStatusTest, OnlyFinishedModelsOfTheTableCount) {
    write_test_file(whisper_model_path(tools, "base"), "model");
    // Has its file in place, yet is not reported because the table has no such id.
    write_test_file(whisper_model_path(tools, "huge"), "model");
    // An unfinished download keeps its ".part" name and leaves "tiny" not installed.
    write_test_file(whisper_models_dir(tools) / "ggml-tiny.part", "half a model");
    write_test_file(vad_model_path(tools), "detector");
    const Json answer = status();
    std::vector<std::string> installed;
    for (const auto& model : answer["models"])
        if (model["installed"] == true) installed.push_back(model["id"]);
    EXPECT_EQ(installed, std::vector<std::string>{"base"});
    EXPECT_EQ(answer["vadInstalled"], true);
}

TEST(WhisperModels, IdsAreMatchedExactly) {
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(find_whisper_model("large-v3-turbo"), nullptr);
    EXPECT_EQ(find_whisper_model("large-v3-turbo")->label, "Large v3 Turbo");
    // Neither case nor a trailing space is forgiven.
    EXPECT_EQ(find_whisper_model("Tiny"), nullptr);
    EXPECT_EQ(find_whisper_model("tiny "), nullptr);
    EXPECT_EQ(unknown_model_text("huge"), "Modelo desconhecido: huge");
}

// Accepted are two or three lowercase letters, optionally followed by a hyphen and one longer tag
// of letters or digits. The samples show tags of 2 to 7 characters passing, and 1 and 9 failing.
TEST(WhisperLayout, LanguageCodesAreShortTags) {
    for (const char* good : {"pt", "en", "yue", "pt-BR", "zh-Hant", "es-419", "sr-Latn123"})
        EXPECT_TRUE(is_valid_language_code(good)) << good;
    // The code names a folder in align_lang_dir, so dots and slashes must not pass. "pt\n" shows
    // that the whole string has to match, not just its beginning.
    for (const char* bad : {"", "..", ".", "p", "port", "PT", "pt-", "pt-B", "pt-BRAZILIAN", "pt_BR",
                            "pt/../x", "../pt", "pt-BR-x", " pt", "pt\n"})
        EXPECT_FALSE(is_valid_language_code(bad)) << bad;
}

}  // namespace
}  // namespace qv::whisper
