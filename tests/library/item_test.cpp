// The item record and "library.json": a file with every kind of item loads and saves back byte for
// byte, the compact form is the same document without white space, and the loader drops exactly the
// items it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "library/item.h"
#include "library/operations.h"
#include "library_fixture.h"
#include "records/parse.h"
#include "records/store_file.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// The list as the record kit's tree reader takes it (the loader reads straight from the text).
std::vector<LibraryItem> reference_read(const std::string& text) {
    // Repeated keys stay in the tree so that read_library_item can see and refuse them; otherwise
    // an item with two titles would pass with one of them. Text that does not parse gives an empty
    // list, as the loader does.
    auto tree = records::parse_json(text, records::DuplicateKeys::Keep);
    return tree ? records::read_tolerant_array<LibraryItem>(*tree, read_library_item)
                : std::vector<LibraryItem>{};
}

TEST_F(LibraryTest, GoldenLibraryWithEveryKindOfItemSavesBackByteForByte) {
    const std::string golden = fixture("library.json");
    write_library(golden);
    // The library state was created before the file was written, so the file's content reaches the
    // list through this call.
    library.reload_items();
    auto items = library.snapshot_items();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_FALSE(library.items_store_damaged());
    EXPECT_EQ(items, reference_read(golden));

    // A few values as the records hold them.
    EXPECT_EQ(items[0].title, "Vídeo — teste ✓ \"aspas\"\tcom tab");
    // Overrides are free-form JSON and must keep nested arrays, fractions and nulls as they were.
    EXPECT_EQ(items[0].automation->overrides, Json::parse(R"({"clips":3,"nested":[1,2.5,null,"x"]})"));
    EXPECT_EQ(items[1].type, ItemType::Recording);
    EXPECT_EQ(items[1].markers.at(0).at_seconds, 125.25);
    EXPECT_EQ(items[1].clip_logs.at(0).clip_item_id, "2d9f5e30-4f6c-4b8d-9eaf-3c4d5e6f7081");
    // An automation object with nothing in it differs from no automation at all; this comparison
    // fails if the value is absent.
    EXPECT_EQ(items[1].automation, ItemAutomation{});
    EXPECT_TRUE(items[2].editor_job.has_value());
    EXPECT_TRUE(items[3].caption_job.has_value());
    EXPECT_EQ(items[4].merge_target, (merge::MergeTarget{1920, 1080}));
    EXPECT_EQ(items[5].status, ItemStatus::Moving);
    // An empty string is a value of its own and must not be folded into an absent one, or saving
    // would change the file.
    EXPECT_EQ(items[5].automation->end, "");
    EXPECT_FALSE(items[6].file_name.has_value());

    // Saving the list unchanged rewrites the same bytes, with no newline after the bracket.
    {
        auto locked = library.lock_items();
        ASSERT_TRUE(locked.save());
    }
    EXPECT_EQ(library_text(), golden);
    // The text function gives exactly what save() puts on disk, so tests that look at its text
    // also speak for the file.
    EXPECT_EQ(library_items_text(items, JsonForm::Pretty), golden);

    // The compact form is the same document without any white space, and reads back to the same list.
    const std::string compact = library_items_text(items, JsonForm::Compact);
    // The expected text takes another route, through a plain JSON parse and dump that knows
    // nothing of items, so key order, escapes and number forms must agree between the two.
    EXPECT_EQ(compact, dump_compact(Json::parse(golden)));
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // This reader takes the whole list or reports an error, so an item that no longer reads cannot
    // drop out quietly.
    auto reread = records::read_json<std::vector<LibraryItem>>(Json::parse(compact));
    ASSERT_TRUE(reread) << reread.error_text();
    EXPECT_EQ(*reread, items);
}

