/*
 * Checks how a child process's command line and log are made fit to keep: credentials hidden,
 * arguments quoted, long logs cut in the middle. The text helpers are compared with exact results.
 * The last test then follows a running item, whose commands and speed gather in the state until
 * they are taken out once.
 */
#include "activity/running_details.h"

#include <gtest/gtest.h>

#include "activity/activity_state.h"
#include "support/temp_dir.h"

namespace qv::activity {
namespace {

TEST(CommandLine, HidesCredentialsAndQuotes) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Quoting comes after hiding, so a replaced header is quoted for the space it still contains.
    // Only lower-case http and https addresses have their query searched. "keyframe" is hidden
    // because it contains "key", "flag" has no value to hide, and "#frag" disappears with the last
    // value.
    const std::vector<Case> cases = {
        {{"-H", "Authorization: Bearer abc", "-i", "my file.mp4"}, "ffmpeg -H [oculto] -i \"my file.mp4\""},
        {{"authorization:Bearer abc"}, "ffmpeg \"authorization: [oculto]\""},
        {{" Authorization :x"}, "ffmpeg \" Authorization : [oculto]\""},
        {{"Cookie: sid=1"}, "ffmpeg \"Cookie: [oculto]\""},
        {{"https://h/p?token=a&x=1&Signature=b"}, "ffmpeg https://h/p?token=[oculto]&x=1&Signature=[oculto]"},
        {{"ftp://h/p?token=a"}, "ffmpeg ftp://h/p?token=a"},
        {{"HTTPS://h/p?token=a"}, "ffmpeg HTTPS://h/p?token=a"},
        {{"http://h/?keyframe=1&flag&Expires=9#frag"},
         "ffmpeg http://h/?keyframe=[oculto]&flag&Expires=[oculto]"},
        {{""}, "ffmpeg \"\""},
        {{"say \"hi\""}, "ffmpeg \"say \\\"hi\\\"\""},
        {{"--password=secret", "--TOKEN=x", "--other=y"},
         "ffmpeg --password=[oculto] --TOKEN=[oculto] --other=y"},
        {{"--PASSWORD", "p", "x"}, "ffmpeg --PASSWORD [oculto] x"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_command_line("ffmpeg", c.args).line, c.line);
}

TEST(CommandLine, EveryHiddenOptionHidesItsValue) {
    for (const char* option :
         {"--add-header", "--add-headers", "-headers", "-H", "--password", "--ap-password",
          "--video-password", "--username", "--ap-username", "--client-certificate-password", "--token"}) {
        // The value has spaces but its replacement needs no quotes, and "next" shows that exactly
        // one argument is hidden.
        EXPECT_EQ(describe_command_line("/t/yt-dlp", {option, "v a l", "next"}).line,
                  std::string("/t/yt-dlp ") + option + " [oculto] next");
    }
    // The leading "x" shows that the word counts anywhere in the parameter's name.
    for (const char* word :
         {"sig", "token", "auth", "key", "secret", "pass", "policy", "credential", "hdnts", "expire"})
        EXPECT_EQ(redact_query_piece(std::string("x") + word + "=1"), std::string("x") + word + "=[oculto]");
    EXPECT_EQ(redact_query_piece("x=1"), "x=1");
}

TEST(CommandLine, Encoder) {
    EXPECT_EQ(describe_command_line("f", {"-c:v", "h264_nvenc", "-c", "copy"}).encoder, "h264_nvenc");
    // "-c:v" outranks "-c" even without a value, so the result is nothing rather than "copy".
    EXPECT_EQ(describe_command_line("f", {"-c", "copy", "-c:v"}).encoder, std::nullopt);
    EXPECT_EQ(describe_command_line("f", {"-c", "copy", "-c:a", "aac"}).encoder, "copy");
    EXPECT_EQ(describe_command_line("f", {"-i", "x"}).encoder, std::nullopt);
}

TEST(Log, RedactedLineByLine) {
    // One line for each rule: a header loses everything up to the line's end, an option only its
    // next word, a query only the matching values.
    const std::string log =
        "Authorization: Bearer t\nrun --password hunter2 now\nGET https://h/?sig=1&a=2 ok\n";
    EXPECT_EQ(redact_log(log),
              "Authorization: [oculto]\nrun --password [oculto] now\nGET https://h/?sig=[oculto]&a=2 ok\n");
}

TEST(Log, Capping) {
    EXPECT_EQ(cap_activity_log(std::string(65536, 'a')).size(), 65536u);

    // One byte over the limit. Without a line break there is no line start for a tail, so only the
    // first 16,384 bytes stay and 65,537 - 16,384 = 49,153 are cut.
    const std::string flat(65537, 'a');
    EXPECT_EQ(cap_activity_log(flat),
              std::string(16384, 'a') + "\n[… 49153 bytes do meio do log foram cortados …]\n");

    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += std::string(99, 'x') + "\n";
    const std::string capped = cap_activity_log(lines);
    // Both cuts fall on line ends: the head stops before the break at 16,299 and the tail starts
    // at 50,900, a difference of 34,601 bytes.
    EXPECT_EQ(capped, lines.substr(0, 16299) + "\n[… 34601 bytes do meio do log foram cortados …]\n" +
                          lines.substr(50900));

    std::string wide(16383, 'a');
    wide += "é";  // two bytes across byte 16,384
    wide += std::string(60000, 'b');
    // The head grows to 16,385 bytes to keep the character whole.
    EXPECT_TRUE(cap_activity_log(wide).starts_with(std::string(16383, 'a') + "é\n[…"));
}

TEST(RunningDetails, MergesTexts) {
    // Texts are joined by one blank line, whatever line break the first ended with; blank text
    // counts as absent.
    EXPECT_EQ(merge_running_text("a\n", "b"), "a\n\nb");
    EXPECT_EQ(merge_running_text("a", "   "), "a");
    EXPECT_EQ(merge_running_text("  ", "b"), "b");
    EXPECT_EQ(merge_running_text(std::nullopt, std::nullopt), std::nullopt);

    testing::TempDir dir;
    ActivityState state(records::StoreLocation::fixed(dir.path()));
    record_child_command(state, "i", {.program = "/t/ffmpeg", .args = {"-c:v", "libx264"}});
    record_child_command(state, "i", {.program = "/t/ffprobe", .args = {"x"}});
    update_running_details(state, "i", {.speed = 2.5f});
    auto taken = take_activity_details(state, "i");
    ASSERT_TRUE(taken);
    // Both commands are kept in order, and the second, which names no encoder, does not erase the
    // first one's.
    EXPECT_EQ(taken->command, "/t/ffmpeg -c:v libx264\n\n/t/ffprobe x");
    EXPECT_EQ(taken->encoder, "libx264");
    EXPECT_EQ(taken->speed, 2.5f);
    EXPECT_FALSE(take_activity_details(state, "i"));
    EXPECT_EQ(activity_details_with_output(*taken, "new").log, "new");
}

}  // namespace
}  // namespace qv::activity
