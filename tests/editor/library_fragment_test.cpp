// A fragment of "library.json" whose items carry an edit job, caption jobs and a merge with every
// field of every record in use reads and writes back byte for byte, in the file's pretty form and
// in the compact form of answers and events.
#include <gtest/gtest.h>
#include "support/test_paths.h"

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "caption_burn/caption_job.h"
#include "editor/job.h"
#include "merge/segment.h"
#include "records/records.h"

namespace qv::editor {
namespace {

// The members of a library item that hold these records, with the item's own rules for them.
struct ItemJobs {
    std::string id;
    std::optional<EditorJob> editor_job;
    std::optional<caption_burn::CaptionJob> caption_job;
    std::optional<std::vector<merge::MergeSegment>> merge_segments;
    std::optional<merge::MergeTarget> merge_target;

    // The three jobs are read by the stored readers instead of the plain record reader, because
    // those hold the rules for data already on disk, such as null standing for no job. A member
    // that is absent must leave no key behind, or the written text would differ from the fixture.
    static constexpr auto json_record() {
        using records::field;
        return records::record<ItemJobs>(
            "ItemJobs", field("id", &ItemJobs::id).required(),
            field("editorJob", &ItemJobs::editor_job).via(read_stored_editor_job, nullptr),
            field("captionJob", &ItemJobs::caption_job).via(caption_burn::read_stored_caption_job, nullptr),
            field("mergeSegments", &ItemJobs::merge_segments).via(merge::read_stored_merge_segments, nullptr),
            field("mergeTarget", &ItemJobs::merge_target).omit_absent());
    }
};

std::string fixture(const char* name) {
    // Binary mode keeps the line endings as they are in the file; a translated newline would break
    // the comparison byte for byte.
    std::ifstream in(qv::testing::source_dir().string() + "/tests/editor/fixtures/" + name, std::ios::binary);
    // A missing file is reported here but does not stop the helper, which then returns an empty
    // text.
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<ItemJobs> read_items(const std::string& text) {
    // Repeated keys are kept in the parsed document, so the stored readers decide about them and
    // not the parser.
    auto document = records::parse_json(text, records::DuplicateKeys::Keep);
    EXPECT_TRUE(document) << document.error_text();
    // After a failed parse this reads a null document, which fails in its turn, so both errors are
    // reported.
    auto items = records::read_json<std::vector<ItemJobs>>(document.value_or(Json()));
    EXPECT_TRUE(items) << items.error_text();
    // An empty list on failure lets the caller's size check stop the test before it indexes an
    // item.
    return items ? items.value() : std::vector<ItemJobs>{};
}

// Both forms are read and each result is written in both, so a value that survives only one of the
// two layouts shows up as a difference.
TEST(LibraryFragment, ReadsAndWritesBackByteForByte) {
    const std::string pretty = fixture("library_fragment.json");
    const std::string compact = fixture("library_fragment.compact.json");

    auto from_pretty = read_items(pretty);
    // Has to be an ASSERT: the lines below index items 0 to 2 and look into their optionals.
    ASSERT_EQ(from_pretty.size(), 3u);
    EXPECT_EQ(records::write_pretty(from_pretty), pretty);
    EXPECT_EQ(records::write_compact(from_pretty), compact);

    auto from_compact = read_items(compact);
    EXPECT_EQ(records::write_compact(from_compact), compact);
    EXPECT_EQ(records::write_pretty(from_compact), pretty);

    // A few values as the records hold them.
    const EditorJob& job = *from_pretty[0].editor_job;
    // Compared with 0.1f, not 0.1: the member holds the 32-bit value, which is not equal to the
    // 64-bit 0.1.
    EXPECT_EQ(job.audios[0].volume, 0.1f);
    // The largest 32-bit unsigned value, which a signed 32-bit member could not hold.
    EXPECT_EQ(job.keyframes[0].rows[0].regions[0].out_border_color_left, 4294967295u);
    EXPECT_EQ(job.keyframes[0].rows[0].regions[0].zoom->keys[1].ease, ZoomEase::Hold);
    EXPECT_EQ(from_pretty[2].merge_target, (merge::MergeTarget{1920, 1080}));
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the b and e of "bem" are hex digits.
    EXPECT_EQ(from_pretty[1].caption_job->segments[0].words[2].text,
              "Tudo\x01"
              "bem?");
}

// Takes the expected keys from the record's own description, in declaration order, so the tests
// hold no second list that could fall behind it.
template <class T>
std::vector<std::string_view> written_keys() {
    std::vector<std::string_view> keys;
    // The fold visits the tuple of fields from left to right. Fields that are read but never
    // written are passed over, since a written document cannot contain them.
    std::apply(
        [&](const auto&... f) {
            ((f.write != records::WriteRule::Never ? keys.push_back(f.key) : void()), ...);
        },
        records::record_spec<T>().fields);
    return keys;
}

// Every key of the record, in order, with a value that is not null.
template <class T>
void expect_every_field(const Json& document, const char* pointer) {
    // at() throws when the pointer leads nowhere, so a fixture that lacks the record fails the
    // test instead of skipping the check.
    const Json& object = document.at(Json::json_pointer(pointer));
    // These views point into the keys of the document, which outlives this call.
    std::vector<std::string_view> present;
    for (const auto& [key, value] : object.items()) {
        EXPECT_FALSE(value.is_null()) << pointer << "/" << key;
        present.push_back(key);
    }
    // Comparing whole lists catches a missing key, an extra one and a wrong order alike.
    EXPECT_EQ(present, written_keys<T>()) << pointer;
}

// Guards the byte-for-byte test: a field newly added to one of these records fails here until the
// fixture carries a value for it, so the round trip cannot pass by leaving that field out.
TEST(LibraryFragment, UsesEveryFieldOfEveryStoredRecord) {
    auto document = records::parse_json(fixture("library_fragment.json")).value_or(Json());
    const std::string scene = "/0/editorJob/keyframes/0";
    const std::string region = scene + "/rows/0/regions/0";
    expect_every_field<EditorJob>(document, "/0/editorJob");
    expect_every_field<EditorKeyframe>(document, scene.c_str());
    // The joined string is a temporary that lives until the end of the full expression, so its
    // c_str() stays valid throughout the call.
    expect_every_field<EditorRow>(document, (scene + "/rows/0").c_str());
    expect_every_field<EditorOverlay>(document, (scene + "/overlay").c_str());
    expect_every_field<merge::SceneTransition>(document, (scene + "/sceneTransition").c_str());
    expect_every_field<EditorRegion>(document, region.c_str());
    expect_every_field<EditorRegionVideoRange>(document, (region + "/videoAudioRanges/0").c_str());
    expect_every_field<RegionGrade>(document, (region + "/grade").c_str());
    expect_every_field<RegionTransition>(document, (region + "/transition").c_str());
    expect_every_field<RegionZoom>(document, (region + "/zoom").c_str());
    expect_every_field<ZoomKey>(document, (region + "/zoom/keys/1").c_str());
    expect_every_field<EditorAsset>(document, "/0/editorJob/assets/0");
    expect_every_field<EditorAudio>(document, "/0/editorJob/audios/0");
    expect_every_field<EditorAudioRange>(document, "/0/editorJob/audioRanges/0");
    expect_every_field<caption_burn::CaptionFrameRef>(document, "/0/editorJob/captionFrames/0");
    expect_every_field<ChatBoxRender>(document, "/0/editorJob/chatBoxes/0");
    expect_every_field<caption_burn::CaptionJob>(document, "/1/captionJob");
    expect_every_field<caption_burn::CaptionSegment>(document, "/1/captionJob/segments/0");
    expect_every_field<caption_burn::CaptionWord>(document, "/1/captionJob/segments/0/words/0");
    expect_every_field<caption_burn::CaptionStyle>(document, "/1/captionJob/style");
    expect_every_field<caption_burn::CaptionPosKeyframe>(document, "/1/captionJob/keyframes/0");
    expect_every_field<merge::MergeSegment>(document, "/2/mergeSegments/0");
}

}  // namespace
}  // namespace qv::editor
