// The job dispatcher and the download job against Debian's yt-dlp and ffmpeg on a loopback server,
// and against stand-in scripts for the order of jobs, cancel, delete, stalls and failures.
#include <sched.h>

#include <algorithm>
#include <fstream>

#include "activity/activity_log.h"
#include "library/download_job.h"
#include "library/item_commands.h"
#include "library/job_fixture.h"
#include "library/operations.h"
#include "library/partial_files.h"
#include "settings/performance.h"
#include "shell/app_state.h"
#include "shell/window_events.h"
#include "support/stub_server.h"
#include "tools/dependencies.h"
#include "ytdlp/address.h"

namespace qv::library {
namespace {

using qv::testing::read_test_file;
using qv::testing::StubResponse;
using qv::testing::StubServer;
using qv::testing::write_test_file;

// Adds per-item lookups to the job fixture. The fixture records the events of every job in one
// place, so a test that runs several jobs has to filter by item id before it can judge one of
// them.
class DispatcherTest : public JobTest {
  protected:
    // Queues through the same start_download call as the program. A refusal is a non-fatal
    // failure: its text goes to the test log and the caller carries on with an empty id.
    std::string start(const std::string& url, const std::string& title = "Clipe") {
        auto id = start_download(states, {.url = url, .title = title});
        EXPECT_TRUE(id) << id.error_text();
        return id ? *id : std::string();
    }

    std::vector<RecordedEvent> events_for(std::string_view name, const std::string& id) {
        std::vector<RecordedEvent> out;
        for (auto& event : events_named(name))
            if (event.payload.is_object() && event.payload.value("id", "") == id) out.push_back(event);
        return out;
    }

    // Takes the latest error when there are several. Having no error gives nullopt, so a test can
    // compare the result directly with an expected text and also fail when nothing was announced.
    std::optional<std::string> error_reason(const std::string& id) {
        auto errors = events_for("library://error", id);
        if (errors.empty()) return std::nullopt;
        return errors.back().payload.at("reason").get<std::string>();
    }