// With no merge target 26 keys are written, and mergeTarget is the 27th. Other absent values stay
// in the text as null or as an empty list.
TEST(LibraryItemJson, WritesTheTwentySevenKeysInOrderAndLeavesOutOnlyAnAbsentMergeTarget) {
    LibraryItem item;
    item.id = "a";
    item.title = "A";
    item.date = "d";
    // The writer takes lists, so the single item is wrapped in one and taken out again with [0].
    Json written = Json::parse(library_items_text({item}, JsonForm::Compact))[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    const std::vector<std::string> expected{
        "id",        "title",         "fileName",        "type",         "status",
        "date",      "thumbnailFile", "durationSeconds", "sourceUrl",    "cutStart",
        "cutEnd",    "mergeSegments", "editorJob",       "captionJob",   "width",
        "height",    "folderId",      "filesFolderId",   "clipChannels", "markChannels",
        "markers",   "clipLogs",      "coExtractIds",    "maxHeight",    "chatChannels",
        "automation"};
    // The expected order is not alphabetical, so this also relies on Json keeping keys in the
    // order they were read.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written["automation"], Json(nullptr));

    item.merge_target = merge::MergeTarget{1920, 1080};
    // JSON has no form for NaN, so it is written as null and comes back as an absent duration.
    item.duration_seconds = std::nan("");
    item.automation = ItemAutomation{};
    const std::string compact = library_items_text({item}, JsonForm::Compact);
    // The key appears between mergeSegments and editorJob, not at the end, so adding a merge
    // target leaves the order of the other keys alone.
    EXPECT_NE(compact.find(R"("mergeTarget":[1920,1080],"editorJob")"), std::string::npos) << compact;
    EXPECT_NE(compact.find(R"("durationSeconds":null)"), std::string::npos);
    EXPECT_NE(compact.find(R"("automation":{})"), std::string::npos);
    const std::string pretty = library_items_text({item}, JsonForm::Pretty);
    // The pretty form indents by two spaces a level and gives each array element its own line: the
    // key stands at 4 spaces and the numbers at 6.
    EXPECT_NE(pretty.find("\"mergeTarget\": [\n      1920,\n      1080\n    ],"), std::string::npos)
        << pretty;

    // Read back: the duration is absent, the empty automation stays present and empty.
    auto back = read_library_item(Json::parse(compact)[0]);
    ASSERT_TRUE(back) << back.error_text();
    EXPECT_FALSE(back->duration_seconds.has_value());
    EXPECT_EQ(back->automation, ItemAutomation{});

    // An empty list is two characters in both forms, without a line break between the brackets.
    EXPECT_EQ(library_items_text({}, JsonForm::Compact), "[]");
    EXPECT_EQ(library_items_text({}, JsonForm::Pretty), "[]");
}

// One element of a three-item file, between two good items: which ones the loader refuses.
TEST_F(LibraryTest, MalformedItemsAreDroppedAndTheirNeighboursKept) {
    // The good items hold just id, title, type, status and date, the five keys used as the minimum
    // here; the rest may be missing.
    const std::string good_a = R"({"id":"a","title":"A","type":"download","status":"complete","date":"d"})";
    const std::string good_c = R"({"id":"c","title":"C","type":"upload","status":"queued","date":"d"})";
    // Left without its braces so that a case can append one more key to an otherwise good item.
    const std::string base = R"("id":"b","title":"B","type":"edit","status":"complete","date":"d")";
    struct Case {
        std::string element;
        bool kept;
    };
    // Sizes are unsigned 32-bit whole numbers: 4294967295 is kept, while 4294967296, -1 and even
    // 1080.0 are refused. A duration may be written as the integer 12 but not as text. Null is
    // fine for mergeTarget and for the overrides, yet not for clipChannels. Unknown keys are
    // ignored, also inside automation and markers, but a fault inside a nested record drops the
    // whole item.
    const Case cases[] = {
        {"{" + base + "}", true},
        {R"({"id":"b","title":"B","type":"edit","status":"complete"})", false},  // no date
        {R"({"id":"b","title":"B","type":"edit","date":"d"})", false},           // no status
        {"{" + base + R"(,"status":"failed"})", false},                          // repeated key, too
        {R"({"id":"b","title":"B","type":"edit","status":"failed","date":"d"})", false},
        {R"({"id":"b","title":"B","type":"video","status":"complete","date":"d"})", false},
        {"{" + base + R"(,"width":-1})", false},
        {"{" + base + R"(,"width":1080.0})", false},
        {"{" + base + R"(,"height":4294967296})", false},
        {"{" + base + R"(,"maxHeight":4294967295})", true},
        {"{" + base + R"(,"clipChannels":null})", false},
        {"{" + base + R"(,"clipChannels":"a"})", false},
        {"{" + base + R"(,"clipChannels":[1]})", false},
        {R"({"id":"b","title":"B","title":"B2","type":"edit","status":"complete","date":"d"})", false},
        {"{" + base + R"(,"foo":{"deep":[1,2]}})", true},
        {"{" + base + R"(,"fileName":7})", false},
        {"{" + base + R"(,"durationSeconds":"12"})", false},
        {"{" + base + R"(,"durationSeconds":12})", true},
        {"{" + base + R"(,"mergeTarget":[1920]})", false},
        {"{" + base + R"(,"mergeTarget":[1920,1080,1]})", false},
        {"{" + base + R"(,"mergeTarget":null})", true},
        {"{" + base + R"(,"automation":{"extract":1}})", false},
        {"{" + base + R"(,"automation":{"other":1,"overrides":null}})", true},
        {"{" + base + R"(,"automation":[]})", false},
        {"{" + base + R"(,"markers":[{"id":"m","channel":"c","nick":"n","text":"t","atSeconds":1}]})",
         false},  // marker without createdAt
        {"{" + base +
             R"(,"markers":[{"id":"m","channel":"c","nick":"n","text":"t","atSeconds":1,"createdAt":"x","more":1}]})",
         true},
        {"{" + base + R"(,"clipLogs":[{"id":"l"}]})", false},
        {"{" + base + R"(,"editorJob":{"keyframes":[]}})", false},
        {"{" + base + R"(,"captionJob":5})", false},
        {"{" + base + R"(,"mergeSegments":[{"start":"1"}]})", false},
        {"[\"b\",\"B\"]", false},
        {"5", false},
        {"null", false},
        {"\"b\"", false},
    };
    for (const auto& c : cases) {
        write_library("[" + good_a + "," + c.element + "," + good_c + "]");
        // The same state is reloaded for each case, so the list and the damage mark from the case
        // before must be replaced, not added to.
        library.reload_items();
        const std::vector<std::string> expected =
            c.kept ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"a", "c"};
        EXPECT_EQ(item_ids(), expected) << c.element;
        // One refused item is enough to mark the store as damaged, even though its two neighbours
        // load normally.
        EXPECT_EQ(library.items_store_damaged(), !c.kept) << c.element;
        // The loader and the tree reader must agree on the items' values too, not just on which
        // ids survive.
        EXPECT_EQ(library.snapshot_items(), reference_read(library_text())) << c.element;
    }
}

