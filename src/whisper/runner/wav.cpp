/*
 * Reads a WAV back as float samples from -1 to just under 1. The chunk walk finds the sound; a
 * file without a RIFF/WAVE header falls back to the first "data" text. The format chunk is not
 * looked at: the bytes are taken as the 16-bit mono that the extraction writes. An unreadable file
 * gives an empty list, not an error.
 */
#include "whisper/runner/wav.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace qv::whisper {

namespace {

std::uint32_t read_u32_le(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: 10 27 00 00 gives 0x2710, or 10000. The cast keeps bytes
    // above 0x7F from turning negative.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// RIFF/WAVE: the "data" chunk, its length cut at the end of the file (a header left unfinished).
std::optional<Span> riff_data(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint64_t size = read_u32_le(bytes, at + 4);
        const std::size_t body = at + 8;
        if (bytes.substr(at, 4) == "data") {
            const std::uint64_t end = std::min<std::uint64_t>(body + size, bytes.size());
            return Span{body, static_cast<std::size_t>(end)};
        }
        // Chunks are padded to an even length: a size of 5 moves on 6 bytes. The cap at the file's
        // end stops the loop.
        at = static_cast<std::size_t>(std::min<std::uint64_t>(body + size + (size & 1), bytes.size()));
    }
    // An empty span rather than none, so the caller does not go on to the "data" search.
    return Span{bytes.size(), bytes.size()};  // RIFF without sound
}

std::optional<Span> first_data_mark(std::string_view bytes) {
    const std::size_t at = bytes.find("data");
    // Skips the mark and its four length bytes; the length is not used.
    if (at == std::string_view::npos || at + 8 > bytes.size()) return std::nullopt;
    return Span{at + 8, bytes.size()};
}

}  // namespace

std::vector<float> read_wav_samples(const std::filesystem::path& wav) {
    std::ifstream in(wav, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    auto span = riff_data(bytes);
    if (!span) span = first_data_mark(bytes);
    if (!span) return {};
    std::vector<float> samples;
    samples.reserve((span->end - span->begin) / 2);
    // An odd last byte is left out.
    for (std::size_t at = span->begin; at + 2 <= span->end; at += 2) {
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = static_cast<unsigned char>(bytes[at + 1]);
        // Joined unsigned, then read as signed: 00 80 is 0x8000, so -32768 and -1.0 below.
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        samples.push_back(static_cast<float>(sample) / 32768.0f);
    }
    return samples;
}

}  // namespace qv::whisper
