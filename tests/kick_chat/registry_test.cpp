/*
 * Checks the bookkeeping that decides when a chat session starts and when it should stop. The
 * registry counts subscriptions per channel and window, and gives a new generation number when the
 * caller has to start a session, or no number when one is already running. A session is checked
 * through wanted() with its own number, so an older one can be told from its replacement. The
 * second half drives the same rules through the commands, which share one registry for the whole
 * process.
 */
#include "kick_chat/registry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "kick_chat/commands.h"
#include "shell/dispatcher.h"

namespace qv::kick_chat {
namespace {

TEST(KickChatRegistry, ChannelsAreTrimmedAndLowerCased) {
    EXPECT_EQ(normalize_kick_channel(" MyChannel "), "mychannel");
    // No-break and ideographic spaces count as white space, and Á and Ç are lower-cased too, so
    // ASCII rules are not enough.
    EXPECT_EQ(normalize_kick_channel("\u00a0\tÁrvoreÇ\u3000"), "árvoreç");
    EXPECT_EQ(normalize_kick_channel(" \u2003\n"), "");

    KickChatRegistry registry;
    auto first = registry.subscribe("main", " MyChannel ");
    ASSERT_TRUE(first) << first.error_text();
    EXPECT_EQ(*first, std::optional<std::uint64_t>(1));
    EXPECT_TRUE(registry.wanted("mychannel", 1));
    EXPECT_EQ(registry.count("MYCHANNEL", "main"), 1u);

    auto blank = registry.subscribe("main", " \u00a0\t");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error_text(), "canal vazio");
    // Generation 0 stands for a channel without an entry, so the refused name left nothing behind.
    EXPECT_EQ(registry.generation(""), 0u);
}

TEST(KickChatRegistry, AWindowHoldsAChannelUntilItLeavesAsOftenAsItCame) {
    KickChatRegistry registry;
    ASSERT_TRUE(registry.subscribe("main", "canal"));
    auto again = registry.subscribe("main", "canal");
    ASSERT_TRUE(again);
    // The result itself succeeded; what is empty is the optional inside it.
    EXPECT_FALSE(*again) << "the running session serves the second subscription";
    EXPECT_EQ(registry.count("canal", "main"), 2u);

    registry.unsubscribe("main", "canal");
    EXPECT_TRUE(registry.wanted("canal", 1));
    registry.unsubscribe("main", "canal");
    EXPECT_FALSE(registry.wanted("canal", 1));
    // Keeping the entry preserves its number, so a later return can take the next one and not
    // repeat 1.
    EXPECT_EQ(registry.generation("canal"), 1u) << "the entry stays";

    // Leaving what was never held changes nothing.
    registry.unsubscribe("main", "outro");
    registry.unsubscribe("popout", "canal");
    EXPECT_EQ(registry.generation("outro"), 0u);
}

TEST(KickChatRegistry, TwoWindowsShareOneSession) {
    KickChatRegistry registry;
    EXPECT_EQ(*registry.subscribe("main", "canal"), std::optional<std::uint64_t>(1));
    EXPECT_EQ(*registry.subscribe("chat-popout", "Canal"), std::nullopt);
    registry.unsubscribe("main", "canal");
    EXPECT_TRUE(registry.wanted("canal", 1));
    registry.unsubscribe("chat-popout", "canal");
    EXPECT_FALSE(registry.wanted("canal", 1));
}

TEST(KickChatRegistry, ADestroyedWindowLosesEverySubscription) {
    KickChatRegistry registry;
    ASSERT_TRUE(registry.subscribe("popout", "a"));
    ASSERT_TRUE(registry.subscribe("popout", "a"));
    ASSERT_TRUE(registry.subscribe("popout", "b"));
    ASSERT_TRUE(registry.subscribe("main", "b"));
    // Both subscriptions to a go at once. Channel b survives through the main window's own.
    registry.forget_window("popout");
    EXPECT_FALSE(registry.wanted("a", 1));
    EXPECT_TRUE(registry.wanted("b", 1));
    EXPECT_EQ(registry.count("a", "popout"), 0u);
}

TEST(KickChatRegistry, ComingBackStartsTheNextGeneration) {
    KickChatRegistry registry;
    ASSERT_TRUE(registry.subscribe("main", "canal"));
    registry.unsubscribe("main", "canal");
    // The first session has not reported its end, yet the entry had no holders left, so a new
    // session is needed.
    EXPECT_EQ(*registry.subscribe("main", "canal"), std::optional<std::uint64_t>(2));
    EXPECT_FALSE(registry.wanted("canal", 1)) << "the first session ends at its next check";
    EXPECT_TRUE(registry.wanted("canal", 2));
    // The first session ending late does not touch the second.
    registry.session_ended("canal", 1);
    EXPECT_EQ(*registry.subscribe("popout", "canal"), std::nullopt);
}

TEST(KickChatRegistry, ASessionThatEndedOnItsOwnIsReplacedByTheNextSubscription) {
    KickChatRegistry registry;
    ASSERT_TRUE(registry.subscribe("main", "canal"));
    // The number matches the current session, so the channel counts as having none running. The
    // next subscription, here from another window, starts number 2 with the counts kept.
    registry.session_ended("canal", 1);
    EXPECT_TRUE(registry.wanted("canal", 1)) << "the window still holds the channel";
    EXPECT_EQ(*registry.subscribe("popout", "canal"), std::optional<std::uint64_t>(2));
    EXPECT_FALSE(registry.wanted("canal", 1));
    EXPECT_EQ(registry.count("canal", "main"), 1u);
    EXPECT_EQ(registry.count("canal", "popout"), 1u);
}

// The commands on the process registry, with sessions handed to a recorder instead of run.
class KickChatCommandsTest : public ::testing::Test {
  protected:
    // The launcher counts and drops the session body, so nothing connects. It uses members
    // declared after the dispatcher, which works because it runs on a command and not during
    // construction.
    KickChatCommandsTest()
        : dispatcher(states, kick_chat_commands({.launch = [this](std::function<void()>) {
                         std::lock_guard lock(mutex);
                         ++launches;
                     }})) {}

