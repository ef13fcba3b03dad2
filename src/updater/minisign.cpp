/*
 * Parses minisign key and signature texts and checks them with OpenSSL's Ed25519. The decoded
 * blobs share a layout: 2 algorithm bytes, 8 key id bytes, then the 32-byte key or the 64-byte
 * signature. verify_minisign checks the package first and then the trusted comment, and hands the
 * comment out only when both hold. signed_version picks the version out of that comment, so it
 * should be given only a comment that verify_minisign returned.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/base64.h"

namespace qv::updater {

namespace {

// Splits at line feeds, drops one carriage return per line and removes empty lines at the end:
// "a\r\nb\n" gives "a" and "b". Empty lines in between stay, so the fixed line positions used by
// verify_minisign are not shifted.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Minisign writes its Base64 padded, so the strict decoder takes it; any fault is just "nothing".
std::optional<std::string> decoded_base64(std::string_view text) {
    auto decoded = decode_base64_strict(text);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

// A key or signature file given as its text or as one Base64 line of that text.
std::vector<std::string> file_lines(std::string_view given) {
    auto lines = lines_of(given);
    if (lines.size() == 1) {
        // The decoded form is taken only if it begins like a minisign file. Otherwise the single
        // line is returned as it is, and the caller's line count check refuses it.
        if (auto decoded = decoded_base64(lines[0]); decoded && decoded->rfind("untrusted comment:", 0) == 0)
            return lines_of(*decoded);
    }
    return lines;
}

// The caller must have checked the sizes, since 32 key bytes and 64 signature bytes are read
// without a length.
bool ed25519_verify(const unsigned char* key, const unsigned char* signature, const unsigned char* message,
                    std::size_t length) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32);
    if (!pkey) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument is null and the message goes in with
    // one call. Only 1 means success; OpenSSL may return a negative number on error, which a plain
    // truth test would accept.
    bool ok = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(context, signature, 64, message, length) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return ok;
}

std::optional<std::string> blake2b512(std::string_view data) {
    unsigned char digest[64];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_blake2b512(), nullptr) != 1 || length != 64)
        return std::nullopt;
    return std::string(reinterpret_cast<char*>(digest), 64);
}

UserError invalid(const char* what) {
    return error(std::string("Assinatura inválida: ") + what);
}

}  // namespace

Result<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                    std::string_view public_key) {
    auto key_lines = file_lines(public_key);
    if (key_lines.size() < 2) return invalid("chave pública malformada");
    auto key = decoded_base64(key_lines[1]);
    // 42 bytes are 2 + 8 + 32, so the fixed offsets used below stay within the string.
    if (!key || key->size() != 42 || key->compare(0, 2, "Ed") != 0)
        return invalid("chave pública malformada");

    auto sig_lines = file_lines(signature);
    // Four lines are needed: an untrusted comment, the signature, the trusted comment and the
    // global signature.
    if (sig_lines.size() < 4 || sig_lines[2].rfind("trusted comment: ", 0) != 0)
        return invalid("arquivo de assinatura malformado");
    auto sig = decoded_base64(sig_lines[1]);
    auto global = decoded_base64(sig_lines[3]);
    // 74 bytes are 2 + 8 + 64; the global signature is a bare 64 bytes with no prefix.
    if (!sig || sig->size() != 74 || !global || global->size() != 64)
        return invalid("arquivo de assinatura malformado");
    // Compares the key ids in bytes 2 to 9. This only gives a clearer message for the wrong key;
    // the proof is the verification below.
    if (sig->compare(2, 8, *key, 2, 8) != 0) return invalid("assinado com outra chave");

    std::string algorithm = sig->substr(0, 2);
    std::string message;
    // The case of the second letter decides: "ED" signs the 64-byte BLAKE2b digest of the package,
    // "Ed" the package itself.
    if (algorithm == "ED") {
        auto digest = blake2b512(data);
        if (!digest) return invalid("falha ao calcular o resumo");
        message = *digest;
    } else if (algorithm == "Ed") {
        message = std::string(data);
    } else {
        return invalid("algoritmo desconhecido");
    }
    auto* key_bytes = reinterpret_cast<const unsigned char*>(key->data() + 10);
    auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
    if (!ed25519_verify(key_bytes, sig_bytes, reinterpret_cast<const unsigned char*>(message.data()),
                        message.size()))
        return invalid("o pacote não confere com a assinatura");

    std::string comment = sig_lines[2].substr(std::strlen("trusted comment: "));
    // The global signature covers the 64 signature bytes, without the 10-byte prefix, followed by
    // the comment text. This ties the comment to this package: one taken from another release's
    // signature file fails here.
    std::string trusted = sig->substr(10, 64) + comment;
    if (!ed25519_verify(key_bytes, reinterpret_cast<const unsigned char*>(global->data()),
                        reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size()))
        return invalid("o comentário confiável não confere");
    return comment;
}

// Takes the first matching word between spaces or tabs. In "file:app version:1.32.0" the first
// word ends at 8, the next starts at 9 and gives "1.32.0".
std::optional<std::string> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kField = "version:";
    std::size_t start = 0;
    while (start < trusted_comment.size()) {
        std::size_t end = trusted_comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = trusted_comment.size();
        auto word = trusted_comment.substr(start, end - start);
        // The strict comparison needs at least one character after the colon, so a bare "version:"
        // is passed over, as are the empty words between doubled spaces.
        if (word.size() > kField.size() && word.substr(0, kField.size()) == kField)
            return std::string(word.substr(kField.size()));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace qv::updater
