#pragma once
// Loopback HTTPS stand-ins for the Twitch GraphQL endpoint, the playlist service and the web site, trusted
// through a throwaway CA and put in place of the service table's addresses.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "base/service_urls.h"
#include "support/command_harness.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "twitch_vod/commands.h"
#include "twitch_vod/hosts.h"

namespace qv::twitch_vod {

class TwitchStandIn : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string overrides = R"({"twitch-gql":")" + gql.base_url() + R"(","twitch-usher":")" +
                                      usher.base_url() + R"(","twitch-web":"https://127.0.0.1:9"})";
        apply_service_url_overrides(overrides.c_str());
        harness.states.emplace<TwitchVodState>();
    }

    Result<Json> call(const std::string& name, Json args) { return harness.call(name, std::move(args)); }
    TwitchVodState& hosts() { return harness.states.get<TwitchVodState>(); }

    testing::TrustedTestCa trust;
    testing::StubServer gql{trust.server_identity()};
    testing::StubServer usher{trust.server_identity()};
    std::optional<std::string> saved_token;
    testing::CommandHarness harness{twitch_vod_commands([this] { return saved_token; })};
};

}  // namespace qv::twitch_vod