    // The job's thread writes this map while the test polls it, so the lookup holds details_mutex
    // and returns a copy of the command. Until the job has noted its command the result is
    // nullopt, which is what wait_until polls on.
    std::optional<std::string> recorded_command(const std::string& id) {
        std::lock_guard lock(activity.details_mutex);
        auto found = activity.running_details.find(id);
        if (found == activity.running_details.end()) return std::nullopt;
        return found->second.command;
    }
};

TEST_F(DispatcherTest, DownloadsALoopbackVideoWithProgressProbesAndThumbnail) {
    const fs::path clip = make_clip("source.mp4");
    StubServer server;
    const std::string body = read_test_file(clip);
    // GET and HEAD answer with the same body and type, so a client that asks for the headers first
    // learns about the same file it then downloads.
    server.on("GET", "/video.mp4", StubResponse::text(200, body, "video/mp4"));
    server.on("HEAD", "/video.mp4", StubResponse::text(200, body, "video/mp4"));
    write_cookies();
    // The gate file is written further down, after the checks on the command. That keeps the run
    // from going ahead while the test still needs its entry in running_details.
    const fs::path gate = work() / "go";
    install_debian_ytdlp(gate);
    start_dispatcher();

    const std::string id = start(server.url("/video.mp4?token=s3cr3t-value"), "Meu vídeo");
    ASSERT_TRUE(wait_until([&] { return recorded_command(id).has_value(); }));
    const std::string command = *recorded_command(id);
    // The recorded command can be shown to the user, so the token's value is replaced by a mask
    // while its name stays. The second check searches the whole line, which also catches a copy of
    // the value elsewhere in the arguments.
    EXPECT_NE(command.find("token=[oculto]"), std::string::npos) << command;
    EXPECT_EQ(command.find("s3cr3t-value"), std::string::npos) << command;
    EXPECT_NE(command.find("--cookies"), std::string::npos) << command;
    write_test_file(gate, "");

    // A settled item is not enough: the job's thread may still be finishing its activity entry and
    // last events. The checks below read those, so they also wait for the job to be idle.
    ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
    const auto done = *item(id);
    ASSERT_EQ(done.status, ItemStatus::Complete) << error_reason(id).value_or("");
    // An older copy of the list that loses the race to a newer one is not announced, so "queued"
    // may be skipped; the states never go back and end complete.
    const auto announced = statuses_announced(id);
    // Each announced status becomes its index in this list. Queued, processing, complete gives 0,
    // 1, 2, and a skipped "queued" gives 1, 2; both pass. A repeated status gives equal neighbours
    // and fails, a step back breaks the sorting, and an unknown status gets 3, which cannot come
    // before a final 2.
    const std::vector<std::string> order{"queued", "processing", "complete"};
    ASSERT_FALSE(announced.empty());
    std::vector<std::ptrdiff_t> ranks;
    for (const auto& status : announced) ranks.push_back(std::ranges::find(order, status) - order.begin());
    EXPECT_TRUE(std::ranges::is_sorted(ranks) && std::ranges::adjacent_find(ranks) == ranks.end() &&
                ranks.back() == 2)
        << ::testing::PrintToString(announced);
    // The rank check would accept "complete" alone, so the middle state is required separately.
    EXPECT_NE(std::ranges::find(announced, "processing"), announced.end());
    ASSERT_TRUE(done.duration_seconds);
    // The tolerance is there because a container's duration is rarely an exact number of seconds.
    EXPECT_NEAR(*done.duration_seconds, 2.0, 0.2);
    EXPECT_EQ(done.width, 320u);
    EXPECT_EQ(done.height, 240u);
    // The item stores a path relative to the content folder, with the item's own folder in front.
    // The next line looks for the same file on disk.
    EXPECT_EQ(done.thumbnail_file, "Meu vídeo/Meu vídeo.jpg");
    EXPECT_TRUE(fs::exists(content() / "Meu vídeo" / "Meu vídeo.jpg"));
    // Equal sizes show that the whole body arrived and that the file was not re-encoded on the
    // way.
    EXPECT_EQ(fs::file_size(content() / "Meu vídeo" / "Meu vídeo.mp4"), body.size());

    const auto progress = events_for("library://progress", id);
    ASSERT_FALSE(progress.empty());
    std::vector<double> values;
    for (const auto& event : progress) values.push_back(event.payload.at("progress").get<double>());
    // Equal neighbours are allowed here, since the same percentage may be reported twice; a drop
    // is not. The last value has to be exactly 100, so the bar cannot stop just short of the end.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_DOUBLE_EQ(values.back(), 100.0);

    const auto event = activity_of(id);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, activity::ActivityKind::Download);
    EXPECT_EQ(event->status, activity::ActivityStatus::Success);
    EXPECT_EQ(event->title, "Meu vídeo");
    // A plain download encodes nothing, so the field stays empty. The merge job in a later test
    // reports "cpu" here.
    EXPECT_FALSE(event->encoder);
    EXPECT_TRUE(events_for("library://error", id).empty());
}

// Each run notes its start and end; a run that finds another one busy notes the overlap.
std::string order_stand_in(const fs::path& work, const fs::path& clip) {
    // The log and the busy marker sit in the work folder, outside the item folders, so all runs
    // share them and one run can see another.
    const std::string log = (work / "order.log").string();
    const std::string busy = (work / "busy").string();
    // The loop remembers the previous argument to find the value after -o. That value is an output
    // template, so sed turns a final "%(ext)s" into "mp4" and "%%" back into "%": "A/A.%(ext)s"
    // becomes "A/A.mp4". The busy marker exists from before the sleep until after the copy, and
    // the 0.2 second sleep keeps that window wide enough for a second run to be caught in it.
    return "#!/bin/sh\n"
           "out=''; prev=''\n"
           "for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
           "out=$(printf '%s' \"$out\" | sed 's/%(ext)s$/mp4/; s/%%/%/g')\n"
           "[ -e '" +
           busy + "' ] && echo overlap >> '" + log +
           "'\n"
           "touch '" +
           busy +
           "'\n"
           "echo \"start $(basename \"$out\" .mp4)\" >> '" +
           log +
           "'\n"
           "sleep 0.2\n"
           "cp '" +
           clip.string() +
           "' \"$out\"\n"
           "echo '[download] 100.0% of 1.00MiB in 00:00:01 at 1.00MiB/s'\n"
           "rm -f '" +
           busy +
           "'\n"
           "echo \"end $(basename \"$out\" .mp4)\" >> '" +
           log + "'\n";
}

TEST_F(DispatcherTest, RunsQueuedJobsOneAtATimeOldestFirst) {
    write_cookies();
    install_tool("yt-dlp", order_stand_in(work(), make_clip("source.mp4", 1)));
    {
        // The list is filled directly, without start_download, to fix the ids, the order and the
        // foreign item types. The block ends the lock before the dispatcher starts, because the
        // dispatcher needs the same list.
        auto locked = library.lock_items();
        // Newest first: C was queued last. Recordings and imports are never the dispatcher's.
        locked.list() = {
            queued_download("c", "C", "https://example.com/c"),
            make_item("rec", "Rec", "Rec/live/playlist.m3u8", ItemType::Recording, ItemStatus::Queued),
            queued_download("b", "B", "https://example.com/b"),
            make_item("up", "Up", "Up/Up.mp4", ItemType::Upload, ItemStatus::Queued),
            queued_download("a", "A", "https://example.com/a")};
        ASSERT_TRUE(locked.save());
    }
    // Two wake-ups while nobody waits are one; the dispatcher still takes all three.
    library.wake.notify();
    // Filling the list by hand wakes nobody, so the test has to notify by itself, and it does so
    // before there is a dispatcher to hear it. The wake-up must therefore be kept until someone
    // waits for it.
    library.wake.notify();
    start_dispatcher();
    ASSERT_TRUE(wait_until([&] { return item_settled("a") && item_settled("b") && item_settled("c"); }));
    ASSERT_TRUE(wait_until([&] { return job_idle(); }));

    // Comparing the whole log checks two things at once: the order of the jobs, and that none
    // overlapped, since an "overlap" line or interleaved starts and ends would change the text.
    EXPECT_EQ(read_test_file(work() / "order.log"), "start A\nend A\nstart B\nend B\nstart C\nend C\n");
    for (const char* id : {"a", "b", "c"}) EXPECT_EQ(item(id)->status, ItemStatus::Complete) << id;
    // These two were queued between the downloads, so the dispatcher had to step over them to
    // reach B and A. They must keep their status.
    EXPECT_EQ(item("rec")->status, ItemStatus::Queued);
    EXPECT_EQ(item("up")->status, ItemStatus::Queued);

    // An item queued while the dispatcher waits is taken at the next wake-up.
    const std::string id = start("https://example.com/d", "D");
    ASSERT_TRUE(wait_until([&] { return item_settled(id); }));
    EXPECT_EQ(item(id)->status, ItemStatus::Complete);
}

// A yt-dlp that starts a grandchild and waits for it, printing one progress line first.
std::string forking_stand_in(const fs::path& work) {
    // The pid is written to a temporary name and then renamed. A rename within one folder is
    // atomic, so a test that sees "grandchild" reads a complete number and not an empty file. The
    // final wait keeps the shell alive as the parent of the sleep, which gives the test two
    // processes to find dead.
    return "#!/bin/sh\n"
           "sleep 600 &\n"
           "echo $! > '" +
           (work / "grandchild.tmp").string() +
           "'\n"
           "mv '" +
           (work / "grandchild.tmp").string() + "' '" + (work / "grandchild").string() +
           "'\n"
           "echo '[download]   1.5% of ~10.00MiB at 1.00MiB/s ETA 00:42'\n"
           "wait\n";
}

TEST_F(DispatcherTest, DeleteAndCancelWhileRunningKillTheWholeGroupAndRemoveTheItem) {
    write_cookies();
    install_tool("yt-dlp", forking_stand_in(work()));
    fs::create_directories(work());
    start_dispatcher();
    const auto rows = item_commands();

    // Both commands must leave the same result behind, so they go through the same steps on a
    // fresh item each time.
    for (const char* command : {"delete_item", "cancel_download"}) {
        SCOPED_TRACE(command);
        // Without this the second pass would find the pid file of the first one and go on with the
        // number of a process that is already dead.
        fs::remove(work() / "grandchild");
        const std::string id = start("https://example.com/v", "Longo");
        // The folder is the part of file_name before the slash, so "Longo/Longo.mp4" would give
        // "Longo". It has to be read now, because the item is gone once the command has run.
        const std::string folder = item(id)->file_name->substr(0, item(id)->file_name->find('/'));
        ASSERT_TRUE(
            wait_until([&] { return fs::exists(work() / "grandchild") && running_child().has_value(); }));
        // Seeing progress proves that the command below meets a job that is already reading
        // output, not one that is still starting.
        ASSERT_TRUE(wait_until([&] { return !events_for("library://progress", id).empty(); }));
        const auto first = events_for("library://progress", id).front().payload;
        EXPECT_DOUBLE_EQ(first.at("progress").get<double>(), 1.5);
        EXPECT_EQ(first.at("eta"), "00:42");
        // Both pids are noted while the processes live; after the command there is no running
        // child left to ask.
        const pid_t child = *running_child();
        const pid_t grandchild = std::stoi(read_test_file(work() / "grandchild"));

        // The command is found by name in the table and run with JSON arguments, so the test
        // covers its registration and argument parsing as well as its effect.
        auto row =
            std::find_if(rows.begin(), rows.end(), [&](const CommandDef& r) { return r.name == command; });
        ASSERT_NE(row, rows.end());
        CommandContext context{states, "main"};
        auto answer = row->run(context, Invocation{command, Json{{"id", id}}, "main", {}});
        ASSERT_TRUE(answer) << answer.error_text();
        EXPECT_TRUE(answer->is_null());

        // These two checks do not wait: the item and its folder must be gone when the command
        // returns. The processes may take a moment longer to disappear, so the check after them
        // polls.
        EXPECT_FALSE(item(id));
        EXPECT_FALSE(fs::exists(content() / folder));
        EXPECT_TRUE(wait_until([&] { return process_gone(child) && process_gone(grandchild); }));
        // The job's thread has to finish before the checks below. Until then it could still put
        // the item back or announce an error for a download the user ended on purpose.
        ASSERT_TRUE(wait_until([&] { return job_idle(); }));
        EXPECT_FALSE(item(id));  // the job that noticed the cancel found no item to mark
        EXPECT_TRUE(events_for("library://error", id).empty());
        const auto event = activity_of(id);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->status, activity::ActivityStatus::Cancelled);
        // This payload is the full list as last announced, so a window that follows the events no
        // longer shows the item.
        const auto last = events_named("library://changed").back().payload;
        EXPECT_TRUE(std::none_of(last.begin(), last.end(), [&](const Json& e) { return e.at("id") == id; }));
    }
}

