/*
 * Decodes a Deflate64 stream into a sink in a single pass. The decoder works block by block until
 * one is marked as the last, and a block is either copied as it stands or turned into literals and
 * back-references by a pair of Huffman codes. Input goes through a bit reader that refills its
 * buffer from the source. Output goes into one window buffer, which is both the history for
 * back-references and the queue for the sink. Because bytes are handed on as the window fills, the
 * sink may already hold data when an error is returned.
 */
#include "archive/inflate64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::archive {

namespace {

constexpr int kMaxBits = 15;
constexpr int kMaxLiteralCodes = 288;
constexpr int kMaxDistanceCodes = 32;
constexpr std::size_t kWindow = 65536;

// Indexed by length symbol minus 257, together with the extra-bit table below. Symbol 265 gives
// index 8: base 11 plus one extra bit, so 11 or 12. Symbol 285 gives index 28: base 3 plus 16
// bits, so 3 to 65538.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Symbol 31 has base 49153 and 14 extra bits, so it ends at 49153 + 16383 = 65536, exactly one
// window.
constexpr std::array<std::uint16_t, 32> kDistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

UserError corrupt(std::string_view why) {
    return error("dados Deflate64 corrompidos (" + std::string(why) + ")");
}

// A canonical Huffman code: how many codes have each length, and the symbols in code order.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::vector<std::uint16_t> symbol;
};

// Builds the code from the code lengths; false when the lengths over-subscribe the code space. An
// incomplete code is allowed (a single distance code is common) and fails only if a missing code is read.
bool build(Huffman& code, const std::uint8_t* lengths, int n) {
    code.count.fill(0);
    code.symbol.assign(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) code.count[lengths[i]]++;
    // With no symbol in use the code is accepted, and decode() then fails on the first attempt to
    // read from it.
    if (code.count[0] == n) return true;
    // Counts the unused codes at each length, doubling with every added bit. Three codes of length
    // 1 give 2 - 3 = -1, so they are refused.
    int left = 1;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        left <<= 1;
        left -= code.count[bits];
        if (left < 0) return false;
    }
    // Sorts the symbols by length, then by value. Lengths {2, 1, 2} give offsets 0 and 1 for
    // lengths 1 and 2, hence the symbol order 1, 0, 2.
    std::array<std::uint16_t, kMaxBits + 1> offsets{};
    for (int bits = 1; bits < kMaxBits; ++bits) offsets[bits + 1] = offsets[bits] + code.count[bits];
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) code.symbol[offsets[lengths[i]]++] = std::uint16_t(i);
    return true;
}

class Decoder {
  public:
    // Keeps references to both callbacks, so they must outlive the decoder.
    Decoder(const CompressedSource& source, const DecodedSink& sink) : m_source(source), m_sink(sink) {
        m_window.resize(2 * kWindow);
    }

    Result<void> run() {
        bool last = false;
        while (!last) {
            last = TRY(bits(1)) == 1;
            const auto type = TRY(bits(2));
            if (type == 0)
                TRY(stored());
            else if (type == 1)
                TRY(fixed());
            else if (type == 2)
                TRY(dynamic());
            else
                return corrupt("tipo de bloco inválido");
        }
        return flush_all();
    }

  private:
    // Running out of input is an error here because decoding ends with the last block and asks for
    // nothing after it. A source may return fewer bytes than the buffer holds, but 0 means the
    // end.
    Result<int> next_byte() {
        if (m_in_at == m_in_size) {
            m_in_size = TRY(m_source(m_in.data(), m_in.size()));
            m_in_at = 0;
            if (m_in_size == 0) return corrupt("fim inesperado dos dados");
        }
        return m_in[m_in_at++];
    }

