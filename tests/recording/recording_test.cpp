// Starting, stopping and finalising recordings without a live stream: refused input, folders and
// titles, stand-ins for yt-dlp, the YouTube pages and playlists left on disk by an earlier run.
#include <fstream>
#include <set>
#include <thread>

#include "activity/activity_log.h"
#include "base/service_urls.h"
#include "downloads/credentials.h"
#include "recording/recording_fixture.h"
#include "recording/runner.h"
#include "support/stub_server.h"
#include "support/test_tls.h"
#include "tools/dependencies.h"
#include "ytdlp/address.h"

namespace qv::recording {
namespace {

using library::ItemStatus;
using library::ItemType;
using library::LibraryItem;

// Counts its runs, keeps each run's arguments, and plays a stream only when given cookies; otherwise
// it fails the way the video platform's robot check makes it fail.
constexpr const char* kBotCheckedYtdlp = R"(#!/bin/sh
dir=$(dirname "$0")
n=$(($(cat "$dir/calls" 2>/dev/null || echo 0) + 1))
echo $n > "$dir/calls"
printf '%s\n' "$@" > "$dir/args.$n"
for a; do
  if [ "$a" = "--cookies" ] && [ -f "$dir/stream.ts" ]; then cat "$dir/stream.ts"; exit 0; fi
done
echo "ERROR: [youtube] abcdefghijk: Sign in to confirm you're not a bot" >&2
exit 1
)";

// Read in binary, so comparisons see the exact bytes. A missing file reads as empty text, which
// makes an expectation fail instead of throwing.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A finished little HLS playlist with its segments, as a recording leaves it.
void write_recorded_hls(const fs::path& live, double seconds = 3) {
    fs::create_directories(live);
    qv::testing::ClipSpec spec{.seconds = seconds, .width = 160, .height = 120};
    // One-second segments, numbered from seg00000.ts. List size 0 keeps every segment in the
    // playlist; by default ffmpeg lists just the newest few.
    spec.output_options = {"-f",
                           "hls",
                           "-hls_time",
                           "1",
                           "-hls_list_size",
                           "0",
                           "-hls_segment_filename",
                           (live / "seg%05d.ts").string()};
    qv::testing::make_test_clip(live / "playlist.m3u8", spec);
    // Still growing: no end marker yet.
    std::string text = read_all(live / "playlist.m3u8");
    // Cuts from the marker to the end of the text. If ffmpeg wrote no marker, find gives npos and
    // erase throws, so a wrong starting state cannot go unnoticed.
    text.erase(text.find("#EXT-X-ENDLIST"));
    qv::testing::write_test_file(live / "playlist.m3u8", text);
}

// An item as it stands while its recording runs, but with no task behind it. The folder name
// doubles as the title, so "A" gives "A/live/playlist.m3u8" and, once finalised, the thumbnail
// "A/A.jpg".
LibraryItem processing_recording(const std::string& id, const std::string& folder) {
    LibraryItem item;
    item.id = id;
    item.title = folder;
    item.file_name = folder + "/live/playlist.m3u8";
    item.type = ItemType::Recording;
    item.status = ItemStatus::Processing;
    item.date = "2026-01-01T00:00:00+00:00";
    return item;
}

// ---- files ----

TEST(RecordingFiles, APlaylistHasSegmentsWhenALineIsNeitherEmptyNorATag) {
    qv::testing::TempDir dir;
    const std::pair<const char*, bool> cases[] = {
        {"#EXTM3U\n#EXT-X-VERSION:3\n#EXTINF:4.0,\nseg00000.ts\n", true},
        {"#EXTM3U\r\n#EXT-X-TARGETDURATION:4\r\n", false},
        {"#EXTM3U\n\n\n", false},
        {"#EXTM3U\n   \n", true},  // a line of blanks counts as one
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        qv::testing::write_test_file(dir / "p.m3u8", text);
        EXPECT_EQ(playlist_has_segments(dir / "p.m3u8"), expected) << text;
    }
    // A missing file gives the same answer as a playlist without segments, so false alone does not
    // tell the two apart.
    EXPECT_FALSE(playlist_has_segments(dir / "missing.m3u8"));
}

TEST(RecordingFiles, ClosingAPlaylistAppendsTheEndMarkerOnce) {
    qv::testing::TempDir dir;
    // Blank lines at the end are dropped before the marker goes on: in the second case the tail
    // "\n\n \n" shrinks to nothing and "\n#EXT-X-ENDLIST\n" follows the segment name. A marker
    // already present, even amid blanks and not on the last line, leaves the file byte for byte as
    // it was, missing final newline included.
    const std::pair<const char*, const char*> cases[] = {
        {"#EXTM3U\nseg00000.ts", "#EXTM3U\nseg00000.ts\n#EXT-X-ENDLIST\n"},
        {"#EXTM3U\nseg00000.ts\n\n \n", "#EXTM3U\nseg00000.ts\n#EXT-X-ENDLIST\n"},
        {"#EXTM3U\nseg00000.ts\n#EXT-X-ENDLIST\n", "#EXTM3U\nseg00000.ts\n#EXT-X-ENDLIST\n"},
        {"#EXTM3U\n  #EXT-X-ENDLIST  \nseg00000.ts", "#EXTM3U\n  #EXT-X-ENDLIST  \nseg00000.ts"},
    };
    for (const auto& [before, after] : cases) {
        qv::testing::write_test_file(dir / "p.m3u8", before);
        ASSERT_TRUE(close_hls_playlist(dir / "p.m3u8"));
        EXPECT_EQ(read_all(dir / "p.m3u8"), after);
        // No temporary sibling may stay behind, whether the playlist was rewritten or left alone.
        EXPECT_FALSE(fs::exists(dir / "p.m3u8.tmp"));
    }
    EXPECT_FALSE(close_hls_playlist(dir / "missing.m3u8"));
}

TEST(RecordingFiles, ProgressLines) {
    // The value may have blanks around it and a plus sign, but must be a whole unsigned number:
    // 1500000 stands for 1.5 s. 18446744073709551616 is 2^64, one more than the type holds, and
    // has to be refused rather than wrap round to 0. The key must match too, so out_time_ms is
    // turned down although its value would parse.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"out_time_us=1500000", 1500000},
        {"  out_time_us= +1500000 ", 1500000},
        {"out_time_us=N/A", std::nullopt},
        {"out_time_us=", std::nullopt},
        {"out_time_us=-5", std::nullopt},
        {"out_time_us=18446744073709551616", std::nullopt},  // does not fit in 64 bits
        {"out_time_ms=1500000", std::nullopt},
        {"progress=continue", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(progress_microseconds(line), expected) << line;
}

TEST(RecordingFiles, AFailedCookieAttemptKeepsBothLogsAroundTheMarker) {
    // The second attempt has no log, so its error text takes that place after the marker, closed
    // by a line break. The error reported stays that of the first attempt.
    const RecordingOutcome combined = combine_cookie_attempts({.error = "primeiro", .log = "log 1"},
                                                              {.error = "segundo", .log = std::nullopt});
    EXPECT_EQ(combined.error, "primeiro");
    EXPECT_EQ(combined.log, "log 1\n\n--- repetição com cookie ---\nsegundo\n");
}

// ---- starting ----

TEST_F(RecordingTest, RefusedAddressesCreateNothing) {
    // With the tools in place, a refusal here can only come from the check of the address.
    install_tools();
    // An address beginning with dashes would reach yt-dlp as an option, here one that runs a
    // command, so it has to be turned down before a process, an item or a folder exists.
    const std::pair<const char*, std::string> cases[] = {
        {"   ", "URL vazia"},
        {"ftp://x", std::string(ytdlp::kInvalidAddressText)},
        {"--exec=touch /tmp/x", std::string(ytdlp::kInvalidAddressText)},
    };
    for (const auto& [url, text] : cases) {
        auto answer = start(url, "T");
        ASSERT_FALSE(answer) << url;
        EXPECT_EQ(answer.error_text(), text);
    }
    EXPECT_TRUE(library().snapshot_items().empty());
    // The content folder may not exist at all when nothing was created, and is_empty throws on a
    // missing path, hence the order of the two tests.
    EXPECT_TRUE(!fs::exists(content()) || fs::is_empty(content()));
}

TEST_F(RecordingTest, WithoutYtdlpTheItemEndsInErrorWithTheDependencyText) {
    fs::create_directories(data_root());
    auto started = start("https://www.twitch.tv/canal", "T", {{"endAutomationId", "auto-1"}});
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    ASSERT_TRUE(item(id));
    ASSERT_TRUE(item(id)->automation);
    EXPECT_EQ(item(id)->automation->end, "auto-1");
    // Just the end automation was asked for, so the other one must stay unset instead of taking a
    // default.
    EXPECT_FALSE(item(id)->automation->extract);
    std::vector<Json> errors;
    ASSERT_TRUE(wait_until([&] {
        for (auto& error : events_named("library://error")) errors.push_back(error);
        return !errors.empty();
    }));
    EXPECT_EQ(status(id), ItemStatus::Error);
    bool reported = false;
    // Events are matched by id, so an error about something else can neither satisfy nor break the
    // test.
    for (const auto& error : errors)
        if (error.at("id") == id) {
            reported = true;
            EXPECT_EQ(error.at("title"), "T");
            EXPECT_EQ(error.at("reason"), tools::tool_not_found_text("yt-dlp"));
        }
    EXPECT_TRUE(reported);
    EXPECT_EQ(activity_event(id)->reason, tools::tool_not_found_text("yt-dlp"));
}

TEST_F(RecordingTest, TwoRecordingsOfOneTitleGetTwoTitlesAndTwoFolders) {
    // A folder that no item knows of, for the third start below to run into.
    fs::create_directories(content() / "Só pasta");
    auto first = start("https://www.twitch.tv/canal", "T");
    // The blanks are trimmed first, which makes this the same "T" as the first start, and the
    // number is then added to title and folder alike.
    auto second = start("https://www.twitch.tv/canal", "  T ");
    auto third = start("https://www.twitch.tv/canal", "Só pasta");
    auto blank = start("https://www.twitch.tv/canal", "  ");
    ASSERT_TRUE(first && second && third && blank);
    // Titles and folders are settled by the time start answers, so the test needs no wait for the
    // recordings themselves.
    EXPECT_EQ(item(first->get<std::string>())->title, "T");
    EXPECT_EQ(item(second->get<std::string>())->file_name, "T (2)/live/playlist.m3u8");
    EXPECT_EQ(item(second->get<std::string>())->title, "T (2)");
    // A folder on disk without an item: the folder moves on, the title does not.
    EXPECT_EQ(item(third->get<std::string>())->title, "Só pasta");
    EXPECT_EQ(item(third->get<std::string>())->file_name, "Só pasta (2)/live/playlist.m3u8");
    // A title of nothing but blanks is replaced by the default title instead of being refused.
    EXPECT_EQ(item(blank->get<std::string>())->title, "Gravação");
    EXPECT_TRUE(fs::is_directory(content() / "T" / "live"));
    EXPECT_TRUE(fs::is_directory(content() / "T (2)" / "live"));
}

TEST_F(RecordingTest, RecordingsOfOneTitleStartedAtOnceGetTitlesAndFoldersOfTheirOwn) {
    fs::create_directories(content());
    // Sized in advance: each thread writes to its own element, so no lock is needed and the
    // references stay valid. A refused start leaves its element empty, which the lookup below then
    // reports.
    std::vector<std::string> ids(8);
    std::vector<std::thread> starters;
    for (auto& id : ids)
        starters.emplace_back([&] {
            auto started = start("https://www.twitch.tv/canal", "T");
            if (started) id = started->get<std::string>();
        });
    for (auto& starter : starters) starter.join();
    std::set<std::string> titles, folders;
    for (const auto& id : ids) {
        auto found = item(id);
        ASSERT_TRUE(found) << "a start was refused";
        titles.insert(found->title);
        // Takes the part before the first slash: "T (2)/live/playlist.m3u8" gives "T (2)".
        folders.insert(found->file_name->substr(0, found->file_name->find('/')));
    }
    // A set drops duplicates, so eight starts leave eight entries only if no two shared a title;
    // the same goes for the folders.
    EXPECT_EQ(titles.size(), 8u);
    EXPECT_EQ(folders.size(), 8u);
    // One of the eight must get the plain title. Had they all been numbered, the first free name
    // would have been passed over.
    EXPECT_EQ(titles.count("T"), 1u);
    EXPECT_EQ(folders.count("T"), 1u);
}

TEST_F(RecordingTest, AFailedLibrarySaveLeavesNeitherFolderNorItem) {
    // A directory where the list's file goes: the atomic rename onto it fails.
    fs::create_directories(content() / "library.json");
    auto started = start("https://www.twitch.tv/canal", "T");
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error_text().starts_with("Erro ao salvar library: ")) << started.error_text();
    // The failed save has to be undone in memory as well, or the list would show a recording whose
    // start was refused.
    EXPECT_TRUE(library().snapshot_items().empty());
    EXPECT_FALSE(fs::exists(content() / "T"));
    // The blocking directory is the one entry allowed to remain; a leftover temporary file of the
    // save would show up here too.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(content()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"library.json"});
}

// ---- stopping and finalising ----

TEST_F(RecordingTest, StoppingAnUnknownOrFinishedRecordingIsRefused) {
    // An item that exists but is complete gets the same refusal as an id nobody knows.
    LibraryItem done = processing_recording("done", "Done");
    done.status = ItemStatus::Complete;
    ASSERT_TRUE(library::add_library_item(library(), done));
    for (const char* id : {"nope", "done"})
        EXPECT_EQ(stop(id).error_text(), std::string("Gravação ") + id + " não está ativa");
}

TEST_F(RecordingTest, RecordingsLeftRunningAreFinalisedAtStartAndByAStop) {
    // Nothing is captured here, but finalising still needs ffmpeg's tools to read size and
    // duration and to make the thumbnail.
    qv::testing::link_system_ffmpeg(tools());
    write_recorded_hls(content() / "A" / "live");
    write_recorded_hls(content() / "B" / "live");
    fs::create_directories(content() / "C" / "live");
    qv::testing::write_test_file(content() / "C" / "live" / "playlist.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n");
    write_recorded_hls(content() / "D" / "live");
    // Folder and title are the id in upper case: 'd' is 100 in ASCII, less 32 is 68, which is 'D'.
    for (const char* id : {"d", "c", "b", "a"})
        ASSERT_TRUE(
            library::add_library_item(library(), processing_recording(id, std::string(1, char(id[0] - 32)))));

    ASSERT_TRUE(stop("d"));  // no task any more: finalised before the answer
    EXPECT_EQ(status("d"), ItemStatus::Complete);
    // By now d is complete, while a, b and c are still marked as processing with no task to finish
    // them.
    finalize_interrupted_recordings(harness.states);
    for (const char* id : {"a", "b"}) {
        auto done = item(id);
        EXPECT_EQ(done->status, ItemStatus::Complete);
        EXPECT_EQ(done->width, 160u);
        ASSERT_TRUE(done->duration_seconds);
        // The clip lasts three seconds; half a second either way allows for how it was cut into
        // segments.
        EXPECT_NEAR(*done->duration_seconds, 3.0, 0.5);
        EXPECT_EQ(done->thumbnail_file, done->title + "/" + done->title + ".jpg");
        EXPECT_TRUE(
            read_all(content() / done->title / "live" / "playlist.m3u8").ends_with("#EXT-X-ENDLIST\n"));
    }
    // Only header lines: nothing was recorded.
    EXPECT_EQ(status("c"), ItemStatus::Cancelled);
    // The same outcome as a stop that comes too early: the empty "live" folder goes and the folder
    // of the item stays.
    EXPECT_FALSE(fs::exists(content() / "C" / "live"));
    EXPECT_TRUE(fs::exists(content() / "C"));
}

TEST_F(RecordingTest, AnUnreadablePlaylistKeepsItsSegments) {
    qv::testing::link_system_ffmpeg(tools());
    write_recorded_hls(content() / "U" / "live");
    // The file has to go first, because a directory cannot be created where a file stands. The
    // segments beside it are left in place.
    fs::remove(content() / "U" / "live" / "playlist.m3u8");
    fs::create_directories(content() / "U" / "live" / "playlist.m3u8");  // exists, cannot be read as a file
    ASSERT_TRUE(library::add_library_item(library(), processing_recording("u", "U")));
    // Begun by hand, because finalize_recording is called here without a start and the checks
    // below read the event it closes.
    activity::begin_activity(activity(), activity::ActivityKind::Recording, "u", "U", std::nullopt);

    // The outcome carries no error, so the Error status below has to come from the playlist. If an
    // unreadable playlist were treated like one without segments, as C in the test above, the
    // "live" folder would be deleted and the recorded segments lost.
    finalize_recording(harness.states, "u", "U", RecordingOutcome{});
    EXPECT_EQ(status("u"), ItemStatus::Error);
    EXPECT_TRUE(fs::exists(content() / "U" / "live" / "seg00000.ts"));
    ASSERT_TRUE(activity_event("u"));
    EXPECT_TRUE(activity_event("u")->reason.value_or("").starts_with("Erro ao finalizar manifesto: "));
}

TEST_F(RecordingTest, AFailedCaptureLeavesThePlaylistOpen) {
    write_recorded_hls(content() / "F" / "live");
    // Segments are listed here but the end marker is not. The exact bytes are kept to prove that a
    // failed capture changes nothing, although there would be something to close.
    const std::string before = read_all(content() / "F" / "live" / "playlist.m3u8");
    ASSERT_TRUE(library::add_library_item(library(), processing_recording("f", "F")));
    // Clears what adding the item may have sent, so the exact count of one error below speaks of
    // the finalising alone.
    harness.take_events();
    finalize_recording(harness.states, "f", "F",
                       {.error = "Gravação falhou (ffmpeg exit status: 1)", .log = "x"});
    EXPECT_EQ(status("f"), ItemStatus::Error);
    EXPECT_EQ(read_all(content() / "F" / "live" / "playlist.m3u8"), before);
    auto errors = events_named("library://error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              (Json{{"id", "f"}, {"title", "F"}, {"reason", "Gravação falhou (ffmpeg exit status: 1)"}}));
}

// ---- yt-dlp's robot check and the video platform's pages ----

class YoutubeRecordingTest : public RecordingTest {
  protected:
    void SetUp() override {
        // The members are built before SetUp runs, so the stub server already has its address when
        // the YouTube pages are pointed at it.
        apply_service_url_overrides(("{\"youtube-web\":\"" + site.base_url() + "\"}").c_str());
        site.on("GET", "/sorry/index", StubResponse::text(200, "blocked"));
    }
    // Sets up the two pages the lookup goes through: the watch page, which names the channel, and
    // the channel's live page, whose player data says whether it is live. The title "a } b" has a
    // brace inside a string, so a reader that merely counted braces would cut the JSON short.
    void serve_live(const std::string& owner, const std::string& handle, bool live) {
        site.on("GET", "/watch", StubResponse::text(200, "x \"ownerProfileUrl\":\"" + owner + "\" y"));
        site.on(
            "GET", "/@" + handle + "/live",
            StubResponse::text(200, std::string("<script>var ytInitialPlayerResponse = {\"videoDetails\":") +
                                        "{\"videoId\":\"abcdefghijk\",\"title\":\"a } b\",\"isLive\":" +
                                        (live ? "true" : "false") + "}};</script>"));
    }

    using StubResponse = qv::testing::StubResponse;
    const std::string watch = "https://www.youtube.com/watch?v=abcdefghijk";
    // Declared before the server, which takes its identity from it; members are built in the order
    // of their declaration.
    qv::testing::TrustedTestCa ca;
    qv::testing::StubServer site{ca.server_identity()};
};

TEST_F(YoutubeRecordingTest, TheChannelsCurrentLiveIsRecordedThroughItsLivePage) {
    serve_live("http://www.youtube.com/@Canal", "Canal", true);
    EXPECT_EQ(youtube_live_address(watch, {}), site.base_url() + "/@Canal/live");
    // A copy taken before the lookups below add their own requests: one for the watch page, then
    // one for the live page.
    const auto asked = site.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].query, "v=abcdefghijk&hl=en&persist_hl=1");
    EXPECT_EQ(asked[0].header("Cookie"), "SOCS=CAI;");
    EXPECT_EQ(asked[1].path, "/@Canal/live");
    EXPECT_EQ(asked[1].query, "hl=en&persist_hl=1");

