/*
 * Drives the token and cookie commands through a harness and follows each into its answer, the
 * stored file and the announced event. Tokens end up in auth.json and cookies in auth/cookies.txt,
 * both under a temporary data root. Events carry two flags that say what is set, not the values.
 * Stored values are also read back through load_download_credentials, to show that a download
 * would find them. A refused command is expected to leave the stored files as they were and to
 * announce nothing.
 */
#include "downloads/download_auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/command_harness.h"
#include "support/temp_dir.h"
#include "ytdlp/credentials.h"

namespace qv::downloads {
namespace {

namespace fs = std::filesystem;

class DownloadAuthTest : public ::testing::Test {
  protected:
    // The order of these members matters: the variable needs the folder's path, and the commands
    // are built once the variable points there. Destruction runs in reverse, so the folder goes
    // last.
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::CommandHarness harness{download_auth_commands()};

    fs::path root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path auth_json() const { return root() / "auth.json"; }
    fs::path cookies() const { return root() / "auth" / "cookies.txt"; }

    // The payloads of the announcements since the last look.
    std::vector<std::string> announcements() {
        std::vector<std::string> out;
        // Taking the events empties the harness's store, so a test can call this just to discard
        // what earlier steps announced.
        for (auto& [name, payload] : harness.take_events()) {
            EXPECT_EQ(name, "download-auth://changed");
            out.push_back(dump_compact(payload));
        }
        return out;
    }

    static unsigned mode_of(const fs::path& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        // The mask drops the file type and keeps the nine permission bits, so the result compares
        // directly with 0600.
        return info.st_mode & 0777;
    }
};

TEST_F(DownloadAuthTest, TheTokenIsStoredTrimmedPrivatelyAndClearedToNull) {
    EXPECT_EQ(dump_compact(*harness.call("get_download_auth_status")),
              R"({"cookiesSet":false,"twitchTokenSet":false})");
    // The ideographic space in front shows that trimming covers Unicode white space, not just
    // ASCII.
    ASSERT_TRUE(harness.call("set_twitch_token", {{"token", "\u3000 abc123 \n"}}));
    EXPECT_EQ(qv::testing::read_test_file(auth_json()), "{\n  \"twitch_oauth\": \"abc123\"\n}");
    // Only the owner may read or write the file, since it holds the token in plain text.
    EXPECT_EQ(mode_of(auth_json()), 0600u);
    EXPECT_EQ(announcements(), (std::vector<std::string>{R"({"cookiesSet":false,"twitchTokenSet":true})"}));
    EXPECT_EQ(load_download_credentials().twitch_token, "abc123");

    ASSERT_TRUE(harness.call("clear_twitch_token"));
    // Clearing keeps the file and the key and stores null, which reads back as no token.
    EXPECT_EQ(qv::testing::read_test_file(auth_json()), "{\n  \"twitch_oauth\": null\n}");
    EXPECT_EQ(announcements(), (std::vector<std::string>{R"({"cookiesSet":false,"twitchTokenSet":false})"}));
    EXPECT_EQ(load_download_credentials().twitch_token, std::nullopt);
}

TEST_F(DownloadAuthTest, ABlankTokenChangesNothing) {
    // The extra key and the spacing would be lost in a rewrite, so equal text afterwards proves
    // the file was not written.
    qv::testing::write_test_file(auth_json(), R"({"twitch_oauth": "old", "extra": 1})");
    for (const char* blank : {"", "   ", "\t\n\u2003"}) {
        auto answer = harness.call("set_twitch_token", {{"token", blank}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), "Token vazio");
    }
    EXPECT_EQ(qv::testing::read_test_file(auth_json()), R"({"twitch_oauth": "old", "extra": 1})");
    EXPECT_TRUE(announcements().empty());
    // The next real token replaces the file whole: other keys go.
    ASSERT_TRUE(harness.call("set_twitch_token", {{"token", "new"}}));
    EXPECT_EQ(qv::testing::read_test_file(auth_json()), "{\n  \"twitch_oauth\": \"new\"\n}");
}

TEST_F(DownloadAuthTest, ADamagedAuthFileIsReplacedByTheNextTokenCommand) {
    qv::testing::write_test_file(auth_json(), "{not json");
    // A file that does not parse counts as having no token, so the status command still answers.
    EXPECT_EQ(harness.call("get_download_auth_status")->at("twitchTokenSet"), false);
    ASSERT_TRUE(harness.call("clear_twitch_token"));
    EXPECT_EQ(qv::testing::read_test_file(auth_json()), "{\n  \"twitch_oauth\": null\n}");
}

TEST_F(DownloadAuthTest, CookiesAreKeptByteForByteAndClearedAlwaysAnnounced) {
    auto blank = harness.call("set_cookies", {{"content", "\n"}});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error_text(), "Arquivo de cookies vazio");
    // The blank check comes before any folder is made, so not even the data root appears.
    EXPECT_FALSE(fs::exists(root()));

