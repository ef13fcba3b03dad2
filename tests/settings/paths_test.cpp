/*
 * Checks where the data root and the content folder end up. The root comes from XDG_DATA_HOME,
 * else from HOME, else it is an error that the dependent calls pass on. The content folder is the
 * root's content folder unless the stored override names an existing folder. The ensure functions
 * also create what they return.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/app_config.h"
#include "settings/paths.h"
#include "settings_fixture.h"

namespace qv::settings {
namespace {

using qv::testing::ScopedEnv;

TEST(DataRoot, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        const char* expected;  // nullptr: "HOME não disponível"
    };
    // A relative or empty XDG_DATA_HOME is ignored in favour of HOME, and HOME itself must be an
    // absolute path too. The last row holds bytes that are not valid UTF-8, which must come
    // through unchanged.
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/QuorVantoSoftware"},
        {"/xdg", std::nullopt, "/xdg/QuorVantoSoftware"},
        {"relative/dir", "/home/u", "/home/u/.local/share/QuorVantoSoftware"},
        {"", "/home/u", "/home/u/.local/share/QuorVantoSoftware"},
        {std::nullopt, "/home/u", "/home/u/.local/share/QuorVantoSoftware"},
        {std::nullopt, "", nullptr},
        {std::nullopt, std::nullopt, nullptr},
        {"", "relative", nullptr},
        {"/d\xff\xfe", "/home/u", "/d\xff\xfe/QuorVantoSoftware"},
    };
    for (const auto& c : cases) {
        // A nullopt stands for an unset variable, which the table keeps apart from an empty one.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        auto root = resolve_data_root();
        std::string label = c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>");
        if (c.expected) {
            ASSERT_TRUE(root) << label;
            EXPECT_EQ(root->string(), c.expected) << label;
            EXPECT_EQ(default_content_dir()->string(), std::string(c.expected) + "/content") << label;
        } else {
            ASSERT_FALSE(root) << label;
            EXPECT_EQ(root.error_text(), "HOME não disponível") << label;
            // These calls build on the data root and must hand on its error text unchanged.
            EXPECT_EQ(ensure_data_root().error_text(), "HOME não disponível") << label;
            EXPECT_EQ(resolve_content_dir().error_text(), "HOME não disponível") << label;
        }
    }
}

class ContentDirTest : public SettingsTest {};

TEST_F(ContentDirTest, EnsureCreatesAndReportsFailures) {
    EXPECT_FALSE(std::filesystem::exists(data_root()));
    auto root = ensure_data_root();
    ASSERT_TRUE(root) << root.error_text();
    EXPECT_TRUE(std::filesystem::is_directory(data_root()));
    // Creating is repeatable: an existing folder counts as success.
    ASSERT_TRUE(ensure_data_root());  // already there

    auto content = ensure_content_dir();
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, data_root() / "content");
    EXPECT_TRUE(std::filesystem::is_directory(*content));

    qv::testing::write_test_file(home / "blocker", "x");
    // The root would now lie beneath a regular file, so creating it fails for root users as well,
    // which a permission bit would not ensure.
    ScopedEnv blocked("XDG_DATA_HOME", (home / "blocker").string());
    auto refused = ensure_data_root();
    ASSERT_FALSE(refused);
    // Only the start is compared, because the rest depends on the error met.
    EXPECT_EQ(refused.error_text().rfind("Erro ao criar diretório: ", 0), 0u) << refused.error_text();
}

TEST_F(ContentDirTest, OverrideCountsOnlyWhileItNamesAFolder) {
    // Stores the override in config.json, from where resolve_content_dir picks it up on its next
    // call.
    auto set_override = [](std::optional<std::string> path) {
        ASSERT_TRUE(update_app_config([&](AppConfig& c) { c.content_dir_override = path; }));
    };
    const auto fallback = data_root() / "content";

    std::filesystem::create_directories(home / "videos");
    set_override((home / "videos").string());
    EXPECT_EQ(*resolve_content_dir(), home / "videos");

    // A link to a folder: the link itself is the content folder.
    std::filesystem::create_directory_symlink(home / "videos", home / "link");
    set_override((home / "link").string());
    // The path is returned as set and not resolved to the link's target.
    EXPECT_EQ(*resolve_content_dir(), home / "link");

    // Existing is not enough: a regular file does not count as a content folder.
    qv::testing::write_test_file(home / "plain-file", "x");
    set_override((home / "plain-file").string());
    EXPECT_EQ(*resolve_content_dir(), fallback);

    std::filesystem::remove_all(home / "videos");
    set_override((home / "videos").string());
    EXPECT_EQ(*resolve_content_dir(), fallback);
    // Falling back does not clear the override, so a folder that is missing for a while does not
    // cost the user the setting.
    EXPECT_EQ(load_app_config().content_dir_override, (home / "videos").string()) << "the setting stays";

    // Used exactly as written, not trimmed.
    std::filesystem::create_directories(home / "spaced ");
    set_override((home / "spaced ").string());
    EXPECT_EQ(resolve_content_dir()->string(), (home / "spaced ").string());
}

}  // namespace
}  // namespace qv::settings
