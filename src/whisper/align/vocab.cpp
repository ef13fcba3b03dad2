/*
 * Reads a model's JSON vocabulary and spells transcript words as class ids. load_aligner_vocab
 * reads the file under a size limit and passes the text to parse_aligner_vocab, which sorts keys
 * into blank, separator and single characters and derives the class count. segment_tokens then
 * decodes each word from UTF-8, lower-cases it character by character and looks the results up in
 * that table, keeping the word's index beside each id so that aligned tokens can be traced back to
 * words.
 */
#include "whisper/align/vocab.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/json.h"
#include "base/utf8.h"
#include "records/named_file.h"

namespace qv::whisper {

namespace {

// A vocabulary is a few kilobytes; anything near this is not one.
constexpr std::uint64_t kMaxVocabBytes = 16 << 20;

// The one Unicode scalar value `text` consists of, if it is exactly one.
std::optional<char32_t> single_character(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    UChar32 c = 0;
    if (length == 0) return std::nullopt;
    // Decodes one character and moves `at` past it. A negative result means malformed UTF-8, and
    // an `at` short of the end means more text follows, so "ab" gives none.
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || at != length) return std::nullopt;
    return static_cast<char32_t>(c);
}

// Full lower-case mapping of one character on its own (no context, no locale's special rules).
void append_lower_case(UChar32 c, std::vector<char32_t>& out) {
    UChar source[2];
    std::int32_t source_length = 0;
    UBool failed = false;
    // The lower-casing call works on UTF-16, where a character takes one or two units.
    U16_APPEND(source, source_length, 2, c, failed);
    if (failed) return;
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
    // The returned length is what the full result needs, so it can exceed the buffer. The fallback
    // then maps one character to exactly one.
    if (U_FAILURE(status) || length > 8) {
        out.push_back(static_cast<char32_t>(u_tolower(c)));
        return;
    }
    // One character can yield several: U+0130 becomes "i" followed by the combining dot U+0307.
    for (std::int32_t at = 0; at < length;) {
        UChar32 mapped = 0;
        U16_NEXT(lowered, at, length, mapped);
        out.push_back(static_cast<char32_t>(mapped));
    }
}

}  // namespace

Result<AlignerVocab> parse_aligner_vocab(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return error("Vocabulário inválido: " + parsed.error_text());
    const Json& object = *parsed;
    if (!object.is_object()) return error("Vocabulário inválido: não é um objeto JSON");

    AlignerVocab vocab;
    std::optional<std::size_t> pad, blank;
    std::size_t largest = 0;
    bool any = false;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_number_unsigned())
            return error("Vocabulário inválido: o valor de \"" + utf8_lossy(key) +
                         "\" não é um número inteiro não negativo");
        const auto id = value.get<std::uint64_t>();
        // Keeps `largest + 1` below from wrapping round to zero.
        if (id >= std::numeric_limits<std::size_t>::max())
            return error("Vocabulário inválido: número de classe grande demais");
        // Counts ids of keys that are stored nowhere else too, such as longer tokens, since each
        // still takes a column in the logits.
        largest = std::max<std::size_t>(largest, id);
        any = true;
        // The named keys are tested first; otherwise "|" would pass as a single character and
        // become a letter to match.
        if (key == "<pad>")
            pad = id;
        else if (key == "<blank>")
            blank = id;
        else if (key == "|")
            vocab.separator = id;
        else if (auto c = single_character(key))
            vocab.characters[*c] = id;
    }
    if (!any) return error("Vocabulário inválido: vazio");
    if (vocab.characters.empty()) return error("Vocabulário inválido: nenhum caractere");
    // For {"<pad>": 0, "|": 4, "a": 5} this gives 6 classes, blank 0 and separator 4. "<pad>" wins
    // over "<blank>" whatever their order in the object.
    vocab.classes = largest + 1;
    vocab.blank = pad.value_or(blank.value_or(0));
    return vocab;
}

Result<AlignerVocab> load_aligner_vocab(const std::filesystem::path& path) {
    auto text = records::read_named_file(path, kMaxVocabBytes);
    if (!text) return error("Não foi possível ler o vocabulário: " + text.error_text());
    return parse_aligner_vocab(*text);
}

std::vector<AlignToken> segment_tokens(const AlignerVocab& vocab, const std::vector<TranscriptWord>& words) {
    std::vector<AlignToken> tokens;
    std::vector<char32_t> lowered;
    std::vector<std::size_t> ids;
    bool first = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& text = words[i].text;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        // ICU's decoding offsets are 32-bit signed, so the length is capped to fit.
        const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
        ids.clear();
        for (std::int32_t at = 0; at < length;) {
            UChar32 c = 0;
            U8_NEXT(bytes, at, length, c);
            // Malformed bytes are skipped; the offset has already moved on, so the loop still
            // ends.
            if (c < 0) continue;
            lowered.clear();
            append_lower_case(c, lowered);
            for (char32_t l : lowered)
                if (auto found = vocab.characters.find(l); found != vocab.characters.end())
                    ids.push_back(found->second);
        }
        // A word with no known character adds neither ids nor a separator, so two separators never
        // stand side by side. With letters and "|" in the vocabulary but no digits, "oi", "123",
        // "eu" become o, i, |, e, u with word indices 0, 0, none, 2, 2.
        if (ids.empty()) continue;
        if (!first && vocab.separator) tokens.push_back({*vocab.separator, std::nullopt});
        first = false;
        for (std::size_t id : ids) tokens.push_back({id, i});
    }
    return tokens;
}

}  // namespace qv::whisper
