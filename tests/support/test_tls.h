#pragma once
// Throwaway certificates made at test time: a CA, server identities it signs, and a scope in which
// the CA is trusted through SSL_CERT_FILE.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace qv::testing {

// A certificate with its private key (shared, so copies are cheap).
struct TlsIdentity {
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;

    std::string certificate_pem() const;
};

class TestCa {
  public:
    explicit TestCa(const std::string& name = "Quorvanto Test CA");

    // A server certificate for these names and addresses, valid from an hour ago for a day.
    TlsIdentity issue_server(const std::vector<std::string>& dns_names = {"localhost"},
                             const std::vector<std::string>& ip_addresses = {"127.0.0.1"}) const;

    const TlsIdentity& identity() const { return m_identity; }
    std::string pem() const { return m_identity.certificate_pem(); }

  private:
    TlsIdentity m_identity;
};

// A CA trusted by this process (SSL_CERT_FILE points at its PEM) while the object lives, and a server
// identity for 127.0.0.1 and localhost that it signed.
class TrustedTestCa {
  public:
    TrustedTestCa();

    const TestCa& ca() const { return m_ca; }
    const TlsIdentity& server_identity() const { return m_server; }
    const std::filesystem::path& ca_file() const { return m_ca_file; }

  private:
    TempDir m_dir;
    TestCa m_ca;
    TlsIdentity m_server;
    std::filesystem::path m_ca_file;
    ScopedEnv m_env;
};

}  // namespace qv::testing
