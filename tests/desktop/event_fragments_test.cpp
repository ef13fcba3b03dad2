// An event's fragment is the same bytes whether its payload comes as JSON text or as a literal's
// content, and the page's JSON.parse of its payload literal gives the payload's text back.
#include "desktop/event_fragments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "records/write_text.h"

namespace qv::desktop {
namespace {

TEST(EventFragments, ALiteralsContentMakesTheSameFragmentAsThePayloadsText) {
    const Json payloads[] = {
        Json::array(),
        Json::parse(R"([{"title":"aspas \" barra \\ nova\nlinha é ✓","n":1.5,"ok":true,"nada":null}])"),
        Json(std::string("controle \x01 e \x1f")),
        Json(std::string(5000, '"')),
    };
    for (const auto& payload : payloads) {
        const std::string text = dump_compact(payload);
        const std::string fragment = event_fragment("library://changed", text);
        EXPECT_EQ(literal_fragment("library://changed", records::quoted_literal_content(text)), fragment);
        const Json read = Json::parse(fragment);
        EXPECT_EQ(read[0], "library://changed");
        EXPECT_EQ(read[1].get<std::string>(), text);
    }
}

TEST(EventFragments, ANewerWholeStateDropsOnlyThePendingOnesOfItsName) {
    std::vector<std::string> queue = {
        literal_fragment("library://changed", records::quoted_literal_content("[1]")),
        event_fragment("library://progress", R"({"id":"a"})"),
        event_fragment("library://changed", "[2]"),
        literal_fragment("library://changed-too", records::quoted_literal_content("[3]")),
    };
    drop_superseded(queue, "library://changed");
    const std::vector<std::string> kept = {
        event_fragment("library://progress", R"({"id":"a"})"),
        literal_fragment("library://changed-too", records::quoted_literal_content("[3]")),
    };
    EXPECT_EQ(queue, kept);
}

}  // namespace
}  // namespace qv::desktop
