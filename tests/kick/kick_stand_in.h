#pragma once
// Loopback HTTPS stand-ins for Kick's web host and its delivery network, trusted through a throwaway CA.
#include <gtest/gtest.h>

#include "kick/hosts.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::kick {

class KickStandIn : public ::testing::Test {
  protected:
    // Both stand-ins answer on 127.0.0.1, which therefore stands for the web host and the network domain.
    KickHosts hosts() const { return KickHosts{web.base_url(), "127.0.0.1", "127.0.0.1"}; }

    testing::TrustedTestCa trust;
    // The curl program reads its trusted roots from CURL_CA_BUNDLE, not SSL_CERT_FILE.
    testing::ScopedEnv curl_roots{"CURL_CA_BUNDLE", trust.ca_file().string()};
    testing::StubServer web{trust.server_identity()};
    testing::StubServer cdn{trust.server_identity()};
};

}  // namespace qv::kick
