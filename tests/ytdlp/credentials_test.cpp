/*
 * Checks which login arguments are added to a yt-dlp command line for a given address. Cookies are
 * passed by path, while the Twitch token goes into a temporary config file whose path is passed
 * instead. The returned object owns that file, so it has to outlive the run that reads it.
 */
#include "ytdlp/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv::ytdlp {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(YtdlpCredentials, CookiesGoEverywhereButTheVideoPlatform) {
    const DownloadCredentials cookies{"/data/auth/cookies.txt", std::nullopt};
    Args args;
    auto file = push_ytdlp_auth_args(cookies, args, "https://kick.com/somechannel");
    ASSERT_TRUE(file);
    EXPECT_EQ(args, (Args{"--cookies", "/data/auth/cookies.txt"}));
    // Success without a path: cookies need no temporary file, so there is nothing to own.
    EXPECT_FALSE(file->path());

    for (const char* youtube : {"https://www.youtube.com/watch?v=x", "https://youtu.be/x"}) {
        Args none;
        ASSERT_TRUE(push_ytdlp_auth_args(cookies, none, youtube));
        EXPECT_EQ(none, Args{}) << youtube;
    }
}

TEST(YtdlpCredentials, TheTokenTravelsInAPrivateFileOnlyForTwitchHosts) {
    testing::TempDir temp;
    // Redirects temporary files into a folder of this test, so that it can check where the file is
    // made and that none stays behind.
    testing::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    const std::string token = "secret'token \"x\" #1";
    const DownloadCredentials both{"/data/auth/cookies.txt", token};

    // Starts non-empty to show that arguments are appended after those already there.
    Args args{"-J"};
    auto file = push_ytdlp_auth_args(both, args, "https://www.twitch.tv/videos/123");
    ASSERT_TRUE(file) << file.error_text();
    ASSERT_TRUE(file->path());
    const fs::path config = *file->path();
    EXPECT_EQ(args,
              (Args{"-J", "--cookies", "/data/auth/cookies.txt", "--config-locations", config.string()}));
    // Command lines can be read by other processes on the machine, so no argument may hold part of
    // the token.
    for (const auto& arg : args) EXPECT_EQ(arg.find("secret"), std::string::npos) << arg;

    EXPECT_EQ(config.parent_path(), temp.path());
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    // The mask drops the file type bits and keeps all permission bits, so any access for group or
    // others would fail here.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(testing::read_test_file(config),
              "# coding: utf-8\n--add-header 'Authorization: OAuth secret'\\''token \"x\" #1'\n");

    // The file goes away with its owner, also when moved from.
    YtdlpCredentialFile moved = std::move(file).value();
    EXPECT_TRUE(fs::exists(config));
    // Assigning an empty object makes the old one give up its file, which deletes it at once.
    moved = YtdlpCredentialFile();
    EXPECT_FALSE(fs::exists(config));

    // The host has to match as a whole: these carry the Twitch name in the query, at the front of
    // a longer domain, or at the end of another name without a dot.
    for (const char* elsewhere :
         {"https://evil.example/?u=https://www.twitch.tv/x", "https://twitch.tv.evil.example/x",
          "https://www.youtube.com/watch?v=x", "https://eviltwitch.tv/x"}) {
        Args other;
        auto none = push_ytdlp_auth_args({std::nullopt, token}, other, elsewhere);
        ASSERT_TRUE(none);
        EXPECT_EQ(other, Args{}) << elsewhere;
        EXPECT_FALSE(none->path());
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A single quote inside is written by closing the quotes, adding an escaped quote and opening them
// again, so it's becomes 'it'\''s'. Line breaks and # stay as they are within the quotes.
TEST(YtdlpCredentials, QuotingSurvivesAnyText) {
    EXPECT_EQ(config_quoted("plain"), "'plain'");
    EXPECT_EQ(config_quoted("it's"), "'it'\\''s'");
    EXPECT_EQ(config_quoted("a\nb #c"), "'a\nb #c'");
    EXPECT_EQ(config_quoted(""), "''");
}

TEST(YtdlpCredentials, AnUnwritableTemporaryFolderIsAnError) {
    testing::ScopedEnv tmpdir("TMPDIR", "/nonexistent-folder-for-test");
    Args args;
    auto file = push_ytdlp_auth_args({std::nullopt, "tok"}, args, "https://www.twitch.tv/x");
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error_text().starts_with("Erro ao preparar o token da Twitch para o yt-dlp: "));
}

}  // namespace
}  // namespace qv::ytdlp