    serve_live("Canal.2", "Canal.2", true);  // no "@": the whole value is the handle
    EXPECT_EQ(youtube_live_address(watch, {}), site.base_url() + "/@Canal.2/live");
    serve_live("/@Canal 3", "Canal%203", true);  // the page address carries the handle encoded
    EXPECT_EQ(youtube_live_address(watch, {}), site.base_url() + "/@Canal 3/live");
}

TEST_F(YoutubeRecordingTest, AnyOtherAnswerRecordsTheAddressAsGiven) {
    // The cases share one server, so an answer stays registered until a later case replaces it,
    // and their order matters.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"not live now", [&] { serve_live("/@Canal", "Canal", false); }},
        {"403",
         [&] { site.on("GET", "/watch", StubResponse::text(403, "\"ownerProfileUrl\":\"/@Canal\"")); }},
        {"429",
         [&] { site.on("GET", "/watch", StubResponse::text(429, "\"ownerProfileUrl\":\"/@Canal\"")); }},
        {"sorry",
         [&] {
             // Makes the channel live again, then replaces the watch page alone. The redirect is
             // therefore the only thing left that can stop the lookup.
             serve_live("/@Canal", "Canal", true);
             site.on("GET", "/watch", StubResponse::redirect(302, site.url("/sorry/index")));
         }},
        {"unusual traffic",
         [&] {
             // Here the watch page answers 200 and even names the channel, so the wording alone
             // has to mark it as a block page.
             serve_live("/@Canal", "Canal", true);
             site.on("GET", "/watch",
                     StubResponse::text(200, "unusual traffic \"ownerProfileUrl\":\"/@Canal\""));
         }},
    };
    for (const auto& [what, arrange] : cases) {
        arrange();
        EXPECT_EQ(youtube_live_address(watch, {}), watch) << what;
    }
    // Counted before the call, so the comparison is not upset by the requests of the cases above.
    const std::size_t asked = site.request_count();
    EXPECT_EQ(youtube_live_address("https://www.twitch.tv/canal", {}), "https://www.twitch.tv/canal");
    EXPECT_EQ(site.request_count(), asked) << "no page is fetched for other sites";
}

