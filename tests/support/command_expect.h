#pragma once
// Expectations over CommandHarness calls, for tests that call many commands.
//
//     Json list = expect_answer(harness, "get_chat_presets");
//     EXPECT_EQ(expect_refusal(harness, "set_chat_preset", {{"key", ""}, {"channels", {"x"}}}), "…");
#include <gtest/gtest.h>

#include <string>

#include "support/command_harness.h"

namespace qv::testing {

// The answer of a call that must succeed (a failed expectation and null otherwise).
inline Json expect_answer(CommandHarness& harness, const std::string& name, Json payload = Json::object()) {
    auto answer = harness.call(name, std::move(payload));
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error_text());
    return answer ? *answer : Json();
}

// The error text of a call that must fail (a failed expectation and "" otherwise).
inline std::string expect_refusal(CommandHarness& harness, const std::string& name,
                                  Json payload = Json::object()) {
    auto answer = harness.call(name, std::move(payload));
    EXPECT_FALSE(answer) << name << " answered " << (answer ? dump_compact(*answer) : "");
    return answer ? std::string() : answer.error_text();
}

}  // namespace qv::testing
