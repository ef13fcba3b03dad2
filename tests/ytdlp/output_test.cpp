/*
 * Checks how yt-dlp and ffmpeg text is turned into progress, advice and error messages. Free
 * functions judge single lines or whole outputs, and YtdlpOutputWatch cuts raw chunks into lines,
 * keeps the recent ones and reports progress from them. Chunks may end in the middle of a line, so
 * finish has to be called after the last feed to hand over what is left.
 */
#include "ytdlp/output.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv::ytdlp {
namespace {

TEST(YtdlpOutput, ClockTexts) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Fields count from the right as seconds, minutes and hours, so 01:02:03.5 is 3600 + 120 + 3.5
    // = 3723.5. A fourth field, an empty one or one that is not a number voids the whole text, and
    // a lone field may exceed 59.
    const Case cases[] = {
        {"90", 90.0},           {" 1:30 ", 90.0},      {"0:01:30", 90.0},      {"01:02:03.5", 3723.5},
        {"2.5", 2.5},           {"", std::nullopt},    {"  ", std::nullopt},   {"1:2:3:4", std::nullopt},
        {"1:xx", std::nullopt}, {"abc", std::nullopt}, {"1::2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_clock_seconds(c.text), c.seconds) << c.text;
}

TEST(YtdlpOutput, EtaTexts) {
    // Hours appear only from 3600 seconds on and are not padded, while minutes and seconds keep
    // two digits.
    EXPECT_EQ(format_eta(45), "00:45");
    EXPECT_EQ(format_eta(3599), "59:59");
    EXPECT_EQ(format_eta(3600), "1:00:00");
    EXPECT_EQ(format_eta(7200), "2:00:00");
    EXPECT_EQ(format_eta(36000 + 61), "10:01:01");
}

TEST(YtdlpOutput, SectionProgressFromFfmpegStatusLines) {
    struct Case {
        const char* line;
        double length;
        std::optional<YtdlpProgress> progress;
    };
    // In the first case 30 of 120 seconds is 25 percent, and the 90 left at double speed take 45
    // seconds. A time beyond the length is held at 100 percent. An unusable or very low speed
    // drops only the remaining time, while an unusable time or a length of 0 drops the whole
    // report.
    const Case cases[] = {
        {"frame=  750 fps=50 q=-1.0 size=  2048kB time=00:00:30.00 bitrate= 559.2kbits/s speed=2.00x", 120,
         YtdlpProgress{25, "00:45"}},
        {"size= 1kB time=00:00:00.00 bitrate=N/A speed=1x", 7200, YtdlpProgress{0, "2:00:00"}},
        {"size= 1kB time=00:03:00.00 speed=1.5x", 120, YtdlpProgress{100, "00:00"}},
        {"size= 1kB time=00:00:30.00 speed=N/A", 120, YtdlpProgress{25, std::nullopt}},
        {"size= 1kB time=00:00:30.00 speed=0.01x", 120, YtdlpProgress{25, std::nullopt}},
        {"size= 1kB time=00:00:30.00", 120, YtdlpProgress{25, std::nullopt}},
        {"size= 1kB time=N/A speed=2x", 120, std::nullopt},
        {"[download] Destination: x.mp4", 120, std::nullopt},
        {"size= 1kB time=00:00:30.00 speed=2x", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(section_progress(c.line, c.length), c.progress) << c.line;
}

TEST(YtdlpOutput, DownloadProgressFromYtdlpLines) {
    struct Case {
        const char* line;
        std::optional<YtdlpProgress> progress;
    };
    // The percentage is required and the remaining time is optional. The [download] tag is needed
    // too: the same 45.3% after [info] gives nothing.
    const Case cases[] = {
        {"[download]  45.3% of ~ 12.00MiB at  1.00MiB/s ETA 00:42 (frag 3/9)", YtdlpProgress{45.3, "00:42"}},
        {"[download]  45.3% of 12.00MiB at Unknown B/s ETA Unknown", YtdlpProgress{45.3, std::nullopt}},
        {"[download] 100% of 12.00MiB in 00:00:12", YtdlpProgress{100, std::nullopt}},
        {"[download] Destination: video.mp4", std::nullopt},
        {"[info] 45.3% done", std::nullopt},
        {"[download] abc% of x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(download_progress(c.line), c.progress) << c.line;
}

TEST(YtdlpOutput, AuthFailureAdvice) {
    const std::string youtube = "https://www.youtube.com/watch?v=abcdefghijk";
    // The mixed capitals show that the match ignores case.
    auto robot = explain_ytdlp_auth_error(youtube, "ERROR: [youtube] x: Sign in to confirm you're NOT A BOT");
    ASSERT_TRUE(robot);
    EXPECT_EQ(
        *robot,
        "O YouTube pediu confirmação de que não é um robô e recusou a leitura do vídeo. Não é a sua internet "
        "nem o link: costuma passar tentando de novo daqui a alguns minutos. Pelo endereço do canal "
        "(youtube.com/@nome) a recusa é mais rara que pelo endereço da transmissão.");
    // The advice is compared exactly, so the line breaks and the indentation inside it are part of
    // the expected text.
    EXPECT_EQ(
        explain_ytdlp_auth_error(youtube, "ERROR: This video is Members-only content").value_or(""),
        "Este vídeo do YouTube exige login (restrição de idade, de \n             membros ou privado). O "
        "programa não usa seus cookies no \n             YouTube de propósito: com eles, o site passa a "
        "oferecer só \n             360p. Nos outros sites os cookies continuam valendo \n             "
        "normalmente.");
    EXPECT_EQ(
        explain_ytdlp_auth_error("https://www.twitch.tv/videos/1", "WARNING: cookies are no longer valid")
            .value_or(""),
        "Não foi possível autenticar com os cookies: o site recusou os cookies configurados, o mais provável "
        "é "
        "que tenham expirado. Exporte um cookies.txt novo pela extensão \"Get cookies.txt LOCALLY\" e envie "
        "de novo.");
    EXPECT_EQ(explain_ytdlp_auth_error(youtube, "ERROR: Unsupported URL: https://x"), std::nullopt);
    // These words alone bring no advice although ytdlp_bot_check accepts them; the line that did
    // bring it above also asks to sign in.
    EXPECT_EQ(explain_ytdlp_auth_error(youtube, "ERROR: not a bot"), std::nullopt);
    EXPECT_TRUE(ytdlp_bot_check("Not A Bot"));
    // A robot contains the letters of "a bot" only with others between them, so it must not match.
    EXPECT_FALSE(ytdlp_bot_check("a robot"));
}

TEST(YtdlpOutput, ProblemLinesAndFailureReasons) {
    // The carriage return and the trailing spaces are trimmed, and later lines without a problem
    // prefix do not hide the warning.
    EXPECT_EQ(last_ytdlp_problem_line("plain\r\nWARNING: slow  \nplain again\n"), "WARNING: slow");
    EXPECT_EQ(last_ytdlp_problem_line("ERROR: one\nWARNING: w\nERROR: two\nplain"), "ERROR: two");
    EXPECT_EQ(last_ytdlp_problem_line("nothing here"), std::nullopt);
    EXPECT_EQ(last_line_containing("a Foo\nb FOO c\nd", "foo"), "b FOO c");

    const std::string url = "https://example.com/v";
    EXPECT_EQ(ytdlp_failure_reason(url, " \n "), "O yt-dlp não retornou nenhuma saída.");
    // The ERROR line is chosen over the later [info] line, and its prefix is removed.
    EXPECT_EQ(
        ytdlp_failure_reason(url, "[generic] x\nERROR: Unsupported URL: https://example.com/v\n[info] done"),
        "Unsupported URL: https://example.com/v");
    // Repeated prefixes are all stripped, in any case; if nothing remains, as with a bare "ERROR:"
    // below, a fixed text is used.
    EXPECT_EQ(ytdlp_failure_reason(url, "ERROR:ERROR:error:error: twice"), "twice");
    // Without an error line the last line that is not blank is the reason.
    EXPECT_EQ(ytdlp_failure_reason(url, "first\nlast line\n\n"), "last line");
    EXPECT_EQ(ytdlp_failure_reason(url, "ERROR:"), "Falha desconhecida no yt-dlp.");
    // Login advice takes precedence over the raw error line.
    EXPECT_TRUE(
        ytdlp_failure_reason(url, "ERROR: cookies are no longer valid").starts_with("Não foi possível"));
}

TEST(YtdlpOutputWatch, LinesEndAtEitherSeparatorAndJoinTheRing) {
    std::vector<YtdlpProgress> reports;
    auto watch =
        std::make_shared<YtdlpOutputWatch>(120.0, [&](const YtdlpProgress& p) { reports.push_back(p); });
    const auto before = watch->last_activity();
    // Lets the clock move on, since the last check on activity demands a strictly later time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The carriage return counts as a line end because progress lines are rewritten in place with
    // it. The chunk stops inside a line, so "bad" and its invalid byte must wait for the next
    // feed.
    watch->feed("first\r\n\r\n  second  \rsize= 1kB time=00:00:30.00 speed=2.00x\rbad \xff");
    watch->feed("byte\nunfinished");
    // Blank lines are dropped and the others trimmed. The invalid byte becomes the three bytes of
    // U+FFFD. The literal is split after \xBD because the b of "byte" is a hex digit and would
    // extend the escape. The unfinished line is not there yet.
    EXPECT_EQ(watch->recent_lines(),
              (std::vector<std::string>{"first", "second", "size= 1kB time=00:00:30.00 speed=2.00x",
                                        "bad \xEF\xBF\xBD"
                                        "byte"}));
    watch->finish();
    EXPECT_EQ(watch->recent_lines().back(), "unfinished");
    // A single report: of all the lines fed, only the one with time and speed counts as progress.
    EXPECT_EQ(reports, (std::vector<YtdlpProgress>{{25, "00:45"}}));
    EXPECT_GT(watch->last_activity(), before);
    // 13 characters are "first" and "second" with a newline after each, 6 + 7.
    EXPECT_EQ(watch->recent_text().substr(0, 13), "first\nsecond\n");

    // Without a section length no line reports progress.
    YtdlpOutputWatch plain;
    plain.handle_line("time=00:00:30.00 speed=2x");
    EXPECT_EQ(plain.recent_lines().size(), 1u);
}

TEST(YtdlpOutputWatch, TheRingKeepsTheLast200Lines) {
    YtdlpOutputWatch watch;
    for (int i = 1; i <= 201; ++i) watch.handle_line("line " + std::to_string(i));
    auto lines = watch.recent_lines();
    ASSERT_EQ(lines.size(), kStderrRingLines);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 201");
}

}  // namespace
}  // namespace qv::ytdlp