// Loading is more lenient than saving: unknown keys and a null override are accepted on the way in
// but are gone from the text written afterwards.
TEST_F(LibraryTest, ExtraKeysAndNullOverridesAreNotWrittenBack) {
    write_library(
        R"([{"id":"b","title":"B","type":"edit","status":"complete","date":"d","foo":1,"automation":{"overrides":null,"batch":"x"}}])");
    library.reload_items();
    ASSERT_EQ(library.snapshot_items().size(), 1u);
    const std::string text = library_items_text(library.snapshot_items(), JsonForm::Compact);
    EXPECT_EQ(text.find("foo"), std::string::npos);
    EXPECT_NE(text.find(R"("automation":{"batch":"x"})"), std::string::npos) << text;
    // The input has no clipChannels, yet the key is written with an empty list, so a loaded and
    // saved item has a fuller form than the one it came from.
    EXPECT_NE(text.find(R"("clipChannels":[])"), std::string::npos);
}

TEST_F(LibraryTest, UnreadableDocumentsLoadEmpty) {
    // Here the document itself is refused, so no item survives: a top level that is not an array,
    // empty text, bytes that are not UTF-8 and an array cut short. In the fourth case one bad byte
    // inside an id costs the whole file, unlike a malformed item, which is dropped alone.
    const std::string cases[] = {
        R"({"id":"a","title":"A","type":"download","status":"complete","date":"d"})",
        "",
        "[\xff\xfe]",
        "[{\"id\":\"a\xff\",\"title\":\"A\",\"type\":\"download\",\"status\":\"complete\",\"date\":\"d\"}]",
        "[1,",
    };
    for (const auto& text : cases) {
        write_library(text);
        library.reload_items();
        EXPECT_TRUE(library.snapshot_items().empty()) << text;
        EXPECT_TRUE(library.items_store_damaged()) << text;
    }
    // A missing file is an empty library with nothing to keep aside.
    fs::remove(library_file());
    // The last case left the damage mark set, so this reload also has to clear it.
    library.reload_items();
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_FALSE(library.items_store_damaged());
}

TEST(LibraryItemIds, AreFreshVersionFourUuids) {
    const std::string a = new_item_id();
    const std::string b = new_item_id();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    // The groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23, which makes 36
    // characters in total.
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-');
    // The first digit of the third group is the UUID version, 4 for random ones.
    EXPECT_EQ(a[14], '4');
    // The first digit of the fourth group holds the variant: its top two bits are 1 and 0, which
    // leaves 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace
}  // namespace qv::library
