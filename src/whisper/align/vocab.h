#pragma once
// The character vocabulary of an alignment model ("vocab.json": token text → class id), and the tokens
// a segment's words spell in it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "whisper/transcript/transcript.h"

namespace qv::whisper {

struct AlignerVocab {
    std::size_t classes = 0;               // the largest id + 1: the width of one row of logits
    std::size_t blank = 0;                 // "<pad>", else "<blank>", else 0
    std::optional<std::size_t> separator;  // "|"
    std::unordered_map<char32_t, std::size_t> characters;  // one-character keys but "|"
};

// A JSON object of non-negative whole numbers (a later duplicate key counts) with a non-zero class count
// and at least one character; the error says which rule failed.
Result<AlignerVocab> parse_aligner_vocab(std::string_view text);
Result<AlignerVocab> load_aligner_vocab(const std::filesystem::path& path);

// A class id and the index of the word it spells; none for a separator.
struct AlignToken {
    std::size_t id = 0;
    std::optional<std::size_t> word;
    bool operator==(const AlignToken&) const = default;
};

// Each word's characters, lower-cased one by one (a character may become several), as the vocabulary
// knows them; characters it lacks are dropped. The separator, when there is one, goes before every word
// that keeps a token but the first.
std::vector<AlignToken> segment_tokens(const AlignerVocab& vocab, const std::vector<TranscriptWord>& words);

}  // namespace qv::whisper