TEST_F(DispatcherTest, ASilentYtdlpIsKilledAfterTheStallLimit) {
    write_cookies();
    fs::create_directories(work());
    // Prints nothing at all: the progress line of the forking stand-in would count as activity.
    install_tool("yt-dlp",
                 "#!/bin/sh\nsleep 600 &\necho $! > '" + (work() / "grandchild").string() + "'\nwait\n");
    options.download = {.check_every = std::chrono::milliseconds(20),
                        .stall_limit = std::chrono::milliseconds(1000)};
    start_dispatcher();

    const std::string id = start("https://example.com/v", "Parado");
    ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
    EXPECT_EQ(item(id)->status, ItemStatus::Error);
    // The reason is built from the limit in force, so the expected text is made from the same 1000
    // ms.
    EXPECT_EQ(error_reason(id), stalled_text(std::chrono::milliseconds(1000)));
    const auto error = events_for("library://error", id).back().payload;
    EXPECT_EQ(error, (Json{{"id", id}, {"title", "Parado"}, {"reason", *error_reason(id)}}));
    EXPECT_EQ(error.dump().find("\"id\""), 1u);  // keys in the order id, title, reason
    // The stand-in notes its grandchild at once; only a very slow start could be killed before that.
    if (fs::exists(work() / "grandchild")) {
        // The sleep is a child of the shell and not of the program. Finding it gone shows that the
        // kill reached the whole process group.
        EXPECT_TRUE(
            wait_until([&] { return process_gone(std::stoi(read_test_file(work() / "grandchild"))); }));
    }
    const auto event = activity_of(id);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->status, activity::ActivityStatus::Error);
    // The activity log must give the same reason that was announced with the error event.
    EXPECT_EQ(event->reason, error_reason(id));
}

