/*
 * Builds X.509 certificates in memory with OpenSSL. Both the CA and its server identities go
 * through the same steps: a fresh key, new_certificate() for the basic fields, add_extension() for
 * each extension, then a signature with the CA key. TrustedTestCa writes the CA's PEM to a
 * temporary folder and points SSL_CERT_FILE at it. Setup errors that are checked here abort the
 * process.
 */
#include "support/test_tls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace qv::testing {

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "test certificates: %s\n", what);
    std::abort();
}

std::shared_ptr<EVP_PKEY> new_key() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) fail("key generation failed");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// The context lets computed values such as "hash" and "keyid" find their keys, so the
// certificate's public key must be set before this runs. X509_add_ext stores a copy, which is why
// the extension is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr || X509_add_ext(certificate, extension, -1) != 1) fail("bad extension");
    X509_EXTENSION_free(extension);
}

// Everything but the extensions and the signature.
std::shared_ptr<X509> new_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer) {
    std::shared_ptr<X509> certificate(X509_new(), X509_free);
    X509* c = certificate.get();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive without an extra leading byte: 0xF3 becomes
    // 0x73.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    // Without an issuer the certificate names itself, as a root does; the subject must be filled
    // in by then.
    X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    return certificate;
}

}  // namespace

std::string TlsIdentity::certificate_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate.get());
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    std::string pem(data, size_t(size));
    BIO_free(bio);
    return pem;
}

TestCa::TestCa(const std::string& name) {
    m_identity.key = new_key();
    m_identity.certificate = new_certificate(name, m_identity.key.get(), nullptr);
    X509* c = m_identity.certificate.get();
    add_extension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(c, c, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the extensions too.
    if (X509_sign(c, m_identity.key.get(), EVP_sha256()) == 0) fail("CA signing failed");
}

TlsIdentity TestCa::issue_server(const std::vector<std::string>& dns_names,
                                 const std::vector<std::string>& ip_addresses) const {
    TlsIdentity server;
    server.key = new_key();
    // The two lists must not both be empty, since the first address stands in when there is no DNS
    // name.
    std::string common_name = dns_names.empty() ? ip_addresses.front() : dns_names.front();
    server.certificate = new_certificate(common_name, server.key.get(), m_identity.certificate.get());
    X509* c = server.certificate.get();
    X509* issuer = m_identity.certificate.get();
    std::string names;
    for (const auto& dns : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
    add_extension(c, issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(c, issuer, NID_ext_key_usage, "serverAuth");
    add_extension(c, issuer, NID_subject_alt_name, names);
    add_extension(c, issuer, NID_subject_key_identifier, "hash");
    // Copies the issuer's subject key identifier, which the TestCa constructor has already added.
    add_extension(c, issuer, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(c, m_identity.key.get(), EVP_sha256()) == 0) fail("server signing failed");
    return server;
}

// Relies on the declaration order of the members: the folder and CA exist before the file is
// written, and the comma expression writes it before the variable is set. Destruction runs in
// reverse, so the variable is restored before the folder disappears.
TrustedTestCa::TrustedTestCa()
    : m_server(m_ca.issue_server()),
      m_ca_file(m_dir / "test-ca.pem"),
      m_env("SSL_CERT_FILE", (write_test_file(m_ca_file, m_ca.pem()), m_ca_file.string())) {}

}  // namespace qv::testing
