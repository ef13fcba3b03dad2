// The direct writers and the fast reader against the tree ones: the same bytes out, the same records in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "records/fast_read.h"
#include "records/records.h"
#include "records/write_text.h"

namespace qv::records {
namespace {

enum class Mood { Calm, Loud };
constexpr auto json_enum(Mood) {
    return enum_names<Mood>("Mood", "calm", "loud");
}

// Used both as an ordinary nested list and through functions of its own. An absent delta and a
// delta of 0 are different values, and the comparison keeps them apart.
struct Inner {
    double at = 0;
    std::optional<std::int32_t> delta;
    bool operator==(const Inner&) const = default;
    static constexpr auto json_record() {
        return record<Inner>("Inner", field("at", &Inner::at).required(), field("delta", &Inner::delta));
    }
};

// These two do what the kit would do by itself. Their purpose is to send a field through via(),
// where the direct writer and the fast reader have to pass a Json tree to foreign functions and
// still match the tree path.
Result<std::vector<Inner>> read_inner_list(const Json& value) {
    return read_json<std::vector<Inner>>(value);
}
Json write_inner_list(const std::vector<Inner>& list) {
    return write_json(list);
}

// Gathers many kinds of field in one record, with and without omit options, so that the direct
// code and the tree code are compared on each of them. A new kind of field belongs here and in
// samples().
struct Sample {
    std::string text;
    std::optional<std::string> note;
    std::uint32_t count = 0;
    std::int64_t offset = 0;
    double ratio = 0;
    float gain = 1.0f;
    bool on = false;
    Mood mood = Mood::Calm;
    std::vector<Inner> inner;
    std::vector<Inner> own;  // through a reader and a writer of its own
    std::map<std::string, std::uint32_t> counts;
    std::optional<Json> extra;
    std::vector<std::string> tags;

    // NaN is unequal to itself, so a record with a NaN gain does not even equal its own copy. The
    // reading tests therefore take only the first two samples, and the others are compared as
    // text.
    bool operator==(const Sample&) const = default;