TEST_F(DispatcherTest, FailuresBecomeTheItemsErrorReason) {
    write_cookies();
    // The script is the body of a fake yt-dlp, without its first line; the reason is the exact
    // text the item must end with.
    struct Case {
        const char* script;
        std::string reason;
    };
    // An ERROR line wins over other output on stderr. Repeated prefixes are removed whatever their
    // case, and outer spaces are trimmed, so "ERROR:ERROR:error:  [generic] falhou feio  " leaves
    // "[generic] falhou feio" with its bracketed tag. No output at all has a text of its own, and
    // a login complaint is replaced by advice about the cookies.
    const Case cases[] = {
        {"echo '[generic] Extracting URL' >&2\necho 'ERROR: Unsupported URL: https://example.com/v' "
         ">&2\nexit 1",
         "Unsupported URL: https://example.com/v"},
        {"echo 'WARNING: something odd' >&2\necho 'ERROR:ERROR:error:  [generic] falhou feio  ' >&2\nexit 2",
         "[generic] falhou feio"},
        {"exit 1", "O yt-dlp não retornou nenhuma saída."},
        // Exiting well without writing the video is no success.
        {"echo '[download] 100% of 1.00MiB'\nexit 0",
         "O yt-dlp terminou sem gravar o vídeo na pasta do item. O log completo está no Monitoramento, neste "
         "item."},
        {"echo 'ERROR: [twitch] Login required' >&2\nexit 1",
         std::string(kNoCookiesOpening) +
             ": o site recusou os cookies configurados, o mais provável é que tenham expirado. Exporte um "
             "cookies.txt novo pela extensão \"Get cookies.txt LOCALLY\" e envie de novo."},
    };
    // One dispatcher serves all rows, so each row also shows that the failure before it did not
    // stop the loop.
    start_dispatcher();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        install_tool("yt-dlp", std::string("#!/bin/sh\n") + row.script + "\n");
        const std::string id = start("https://example.com/v");
        // Waiting for the idle job matters here because the next row replaces the yt-dlp script.
        ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
        EXPECT_EQ(item(id)->status, ItemStatus::Error);
        EXPECT_EQ(error_reason(id), row.reason);
    }
}