    // The reply writes into a local by reference, so the command has to answer before
    // handle_invoke returns; otherwise the caller gets "no answer".
    Result<Json> call(const std::string& name, const std::string& window, Json payload = Json::object()) {
        std::optional<Result<Json>> answer;
        Invocation invocation{name, std::move(payload), window,
                              Reply([&](Result<Json> r) { answer.emplace(std::move(r)); })};
        EXPECT_TRUE(dispatcher.handle_invoke(std::move(invocation)));
        return answer ? std::move(*answer) : Result<Json>(error("no answer"));
    }

    int launched() {
        std::lock_guard lock(mutex);
        return launches;
    }

    ManagedStates states;
    Dispatcher dispatcher;
    std::mutex mutex;
    int launches = 0;
};

TEST_F(KickChatCommandsTest, SubscribingCountsPerWindowAndStartsOneSession) {
    auto answer = call("kick_chat_subscribe", "main", {{"channel", " CmdChannel "}});
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, Json(nullptr));
    EXPECT_EQ(launched(), 1);
    // Expecting number 1 relies on no earlier test in the process having used this channel name.
    EXPECT_TRUE(kick_channel_wanted("cmdchannel", 1));

    ASSERT_TRUE(call("kick_chat_subscribe", "chat-popout", {{"channel", "cmdchannel"}}));
    ASSERT_TRUE(call("kick_chat_subscribe", "main", {{"channel", "CMDCHANNEL"}}));
    EXPECT_EQ(launched(), 1);
    EXPECT_EQ(kick_chat_registry().count("cmdchannel", "main"), 2u);

    auto blank = call("kick_chat_subscribe", "main", {{"channel", "  "}});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error_text(), "canal vazio");

    EXPECT_EQ(*call("kick_chat_unsubscribe", "main", {{"channel", "cmdchannel"}}), Json(nullptr));
    // Unlike subscribing, leaving with a blank name is answered with null and no error.
    EXPECT_EQ(*call("kick_chat_unsubscribe", "main", {{"channel", ""}}), Json(nullptr));
    EXPECT_EQ(kick_chat_registry().count("cmdchannel", "main"), 1u);
    // The window comes from the invocation, so no payload is needed, and what is left of its count
    // goes at once.
    EXPECT_EQ(*call("kick_chat_release_window", "main"), Json(nullptr));
    EXPECT_EQ(kick_chat_registry().count("cmdchannel", "main"), 0u);
    EXPECT_TRUE(kick_channel_wanted("cmdchannel", 1));

    // The window-event hook's call when the pop-out is destroyed.
    forget_window_kick_subscriptions("chat-popout");
    EXPECT_FALSE(kick_channel_wanted("cmdchannel", 1));
    ASSERT_TRUE(call("kick_chat_subscribe", "main", {{"channel", "cmdchannel"}}));
    EXPECT_EQ(launched(), 2);
    EXPECT_TRUE(kick_channel_wanted("cmdchannel", 2));
    // The registry outlives the fixture, so the last hold is dropped here.
    forget_window_kick_subscriptions("main");
}

}  // namespace
}  // namespace qv::kick_chat