    // Takes bits from the low end first. Bytes are loaded only when needed, so fewer than 8 bits
    // remain after a call, and a request for 0 bits returns 0 without reading.
    Result<std::uint32_t> bits(int need) {
        while (m_bit_count < need) {
            const int byte = TRY(next_byte());
            m_bit_buffer |= std::uint64_t(byte) << m_bit_count;
            m_bit_count += 8;
        }
        const auto value = std::uint32_t(m_bit_buffer & ((std::uint64_t(1) << need) - 1));
        m_bit_buffer >>= need;
        m_bit_count -= need;
        return value;
    }

    // Reads one bit at a time, keeping the first code value of the current length and the index of
    // its symbol. With the symbol order 1, 0, 2 from lengths {2, 1, 2}, bits 1 then 0 miss length
    // 1, then at length 2 give value 2, first 2, index 1, so symbol 0.
    Result<int> decode(const Huffman& code) {
        int value = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kMaxBits; ++length) {
            value |= int(TRY(bits(1)));
            const int count = code.count[length];
            if (value - count < first) return code.symbol[std::size_t(index + (value - first))];
            index += count;
            first += count;
            first <<= 1;
            value <<= 1;
        }
        return corrupt("código inexistente");
    }

    Result<void> put(std::uint8_t byte) {
        if (m_at == m_window.size()) TRY(slide());
        m_window[m_at++] = byte;
        ++m_produced;
        return {};
    }

    // Writes out all but the last window's worth, which later copies may still reach.
    Result<void> slide() {
        // Sends everything not yet sent, 128 KiB the first time and 64 KiB after that. The 64 KiB
        // moved to the front is kept purely as history, and m_flushed is set past it so that it is
        // not sent twice.
        TRY(m_sink(
            std::string_view(reinterpret_cast<const char*>(m_window.data()) + m_flushed, m_at - m_flushed)));
        std::memmove(m_window.data(), m_window.data() + m_at - kWindow, kWindow);
        m_at = kWindow;
        m_flushed = kWindow;
        return {};
    }

    Result<void> flush_all() {
        if (m_at > m_flushed)
            TRY(m_sink(std::string_view(reinterpret_cast<const char*>(m_window.data()) + m_flushed,
                                        m_at - m_flushed)));
        m_flushed = m_at;
        return {};
    }

    Result<void> stored() {
        // Drops the rest of the current byte, since the block's length fields start on a byte
        // boundary.
        m_bit_buffer >>= (m_bit_count % 8);
        m_bit_count -= m_bit_count % 8;
        const auto length = TRY(bits(16));
        const auto complement = TRY(bits(16));
        // A length of 5 must come with the complement 0xFFFA. A length of 0 is valid and writes
        // nothing.
        if (length != (~complement & 0xFFFF)) return corrupt("bloco sem compressão inválido");
        for (std::uint32_t i = 0; i < length; ++i) TRY(put(std::uint8_t(TRY(bits(8)))));
        return {};
    }

    Result<void> codes(const Huffman& literals, const Huffman& distances) {
        for (;;) {
            int symbol = TRY(decode(literals));
            if (symbol < 256) {
                TRY(put(std::uint8_t(symbol)));
                continue;
            }
            if (symbol == 256) return {};
            symbol -= 257;
            // The fixed code also contains symbols 286 and 287, which have no entry in the length
            // tables.
            if (symbol >= int(kLengthBase.size())) return corrupt("comprimento inválido");
            const std::uint32_t length =
                kLengthBase[std::size_t(symbol)] + TRY(bits(kLengthExtra[std::size_t(symbol)]));
            const int distance_symbol = TRY(decode(distances));
            if (distance_symbol >= kMaxDistanceCodes) return corrupt("distância inválida");
            const std::uint32_t distance = kDistanceBase[std::size_t(distance_symbol)] +
                                           TRY(bits(kDistanceExtra[std::size_t(distance_symbol)]));
            // Compares with the total output, not m_at, because sliding moves m_at back. This
            // keeps copies off window bytes that were never written.
            if (distance > m_produced || distance > kWindow) return corrupt("distância antes do início");
            // Goes byte by byte because source and target may overlap: distance 1 with length 5
            // repeats the last byte five times. The index is worked out anew each time, as put()
            // may slide the window in mid-copy; m_at is then still at least one window, so it
            // can't go below zero.
            for (std::uint32_t i = 0; i < length; ++i) TRY(put(m_window[m_at - distance]));
        }
    }

    Result<void> fixed() {
        // The fixed codes are built on first use and kept for later blocks. The build results need
        // no check, as these constant lengths fill the code space exactly.
        if (!m_fixed_ready) {
            std::array<std::uint8_t, kMaxLiteralCodes> lengths{};
            for (int i = 0; i < kMaxLiteralCodes; ++i)
                lengths[std::size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            build(m_fixed_literals, lengths.data(), kMaxLiteralCodes);
            std::array<std::uint8_t, kMaxDistanceCodes> distance_lengths{};
            distance_lengths.fill(5);
            build(m_fixed_distances, distance_lengths.data(), kMaxDistanceCodes);
            m_fixed_ready = true;
        }
        return codes(m_fixed_literals, m_fixed_distances);
    }

    Result<void> dynamic() {
        static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int literal_count = int(TRY(bits(5))) + 257;
        const int distance_count = int(TRY(bits(5))) + 1;
        const int length_count = int(TRY(bits(4))) + 4;
        // Five bits can give up to 288, but symbols 286 and 287 have no meaning as lengths. The
        // distance count needs no such check, as it can't exceed 32.
        if (literal_count > 286) return corrupt("tabela de códigos grande demais");

        std::array<std::uint8_t, kMaxLiteralCodes + kMaxDistanceCodes> lengths{};
        for (int i = 0; i < length_count; ++i) lengths[kOrder[std::size_t(i)]] = std::uint8_t(TRY(bits(3)));
        Huffman length_code;
        if (!build(length_code, lengths.data(), 19)) return corrupt("tabela de códigos inválida");

        lengths.fill(0);
        int at = 0;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them. The total is at most 286 + 32 = 318, which fits the array.
        while (at < literal_count + distance_count) {
            int symbol = TRY(decode(length_code));
            if (symbol < 16) {
                lengths[std::size_t(at++)] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            int times = 0;
            if (symbol == 16) {
                if (at == 0) return corrupt("repetição sem comprimento anterior");
                repeated = lengths[std::size_t(at - 1)];
                times = 3 + int(TRY(bits(2)));
            } else if (symbol == 17) {
                times = 3 + int(TRY(bits(3)));
            } else {
                times = 11 + int(TRY(bits(7)));
            }
            // Checked before writing, so a repeat can't run past the announced total.
            if (at + times > literal_count + distance_count) return corrupt("comprimentos demais");
            while (times-- > 0) lengths[std::size_t(at++)] = repeated;
        }
        // Without symbol 256, codes() could not reach the end of the block. The index is in range
        // because literal_count is at least 257.
        if (lengths[256] == 0) return corrupt("bloco sem código de fim");
        Huffman literals;
        Huffman distances;
        if (!build(literals, lengths.data(), literal_count) ||
            !build(distances, lengths.data() + literal_count, distance_count))
            return corrupt("tabela de códigos inválida");
        return codes(literals, distances);
    }

    const CompressedSource& m_source;
    const DecodedSink& m_sink;
    std::vector<unsigned char> m_in = std::vector<unsigned char>(65536);
    std::size_t m_in_at = 0;
    std::size_t m_in_size = 0;
    std::uint64_t m_bit_buffer = 0;
    int m_bit_count = 0;

    std::vector<std::uint8_t> m_window;
    std::size_t m_at = 0;
    std::size_t m_flushed = 0;
    // Total bytes decoded so far; unlike m_at, it never goes back.
    std::uint64_t m_produced = 0;

    bool m_fixed_ready = false;
    Huffman m_fixed_literals;
    Huffman m_fixed_distances;
};

}  // namespace

Result<void> inflate64(const CompressedSource& source, const DecodedSink& sink) {
    return Decoder(source, sink).run();
}

}  // namespace qv::archive