// Writes what yt-dlp leaves mid-download beside the output ("<out>" is "<folder>/<name>"), plus a file of
// the user's, then `finish` (fail, or wait to be killed).
std::string partial_writer_stand_in(const std::string& finish) {
    // The template loses its ".%(ext)s" ending, so "Falhou/Falhou.%(ext)s" becomes "Falhou/Falhou"
    // and each leftover adds its own suffix. The user's file is written after the five leftovers,
    // so a test that sees notas.txt knows that all of them are on disk.
    return "#!/bin/sh\n"
           "out=''; prev=''\n"
           "for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
           "out=$(printf '%s' \"$out\" | sed 's/\\.%(ext)s$//; s/%%/%/g')\n"
           "head -c 4096 /dev/zero > \"$out.mp4.part\"\n"
           "head -c 4096 /dev/zero > \"$out.f137.mp4.part\"\n"
           "head -c 100 /dev/zero > \"$out.f137.mp4.ytdl\"\n"
           "head -c 100 /dev/zero > \"$out.f137.mp4.part-Frag3\"\n"
           "head -c 100 /dev/zero > \"$out.temp.mp4\"\n"
           "echo keep > \"$(dirname \"$out\")/notas.txt\"\n"
           "echo '[download]  24.0% of ~10.00MiB at 1.00MiB/s ETA 00:42'\n" +
           finish + "\n";
}

