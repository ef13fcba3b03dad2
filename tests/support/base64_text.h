#pragma once
// Base64 texts as the interface sends them (standard alphabet, padded), made with OpenSSL's encoder.
#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace qv::testing {

inline std::string to_base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The bytes of a padded standard base64 text; empty when the text is not base64.
inline std::string from_base64(std::string_view text) {
    if (text.size() % 4 != 0) return {};
    std::string out(3 * (text.size() / 4), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    // The decoder counts padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(n);
    for (auto at = text.rbegin(); at != text.rend() && *at == '='; ++at) --size;
    out.resize(size);
    return out;
}

}  // namespace qv::testing