TEST_F(YoutubeRecordingTest, ARobotCheckIsRetriedOnceWithTheSavedCookies) {
    // With no watch page to read, the address is recorded as given, which is what the check on the
    // last argument relies on.
    site.on("GET", "/watch", StubResponse::text(404, ""));
    install_tools(kBotCheckedYtdlp);
    qv::testing::ClipSpec spec{.seconds = 3, .width = 160, .height = 120};
    qv::testing::make_test_clip(tools() / "stream.ts", spec);
    qv::testing::write_test_file(*downloads::cookies_path(), "# Netscape HTTP Cookie File\n");

    auto started = start(watch, "Yt");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    ASSERT_TRUE(wait_for_end(id));
    EXPECT_EQ(status(id), ItemStatus::Complete);
    // One run without cookies and one with them; a third would mean that the retry repeats itself.
    EXPECT_EQ(read_all(tools() / "calls"), "2\n");
    const std::string first = read_all(tools() / "args.1");
    const std::string second = read_all(tools() / "args.2");
    // The script writes one argument to a line, so this reads as "--" followed by the address. The
    // dashes end the options, and nothing after them can be taken for one.
    EXPECT_TRUE(first.ends_with("--\n" + watch + "\n")) << first;
    EXPECT_EQ(first.find("--cookies"), std::string::npos);
    EXPECT_NE(second.find("--cookies\n" + downloads::cookies_path()->string() + "\n"), std::string::npos)
        << second;
}