TEST_F(DispatcherTest, ADownloadThatDoesNotFinishLeavesNoPartialFiles) {
    states.emplace<AppState>();
    write_cookies();
    fs::create_directories(work());
    start_dispatcher();
    // A directory iterator returns entries in no fixed order, so the names are sorted before they
    // are compared.
    auto names_in = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };

    // The server went away mid-transfer: the item is an error, its folder keeps only the user's file.
    install_tool("yt-dlp", partial_writer_stand_in("echo 'ERROR: Connection reset by peer' >&2\nexit 1"));
    const std::string failed = start("https://example.com/v", "Falhou");
    ASSERT_TRUE(wait_until([&] { return item_settled(failed) && job_idle(); }));
    EXPECT_EQ(item(failed)->status, ItemStatus::Error);
    EXPECT_EQ(names_in(content() / "Falhou"), (std::vector<std::string>{"notas.txt"}));

    // The window closed while it ran: the close marks it cancelled and clears the same files.
    install_tool("yt-dlp", partial_writer_stand_in("sleep 600 & wait"));
    const std::string closed = start("https://example.com/v", "Fechado");
    ASSERT_TRUE(wait_until([&] { return fs::exists(content() / "Fechado" / "notas.txt"); }));
    // The host reports "main" as the one open window, and its second callback does nothing, so no
    // real window is needed.
    handle_main_close_request(
        states, WindowHost{[] { return std::vector<std::string>{"main"}; }, [](const std::string&) {}});
    // The job's own thread sees its killed child too and may settle the item first (as an error); either
    // way the files are gone by the time it is no longer processing.
    ASSERT_TRUE(wait_until([&] { return item(closed)->status != ItemStatus::Processing; }));
    EXPECT_TRUE(item(closed)->status == ItemStatus::Cancelled || item(closed)->status == ItemStatus::Error);
    // The folder is listed once the job's thread is done with it, whichever side settled the item.
    ASSERT_TRUE(wait_until([&] { return job_idle(); }));
    EXPECT_EQ(names_in(content() / "Fechado"), (std::vector<std::string>{"notas.txt"}));
}

TEST(PartialDownloadNames, AreYtdlpsLeftoversOnly) {
    // The marks can be stacked: a format tag such as ".f137", a fragment number, or a second
    // ".part" after the fragment. The ".temp" mark counts when it stands just before the
    // extension.
    for (const char* name : {"a.mp4.part", "a.f137.mp4.part", "a.f137.mp4.ytdl", "a.mp4.part-Frag12",
                             "a.mp4.part-Frag12.part", "a.temp.mp4"})
        EXPECT_TRUE(is_partial_download_name(name)) << name;
    // These come close without matching: ".part" in the middle of the name, a fragment whose
    // number is not a number, and a word that merely begins with "part".
    for (const char* name : {"a.mp4", "a.jpg", "a.part.mp4", "chat.jsonl", "a.mp4.part-Fragx", "party"})
        EXPECT_FALSE(is_partial_download_name(name)) << name;
}

TEST_F(DispatcherTest, LinksThatNeedCookiesStartNothingWithoutThem) {
    fs::create_directories(work());
    const fs::path ran = work() / "ran";
    install_tool("yt-dlp", "#!/bin/sh\ntouch '" + ran.string() + "'\nexit 1\n");
    start_dispatcher();

    // No cookies are written in this test. The last link shows that the rule is not limited to one
    // site: an ordinary host needs them too.
    for (const char* url : {"https://www.twitch.tv/videos/123456", "https://clips.twitch.tv/AbC-12_x",
                            "https://example.com/v"}) {
        SCOPED_TRACE(url);
        const std::string id = start(url);
        ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
        EXPECT_EQ(item(id)->status, ItemStatus::Error);
        EXPECT_EQ(error_reason(id), no_cookies_text());
        EXPECT_FALSE(fs::exists(ran));
    }
    EXPECT_EQ(
        no_cookies_text(),
        "Não foi possível autenticar com os cookies: nenhum arquivo cookies.txt está configurado. Exporte "
        "um pela extensão \"Get cookies.txt LOCALLY\" e envie em Configurações > Sistema > Autenticação.");

    // The video platform never needs them.
    const std::string id = start("https://www.youtube.com/watch?v=abc");
    ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
    // The marker now exists, so the download got past the cookie check. The reason below comes
    // from the script itself, which exits with 1 and prints nothing.
    EXPECT_TRUE(fs::exists(ran));
    EXPECT_EQ(error_reason(id), "O yt-dlp não retornou nenhuma saída.");
}

