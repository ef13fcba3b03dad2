/*
 * Turns the details of a closed activity into a JSON document, encrypts it to a public key fixed
 * at build time and stores one file per activity id. snapshot_environment gathers the machine and
 * settings part. write_activity_details serialises the whole document and hands it to
 * seal_activity_details, which resolves the path, gets the key from report_service_key, encrypts
 * with seal_text and writes the file. Failures travel back as Result errors, and the plaintext
 * stays in memory throughout.
 */
#include "activity/sealed_details.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "activity/system_description.h"
#include "base/product.h"
#include "records/atomic_file.h"
#include "records/write.h"
#include "settings/app_config.h"
#include "settings/paths.h"
#include "settings/performance.h"
#include "tools/ffmpeg_args.h"

#ifndef QV_REPORT_PUBLIC_KEY
#error "QV_REPORT_PUBLIC_KEY must be set by the build"
#endif

namespace qv::activity {

namespace {

// One text for a rejected key and for every failing cipher step: the caller learns that sealing
// failed, not where.
constexpr const char* kSealFailure = "Não foi possível cifrar o relatório.";

// The OpenSSL handles are owned by unique_ptr with these deleters, so each early failure return in
// seal_text releases whatever was created up to then.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Accepts both letter cases: 'b' and 'B' give 11. Any other character gives none, which makes
// report_service_key refuse the key text instead of decoding a wrong byte.
std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// High half first and in lower case, so 0x3F becomes "3f". report_service_key compares the result
// as text, so the stored digest has to be lower case too.
std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// The id becomes a file name. With "/" and "." refused, it cannot lead to another folder, as
// "../x" would.
bool valid_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Recordings and automations have no matching job kind, so their snapshot carries no performance
// block. The last return covers a value outside the listed cases.
std::optional<settings::JobKind> job_kind_of(ActivityKind kind) {
    switch (kind) {
        case ActivityKind::Download:
            return settings::JobKind::Download;
        case ActivityKind::Upload:
            return settings::JobKind::Upload;
        case ActivityKind::Render:
            return settings::JobKind::Render;
        case ActivityKind::Merge:
            return settings::JobKind::Merge;
        case ActivityKind::Extract:
            return settings::JobKind::Extract;
        case ActivityKind::Recording:
        case ActivityKind::Automation:
            return std::nullopt;
    }
    return std::nullopt;
}

// An absent value leaves its key out instead of writing null, so a reader of the document must
// accept missing keys.
template <class T>
void put_optional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

Json env_json(const ActivityEnv& env) {
    Json out = Json::object();
    out["appVersion"] = env.app_version;
    out["os"] = env.os;
    out["arch"] = env.arch;
    out["cpuCores"] = env.cpu_cores;
    put_optional(out, "ffmpeg", env.ffmpeg);
    put_optional(out, "ytdlp", env.ytdlp);
    put_optional(out, "gpu", env.gpu);
    put_optional(out, "encoderPref", env.encoder_pref);
    put_optional(out, "encoderUsed", env.encoder_used);
    if (env.performance) {
        Json performance = Json::object();
        performance["priority"] = env.performance->priority;
        put_optional(performance, "cores", env.performance->cores);
        performance["totalCores"] = env.performance->total_cores;
        put_optional(performance, "readrate", env.performance->readrate);
        out["performance"] = std::move(performance);
    }
    put_optional(out, "output", env.output);
    return out;
}

}  // namespace

// Takes 3 bytes as one 24-bit number and writes four 6-bit digits. A remainder of 1 byte gives two
// characters and one of 2 bytes gives three, with no "=" added: "M" (0x4D) splits into 19 and 16
// and becomes "TQ".
std::string base64url(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each char passes through uint8_t first because char may be signed: 0xFF would otherwise
        // widen with all its upper bits set and overwrite its neighbours.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (rest == 2) out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

Json activity_details_json(const ActivityDetails& details) {
    Json out = Json::object();
    put_optional(out, "title", details.title);
    if (details.env) out["env"] = env_json(*details.env);
    put_optional(out, "command", details.command);
    put_optional(out, "log", details.log);
    return out;
}

Result<std::filesystem::path> activity_logs_dir() {
    auto root = TRY(settings::resolve_data_root());
    return root / "logs";
}

Result<std::filesystem::path> activity_details_path(std::string_view id) {
    if (!valid_id(id)) return error("Identificador inválido");
    auto folder = TRY(activity_logs_dir());
    return folder / (std::string(id) + ".bin");
}

ActivityEnv snapshot_environment(ActivityKind kind, const std::optional<std::string>& encoder_pref,
                                 const RunningDetails& details) {
    ActivityEnv env;
    env.app_version = product::kVersion;
    if (const SystemDescription* system = system_description()) {
        env.os = system->os;
        env.arch = system->arch;
        env.cpu_cores = system->cpu_cores;
        env.ffmpeg = system->ffmpeg;
        env.ytdlp = system->ytdlp;
        env.gpu = system->gpu;
    } else {
        // The description is not published yet, so plain values stand in; ffmpeg, ytdlp and gpu
        // stay empty and drop out of the JSON.
        env.os = "linux";
        env.arch = "x86_64";
        env.cpu_cores = settings::cpu_core_count();
    }
    env.encoder_pref = encoder_pref;
    env.encoder_used = details.encoder;
    env.output = details.output;
    if (auto job = job_kind_of(kind)) {
        const settings::AppConfig config = settings::load_app_config();
        ActivityPerformance performance;
        performance.priority =
            records::write_json(settings::priority_of(config.performance, *job)).get<std::string>();
        performance.cores =
            settings::cpu_limit_threads_for(config.performance.cpu_limit, settings::cpu_core_count());
        performance.total_cores = settings::cpu_core_count();
        performance.readrate = tools::readrate_for(config.performance.speed_limit);
        env.performance = std::move(performance);
    }
    return env;
}

// Checks the length, then the digest, then the digits. The digest is taken over the 64 characters,
// not the 32 decoded bytes, so the same key in another letter case needs another digest. Only its
// first 8 bytes are compared, as 16 hex characters.
Result<X25519Key> report_service_key() {
    // The key and its digest come from the build; the digest catches a key damaged on its way in.
    constexpr std::string_view key_text = QV_REPORT_PUBLIC_KEY;
    constexpr std::string_view expected_digest = QV_REPORT_PUBLIC_KEY_DIGEST;
    if (key_text.size() != 64) return error(kSealFailure);
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key_text.data()), key_text.size(), digest);
    if (hex_of(digest, 8) != expected_digest) return error(kSealFailure);
    X25519Key key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto high = hex_digit(key_text[2 * i]);
        auto low = hex_digit(key_text[2 * i + 1]);
        if (!high || !low) return error(kSealFailure);
        key[i] = static_cast<std::uint8_t>((*high << 4) | *low);
    }
    return key;
}

