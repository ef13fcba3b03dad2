// An event's fragment reads back, with JSON.parse, as its name and its payload's text; a state event's
// as its name and the address its text is fetched from.
#include "desktop/event_fragments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "desktop/list_change.h"

namespace qv::desktop {
namespace {

TEST(EventFragments, ReadBackAsTheNameAndThePayloadsTextOrAddress) {
    // Picked to strain the escaping, since the payload's text is escaped a second time inside the
    // fragment. The 5,000 quotes alone become 10,002 characters of text, at two per quote plus the
    // outer pair.
    const Json payloads[] = {
        Json::array(),
        Json::parse(R"([{"title":"aspas \" barra \\ nova\nlinha é ✓","n":1.5,"ok":true,"nada":null}])"),
        Json(std::string("controle \x01 e \x1f")),
        Json(std::string(5000, '"')),
    };
    for (const auto& payload : payloads) {
        const std::string text = dump_compact(payload);
        const Json read = Json::parse(event_fragment("library://changed", text));
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0], "library://changed");
        // The second element is a string holding JSON, not the value itself, so the receiver
        // parses it separately.
        EXPECT_EQ(read[1].get<std::string>(), text);
    }
    const Json state = Json::parse(state_fragment("library://changed", "/__qv/state/0?3", 3));
    // The empty second element marks the place where an event carries its text; the address and
    // the number follow it.
    EXPECT_EQ(state, Json::parse(R"(["library://changed","","/__qv/state/0?3","3"])"));
    const ListChange change{4, 1, R"([{"title":"a \"b\""}])", {}};
    const Json small = Json::parse(state_fragment("library://changed", "/__qv/state/0?5", 5, &change, 2));
    // The numbers are the state's 5, the last argument 2, and then the change's first two fields,
    // 4 and 1. The change's text comes as a fifth element, which is absent without a change.
    EXPECT_EQ(small[3], "5 2 4 1");
    EXPECT_EQ(small[4].get<std::string>(), change.put);
    EXPECT_EQ(small.size(), 5u);
}

TEST(EventFragments, ANewerWholeStateDropsOnlyThePendingOnesOfItsName) {
    std::vector<std::string> queue = {
        state_fragment("library://changed", "/__qv/state/0?1", 1),
        event_fragment("library://progress", R"({"id":"a"})"),
        event_fragment("library://changed", "[2]"),
        state_fragment("library://changed-too", "/__qv/state/1?2", 2),
    };
    EXPECT_TRUE(holds_fragment_of(queue, "library://changed"));
    EXPECT_TRUE(drop_superseded(queue, "library://changed"));
    EXPECT_FALSE(holds_fragment_of(queue, "library://changed"));
    // The result tells whether something was dropped, so a second call on the same queue gives
    // false.
    EXPECT_FALSE(drop_superseded(queue, "library://changed"));
    const std::vector<std::string> kept = {
        event_fragment("library://progress", R"({"id":"a"})"),
        state_fragment("library://changed-too", "/__qv/state/1?2", 2),
    };
    // The remaining fragments keep their order, so events of other names still arrive in sequence.
    EXPECT_EQ(queue, kept);
}

}  // namespace
}  // namespace qv::desktop
