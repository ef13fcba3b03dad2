// A list rebuilt from the earlier one and the change found between their texts is the later list, element
// for element, whatever the edit and however the elements' strings are written.
#include "desktop/list_change.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::desktop {
namespace {

// Cuts a list's text into its elements. An element ends one byte before the next start, where the
// comma stands, and the last ends at the closing bracket, the final byte. With "[1,2]" and starts
// 1 and 3 the pieces are "1" and "2". This needs compact text, with no white space around the
// commas.
std::vector<std::string> elements_of(const std::string& text, const std::vector<std::size_t>& starts) {
    std::vector<std::string> elements;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size() - 1;
        elements.push_back(text.substr(starts[i], end - starts[i]));
    }
    return elements;
}

// The page's side: the earlier elements with the changed run replaced.
std::vector<std::string> rebuilt(const std::string& before, const std::string& after) {
    const auto before_starts = element_starts(before);
    EXPECT_TRUE(before_starts) << before;
    const auto change = list_change(before, *before_starts, after);
    EXPECT_TRUE(change) << after;
    // The replacement run is a list text with its own brackets, so it is scanned and cut like a
    // whole list.
    const auto put_starts = element_starts(change->put);
    EXPECT_TRUE(put_starts) << change->put;
    auto elements = elements_of(before, *before_starts);
    EXPECT_LE(change->at + change->drop, elements.size());
    // The erase comes first, while positions still count the earlier elements. Inserting first
    // would shift the run that has to go.
    elements.erase(elements.begin() + std::ptrdiff_t(change->at),
                   elements.begin() + std::ptrdiff_t(change->at + change->drop));
    const auto put = elements_of(change->put, *put_starts);
    elements.insert(elements.begin() + std::ptrdiff_t(change->at), put.begin(), put.end());
    // The starts that come with the change must equal a fresh scan of the later text, so they can
    // serve as the earlier starts of a next change.
    EXPECT_EQ(change->starts, *element_starts(after));
    return elements;
}

// The nested markers array puts brackets, braces and commas inside each element, so splitting at
// every comma would give wrong pieces.
Json item(const std::string& id, const std::string& title) {
    return Json{{"id", id}, {"title", title}, {"markers", Json::array({Json{{"t", 1}}})}};
}

TEST(ListChange, RebuildsTheLaterListFromTheChangedRun) {
    const std::vector<std::string> titles = {"a", "b", "c"};
    Json three = Json::array({item("1", "a"), item("2", "b"), item("3", "c")});
    struct Case {
        const char* name;
        Json after;
    };
    auto renamed = three;
    // These characters land inside a JSON string, some of them escaped, and must not be taken for
    // the list's own structure.
    renamed[1]["title"] = "b, \"com\" [aspas] {e} \\ barra";
    auto first_renamed = three;
    first_renamed[0]["title"] = "aa";
    auto last_renamed = three;
    last_renamed[2]["title"] = "";
    auto inserted = three;
    inserted.insert(inserted.begin(), item("0", "novo"));
    auto appended = three;
    appended.push_back(item("4", "d"));
    auto middle_gone = three;
    middle_gone.erase(1);
    auto last_gone = three;
    last_gone.erase(2);
    auto first_gone = three;
    first_gone.erase(0);
    const Case cases[] = {
        {"rename in the middle", renamed},
        {"rename of the first", first_renamed},
        {"rename of the last", last_renamed},
        {"insert at the front", inserted},
        {"append", appended},
        {"remove from the middle", middle_gone},
        {"remove the first", first_gone},
        {"empty", Json::array()},
        {"same", three},
        {"all new", Json::array({item("9", "z")})},
    };
    const std::string before = dump_compact(three);
    // The expected elements are cut straight from the later text, so each must match byte for
    // byte, not just in meaning.
    for (const auto& c : cases) {
        const std::string after = dump_compact(c.after);
        EXPECT_EQ(rebuilt(before, after), elements_of(after, *element_starts(after))) << c.name;
    }
    // From an empty list, and a change that is only the renamed element.
    EXPECT_EQ(rebuilt("[]", before).size(), 3u);
    const auto starts = element_starts(before);
    const auto change = list_change(before, *starts, dump_compact(renamed));
    EXPECT_EQ(change->at, 1u);
    EXPECT_EQ(change->drop, 1u);
    EXPECT_EQ(Json::parse(change->put), Json::array({renamed[1]}));
    // Only what differs is sent: an element removed or put in, however the texts around it match.
    const auto removed = list_change(before, *starts, dump_compact(last_gone));
    EXPECT_EQ(removed->at, 2u);
    EXPECT_EQ(removed->drop, 1u);
    EXPECT_EQ(removed->put, "[]");
    // An insertion drops nothing; position 0 means before the first element.
    const auto added = list_change(before, *starts, dump_compact(inserted));
    EXPECT_EQ(added->at, 0u);
    EXPECT_EQ(added->drop, 0u);
    EXPECT_EQ(Json::parse(added->put), Json::array({inserted[0]}));
}

// Short lists, and lists of many kilobytes whose shared ends are found a block at a time.
class RandomEdits : public testing::TestWithParam<int> {};

// The fixed seed makes a failing round come back on the next run.
TEST_P(RandomEdits, OfQuotedTextsRebuildExactly) {
    std::mt19937 random(68);
    // Besides plain letters these are the characters that shape JSON text or need escaping, and
    // one that takes two bytes in UTF-8.
    const std::string pieces[] = {"a", "\"", "\\", ",", "[", "]", "{", "}", "é", "x"};
    const auto text = [&] {
        std::string out;
        for (int n = int(random() % 6); n > 0; --n) out += pieces[random() % std::size(pieces)];
        return out;
    };
    Json list = Json::array();
    for (int i = 0; i < GetParam(); ++i) list.push_back(item(std::to_string(i), text()));
    for (int round = 0; round < 400; ++round) {
        const std::string before = dump_compact(list);
        // 0 inserts, 1 removes, and 2 or 3 change a title. An empty list must take the insertion,
        // since the other branches would divide by its size of zero.
        const unsigned what = random() % 4;
        if (what == 0 || list.empty())
            list.insert(list.begin() + std::ptrdiff_t(random() % (list.size() + 1)),
                        item(std::to_string(round), text()));
        else if (what == 1)
            list.erase(random() % list.size());
        else
            list[random() % list.size()]["title"] = text();
        const std::string after = dump_compact(list);
        ASSERT_EQ(rebuilt(before, after), elements_of(after, *element_starts(after))) << before << "\n"
                                                                                      << after;
    }
}

// The parameter is the starting element count.
INSTANTIATE_TEST_SUITE_P(ListChange, RandomEdits, testing::Values(8, 600));

TEST(ListChange, TextsThatAreNotOneArrayHaveNoElements) {
    for (const char* text : {"", "[", "{}", "[1,]", "[,1]", "[\"a]", "[1]]", "[[1]"})
        EXPECT_FALSE(element_starts(text)) << text;
    // An empty array is valid and has zero starts, unlike the texts above, which give no result at
    // all.
    EXPECT_EQ(element_starts("[]")->size(), 0u);
    const auto starts = element_starts("[1,2]");
    // A later text that is not an array yields no change, even when the earlier one is fine.
    EXPECT_FALSE(list_change("[1,2]", *starts, "{}"));
}

}  // namespace
}  // namespace qv::desktop
