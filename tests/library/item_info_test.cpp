/*
 * Checks what is reported about the file behind a library item, from single ffprobe values up to
 * the full answer of item_file_info. The plain tests hand text and JSON straight to the parsers.
 * The fixture's tests put files below the content folder, add an item record in memory and then
 * ask by id. What lies in the data root's tools folder decides the "media" part: the system's
 * ffprobe, a shell script in its place, or no ffprobe, while path, size and time come from the
 * file system.
 */
#include "library/item_info.h"

#include <sys/stat.h>

#include <filesystem>

#include "library/library_state.h"
#include "library/operations.h"
#include "library_fixture.h"
#include "support/media_clips.h"

namespace qv::library {
namespace {

namespace fs = std::filesystem;

// A frame rate is a fraction in text form; whatever cannot be read as a usable rate must come back
// as no value, not as zero or an error.
TEST(ItemInfoReading, FrameRates) {
    struct Case {
        const char* text;
        std::optional<double> fps;
    };
    // A rate needs two numbers around a single slash: " 50 / 2 " is read past its blanks as 50 / 2
    // = 25, while "25" and "1/2/3" are refused. A zero on either side gives no value, so "0/1" is
    // absent and not 0 fps, and "25/0" is not divided.
    const Case cases[] = {
        {"25/1", 25.0},         {" 50 / 2 ", 25.0},      {"0/0", std::nullopt}, {"0/1", std::nullopt},
        {"25/0", std::nullopt}, {"25", std::nullopt},    {"a/1", std::nullopt}, {"", std::nullopt},
        {"+30/1", 30.0},        {"1/2/3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_frame_rate(c.text), c.fps) << c.text;
    // 30000 / 1001 is 29.97002…, which has no short exact form, hence a tolerance here where the
    // table compares exactly.
    EXPECT_NEAR(*parse_frame_rate("30000/1001"), 29.97, 0.001);
}

TEST(ItemInfoReading, ValuesReadOnlyAsStated) {
    // The first video stream has no codec name and is passed over for the h264 one, and the later
    // mjpeg stream changes nothing. Among the audio streams the first, aac, is used. The string at
    // the end shows that an entry which is not an object is skipped without spoiling the rest.
    const Json report = Json::parse(R"({
        "format": {"format_name": "mov,mp4", "duration": "N/A", "size": "10"},
        "streams": [
            {"codec_type": "video", "width": 1, "height": "2", "avg_frame_rate": "0/0", "r_frame_rate": "1/1"},
            {"codec_type": "video", "codec_name": "h264", "width": 1920, "height": " +1080 ",
             "avg_frame_rate": "0/0", "r_frame_rate": "25/1", "pix_fmt": "yuv420p"},
            {"codec_type": "video", "codec_name": "mjpeg", "width": 64},
            {"codec_type": "audio", "codec_name": "aac", "channels": -1, "sample_rate": "48000"},
            {"codec_type": "audio", "codec_name": "opus", "channels": 6},
            {"codec_type": "data", "codec_name": "bin"},
            "not a stream"
        ]})");
    // The average rate "0/0" is unusable, so fps falls back to "25/1" from r_frame_rate. " +1080 "
    // is read as 1080, and "N/A" becomes null. The channel count -1 also becomes null and is not
    // filled with the 6 of the opus stream: values from different streams are not mixed.
    EXPECT_EQ(media_info_from_ffprobe(report), Json::parse(R"({
        "container": "mov,mp4", "durationSeconds": null, "bitRate": null, "videoCodec": "h264",
        "width": 1920, "height": 1080, "fps": 25.0, "pixFmt": "yuv420p", "audioCodec": "aac",
        "audioChannels": null, "audioSampleRate": 48000})"));

    // Numbers may arrive as JSON numbers or as text, so the duration 12 is accepted unquoted.
    // Counts must be whole and not negative: the bit rate "1.5", the width 1.5 and the height "-1"
    // each turn into null on their own, without affecting the duration.
    const Json odd = Json::parse(R"({"format": {"duration": 12, "bit_rate": "1.5"},
        "streams": [{"codec_type": "video", "width": 1.5, "height": "-1"}]})");
    const Json read = media_info_from_ffprobe(odd);
    EXPECT_EQ(read["durationSeconds"], 12.0);
    EXPECT_EQ(read["bitRate"], nullptr);
    EXPECT_EQ(read["width"], nullptr);
    EXPECT_EQ(read["height"], nullptr);
    EXPECT_EQ(read["videoCodec"], nullptr) << "the last video stream without a codec name gives the values";

    // A report of the wrong shape still yields the full set of 11 keys, each null, so a reader of
    // the summary need not check whether a key exists.
    const Json nothing = media_info_from_ffprobe(Json::array());
    EXPECT_EQ(nothing.size(), 11u);
    for (const auto& [key, value] : nothing.items()) EXPECT_TRUE(value.is_null()) << key;
}

class ItemInfoTest : public LibraryTest {
  protected:
    // item_file_info looks for ffprobe here, so linking, replacing or removing the program in this
    // folder controls the summary.
    fs::path tools() const { return data_root() / "tools"; }