    static constexpr auto json_record() {
        using S = Sample;
        return record<S>("Sample", field("text", &S::text).required(), field("note", &S::note),
                         field("count", &S::count), field("offset", &S::offset).omit_zero(),
                         field("ratio", &S::ratio), field("gain", &S::gain), field("on", &S::on).omit_empty(),
                         field("mood", &S::mood), field("inner", &S::inner),
                         field("own", &S::own).via(read_inner_list, write_inner_list),
                         field("counts", &S::counts), field("extra", &S::extra).omit_absent(),
                         field("tags", &S::tags))
            .objects_only();
    }
};

std::vector<Sample> samples() {
    Sample plain;
    plain.text = "plain";
    Sample full;
    // The NUL is added as a separate std::string, since inside a plain literal it would end the
    // text early. The other control bytes cover the short escapes and those without one.
    full.text = "quote \" backslash \\ tab \t nl \n cr \r bs \b ff \f nul " + std::string(1, '\0') +
                " \x01\x1f\x7f é ✓ 😀";
    full.note = "nota";
    full.count = 4294967295u;
    full.offset = std::numeric_limits<std::int64_t>::min();
    full.ratio = 0.1 + 0.2;
    full.gain = 0.3f;
    full.on = true;
    full.mood = Mood::Loud;
    // 1e21 is large enough to matter for the choice between plain and exponent form, and -0.0
    // checks that the sign is kept.
    full.inner = {{1.0, -5}, {1e21, std::nullopt}, {-0.0, 0}};
    full.own = {{2.5, 1}};
    // std::map orders its keys, so "a" is written before "b" whatever the order here.
    full.counts = {{"b", 2}, {"a", 1}};
    full.extra = Json::parse(R"({"k":[1,-2,3.5,true,null,"x",{},[]],"e":{}})");
    full.tags = {"", "a\"b"};
    Sample odd;
    // 0xFF never occurs in UTF-8, and 0xC3 must be followed by a continuation byte, not a space.
    // The tag below ends in the middle of a three-byte character. Both writers have to treat such
    // text alike.
    odd.text = "bad \xFF\xC3 utf";
    odd.ratio = std::numeric_limits<double>::infinity();
    odd.gain = std::numeric_limits<float>::quiet_NaN();
    // A set optional that holds null, which is a different state from an unset one.
    odd.extra = Json(nullptr);
    odd.tags = {"\xE2\x82"};
    // Texts that look like the layout: a key and its colon inside a value, escapes before a quote, keys
    // of a free member that hold quotes, colons and backslashes.
    Sample lookalike;
    lookalike.text = "\"title\": \"x\",\n  \"y\": ";
    lookalike.note = "ends in a backslash \\";
    lookalike.tags = {"a: b", "\\\"", ": ", "\\"};
    lookalike.extra = Json::parse(R"({"k\": \"v": "w: z", "\\": {"\\\"": [[], {}, [{}]]}, "": " : "})");
    return {plain, full, odd, lookalike};
}

TEST(WriteText, WritesTheTreeWritersBytes) {
    const auto list = samples();
    // The tree writer is the reference: the direct writer must give its bytes exactly, for the
    // list and for each record alone, as the indentation differs between the two.
    EXPECT_EQ(write_text(list, Layout::Pretty), dump_pretty(write_json(list)));
    EXPECT_EQ(write_text(list, Layout::Compact), dump_compact(write_json(list)));
    for (const auto& sample : list) {
        EXPECT_EQ(write_text(sample, Layout::Pretty), dump_pretty(write_json(sample)));
        EXPECT_EQ(write_text(sample, Layout::Compact), dump_compact(write_json(sample)));
    }
    EXPECT_EQ(write_text(std::vector<Sample>{}, Layout::Pretty), "[]");
    // Each quote grows to two bytes when escaped, so the output is 200002 bytes with the enclosing
    // quotes, about twice the input.
    const std::string long_text(100000, '"');
    EXPECT_EQ(write_text(long_text, Layout::Compact), dump_compact(Json(long_text)));
}

TEST(WriteText, CompactFromPrettyIsTheCompactText) {
    const auto list = samples();
    // The conversion sees only the finished pretty text, so it has to tell layout whitespace from
    // the same characters inside strings. The direct compact writer gives the expected result.
    const auto same = [](const auto& value) {
        EXPECT_EQ(compact_from_pretty(write_text(value, Layout::Pretty)), write_text(value, Layout::Compact));
    };
    same(list);
    for (const auto& sample : list) same(sample);
    same(std::vector<Sample>{});
    // The written text ends in an escaped backslash followed by the closing quote, which must not
    // be taken for an escaped quote.
    same(std::string("\\"));
    same(std::uint32_t{7});
    EXPECT_EQ(compact_from_pretty(write_text(list, Layout::Pretty), 1), write_text(list, Layout::Compact));
}

// A list long enough to be written a part per thread: the bytes of one writer.
TEST(WriteText, ALongListWrittenInPartsIsTheTreeWritersText) {
    std::vector<Sample> list;
    for (int copy = 0; copy < 2600; ++copy)
        for (auto sample : samples()) {
            // The count makes each round of four samples differ from the next, so parts joined in
            // the wrong order would show. 2600 rounds give 10400 elements.
            sample.count = static_cast<std::uint32_t>(copy);
            list.push_back(std::move(sample));
        }
    // Makes sure the list is long enough to be split, otherwise the comparisons below would test a
    // single writer. With one hardware thread, or an unknown number, one part is enough.
    ASSERT_GT(parts_for(list.size(), kElementsPerPart), std::thread::hardware_concurrency() > 1 ? 1u : 0u);
    const std::string pretty = write_text(list, Layout::Pretty);
    const std::string compact = write_text(list, Layout::Compact);
    EXPECT_EQ(pretty, dump_pretty(write_json(list)));
    EXPECT_EQ(compact, dump_compact(write_json(list)));
    EXPECT_EQ(write_list_text(list, Layout::Compact, compact.size()), compact);
    // The size passed in is first exact and here only a third of the real one; the text must not
    // depend on it.
    EXPECT_EQ(write_list_text(list, Layout::Pretty, pretty.size() / 3), pretty);
    EXPECT_EQ(compact_from_pretty(pretty), compact);
    EXPECT_EQ(compact_from_pretty(pretty, 1), compact);
}

// An array of `elements` read by the fast reader and by the tree reader, each element refused alone.
template <class T>
struct ReadBothWays {
    // Empty when the fast reader refuses the text as a whole; a refused element is only counted in
    // dropped.
    std::optional<std::vector<T>> fast;
    std::vector<T> tree;
    std::size_t dropped = 0, tree_dropped = 0;
};
template <class T>
ReadBothWays<T> read_both_ways(const std::vector<std::string>& elements) {
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? "," : "") + elements[i];
    text += "]";
    const auto read_element = [](const Json& element) { return read_json<T>(element); };
    ReadBothWays<T> read;
    read.fast = fast::read_array_text<T>(text, read_element, read.dropped);
    // Keep is needed for a fair comparison: with the default the parser would merge repeated keys
    // before the record reader could refuse them. The same read_element serves both readers.
    read.tree = read_tolerant_array<T>(parse_json(text, DuplicateKeys::Keep).value(), read_element,
                                       &read.tree_dropped);
    return read;
}

