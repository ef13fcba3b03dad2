/*
 * Checks the parts of the Kick chat client that need no network: building commands, classifying
 * received texts, wrapping publications, retry delays and address parsing. classify_kick_message
 * turns one text into an ordered list of actions, and KickCommandIds carries the numbering from
 * one call to the next, so replies can be matched to commands. describe() flattens those actions
 * into strings, which lets the tables compare kind, value and order at once.
 */
#include <gtest/gtest.h>

#include "base/service_urls.h"
#include "kick_chat/connection.h"
#include "kick_chat/session.h"
#include "kick_chat/websocket.h"

namespace qv::kick_chat {
namespace {

using namespace std::chrono_literals;
using Kind = KickConnectionAction::Kind;

// Actions written as short texts: "send:…", "envelope:event|data", "subscribed", "ping:N", "ttl:N", "fail".
std::vector<std::string> describe(const std::vector<KickConnectionAction>& actions) {
    std::vector<std::string> out;
    for (const auto& action : actions) {
        switch (action.kind) {
            case Kind::Send:
                out.push_back("send:" + action.text);
                break;
            case Kind::Envelope:
                out.push_back("envelope:" + action.text + "|" + action.data);
                break;
            case Kind::Subscribed:
                out.push_back("subscribed");
                break;
            case Kind::SetPing:
                out.push_back("ping:" + std::to_string(action.seconds));
                break;
            case Kind::SetTtl:
                out.push_back("ttl:" + std::to_string(action.seconds));
                break;
            case Kind::Fail:
                out.push_back("fail");
                break;
        }
    }
    return out;
}

TEST(KickMessages, CommandsAreCompactWithSortedKeys) {
    // The exact text matters: keys come in alphabetical order, so connect stands before id, but id
    // before subscribe and refresh.
    EXPECT_EQ(kick_connect_command("T"), R"({"connect":{"name":"quorvanto","token":"T"},"id":1})");
    EXPECT_EQ(kick_subscribe_command(2, 42), R"({"id":2,"subscribe":{"channel":"chatrooms.42.v2"}})");
    EXPECT_EQ(kick_refresh_command(3, "T2"), R"({"id":3,"refresh":{"token":"T2"}})");
}

TEST(KickMessages, ReceivedTextsAreClassified) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // The connect command holds number 1, so the subscription that follows its reply takes 2.
    const std::string subscribe2 = "send:" + kick_subscribe_command(2, 42);
    // An empty object is a server ping and is echoed, while arrays and unknown keys are ignored.
    // An error key fails the attempt even when null, and wins over connect. A ping of 0 or none
    // becomes 25; 2 and 600 pass unchanged. A ttl counts when expires is true, but -1 is dropped.
    // A connect reply must carry the expected number, whereas a subscribe reply is taken under 1,
    // 2 or none. Publications need a string event and a data key.
    const Case cases[] = {
        {" {}\n", {"send:{}"}},
        {"{}", {"send:{}"}},
        {R"([{}])", {}},
        {R"({"a":{}})", {}},
        {"not json", {}},
        {"[1,2]", {}},
        {R"({"id":1,"error":{"code":109},"connect":{}})", {"fail"}},
        {R"({"error":null})", {"fail"}},
        {R"({"id":1,"connect":{"ping":2}})", {"ping:2", subscribe2}},
        {R"({"id":1,"connect":{"ping":600}})", {"ping:600", subscribe2}},
        {R"({"id":1,"connect":{"ping":0}})", {"ping:25", subscribe2}},
        {R"({"id":1,"connect":{}})", {"ping:25", subscribe2}},
        {R"({"id":1,"connect":null})", {"ping:25", subscribe2}},
        {R"({"id":1,"connect":{"ping":25,"expires":true,"ttl":3600}})", {"ping:25", "ttl:3600", subscribe2}},
        {R"({"id":1,"connect":{"expires":false,"ttl":3600}})", {"ping:25", subscribe2}},
        {R"({"id":1,"connect":{"expires":true,"ttl":-1}})", {"ping:25", subscribe2}},
        {R"({"id":7,"connect":{}})", {}},
        {R"({"id":2,"subscribe":{}})", {"subscribed"}},
        {R"({"subscribe":1})", {"subscribed"}},
        {R"({"id":1,"subscribe":{}})", {"subscribed"}},
        {R"({"push":{"disconnect":{"code":3501}}})", {"fail"}},
        {R"({"push":{"channel":"x","pub":{"data":{"event":"App\\Message","data":"{\"id\":1}"}}}})",
         {R"(envelope:App\Message|{"id":1})"}},
        {R"({"push":{"pub":{"data":{"event":"E","data":{"b":1,"a":[true,null]}}}}})",
         {R"(envelope:E|{"a":[true,null],"b":1})"}},
        {R"({"push":{"pub":{"data":{"event":"E","data":7}}}})", {"envelope:E|7"}},
        {R"({"push":{"pub":{"data":{"event":"E"}}}})", {}},
        {R"({"push":{"pub":{"data":{"event":5,"data":"x"}}}})", {}},
        {R"({"push":{"pub":{}}})", {}},
        {R"({"push":"x"})", {}},
    };
    for (const auto& c : cases) {
        KickCommandIds ids;
        EXPECT_EQ(describe(classify_kick_message(c.text, ids, 42)), c.expected) << c.text;
    }
}