// Each call makes a new key pair and nonce, so sealing the same text twice gives different
// results. The receiver needs the public key and nonce written in front of the ciphertext to
// decrypt it.
Result<std::string> seal_text(const X25519Key& service_key, std::string_view plaintext) {
    const auto fail = [] { return Result<std::string>(error(kSealFailure)); };
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, service_key.data(), service_key.size()));
    if (!peer) return fail();
    Pkey ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!ephemeral) return fail();
    std::uint8_t ephemeral_public[32];
    std::size_t public_size = sizeof ephemeral_public;
    if (EVP_PKEY_get_raw_public_key(ephemeral.get(), ephemeral_public, &public_size) != 1 ||
        public_size != 32)
        return fail();

    // The receiver reaches the same 32 bytes from its private key and the ephemeral public key.
    // shared_size goes in as the buffer's capacity and comes back as the length written.
    std::uint8_t shared[32];
    std::size_t shared_size = sizeof shared;
    PkeyCtx agree(EVP_PKEY_CTX_new(ephemeral.get(), nullptr));
    if (!agree || EVP_PKEY_derive_init(agree.get()) != 1 ||
        EVP_PKEY_derive_set_peer(agree.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(agree.get(), shared, &shared_size) != 1 || shared_size != 32)
        return fail();

    // The agreed bytes are not used as the cipher key directly; HKDF derives it from them. The
    // label enters here and again as associated data, so a receiver with a different label cannot
    // open the text.
    std::uint8_t key[32];
    std::size_t key_size = sizeof key;
    PkeyCtx hkdf(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    if (!hkdf || EVP_PKEY_derive_init(hkdf.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(hkdf.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(hkdf.get(), shared, sizeof shared) != 1 ||
        EVP_PKEY_CTX_add1_hkdf_info(hkdf.get(), reinterpret_cast<const unsigned char*>(kSealLabel.data()),
                                    static_cast<int>(kSealLabel.size())) != 1 ||
        EVP_PKEY_derive(hkdf.get(), key, &key_size) != 1 || key_size != 32)
        return fail();

    std::uint8_t nonce[12];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return fail();

    std::string ciphertext(plaintext.size(), '\0');
    std::uint8_t tag[16];
    CipherCtx cipher(EVP_CIPHER_CTX_new());
    int written = 0;
    int final_written = 0;
    auto* out = reinterpret_cast<unsigned char*>(ciphertext.data());
    // The order matters: the cipher, then the nonce length, then key and nonce, then the
    // associated data, which must precede the plaintext. The null output pointer is what marks the
    // label as associated data.
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof nonce, nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &written,
                          reinterpret_cast<const unsigned char*>(kSealLabel.data()),
                          static_cast<int>(kSealLabel.size())) != 1)
        return fail();
    // An empty text skips this step and leaves the associated-data call's count in `written`,
    // which is why the final call below then uses offset 0. The tag can be read only after that
    // call.
    if (!plaintext.empty() && EVP_EncryptUpdate(cipher.get(), out, &written,
                                                reinterpret_cast<const unsigned char*>(plaintext.data()),
                                                static_cast<int>(plaintext.size())) != 1)
        return fail();
    if (EVP_EncryptFinal_ex(cipher.get(), out + (plaintext.empty() ? 0 : written), &final_written) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, sizeof tag, tag) != 1)
        return fail();

    auto text_of = [](const std::uint8_t* bytes, std::size_t size) {
        return base64url(std::string_view(reinterpret_cast<const char*>(bytes), size));
    };
    // The dot is not in the base64url alphabet, so the five parts can be split on it. An empty
    // plaintext leaves the last part empty.
    return "r1." + text_of(ephemeral_public, 32) + "." + text_of(nonce, sizeof nonce) + "." +
           text_of(tag, sizeof tag) + "." + base64url(ciphertext);
}

Result<void> seal_activity_details(std::string_view id, std::string_view plaintext) {
    auto path = TRY(activity_details_path(id));
    std::error_code ignored;
    // The outcome is not checked here: if the folder could not be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(path.parent_path(), ignored);
    auto service_key = TRY(report_service_key());
    auto text = TRY(seal_text(service_key, plaintext));
    if (auto written = records::write_private_file_atomic(path, std::move(text)); !written)
        return error("Erro ao salvar detalhes: " + written.error_text());
    return {};
}

Result<void> write_activity_details(std::string_view id, const ActivityDetails& details) {
    std::string plaintext;
    // Serialising can throw. The exception becomes an error Result here, before any folder or file
    // has been touched.
    try {
        plaintext = activity_details_json(details).dump();
    } catch (const std::exception& e) {
        return error(std::string("Erro ao serializar detalhes: ") + e.what());
    }
    return seal_activity_details(id, plaintext);
}

// Goes through the same path function as sealing, so both agree on the file. A data root that
// cannot be resolved also ends quietly here.
void delete_activity_details(std::string_view id) {
    auto path = activity_details_path(id);
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace qv::activity
