// The strict Base64 decoder on 64 MiB of text against OpenSSL's EVP_DecodeBlock on the same text, in
// one run (aim ≤ 1.5).
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "base/base64.h"
#include "base/decimal.h"
#include "support/base64_text.h"
#include "timing.h"

namespace {

std::string random_bytes(std::size_t size) {
    std::mt19937_64 random(43);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

}  // namespace

int main() {
    const std::string text = qv::testing::to_base64(random_bytes(64u << 20));
    std::size_t decoded_size = 0;
    const double ours = qv::bench::best_of(3, [&] {
        auto decoded = qv::decode_base64_strict(text);
        decoded_size = decoded ? decoded->size() : 0;
    });
    // Both sides get a fresh output buffer, as every caller needs one.
    const double baseline = qv::bench::best_of(3, [&] {
        std::string baseline_out(text.size() / 4 * 3, '\0');
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(baseline_out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    });
    if (decoded_size != 64u << 20) {
        std::fprintf(stderr, "the decoder refused the text\n");
        return 1;
    }
    const std::string line = "decode_base64_strict 64 MiB vs EVP_DecodeBlock: ratio " +
                             qv::fixed_decimals(ours / baseline, 2) + " (aim ≤ 1.5)\n";
    std::fputs(line.c_str(), stdout);
    return 0;
}
