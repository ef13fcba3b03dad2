/*
 * Checks that opened hosts are stored once in lower case and matched as whole names without regard
 * to case, and that an empty name is neither stored nor allowed.
 */
#include "twitch_vod/hosts.h"

#include <gtest/gtest.h>

namespace qv::twitch_vod {
namespace {

TEST(TwitchHosts, HostsAreKeptOnceInLowerCase) {
    TwitchVodState state;
    allow_twitch_host(state, "");
    EXPECT_TRUE(state.hosts.empty());
    allow_twitch_host(state, "Video-Edge.EXAMPLE.net");
    allow_twitch_host(state, "video-edge.example.net");
    EXPECT_EQ(state.hosts.size(), 1u);
    EXPECT_TRUE(is_twitch_host_allowed(state, "VIDEO-EDGE.example.NET"));
    EXPECT_FALSE(is_twitch_host_allowed(state, "example.net"));
    EXPECT_FALSE(is_twitch_host_allowed(state, ""));
}

}  // namespace
}  // namespace qv::twitch_vod