    // White space at both ends has to survive. The text is checked for blankness but, unlike the
    // token, not trimmed before it is stored.
    ASSERT_TRUE(harness.call("set_cookies", {{"content", "  .example.com\tTRUE\t/\tFALSE\t0\tsid\tv \n"}}));
    EXPECT_EQ(qv::testing::read_test_file(cookies()), "  .example.com\tTRUE\t/\tFALSE\t0\tsid\tv \n");
    EXPECT_EQ(mode_of(cookies()), 0600u);
    EXPECT_EQ(load_download_credentials().cookies_file, cookies());
    EXPECT_EQ(announcements(), (std::vector<std::string>{R"({"cookiesSet":true,"twitchTokenSet":false})"}));

    ASSERT_TRUE(harness.call("clear_cookies"));
    EXPECT_FALSE(fs::exists(cookies()));
    ASSERT_TRUE(harness.call("clear_cookies"));  // nothing left to delete: still announced
    // Two equal payloads are expected, one for each clear since the last look.
    EXPECT_EQ(announcements(),
              (std::vector<std::string>(2, R"({"cookiesSet":false,"twitchTokenSet":false})")));
}

TEST_F(DownloadAuthTest, AFolderInPlaceOfTheCookiesFileCountsAsSet) {
    // The status asks whether something exists at the path, not whether it is a regular file.
    fs::create_directories(cookies());
    EXPECT_EQ(harness.call("get_download_auth_status")->at("cookiesSet"), true);
    EXPECT_EQ(load_download_credentials().cookies_file, cookies());
}

TEST_F(DownloadAuthTest, CookiesFromAFileAreCopiedAndBadSourcesRefused) {
    // The source sits in a folder of its own, outside the data root, so the test can tell a copy
    // from a move.
    qv::testing::TempDir picked;
    qv::testing::write_test_file(picked / "cookies.txt",
                                 "# Netscape HTTP Cookie File\n.a.com\tTRUE\t/\tFALSE\t0\tk\tv\n");
    ASSERT_TRUE(harness.call("set_cookies_from_path", {{"path", (picked / "cookies.txt").string()}}));
    EXPECT_EQ(qv::testing::read_test_file(cookies()), qv::testing::read_test_file(picked / "cookies.txt"));
    EXPECT_TRUE(fs::exists(picked / "cookies.txt"));
    (void)announcements();

    qv::testing::write_test_file(picked / "latin1.txt", "caf\xe9\n");
    qv::testing::write_test_file(picked / "empty.txt", "");
    // This internal file is tried twice below, by its own path and through a link.
    qv::testing::write_test_file(root() / "session.json", R"({"token":"session-secret"})");
    fs::create_directories(picked / "folder");
    fs::create_symlink(root() / "session.json", picked / "link-to-session");
    // The target of this link was accepted a moment ago, so the refusal can only come from the
    // path being a link.
    fs::create_symlink(picked / "cookies.txt", picked / "link-to-cookies");
    struct Case {
        fs::path path;
        std::string expected;
    };
    // Every expected text except the one for the empty file starts with this.
    const std::string read_error = "Erro ao ler o arquivo de cookies: ";
    // The devices have to be refused for their kind before any reading: /dev/null would look like
    // an empty file, and /dev/zero has no end.
    const Case cases[] = {
        {picked / "latin1.txt", read_error + "o conteúdo não é texto UTF-8 válido"},
        {picked / "empty.txt", "Arquivo de cookies vazio"},
        {picked / "missing.txt", read_error + "No such file or directory"},
        {picked / "folder", read_error + "o caminho é uma pasta"},
        {picked / "link-to-session", read_error + "o caminho é um link simbólico"},
        {picked / "link-to-cookies", read_error + "o caminho é um link simbólico"},
        {root() / "session.json", read_error + "arquivo interno do programa"},
        {"/dev/null", read_error + "não é um arquivo comum"},
        {"/dev/zero", read_error + "não é um arquivo comum"},
        {picked / "huge.txt", read_error + "o arquivo passa de 16 MiB, o máximo aceito"},
    };
    // The table above holds only the path, so the file may be made after it. Its first line is a
    // plausible cookie, which leaves the size as the reason for refusal.
    qv::testing::write_test_file(picked / "huge.txt", ".twitch.tv\tTRUE\t/\tTRUE\t0\tauth-token\tx\n");
    // Growing the file fills it with zero bytes up to 16777217, one byte past the limit of
    // 16777216.
    fs::resize_file(picked / "huge.txt", (16u << 20) + 1);
    // The good copy made earlier must outlast all the refusals.
    const std::string before = qv::testing::read_test_file(cookies());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto answer = harness.call("set_cookies_from_path", {{"path", c.path.string()}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error_text(), c.expected);
    }
    EXPECT_EQ(qv::testing::read_test_file(cookies()), before);
    EXPECT_TRUE(announcements().empty());
}

TEST_F(DownloadAuthTest, MissingOrWrongArgumentsAreRefusedByTheDispatcher) {
    auto missing = harness.call("set_twitch_token");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(),
              "invalid args `token` for command `set_twitch_token`: command set_twitch_token missing "
              "required key token");
    // A number where text is expected is refused as well, and the checks below show that the
    // refusal left no trace on disk or in the events.
    EXPECT_FALSE(harness.call("set_cookies", {{"content", 5}}));
    EXPECT_FALSE(fs::exists(root()));
    EXPECT_TRUE(announcements().empty());
}