// Every element as the tree reader takes it, accepted or not.
TEST(FastRead, ReadsWhatTheTreeReaderReads) {
    // Holds the one required field, so each element made from it is accepted or refused because of
    // what is added. Repeating text is refused, while a repeated key inside counts is a map entry
    // whose later value wins.
    const std::string base = R"("text":"t")";
    const std::vector<std::string> elements = {
        write_text(samples()[0], Layout::Compact),
        write_text(samples()[1], Layout::Compact),
        "{" + base + "}",
        "{" + base + R"(,"count":1.0})",
        "{" + base + R"(,"count":-1})",
        "{" + base + R"(,"count":4294967296})",
        "{" + base + R"(,"count":null})",
        "{" + base + R"(,"offset":9223372036854775807})",
        "{" + base + R"(,"offset":9223372036854775808})",
        "{" + base + R"(,"ratio":5})",
        "{" + base + R"(,"ratio":null})",
        "{" + base + R"(,"gain":1e39})",
        "{" + base + R"(,"gain":3.4028235e38})",
        "{" + base + R"(,"mood":"other"})",
        "{" + base + R"(,"mood":{"loud":null}})",
        "{" + base + R"(,"inner":[{"at":1},{"at":"x"}]})",
        "{" + base + R"(,"inner":[{"at":1,"at":2}]})",
        "{" + base + R"(,"own":[{"at":1}]})",
        "{" + base + R"(,"own":[{}]})",
        "{" + base + R"(,"counts":{"a":1,"a":2}})",
        "{" + base + R"(,"extra":null,"note":null})",
        "{" + base + R"(,"text":"again"})",
        "{" + base + R"(,"unknown":{"deep":[1,{"x":null}]}})",
        R"({"note":"n"})",
        R"(["t"])",
        "null",
        "7",
    };
    const auto read = read_both_ways<Sample>(elements);
    ASSERT_TRUE(read.fast);
    EXPECT_EQ(*read.fast, read.tree);
    EXPECT_EQ(read.dropped, read.tree_dropped);
    // Guards the comparison itself: two readers that accepted nearly everything would also agree
    // with each other.
    EXPECT_GT(read.dropped, 10u);
    std::size_t dropped = 0;
    const auto read_element = [](const Json& element) { return read_json<Sample>(element); };
    // A text that is no array, or one that breaks off, gives no list at all instead of a list with
    // dropped elements.
    EXPECT_FALSE(fast::read_array_text<Sample>("{}", read_element, dropped));
    EXPECT_FALSE(fast::read_array_text<Sample>("[1,", read_element, dropped));
}

// A field whose repeated keys are collapsed: the last value of each key at every depth of it, read
// alike both ways; outside it a repeat is still refused.
struct Holder {
    std::string name;
    std::optional<Sample> stored;
    bool operator==(const Holder&) const = default;
    static constexpr auto json_record() {
        // The option reaches down through everything inside stored, including lists and free Json,
        // but not to name or to the key "stored" itself.
        return record<Holder>("Holder", field("name", &Holder::name),
                              field("stored", &Holder::stored).repeats_collapsed());
    }
};

TEST(FastRead, ACollapsedFieldTakesTheLastValueOfEachKeyAtEveryDepth) {
    const std::vector<std::string> elements = {
        R"({"stored":{"text":"a","text":"b"}})",
        R"({"stored":{"text":1,"text":"ok","count":2}})",
        R"({"stored":{"text":"t","inner":[{"at":"x","at":2}],"extra":{"k":1,"k":2,"j":[{"z":1,"z":3}]}}})",
        R"({"stored":{"text":"t","own":[{"at":1,"at":3}]}})",
        R"({"stored":{"text":"t","count":"x"}})",
        R"({"stored":null})",
        R"({"name":"a","name":"b","stored":null})",
        R"({"stored":{"text":"t"},"stored":null})",
    };
    const auto read = read_both_ways<Holder>(elements);
    ASSERT_TRUE(read.fast);
    const auto& fast = read.fast;
    EXPECT_EQ(*fast, read.tree);
    // Dropped are the element whose count is "x", the one with name twice and the one with stored
    // twice. In the second element the first text is a number, but only the last value counts, so
    // it is kept.
    EXPECT_EQ(read.dropped, 3u);
    EXPECT_EQ(read.tree_dropped, 3u);
    ASSERT_EQ(fast->size(), 5u);
    EXPECT_EQ((*fast)[0].stored->text, "b");
    EXPECT_EQ((*fast)[1].stored->text, "ok");
    EXPECT_EQ((*fast)[2].stored->inner.at(0).at, 2.0);
    // Collapsing also reaches objects inside a free Json value, and each key stays at its first
    // position.
    EXPECT_EQ(dump_compact(*(*fast)[2].stored->extra), R"({"k":2,"j":[{"z":3}]})");
    EXPECT_EQ((*fast)[3].stored->own.at(0).at, 3.0);
    // The fifth record kept is the sixth element, whose stored is null.
    EXPECT_FALSE((*fast)[4].stored);
}

}  // namespace
}  // namespace qv::records