TEST(KickMessages, CommandNumbersFollowEachOther) {
    KickCommandIds ids;
    classify_kick_message(R"({"id":1,"connect":{}})", ids, 42);
    EXPECT_EQ(ids.counter, 2u);
    // A refresh took number 3.
    ids.refresh = ++ids.counter;
    // A refresh reply is matched by its number, and it yields a new ttl when expires is true.
    EXPECT_EQ(describe(classify_kick_message(R"({"id":3,"refresh":{"expires":true,"ttl":100}})", ids, 42)),
              std::vector<std::string>{"ttl:100"});
    EXPECT_TRUE(classify_kick_message(R"({"id":3,"refresh":{"expires":false}})", ids, 42).empty());
    // A repeated connect reply subscribes again under the next free number, 4, as 1 to 3 are
    // taken.
    EXPECT_EQ(describe(classify_kick_message(R"({"id":1,"connect":{}})", ids, 42)),
              (std::vector<std::string>{"ping:25", "send:" + kick_subscribe_command(4, 42)}));
    // Before any refresh, id 0 matches nothing.
    KickCommandIds fresh;
    EXPECT_TRUE(classify_kick_message(R"({"id":0,"refresh":{"expires":true,"ttl":1}})", fresh, 42).empty());
}

TEST(KickMessages, EnvelopesTakeTheEventAndTheData) {
    auto text = build_kick_envelope(SortedJson::parse(R"({"event":"A","data":"{ \"x\" : 1 }"})"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->first, "A");
    EXPECT_EQ(text->second, R"({ "x" : 1 })") << "a text passes unchanged";
    // Keys are sorted at both levels, and é stays as UTF-8 instead of becoming an escape.
    auto object =
        build_kick_envelope(SortedJson::parse(R"({"event":"B","data":{"b":{"d":1,"c":2},"a":"é"}})"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->second, R"({"a":"é","b":{"c":2,"d":1}})");
    // A null that is present gives the text null; an absent data key gives no envelope.
    EXPECT_EQ(build_kick_envelope(SortedJson::parse(R"({"event":"C","data":null})"))->second, "null");
    EXPECT_FALSE(build_kick_envelope(SortedJson::parse(R"({"event":"C"})")));
    EXPECT_FALSE(build_kick_envelope(SortedJson::parse(R"({"data":1})")));
    EXPECT_FALSE(build_kick_envelope(SortedJson::parse(R"(["event","data"])")));
}

TEST(KickMessages, RetryDelaysGrowAndStop) {
    // The delay starts at 2 s and doubles per attempt: 2, 4, 8, 16, and then 32 is capped at 30.
    // The largest 32-bit count must end at the cap too, without overflow on the way.
    const std::pair<std::uint32_t, std::chrono::milliseconds> cases[] = {
        {1, 2000ms},
        {2, 4000ms},
        {3, 8000ms},
        {4, 16000ms},
        {5, 30000ms},
        {6, 30000ms},
        {4294967295u, 30000ms},
    };
    for (const auto& [attempts, expected] : cases)
        EXPECT_EQ(kick_retry_delay(attempts, std::nullopt), expected);
    // A given delay replaces the computed 8 s and may exceed the cap.
    EXPECT_EQ(kick_retry_delay(3, 60000ms), 60000ms);
}

TEST(KickMessages, WebSocketAddresses) {
    // The host is lower-cased, while the path and query are kept and the fragment is cut off.
    auto full = parse_wss_address("wss://Chat.Example.com:8443/connection/websocket?x=1#frag");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->host, "chat.example.com");
    EXPECT_EQ(full->port, "8443");
    EXPECT_EQ(full->target, "/connection/websocket?x=1");
    auto bare = parse_wss_address("wss://127.0.0.1");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->port, "443");
    EXPECT_EQ(bare->target, "/");
    // A query without a path gets the slash that an HTTP request target needs.
    EXPECT_EQ(parse_wss_address("wss://[::1]:9000?q")->target, "/?q");
    // The scheme must be lower-case wss. User info, an empty host, a port that is empty, 0 or
    // above 65535, and blanks or control characters are refused; a line break in the target would
    // otherwise split the handshake's request line.
    for (const char* refused :
         {"ws://127.0.0.1/x", "WSS://127.0.0.1/x", "https://127.0.0.1", "wss://", "wss://user@host/",
          "wss://host:0/", "wss://host:99999/", "wss://host:/", "wss://ho st/", "wss://host/a b",
          "wss://host/a\r\nX-Injected: 1", "wss://host/\x7f"})
        EXPECT_FALSE(parse_wss_address(refused)) << refused;
}

TEST(KickMessages, OnlyTheConfiguredWebSocketHostIsTaken) {
    const std::string host = "wss://" + std::string(parse_wss_address(service_url("kick-realtime-ws"))->host);
    EXPECT_TRUE(is_usable_kick_ws_url(host + "/connection/websocket?t=1"));
    EXPECT_FALSE(is_usable_kick_ws_url("wss://elsewhere.example/connection/websocket"));
    // Cutting three letters off the address and adding ws gives the right host under the
    // unencrypted scheme.
    EXPECT_FALSE(is_usable_kick_ws_url("ws" + host.substr(3)));
    EXPECT_EQ(kick_default_ws_url(), service_url("kick-realtime-ws") + "/connection/websocket");
}

TEST(KickMessages, TheHttpClientHasItsLimitAndName) {
    auto options = kick_http_client_options();
    EXPECT_EQ(options.user_agent, "Quorvanto/1.31.2 (+https://quorvanto.com)");
    EXPECT_EQ(options.timeouts.total, 10s);
}

}  // namespace
}  // namespace qv::kick_chat