TEST_F(DownloadAuthTest, NoSecretReachesAnAnswerAnEventOrACommandLine) {
    const std::string token = "tok-SECRET-7f3a9";
    const std::string cookie_text = ".twitch.tv\tTRUE\t/\tTRUE\t0\tauth-token\tcookie-SECRET-b41c\n";
    qv::testing::TempDir picked;
    qv::testing::write_test_file(picked / "c.txt", cookie_text);
    std::vector<Result<Json>> answers;
    // The spaces around the token bring the trimming path into the check.
    answers.push_back(harness.call("set_twitch_token", {{"token", " " + token + " "}}));
    answers.push_back(harness.call("set_cookies", {{"content", cookie_text}}));
    answers.push_back(harness.call("set_cookies_from_path", {{"path", (picked / "c.txt").string()}}));
    answers.push_back(harness.call("get_download_auth_status"));
    // A folder under the temporary file's name blocks the write, which brings the save error into
    // the collected answers. It is removed again so that the later clear can succeed.
    fs::create_directories(root() / "auth.json.tmp");  // the token's save fails now
    answers.push_back(harness.call("set_twitch_token", {{"token", token}}));
    fs::remove(root() / "auth.json.tmp");
    answers.push_back(harness.call("clear_cookies"));
    answers.push_back(harness.call("clear_twitch_token"));

    std::string seen;
    // Errors are gathered along with successes, since a failure text could quote its input just as
    // easily.
    for (const auto& answer : answers) seen += (answer ? dump_compact(*answer) : answer.error_text()) + "\n";
    for (const auto& [name, payload] : harness.take_events()) seen += name + dump_compact(payload) + "\n";
    // What a download's command line (and so its activity details) would hold.
    qv::testing::write_test_file(cookies(), cookie_text);
    // The commands above cleared both secrets, so both are put back before the arguments are
    // built. The Twitch address makes this a download to which the credentials apply.
    ASSERT_TRUE(save_auth_file(AuthFile{token}));
    std::vector<std::string> args{"-J"};
    auto credential_file =
        ytdlp::push_ytdlp_auth_args(load_download_credentials(), args, "https://www.twitch.tv/videos/1");
    ASSERT_TRUE(credential_file);
    for (const auto& word : args) seen += word + " ";

    // Both secrets contain the same marker, so one search covers them.
    EXPECT_EQ(seen.find("SECRET"), std::string::npos) << seen;
    // This proves that the blocked save really failed. Without it the search above could pass with
    // no error text ever having been collected.
    EXPECT_NE(seen.find("Erro ao salvar auth: "), std::string::npos) << seen;
}

}  // namespace
}  // namespace qv::downloads
