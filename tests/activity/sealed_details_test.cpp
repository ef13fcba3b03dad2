/*
 * Tests sealing by undoing it: a key pair made on the spot stands in for the receiver, and
 * open_sealed reverses the format step by step with OpenSSL. A sealed text has five fields joined
 * by dots: the mark "r1", the sender's public key, the nonce, the tag and the ciphertext, the last
 * four in unpadded base64url. The later tests cover the files written for activity ids and the
 * keys of the details document. Any change to the sealed format has to be repeated in open_sealed.
 */
#include "activity/sealed_details.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qv::activity {
namespace {

// Each character adds six bits, and a byte is taken out as soon as eight are waiting. Leftover
// bits are dropped: "QQ" is 010000 010000, which gives 01000001, "A", and four unused bits. Bits
// already used shift out at the top of the unsigned value.
std::string decode_base64url(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '-'             ? 62
                : c == '_'             ? 63
                                       : -1;
        // "=" ends up here too, so padded text is refused.
        if (v < 0) throw std::runtime_error("bad base64url");
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A key pair made for this test run only; the private half never leaves the test.
struct TestKeys {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
    ~TestKeys() { EVP_PKEY_free(key); }
    X25519Key public_key() const {
        X25519Key out{};
        std::size_t size = out.size();
        EVP_PKEY_get_raw_public_key(key, out.data(), &size);
        return out;
    }
};

// What the report service does: the same agreement, derivation and decryption.
std::optional<std::string> open_sealed(const TestKeys& keys, const std::string& text) {
    // Splits at every dot. A dot at the very end yields an empty last field, so a sealed empty
    // text still has five.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t dot = text.find('.', at);
        fields.push_back(text.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    if (fields.size() != 5 || fields[0] != "r1") return std::nullopt;
    std::string peer_bytes, nonce, tag, ciphertext;
    try {
        peer_bytes = decode_base64url(fields[1]);
        nonce = decode_base64url(fields[2]);
        tag = decode_base64url(fields[3]);
        ciphertext = decode_base64url(fields[4]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // OpenSSL reads fixed lengths from these buffers, so the sizes must be settled before the
    // calls below.
    if (peer_bytes.size() != 32 || nonce.size() != 12 || tag.size() != 16) return std::nullopt;
    auto u = [](std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); };
    EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, u(peer_bytes), 32);
    unsigned char shared[32];
    std::size_t shared_size = 32;
    // This private key with the sender's public key gives the same secret as the sender's private
    // key with this public one.
    EVP_PKEY_CTX* agree = EVP_PKEY_CTX_new(keys.key, nullptr);
    EVP_PKEY_derive_init(agree);
    EVP_PKEY_derive_set_peer(agree, peer);
    EVP_PKEY_derive(agree, shared, &shared_size);
    EVP_PKEY_CTX_free(agree);
    EVP_PKEY_free(peer);
    unsigned char key[32];
    std::size_t key_size = 32;
    // The shared secret is not used as the key directly but put through HKDF with SHA-256, with
    // the label as info and no salt.
    EVP_PKEY_CTX* hkdf = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    EVP_PKEY_derive_init(hkdf);
    EVP_PKEY_CTX_set_hkdf_md(hkdf, EVP_sha256());
    EVP_PKEY_CTX_set1_hkdf_key(hkdf, shared, 32);
    EVP_PKEY_CTX_add1_hkdf_info(hkdf, reinterpret_cast<const unsigned char*>(kSealLabel.data()),
                                kSealLabel.size());
    EVP_PKEY_derive(hkdf, key, &key_size);
    EVP_PKEY_CTX_free(hkdf);
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    std::string plain(ciphertext.size() + 16, '\0');
    int n = 0, total = 0;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is given.
    EVP_DecryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_DecryptInit_ex(cipher, nullptr, nullptr, key, u(nonce));
    // With no output buffer the label is only authenticated, not decrypted. It must go in before
    // the ciphertext.
    EVP_DecryptUpdate(cipher, nullptr, &n, reinterpret_cast<const unsigned char*>(kSealLabel.data()),
                      static_cast<int>(kSealLabel.size()));
    EVP_DecryptUpdate(cipher, u(plain), &n, u(ciphertext), static_cast<int>(ciphertext.size()));
    total = n;
    // The tag has to be set before the final call, which succeeds only when it matches. Until then
    // the decrypted bytes are unproven, so they are returned only after that check.
    EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, 16, u(tag));
    const bool ok = EVP_DecryptFinal_ex(cipher, u(plain) + total, &n) == 1;
    EVP_CIPHER_CTX_free(cipher);
    if (!ok) return std::nullopt;
    plain.resize(static_cast<std::size_t>(total + n));
    return plain;
}

TEST(Sealing, OpensWithTheMatchingKeyOnly) {
    TestKeys keys;
    const std::string plaintext = R"({"title":"Render","log":"linha"})";
    auto sealed = seal_text(keys.public_key(), plaintext);
    ASSERT_TRUE(sealed);
    // The fixed part is 2 + 43 + 16 + 22 characters and four dots, 87 in all. The 32 bytes of
    // plaintext add 43, rounded up from 42.67.
    EXPECT_EQ(sealed->size(), 87 + (4 * plaintext.size() + 2) / 3);
    EXPECT_EQ(open_sealed(keys, *sealed), plaintext);

    // One position in each encoded field: 5 lies in the public key, 50 in the nonce, 70 in the tag
    // and the last in the ciphertext.
    for (std::size_t at : {std::size_t{5}, std::size_t{50}, std::size_t{70}, sealed->size() - 1}) {
        // Flip the highest of the character's six bits: the last character's low bits may be padding.
        static constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string flipped = *sealed;
        const auto value = alphabet.find(flipped[at]);
        ASSERT_NE(value, std::string_view::npos) << at;
        flipped[at] = alphabet[value ^ 32];
        EXPECT_EQ(open_sealed(keys, flipped), std::nullopt) << at;
    }
    TestKeys other;
    EXPECT_EQ(open_sealed(other, *sealed), std::nullopt);

    // Sealing the same text again must give a different result of the same length.
    auto again = seal_text(keys.public_key(), plaintext);
    EXPECT_NE(*again, *sealed);
    EXPECT_EQ(again->size(), sealed->size());

    auto empty = seal_text(keys.public_key(), "");
    EXPECT_EQ(empty->size(), 87u);
    EXPECT_TRUE(empty->ends_with("."));
    EXPECT_EQ(open_sealed(keys, *empty), "");
}

TEST(Sealing, BuiltInKeyPassesItsCheck) {
    EXPECT_TRUE(report_service_key());
}

TEST(Sealing, FilesArePrivateAndIdsChecked) {
    testing::TempDir dir;
    testing::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const auto logs = dir / "QuorVantoSoftware" / "logs";
    const mode_t previous = ::umask(0);  // 0600 whatever the umask allows
    // The result is stored first, since a failing ASSERT returns at once and would leave the
    // process with the open umask.
    const bool sealed = static_cast<bool>(seal_activity_details("aZ09-_", "x"));
    ::umask(previous);
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(seal_activity_details("0b7e1f43-3c1a-4a6e-9c1e-2a9f3b8d7c61", "x"));
    struct stat info {};
    ASSERT_EQ(::stat((logs / "aZ09-_.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // 87 fixed characters and two for the single byte "x".
    EXPECT_EQ(testing::read_test_file(logs / "aZ09-_.bin").size(), 89u);

    // Each id breaks the rule of ASCII letters, digits, "-" and "_". Deleting is tried with the
    // same ids and must do no harm either.
    for (const char* id : {"", "../x", "a b", "a.b", "a/b", "ação"}) {
        auto refused = seal_activity_details(id, "x");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error_text(), "Identificador inválido");
        delete_activity_details(id);
    }
    // Where "../x" would have landed, one level above the logs folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "QuorVantoSoftware" / "x.bin"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        files += entry.is_regular_file();
    // Just the two files sealed above, anywhere under the data root.
    EXPECT_EQ(files, 2u);
    delete_activity_details("missing");  // no file, no report
}

TEST(Details, DocumentKeys) {
    testing::TempDir dir;
    testing::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    ActivityDetails automation{.title = "Auto",
                               .env = snapshot_environment(ActivityKind::Automation, {}, {})};
    const Json automation_json = activity_details_json(automation);
    // Searching the whole text finds the key at any depth, while the checks below look at one
    // level.
    EXPECT_EQ(automation_json.dump().find("performance"), std::string::npos);
    EXPECT_FALSE(automation_json.contains("command"));
    EXPECT_FALSE(automation_json.contains("log"));
    EXPECT_EQ(automation_json["env"]["appVersion"], "1.31.2");
    EXPECT_EQ(automation_json["env"]["os"], "linux");  // no description yet
    EXPECT_FALSE(automation_json["env"].contains("ffmpeg"));

    const Json render = activity_details_json({.env = snapshot_environment(ActivityKind::Render, "cpu", {})});
    const Json& performance = render["env"]["performance"];
    // The exact count makes sure that unset limits are left out and not written as null.
    EXPECT_EQ(performance.size(), 2u);  // defaults: no CPU and no speed limit
    EXPECT_TRUE(performance.contains("priority"));
    EXPECT_TRUE(performance.contains("totalCores"));
    EXPECT_EQ(render["env"]["encoderPref"], "cpu");
}

}  // namespace
}  // namespace qv::activity
