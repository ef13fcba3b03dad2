/*
 * Writes auth files under a temporary data root and checks which credentials are read back from
 * them. Anything missing, blank or malformed shows up as an empty optional, not as an error. The
 * fixture redirects XDG_DATA_HOME, so the user's own files play no part; the last test removes the
 * variables instead.
 */
#include "downloads/credentials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace qv::downloads {
namespace {

class CredentialsTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    // This must be declared after the temporary folder, because its initializer uses that folder's
    // path.
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    std::filesystem::path root() const { return home / "data" / "QuorVantoSoftware"; }
};

TEST_F(CredentialsTest, TokenReadsAsStoredOnlyWhenNotBlank) {
    struct Case {
        const char* file;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {R"({"twitch_oauth": "abc"})", "abc"},
        {R"({"twitch_oauth": " abc "})", " abc "},  // handed on as stored
        {R"({"twitch_oauth": "   "})", std::nullopt},
        {"{\"twitch_oauth\": \"\\u3000\\t\"}", std::nullopt},  // Unicode white space is blank too
        {R"({"twitch_oauth": null})", std::nullopt},
        {R"({"other": "x"})", std::nullopt},
        {R"({"twitch_oauth": 5})", std::nullopt},
        {R"(["abc"])", std::nullopt},
        {"{not json", std::nullopt},
        {"{\"twitch_oauth\": \"a\xff\"}", std::nullopt},  // not UTF-8
        {R"({"twitch_oauth": "x", "extra": 1})", "x"},
    };
    for (const Case& c : cases) {
        qv::testing::write_test_file(root() / "auth.json", c.file);
        EXPECT_EQ(load_download_credentials().twitch_token, c.token) << c.file;
    }
}

TEST_F(CredentialsTest, CookiesPathOnlyWhenAnEntryExists) {
    // The data root does not exist yet, and that too reads as nothing set.
    EXPECT_FALSE(load_download_credentials().cookies_file);
    EXPECT_FALSE(load_download_credentials().twitch_token);  // no auth.json at all
    const auto cookies = root() / "auth" / "cookies.txt";
    std::filesystem::create_directories(cookies);  // a folder counts as set
    EXPECT_EQ(load_download_credentials().cookies_file, cookies);
    EXPECT_TRUE(cookies_file_exists());
    // The folder is empty, so a plain remove succeeds and frees the name for the link.
    std::filesystem::remove(cookies);
    std::filesystem::create_symlink(home / "missing", cookies);  // a dangling link does not
    EXPECT_FALSE(load_download_credentials().cookies_file);
}

TEST(CredentialsWithoutDataRoot, ReadAsNothing) {
    // Both variables have to go, since HOME alone could still lead to a data root.
    qv::testing::ScopedEnv no_xdg{"XDG_DATA_HOME", std::nullopt};
    qv::testing::ScopedEnv no_home{"HOME", std::nullopt};
    EXPECT_FALSE(cookies_path());
    const auto credentials = load_download_credentials();
    EXPECT_FALSE(credentials.cookies_file);
    EXPECT_FALSE(credentials.twitch_token);
}

}  // namespace
}  // namespace qv::downloads