    // Changes the list in memory without saving it, so no "library.json" is written. The lock ends
    // with this function and is free again before info() asks for the item.
    void add(LibraryItem item) {
        auto locked = library.lock_items();
        locked.list().push_back(std::move(item));
    }

    Json info(const std::string& id) { return item_file_info(states, id); }
};

TEST_F(ItemInfoTest, AnUnknownIdOrAnItemWithoutFileHasNothing) {
    add(make_item("queued", "Na fila", std::nullopt, ItemType::Download, ItemStatus::Queued));
    // The size is 0 and not null when there is no file, unlike the other values. An unknown id and
    // a queued item without a file name give the same answer.
    const Json nothing = Json::parse(
        R"({"exists":false,"path":null,"fileName":null,"sizeBytes":0,"modifiedMs":null,"media":null})");
    EXPECT_EQ(info("missing"), nothing);
    EXPECT_EQ(info("queued"), nothing);
    EXPECT_EQ(info("queued").dump(), nothing.dump()) << "keys in their order";
}

TEST_F(ItemInfoTest, TheSummaryIsWhatFfprobeItselfSays) {
    qv::testing::link_system_ffmpeg(tools());
    // The item's stored name is "Clip/Clip.mp4", relative to the content folder. The answer's path
    // is the item's folder, while fileName repeats the stored name.
    const fs::path folder = content() / "Clip";
    fs::create_directories(folder);
    const fs::path file = qv::testing::make_test_clip(folder / "Clip.mp4", {.seconds = 2});
    qv::testing::write_test_file(folder / "Clip.jpg", "jpeg bytes");
    add(make_item("a", "Clip", "Clip/Clip.mp4"));

    const Json answer = info("a");
    EXPECT_EQ(answer["exists"], true);
    EXPECT_EQ(answer["path"], folder.string());
    EXPECT_EQ(answer["fileName"], "Clip/Clip.mp4");
    // The size covers the whole folder, so the 10 bytes of "jpeg bytes" in the thumbnail are added
    // to the clip.
    EXPECT_EQ(answer["sizeBytes"], fs::file_size(file) + 10);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The time is that of the media file, not of its folder, in whole milliseconds with the rest
    // cut off: 5 s and 1,999,999 ns give 5001.
    EXPECT_EQ(answer["modifiedMs"], status.st_mtim.tv_sec * 1000 + status.st_mtim.tv_nsec / 1'000'000);

    // The expected values come from a separate ffprobe run on the same clip, so the test does not
    // depend on how the installed ffmpeg encodes it.
    const Json own = qv::testing::ffprobe_report(file);
    ASSERT_TRUE(own.is_object());
    const Json& media = answer["media"];
    EXPECT_EQ(media["container"], own["format"]["format_name"]);
    // ffprobe writes duration, bit rate and sample rate as strings, but the summary holds numbers,
    // so these are converted before comparing.
    EXPECT_DOUBLE_EQ(media["durationSeconds"].get<double>(),
                     std::stod(own["format"]["duration"].get<std::string>()));
    EXPECT_EQ(media["bitRate"], std::stoull(own["format"]["bit_rate"].get<std::string>()));
    // Both start as null, and the is_null() checks below keep the first stream of each kind, the
    // same choice the summary makes for this clip.
    Json video, audio;
    for (const auto& stream : own["streams"]) {
        if (stream["codec_type"] == "video" && video.is_null()) video = stream;
        if (stream["codec_type"] == "audio" && audio.is_null()) audio = stream;
    }
    EXPECT_EQ(media["videoCodec"], video["codec_name"]);
    EXPECT_EQ(media["width"], video["width"]);
    EXPECT_EQ(media["height"], video["height"]);
    EXPECT_EQ(media["pixFmt"], video["pix_fmt"]);
    EXPECT_EQ(media["fps"], 25.0);
    EXPECT_EQ(media["audioCodec"], audio["codec_name"]);
    EXPECT_EQ(media["audioChannels"], audio["channels"]);
    EXPECT_EQ(media["audioSampleRate"], std::stoull(audio["sample_rate"].get<std::string>()));

    // Without ffprobe everything but the summary is still answered.
    fs::remove(tools() / "ffprobe");
    const Json without = info("a");
    EXPECT_EQ(without["media"], nullptr);
    EXPECT_EQ(without["sizeBytes"], answer["sizeBytes"]);
    EXPECT_EQ(without["modifiedMs"], answer["modifiedMs"]);
}

// Only the thumbnail is written; the item's mp4 does not exist. "exists" and the size speak of the
// folder, so they still answer true and 5, while the time and the summary need the media file and
// are null.
TEST_F(ItemInfoTest, ADeletedMediaFileLeavesTheFolderCounted) {
    qv::testing::link_system_ffmpeg(tools());
    qv::testing::write_test_file(content() / "Sobra" / "Sobra.jpg", "12345");
    add(make_item("a", "Sobra", "Sobra/Sobra.mp4"));
    const Json answer = info("a");
    EXPECT_EQ(answer["exists"], true);
    EXPECT_EQ(answer["path"], (content() / "Sobra").string());
    EXPECT_EQ(answer["sizeBytes"], 5);
    EXPECT_EQ(answer["modifiedMs"], nullptr);
    EXPECT_EQ(answer["media"], nullptr);

    fs::remove_all(content() / "Sobra");
    EXPECT_EQ(info("a")["exists"], false);
    // The path is worked out from the stored name, so it is still given once the folder is gone.
    EXPECT_EQ(info("a")["path"], (content() / "Sobra").string());
}

// A stand-in ffprobe notes its arguments and answers a fixed report.
TEST_F(ItemInfoTest, ARecordingIsSummedWholeAndItsPlaylistMayNameAnySegment) {
    // The script leaves its arguments in a file beside itself, which lets the test check the exact
    // command line as well as the parsed answer.
    qv::testing::write_test_file(tools() / "ffprobe",
                                 "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                 "echo '{\"format\":{\"format_name\":\"hls\"}}'\n");
    ::chmod((tools() / "ffprobe").c_str(), 0755);
    // The playlist lies two levels down, yet the reported path is the top folder "Live". The size
    // takes in the nested files too: 8 bytes of playlist and two segments of 10 make 28.
    const fs::path live = content() / "Live" / "live";
    qv::testing::write_test_file(live / "playlist.m3u8", "#EXTM3U\n");
    qv::testing::write_test_file(live / "seg0.ts", "0123456789");
    qv::testing::write_test_file(live / "seg1.ts", "0123456789");
    add(make_item("r", "Live", "Live/live/playlist.m3u8", ItemType::Recording));

    const Json answer = info("r");
    EXPECT_EQ(answer["path"], (content() / "Live").string());
    EXPECT_EQ(answer["sizeBytes"], 8 + 10 + 10);
    EXPECT_EQ(answer["media"]["container"], "hls");
    // ffmpeg's HLS reader refuses segments whose file extension is not on its list, and
    // "-allowed_extensions ALL" lifts that limit. As an input option it has to stand before the
    // playlist's path.
    EXPECT_EQ(qv::testing::read_test_file(tools() / "args.txt"),
              "-v quiet -print_format json -allowed_extensions ALL -show_format -show_streams " +
                  (live / "playlist.m3u8").string() + "\n");

    // Output that is not JSON, or a failing ffprobe, gives no summary.
    qv::testing::write_test_file(tools() / "ffprobe", "#!/bin/sh\necho not json\n");
    EXPECT_EQ(info("r")["media"], nullptr);
    // The output is valid JSON this time, so it is the exit status that must turn the summary into
    // null; accepting "{}" would give an object full of nulls.
    qv::testing::write_test_file(tools() / "ffprobe", "#!/bin/sh\necho '{}'; exit 1\n");
    EXPECT_EQ(info("r")["media"], nullptr);
}

// The folder holds a link to a file outside it, a link back to itself and a broken link. The first
// counts with its target's 7 bytes; the other two add nothing, and the walk must end despite the
// circle.
TEST_F(ItemInfoTest, SizesFollowLinksButNeverLoop) {
    const fs::path folder = content() / "Voltas";
    qv::testing::write_test_file(folder / "a.bin", "abc");
    qv::testing::write_test_file(home / "fora.bin", "1234567");
    fs::create_symlink(home / "fora.bin", folder / "link.bin");
    fs::create_symlink(folder, folder / "de-volta");
    fs::create_symlink(home / "nada", folder / "quebrado");
    EXPECT_EQ(path_size(folder), 3u + 7u);
    EXPECT_EQ(path_size(folder / "a.bin"), 3u);
    // A missing path has size 0 but no modification time, so zero cannot be mistaken for a real
    // date.
    EXPECT_EQ(path_size(home / "nada"), 0u);
    EXPECT_EQ(file_modified_ms(home / "nada"), std::nullopt);
}

TEST_F(ItemInfoTest, AStoredNameOutsideTheLibraryNamesNoFile) {
    qv::testing::write_test_file(home / "secret.txt", "x");
    // Three steps up from the content folder lead to the test's home folder, so the stored name
    // points at a file that does exist. The answer is still empty, which shows that the name is
    // refused for leaving the library and not because the file is missing.
    add(make_item("a", "Fora", "../../../secret.txt"));
    const Json answer = info("a");
    EXPECT_EQ(answer["exists"], false);
    EXPECT_EQ(answer["path"], nullptr);
    EXPECT_EQ(answer["sizeBytes"], 0);
}

}  // namespace
}  // namespace qv::library