TEST_F(DispatcherTest, MissingToolsAndBadAddressesFailWithTheirTexts) {
    write_cookies();
    start_dispatcher();
    // yt-dlp is installed and would exit well, so the error can come only from the check for deno,
    // made before the download.
    fs::remove(tools() / "deno");
    install_tool("yt-dlp", "#!/bin/sh\nexit 0\n");
    std::string id = start("https://example.com/v");
    ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
    EXPECT_EQ(error_reason(id), tools::tool_not_found_text("deno"));
    EXPECT_FALSE(events_named("dependencies://status").empty());

    // Only a full web address goes to yt-dlp, so nothing can be read from it as an option.
    id = start("--exec=touch /tmp/x");
    ASSERT_TRUE(wait_until([&] { return item_settled(id) && job_idle(); }));
    // deno is still absent at this point, yet the reason is about the address: the address is
    // judged before the tools.
    EXPECT_EQ(error_reason(id), std::string(ytdlp::kInvalidAddressText));
}

TEST_F(DispatcherTest, EditKindsRunThroughTheirInstalledRunners) {
    // These items go straight into the library and not through a command, so the test makes their
    // folders itself.
    auto edit_item = [&](const std::string& id) {
        LibraryItem edit =
            make_item(id, "Edição " + id, id + "/" + id + ".mp4", ItemType::Edit, ItemStatus::Queued);
        fs::create_directories(content() / id);
        return edit;
    };
    LibraryItem render = edit_item("render");
    render.editor_job = editor::EditorJob{};
    render.caption_job = caption_burn::CaptionJob{};  // the edit job wins
    LibraryItem merge = edit_item("merge");
    // An empty list still sets the optional, and that is enough to choose the merge job. The item
    // "empty" sets none of the job fields and so has nothing to run.
    merge.merge_segments = std::vector<merge::MergeSegment>{};
    LibraryItem empty = edit_item("empty");
    ASSERT_TRUE(add_library_item(library, render));
    ASSERT_TRUE(add_library_item(library, merge));
    ASSERT_TRUE(add_library_item(library, empty));

    std::vector<std::string> seen;
    // Only the merge runner is installed, which leaves the render job without one. The lambda runs
    // on the job's thread and appends to a local vector; the test reads that vector after the job
    // is idle.
    edit_job_runners().merge = [&](const MergeJob&, JobContext& context) {
        seen.push_back(context.item_id + " " + context.folder_name);
        EXPECT_EQ(context.folder_path, content() / "merge");
        return JobOutcome::done(
            {.duration_seconds = 3.5, .thumbnail = "merge.jpg", .width = 640, .height = 360});
    };
    start_dispatcher();
    library.wake.notify();
    ASSERT_TRUE(
        wait_until([&] { return item_settled("render") && item_settled("merge") && item_settled("empty"); }));
    ASSERT_TRUE(wait_until([&] { return job_idle(); }));
    // The runners outlive this test while the lambda refers to its local variables, so they are
    // cleared before it ends, and not before the last job has finished.
    edit_job_runners() = {};

    EXPECT_EQ(seen, (std::vector<std::string>{"merge merge"}));
    const auto merged = *item("merge");
    EXPECT_EQ(merged.status, ItemStatus::Complete);
    // The runner returned the bare name "merge.jpg"; the job puts the item's folder in front of it
    // before storing it.
    EXPECT_EQ(merged.thumbnail_file, "merge/merge.jpg");
    EXPECT_EQ(merged.duration_seconds, 3.5);
    EXPECT_EQ(merged.width, 640u);
    EXPECT_EQ(activity_of("merge")->kind, activity::ActivityKind::Merge);
    EXPECT_EQ(activity_of("merge")->encoder, "cpu");

    EXPECT_EQ(item("render")->status, ItemStatus::Error);
    EXPECT_EQ(
        error_reason("render"),
        "Esta versão do programa ainda não executa trabalhos de edição. O item foi mantido na biblioteca.");
    EXPECT_EQ(activity_of("render")->kind, activity::ActivityKind::Render);
    EXPECT_EQ(item("empty")->status, ItemStatus::Error);
    EXPECT_EQ(error_reason("empty"), "Este item de edição não traz nenhum trabalho para executar.");
}

