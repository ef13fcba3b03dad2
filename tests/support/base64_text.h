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

}  // namespace qv::testing
