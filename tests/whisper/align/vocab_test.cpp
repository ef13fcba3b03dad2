/*
 * Checks the way from a vocabulary's JSON to class ids and from a segment's times to sample
 * positions. The token table parses its vocabularies with parse_aligner_vocab, so a parsing fault
 * shows up there too. Word times play no part in the tokens, and a segment's words play none in
 * its window, so the helpers leave them at zero or empty.
 */
#include "whisper/align/vocab.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "whisper/align/window.h"

namespace qv::whisper {
namespace {

struct VocabCase {
    const char* name;
    const char* json;
    // The highest id plus one, not the number of entries: ids 1 and 2 alone give 3. Entries that
    // are not single characters count too, so "ab" at 7 gives 8.
    std::size_t classes;
    std::size_t blank;
    std::optional<std::size_t> separator;
    std::size_t characters;
};

TEST(ParseAlignerVocab, Table) {
    const std::vector<VocabCase> cases = {
        {"pad, separator and letters", R"({"<pad>": 0, "<s>": 1, "|": 4, "a": 5, "b": 6})", 7, 0, 4, 2},
        {"<blank> without <pad>", R"({"a": 0, "<blank>": 3, "b": 1})", 4, 3, std::nullopt, 2},
        {"<pad> wins over <blank>", R"({"<blank>": 3, "<pad>": 2, "a": 0})", 4, 2, std::nullopt, 1},
        {"neither: class 0", R"({"a": 1, "b": 2})", 3, 0, std::nullopt, 2},
        {"no separator", R"({"<pad>": 0, "a": 1})", 2, 0, std::nullopt, 1},
        {"the later duplicate counts", R"({"a": 1, "a": 9})", 10, 0, std::nullopt, 1},
        {"one character beyond ASCII", R"({"ç": 1, "ab": 7, "é": 2})", 8, 0, std::nullopt, 2},
    };
    for (const VocabCase& c : cases) {
        auto vocab = parse_aligner_vocab(c.json);
        ASSERT_TRUE(vocab) << c.name << ": " << vocab.error_text();
        EXPECT_EQ(vocab->classes, c.classes) << c.name;
        EXPECT_EQ(vocab->blank, c.blank) << c.name;
        EXPECT_EQ(vocab->separator, c.separator) << c.name;
        EXPECT_EQ(vocab->characters.size(), c.characters) << c.name;
        // The separator has its own field; as a character too, it could be spelled as part of a
        // word.
        EXPECT_FALSE(vocab->characters.contains(U'|')) << c.name;
    }
    // The table only counts characters; this looks up which of the two ids was kept.
    auto duplicate = parse_aligner_vocab(R"({"a": 1, "a": 9})");
    EXPECT_EQ(duplicate->characters.at(U'a'), 9u);
}

// Ids must be whole, non-negative numbers, so even 1.0 is refused. The last id is the largest
// 64-bit value: one more, as the class count needs, would wrap to 0.
TEST(ParseAlignerVocab, RefusesWhatIsNotAVocabulary) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"a float id", R"({"a": 1.0})"},
        {"a negative id", R"({"<pad>": -1, "a": 1})"},
        {"a text id", R"({"a": "1"})"},
        {"empty", "{}"},
        {"no single character", R"({"<pad>": 0, "|": 1, "ab": 2})"},
        {"not an object", "[1, 2]"},
        {"not JSON", "{\"a\": "},
        {"an id past every class count", R"({"a": 18446744073709551615})"},
    };
    for (const auto& [name, json] : cases) {
        auto vocab = parse_aligner_vocab(json);
        ASSERT_FALSE(vocab) << name;
        EXPECT_TRUE(vocab.error_text().starts_with("Vocabulário inválido"))
            << name << ": " << vocab.error_text();
    }
}

TEST(LoadAlignerVocab, ReadsTheFileAndRefusesAMissingOne) {
    testing::TempDir dir;
    testing::write_test_file(dir / "vocab.json", R"({"<pad>": 0, "a": 1})");
    auto vocab = load_aligner_vocab(dir / "vocab.json");
    ASSERT_TRUE(vocab) << vocab.error_text();
    EXPECT_EQ(vocab->classes, 2u);
    EXPECT_FALSE(load_aligner_vocab(dir / "missing.json"));
    // A folder exists but cannot be read as a file, which has to end in an error as well.
    EXPECT_FALSE(load_aligner_vocab(dir.path()));
}