TEST_F(YoutubeRecordingTest, WhenTheCookieRetryFailsTooTheLogKeepsBothAttempts) {
    site.on("GET", "/watch", StubResponse::text(404, ""));
    install_tools(kBotCheckedYtdlp);  // no stream.ts: the retry fails the same way
    // Runs one whole recording and returns its closed event. gtest's ASSERT macros return without
    // a value and cannot be used in a lambda that returns one, so a refused start falls back to an
    // empty id and is reported by EXPECT.
    const auto run = [&] {
        auto started = start(watch, "Yt");
        EXPECT_TRUE(started) << started.error_text();
        const std::string id = started ? started->get<std::string>() : std::string();
        EXPECT_TRUE(wait_for_end(id));
        EXPECT_EQ(status(id), ItemStatus::Error);
        EXPECT_TRUE(wait_until([&] {
            auto event = activity_event(id);
            return event && event->status != activity::ActivityStatus::Running;
        }));
        return activity_event(id).value_or(activity::ActivityEvent{});
    };
    const activity::ActivityEvent alone = run();
    // There is no cookie file yet, so the failure is final after a single run.
    EXPECT_EQ(read_all(tools() / "calls"), "1\n");

    qv::testing::write_test_file(*downloads::cookies_path(), "# Netscape HTTP Cookie File\n");
    const activity::ActivityEvent retried = run();
    // The counter file outlives a recording: one run from before, plus two for the attempt and its
    // retry, makes three.
    EXPECT_EQ(read_all(tools() / "calls"), "3\n");
    // The first attempt's text is the answer; the sealed log holds both attempts around the marker.
    EXPECT_EQ(retried.status, activity::ActivityStatus::Error);
    EXPECT_EQ(retried.reason, alone.reason);
    ASSERT_TRUE(alone.has_details && retried.has_details);
    // Rules out an empty first log, with which the comparison below would prove little.
    EXPECT_GT(alone.log_bytes, 0u);
    // Sizes are in bytes: if the lone attempt logged 500 and the marker took 30, the retried log
    // must hold at least 530.
    EXPECT_GE(retried.log_bytes, alone.log_bytes + std::string_view(kCookieRetryMarker).size());
}

TEST_F(YoutubeRecordingTest, TheLivePageIsRecordedAndWithoutCookiesNothingIsRetried) {
    serve_live("/@Canal", "Canal", true);
    install_tools(kBotCheckedYtdlp);
    auto started = start(watch, "Yt");
    ASSERT_TRUE(started) << started.error_text();
    const std::string id = started->get<std::string>();
    ASSERT_TRUE(wait_for_end(id));
    EXPECT_EQ(status(id), ItemStatus::Error);
    // The item keeps the address it was started with; the live page is passed to yt-dlp alone, as
    // the last argument below shows.
    EXPECT_EQ(item(id)->source_url, watch);
    // The robot check fails this run as well, but with no saved cookies there is nothing to retry
    // with.
    EXPECT_EQ(read_all(tools() / "calls"), "1\n");
    const std::string args = read_all(tools() / "args.1");
    EXPECT_TRUE(args.ends_with("--\n" + site.base_url() + "/@Canal/live\n")) << args;
}

}  // namespace
}  // namespace qv::recording