TEST_F(DispatcherTest, AJobWhoseItemWentBeforeItStartedRunsNothing) {
    // With cookies present, a missing cookie file cannot be the reason why nothing runs.
    write_cookies();
    fs::create_directories(work());
    const fs::path ran = work() / "ran";
    install_tool("yt-dlp", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    // The job is run directly on the test's thread with an id the library does not hold. The call
    // returns when the job is over, so the checks need no waiting.
    run_library_job(states, DownloadJob{"https://example.com/v", {}, {}, {}}, "gone", "Gone");
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_TRUE(job_idle());
    EXPECT_TRUE(library.snapshot_items().empty());
    EXPECT_TRUE(events_named("library://error").empty());
}

TEST(PinProcessThreads, PicksTheLowestCpusOnlyWhenThatRestricts) {
    using Cpus = std::vector<int>;
    // An empty result means that the affinity is left alone. That is the answer when the limit is
    // zero, equals the number of CPUs, or exceeds it, because pinning would then restrict nothing.
    // The input need not be sorted: three out of 7, 3, 5, 1 are 1, 3 and 5.
    EXPECT_EQ(pinned_cpus({0, 1, 2, 3, 4, 5, 6, 7}, 2), (Cpus{0, 1}));
    EXPECT_EQ(pinned_cpus({7, 3, 5, 1}, 3), (Cpus{1, 3, 5}));
    EXPECT_EQ(pinned_cpus({0, 1, 2, 3, 4, 5, 6, 7}, 8), Cpus{});
    EXPECT_EQ(pinned_cpus({0, 1}, 9), Cpus{});
    EXPECT_EQ(pinned_cpus({0, 1, 2}, 0), Cpus{});
}

TEST_F(DispatcherTest, PinningLimitsEveryThreadOfARealChild) {
    cpu_set_t own;
    // The test counts the CPUs it may use itself, which in a container can be fewer than the
    // machine has. The child inherits that same mask.
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    const int cores = CPU_COUNT(&own);
    if (cores < 3) GTEST_SKIP() << "needs three CPUs";
    write_test_file(data_root() / "config.json", R"({"performance":{"cpuLimit":"25"}})");
    const auto limit = settings::cpu_limit_threads();
    ASSERT_TRUE(limit);

    std::stop_source stop;
    process::SpawnOptions run{.program = "/bin/sleep", .args = {"600"}};
    run.stop = stop.get_token();
    auto child = process::start_child(std::move(run));
    ASSERT_TRUE(child);
    int pinned = 0;
    child->with_live_pid([&](pid_t pid) {
        pin_process_threads(pid);
        cpu_set_t mask;
        // If the mask cannot be read, pinned keeps its 0 instead of a count taken from an unfilled
        // set.
        CPU_ZERO(&mask);
        if (sched_getaffinity(pid, sizeof mask, &mask) == 0) pinned = CPU_COUNT(&mask);
    });
    // The sleep would otherwise hold wait() for ten minutes.
    child->kill();
    (void)child->wait();
    // The expected count is the smaller of the two numbers. A limit of 2 with 8 usable CPUs gives
    // 2; a limit of 8 with 4 usable CPUs gives 4, since nothing is pinned and the inherited mask
    // stays.
    EXPECT_EQ(pinned, std::int64_t(*limit) < cores ? int(*limit) : cores);
}

}  // namespace
}  // namespace qv::library