std::vector<TranscriptWord> words_of(const std::vector<std::string>& texts) {
    std::vector<TranscriptWord> words;
    for (const std::string& text : texts) words.push_back({0, 0, text});
    return words;
}

struct TokenCase {
    const char* name;
    const char* vocab;
    std::vector<std::string> words;
    // Pairs of class id and word index; the separator belongs to no word.
    std::vector<AlignToken> expected;
};

TEST(SegmentTokens, Table) {
    const char* letters = R"({"<pad>": 0, "|": 1, "a": 2, "b": 3, "l": 4, "o": 5, "ç": 6})";
    const auto none = std::nullopt;
    // Word indexes count the dropped words too: "b,o!" is word 1 and "l." word 3, with a single
    // separator between them because "42" gives no tokens. The literal holding \xff is split
    // because the "b" after it is a hex digit and would join the escape.
    const std::vector<TokenCase> cases = {
        {"separator between words",
         letters,
         {"bola", "ab"},
         {{3, 0}, {5, 0}, {4, 0}, {2, 0}, {1, none}, {2, 1}, {3, 1}}},
        {"upper case through lower case",
         letters,
         {"BOLA", "Ço"},
         {{3, 0}, {5, 0}, {4, 0}, {2, 0}, {1, none}, {6, 1}, {5, 1}}},
        {"punctuation and digits dropped; a word with nothing left adds nothing",
         letters,
         {"—", "b,o!", "42", "l."},
         {{3, 1}, {5, 1}, {1, none}, {4, 3}}},
        {"no separator in the vocabulary", R"({"a": 1, "b": 2})", {"a", "b"}, {{1, 0}, {2, 1}}},
        {"a double letter stays two tokens", letters, {"olla"}, {{5, 0}, {4, 0}, {4, 0}, {2, 0}}},
        // U+0130 lower-cases to "i" and a combining dot above, two tokens.
        {"a letter whose lower case is two characters",
         R"({"i": 1, "\u0307": 2, "x": 3})",
         {"\u0130x"},
         {{1, 0}, {2, 0}, {3, 0}}},
        // Each character on its own: a capital sigma is the plain small sigma, never the final form.
        {"lower case takes no context", R"({"σ": 1, "ς": 2, "α": 3})", {"ΑΣ"}, {{3, 0}, {1, 0}}},
        {"invalid bytes are dropped",
         letters,
         {"a\xff"
          "b"},
         {{2, 0}, {3, 0}}},
        {"no words", letters, {}, {}},
    };
    for (const TokenCase& c : cases) {
        auto vocab = parse_aligner_vocab(c.vocab);
        ASSERT_TRUE(vocab) << c.name;
        EXPECT_EQ(segment_tokens(*vocab, words_of(c.words)), c.expected) << c.name;
    }
}

struct WindowCase {
    const char* name;
    double start;
    double end;
    std::size_t samples;
    SampleWindow expected;
};

// At 16000 samples a second, 0.15 s is 2400 samples: 1.0 to 2.0 s is 16000 to 32000, widened to
// 13600 to 34400. Only the end is held to the sound's length, so a start past any range gives a
// begin above the end; compare the two before subtracting, as they are unsigned.
TEST(SegmentWindow, Table) {
    const std::vector<WindowCase> cases = {
        {"0.15 s each side", 1.0, 2.0, 100000, {13600, 34400}},
        {"a 0.1 s segment gets 0.4 s", 1.0, 1.1, 100000, {13600, 20000}},
        {"clipped at 0", 0.05, 0.5, 100000, {0, 10400}},
        {"clipped to the sound", 5.0, 7.0, 96000, {77600, 96000}},
        {"a negative start counts as 0", -3.0, 0.1, 100000, {0, 4000}},
        {"times past any range", 1e30, 1e300, 5000, {SIZE_MAX, 5000}},
    };
    for (const WindowCase& c : cases) {
        TranscriptSegment segment{c.start, c.end, "s", {}};
        EXPECT_EQ(segment_window(segment, c.samples), c.expected) << c.name;
    }
    // Converting NaN to an integer is undefined in C++, so it needs an answer of its own.
    EXPECT_EQ(sample_index(std::nan("")), 0u);
}

}  // namespace
}  // namespace qv::whisper
