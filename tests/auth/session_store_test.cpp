/*
 * Exercises reading, saving and removing the stored session against a real file in a temporary
 * data folder. A test puts the file in place, directly or through save_session_file, then checks
 * what the loading functions or the raw text give back. Loading answers a bad or absent file with
 * empty fields, while saving returns a result that carries an error text. The fixture points
 * XDG_DATA_HOME at the temporary folder, so the expected path follows from it.
 */
#include "auth/session_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace qv::auth {
namespace {

class SessionStoreTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return home / "QuorVantoSoftware" / "session.json"; }

    // Must stay above data_home: members are built in declared order, and data_home reads this
    // folder's path while it is built.
    testing::TempDir home;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
};

TEST_F(SessionStoreTest, FilesAreReadTolerantly) {
    struct Case {
        const char* text;  // nullptr: no file
        std::optional<std::string> token;
        bool has_user;
    };
    // A malformed user costs the token as well, whereas a null user or a null token leaves the
    // other value intact. Spaces around a token survive loading.
    const Case cases[] = {
        {nullptr, std::nullopt, false},
        {"{}", std::nullopt, false},
        {R"({"access_token": "t", "user": null})", "t", false},
        {R"({"access_token": " t ", "other": [1], "user": {"id": "1", "email": "e", "name": "n"}})", " t ",
         true},
        {R"({"access_token": "t", "user": {"id": "1", "name": "n"}})", std::nullopt, false},  // no email
        {R"({"access_token": null, "user": {"id": "1", "email": "e", "name": "n"}})", std::nullopt, true},
        {R"({"access_token": "t")", std::nullopt, false},
        {R"([])", std::nullopt, false},
        {"\xff", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file; otherwise the nullptr case could read a leftover.
        std::filesystem::remove(file());
        if (c.text) testing::write_test_file(file(), c.text);
        SessionFile session = load_session_file();
        EXPECT_EQ(session.access_token, c.token) << (c.text ? c.text : "(none)");
        EXPECT_EQ(session.user.has_value(), c.has_user) << (c.text ? c.text : "(none)");
    }
    // A folder in the file's place is no session, never an exception.
    std::filesystem::remove(file());
    std::filesystem::create_directories(file());
    EXPECT_EQ(load_session_file().access_token, std::nullopt);
}

TEST_F(SessionStoreTest, AUserIsWrittenBackWhole) {
    testing::write_test_file(file(),
                             R"({"access_token": "t", "user": {"id": "1", "email": "e", "name": "n"}})");
    SessionFile session = load_session_file();
    ASSERT_TRUE(session.user);
    EXPECT_EQ(session.user->image, std::nullopt);
    EXPECT_FALSE(session.user->email_verified);

    // With the mask at 0 the process strips no permission bits, so the 0600 checked below has to
    // come from the save itself. The mask is process-wide and is put back before an assertion can
    // leave the test.
    const mode_t old_mask = ::umask(0);
    auto saved = save_session_file(session);
    ::umask(old_mask);
    ASSERT_TRUE(saved) << saved.error_text();
    EXPECT_EQ(testing::read_test_file(file()),
              "{\n  \"access_token\": \"t\",\n  \"user\": {\n    \"id\": \"1\",\n    \"email\": \"e\",\n"
              "    \"name\": \"n\",\n    \"image\": null,\n    \"emailVerified\": false\n  }\n}");
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Saving an empty session overwrites the file with nulls; it does not delete it.
    ASSERT_TRUE(save_session_file(SessionFile{}));
    EXPECT_EQ(testing::read_test_file(file()), "{\n  \"access_token\": null,\n  \"user\": null\n}");
}

TEST_F(SessionStoreTest, BlankTokensAreNoSession) {
    // The last value is a no-break space, so blankness goes beyond ASCII whitespace.
    for (const char* blank : {"", "   ", "\t\n", "\u00a0"}) {
        ASSERT_TRUE(save_session_file(SessionFile{blank, std::nullopt}));
        EXPECT_EQ(session_access_token(), std::nullopt) << blank;
    }
    ASSERT_TRUE(save_session_file(SessionFile{" tok ", std::nullopt}));
    EXPECT_EQ(session_access_token(), " tok ");  // sent as stored
}

TEST_F(SessionStoreTest, ARejectedTokenGoesOnlyWhileItIsStored) {
    ASSERT_TRUE(save_session_file(SessionFile{"new", std::nullopt}));
    // A late rejection of an older token must not wipe a newer login.
    EXPECT_FALSE(forget_rejected_token("old"));
    EXPECT_TRUE(std::filesystem::exists(file()));
    EXPECT_TRUE(forget_rejected_token("new"));
    EXPECT_FALSE(std::filesystem::exists(file()));
    remove_session_file();  // nothing there: no failure
}

TEST_F(SessionStoreTest, AFailedSaveNamesItsCause) {
    // A folder at the temporary path blocks the save; the message ends with the system's text for
    // the cause.
    std::filesystem::create_directories(file().string() + ".tmp");
    auto saved = save_session_file(SessionFile{"t", std::nullopt});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error_text(), "Erro ao salvar sessão: File exists");

    // Without either variable there is no place for the file: saving reports it, loading still
    // gives an empty session.
    testing::ScopedEnv no_root{"XDG_DATA_HOME", std::nullopt};
    testing::ScopedEnv no_home{"HOME", std::nullopt};
    auto rootless = save_session_file(SessionFile{"t", std::nullopt});
    ASSERT_FALSE(rootless);
    EXPECT_EQ(rootless.error_text(), "HOME não disponível");
    EXPECT_EQ(load_session_file().access_token, std::nullopt);
}

}  // namespace
}  // namespace qv::auth
