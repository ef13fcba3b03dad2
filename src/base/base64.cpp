/*
 * Decodes Base64 strictly and encodes it through OpenSSL. The decoder fixes the output size from
 * the text length and its padding, turns full groups of four symbols into three bytes through a
 * lookup table, then handles a padded last group apart. Errors give the position in the whole
 * text, counted from 0.
 */
#include "base/base64.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

namespace qv {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    // Zero is the value of 'A', so unused entries need a marker outside 0 to 63.
    for (auto& entry : table) entry = kInvalid;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}

constexpr auto kTable = make_table();

UserError bad_symbol(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Printable symbols appear in quotes, others by number: a space reads "byte 32".
    std::string shown =
        byte >= 0x21 && byte < 0x7F ? "'" + std::string(1, text[at]) + "'" : "byte " + std::to_string(byte);
    return error("símbolo inválido " + shown + " na posição " + std::to_string(at));
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0)
        return error("comprimento " + std::to_string(text.size()) +
                     " não é múltiplo de 4 (preenchimento ausente?)");
    std::string out;
    if (text.empty()) return out;

    std::size_t padding = 0;
    // The text holds at least four symbols here, so looking two back from the end stays in range.
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t full_groups = text.size() / 4 - (padding > 0 ? 1 : 0);
    // For "QUI=", padding is 1, no full group remains and the size is 3 - 1 = 2.
    out.resize(text.size() / 4 * 3 - padding);

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* write = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t group = 0; group < full_groups; ++group, in += 4, write += 3) {
        const std::uint32_t a = kTable[in[0]], b = kTable[in[1]], c = kTable[in[2]], d = kTable[in[3]];
        // Valid values stay below 64, so bit 0x80 can come only from kInvalid and one test covers
        // four symbols. A '=' before the last group is caught here too, as it is not in the table.
        if (((a | b | c | d) & 0x80) != 0) {
            for (std::size_t k = 0; k < 4; ++k)
                if (kTable[in[k]] == kInvalid) return bad_symbol(text, group * 4 + k);
        }
        const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        write[0] = static_cast<unsigned char>(bits >> 16);
        write[1] = static_cast<unsigned char>(bits >> 8);
        write[2] = static_cast<unsigned char>(bits);
    }
    if (padding == 0) return out;

    // The last group: two or three symbols, then the padding.
    const std::size_t start = full_groups * 4;
    const std::size_t symbols = 4 - padding;
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < symbols; ++k) {
        const std::uint8_t value = kTable[in[k]];
        if (value == kInvalid) return bad_symbol(text, start + k);
        bits = bits << 6 | value;
    }
    if (symbols == 2) {
        // Two symbols carry 12 bits for one byte, so the low four must be zero: "QQ==" gives 0x410
        // and byte 0x41, while "QR==" gives 0x411 and is refused.
        if ((bits & 0x0F) != 0) return error("bits excedentes no fim do texto");
        write[0] = static_cast<unsigned char>(bits >> 4);
    } else {
        // Three symbols carry 18 bits for two bytes, leaving two spare bits that must be zero.
        if ((bits & 0x03) != 0) return error("bits excedentes no fim do texto");
        write[0] = static_cast<unsigned char>(bits >> 10);
        write[1] = static_cast<unsigned char>(bits >> 2);
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    // Four symbols for each started group of three bytes: 1 byte gives 4, 4 bytes give 8. The NUL
    // that EVP_EncodeBlock adds falls on the string's own terminator and is not counted in its
    // result.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return out;
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace qv
