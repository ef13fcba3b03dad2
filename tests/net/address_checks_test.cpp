/*
 * Checks the two steps that sort a destination by address: URL and host text first, then binary
 * socket addresses. The text tests run parse_absolute_address and is_ip_literal over tables. The
 * last test turns numeric text into a sockaddr with inet_pton and puts it through both address
 * predicates. The cases share no state, so a row can be added on its own.
 */
#include "net/address_checks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace qv::net {
namespace {

TEST(AddressChecks, AddressesKeepTheirUserInfoAndPort) {
    struct Case {
        std::string url;
        std::string host;
        int port;
        bool userinfo;
    };
    // Hosts come back in lower case and without IPv6 brackets. A missing port is filled in from
    // the scheme: 443 for https, 80 for http. A password with no user name, as in ":pw@", still
    // counts as user info.
    const Case cases[] = {
        {"https://Video.Example/a.ts", "video.example", 443, false},
        {"https://video.example:8443/a.ts", "video.example", 8443, false},
        {"http://video.example/a.ts", "video.example", 80, false},
        {"https://user@video.example/a.ts", "video.example", 443, true},
        {"https://:pw@video.example/a.ts", "video.example", 443, true},
        {"https://[::1]:444/a.ts", "::1", 444, false},
    };
    for (const auto& c : cases) {
        auto address = parse_absolute_address(c.url);
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->has_userinfo, c.userinfo) << c.url;
    }
    EXPECT_FALSE(parse_absolute_address("relative/a.ts"));
}

TEST(AddressChecks, NumericHostsAreIpLiterals) {
    // Short, hexadecimal and single-number spellings count too: 2130706433 is 127 * 2^24 + 1,
    // which is 127.0.0.1. A name whose last label is a number, such as video.example.123, is also
    // treated as numeric.
    for (std::string host : {"127.0.0.1", "10.1.2.3", "::1", "[::1]", "fe80::1", "127.1", "0x7f.1",
                             "2130706433", "video.example.123"})
        EXPECT_TRUE(is_ip_literal(host)) << host;
    for (std::string host : {"video.example", "localhost", "123.example", "a1", ""})
        EXPECT_FALSE(is_ip_literal(host)) << host;
}

TEST(AddressChecks, LoopbackAndPublicAddressesAreTold) {
    struct Case {
        std::string text;
        bool loopback;
        bool public_address;
    };
    const Case cases[] = {
        {"127.0.0.1", true, false},
        {"127.9.9.9", true, false},
        {"::1", true, false},
        {"::ffff:127.0.0.1", true, false},
        {"192.168.1.1", false, false},
        {"169.254.1.1", false, false},
        {"fe80::1", false, false},
        {"93.184.216.34", false, true},
        {"2606:2800:220:1::1", false, true},
    };
    for (const auto& c : cases) {
        // sockaddr_storage is large and aligned enough for both families, so one buffer serves
        // IPv4 and IPv6 rows.
        sockaddr_storage storage{};
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        if (c.text.find(':') == std::string::npos) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.text.c_str(), &v4->sin_addr), 1);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.text.c_str(), &v6->sin6_addr), 1);
        }
        EXPECT_EQ(is_loopback_address(address), c.loopback) << c.text;
        EXPECT_EQ(is_public_address(address), c.public_address) << c.text;
    }
}

}  // namespace
}  // namespace qv::net
