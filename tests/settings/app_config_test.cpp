/*
 * Pins down how config.json is loaded, saved, refused, updated and migrated. Tests write the file
 * as raw text or through save_app_config, load it again, and compare configs by their serialized
 * text. A refused file loads as plain defaults, while update_app_config loads, applies a change
 * and saves in one step, so the update tests also cover what happens to a damaged file and to
 * concurrent writers. Two golden files fix the exact bytes on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "support/test_paths.h"

#include <thread>

#include "records/records.h"
#include "settings/app_config.h"
#include "settings/paths.h"
#include "settings_fixture.h"

namespace qv::settings {
namespace {

using qv::testing::read_test_file;

// Comparing serialized text covers whatever members the writer puts out, and a failed comparison
// prints both configs in readable form.
std::string text_of(const AppConfig& config) {
    return app_config_text(config);
}

// Gives the names of the damaged files set aside in the folder. Directory order is unspecified, so
// callers check the count before they use a name. The folder must exist, or the iterator throws.
std::vector<std::string> damaged_copies(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    // With a start position of 0, rfind can match only at the beginning of the name, so this is a
    // prefix test.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("config.json.corrupt-", 0) == 0)
            out.push_back(entry.path().filename().string());
    return out;
}

class AppConfigTest : public SettingsTest {};

TEST_F(AppConfigTest, NoFileGivesDefaultsAndWritesNothing) {
    AppConfig config = load_app_config();
    EXPECT_FALSE(config.encoder);
    EXPECT_FALSE(config.modal_esc.segment || config.modal_esc.merge || config.modal_esc.trim ||
                 config.modal_esc.editor);
    EXPECT_FALSE(config.content_dir_override);
    EXPECT_EQ(config.activity_max_events, 50u);
    EXPECT_EQ(config.activity_max_age_days, 0u);
    EXPECT_FALSE(config.automations_seeded);
    EXPECT_EQ(text_of(config), text_of(AppConfig{}));
    // A load is a pure read: it must not even create the data folder.
    EXPECT_FALSE(std::filesystem::exists(data_root()));
    EXPECT_EQ(*config_path(), config_file());
}

TEST_F(AppConfigTest, SavedFileIsByteExactAgainstTheGoldenFile) {
    AppConfig config;
    config.encoder = EncoderKind::Vaapi;
    config.modal_esc.trim = true;
    config.content_dir_override = "/media/vídeos";
    config.ui_prefs.list_preview_volume = 0.35;
    config.ui_prefs.download_link = "https://example.com/watch?v=1";
    LibraryFilter folder_filter;
    // The empty sort list and the doubled kind are edge values: the reload below must accept them
    // and give the same text again.
    folder_filter.show_statuses.error = false;
    folder_filter.sort_criteria = {};
    folder_filter.kind_order = {FilterKind::Vod, FilterKind::Vod};
    config.ui_prefs.folder_filters["fld-1700000000000000"] = folder_filter;
    config.performance.cpu_limit = CpuLimit::Percent75;
    config.performance.download = JobPriority::Medium;
    config.activity_max_events = 20;
    config.automations_seeded = true;
    ASSERT_TRUE(save_app_config(config));
    EXPECT_EQ(read_test_file(config_file()),
              read_test_file(qv::testing::source_dir().string() + "/tests/settings/golden/config.json"));
    EXPECT_EQ(text_of(load_app_config()), text_of(config));

    ASSERT_TRUE(save_app_config(AppConfig{}));
    std::string defaults = read_test_file(config_file());
    EXPECT_EQ(defaults, read_test_file(qv::testing::source_dir().string() +
                                       "/tests/settings/golden/config-defaults.json"));
    // The unset encoder is written as an explicit null rather than left out, members are indented
    // by two spaces, and no newline follows the closing brace.
    EXPECT_EQ(defaults.rfind("{\n  \"encoder\": null,\n", 0), 0u);
    EXPECT_EQ(defaults.substr(defaults.size() - 2), "\n}");
}

TEST_F(AppConfigTest, EveryRefusedFileLoadsAsDefaults) {
    // The folder has to exist: an override that names no folder falls back to the default content
    // folder anyway, and the check at the end of the loop would then prove nothing.
    std::filesystem::create_directories(home / "chosen");
    const std::string override_member = "\"content_dir_override\": \"" + (home / "chosen").string() + "\"";
    // One bad member refuses the whole file. The entries cover wrong types, wrong letter case,
    // null where a value is needed, numbers written as fractions or exponents, 2^64 (one above the
    // 64-bit maximum), repeated keys even with equal values, text after the end, a root that is
    // not an object, an empty file and a byte that is not valid UTF-8.
    const std::string refused[] = {
        R"({"performance": {"render": "fast"}})",
        R"({"performance": {"cpuLimit": 50}})",
        R"({"performance": {"render": "Low"}})",
        R"({"performance": {"render": null}})",
        R"({"performance": null})",
        R"({"activity_max_events": 50.0})",
        R"({"activity_max_events": 5e1})",
        R"({"activity_max_events": -1})",
        R"({"activity_max_events": "50"})",
        R"({"activity_max_events": 18446744073709551616})",
        R"({"activity_max_age_days": true})",
        R"({"automations_seeded": null})",
        R"({"automations_seeded": 0})",
        R"({"encoder": "NVIDIA"})",
        R"({"encoder": "auto"})",
        R"({"encoder": ""})",
        R"({"encoder": {"cpu": null}})",
        R"({"modal_esc": {"trim": "true"}})",
        R"({"modal_esc": null})",
        R"({"modal_esc": [true, false, false, false]})",
        R"({"content_dir_override": 5})",
        R"({"ui_prefs": {"downloadLink": null}})",
        R"({"ui_prefs": {"libraryFilter": {"statusOrder": ["moving"]}}})",
        R"({"ui_prefs": {"libraryFilter": {"kindOrder": ["folders"]}}})",
        R"({"ui_prefs": {"libraryFilter": {"sortCriteria": [{"key": "date"}]}}})",
        R"({"ui_prefs": {"libraryFilter": {"sortCriteria": [{"key": "date", "direction": "Asc"}]}}})",
        R"({"ui_prefs": {"startMaximized": true, "startMaximized": false}})",
        R"({"activity_max_events": 20, "activity_max_events": 20})",
        R"({"performance": {"render": "low", "render": "low"}})",
        R"({"activity_max_events": 20} x)",
        R"({"activity_max_events": 20}})",
        R"([])",
        R"(null)",
        "",
        "{\"encoder\": \"cpu\", \"x\": \"\xff\"}",
    };
    for (const auto& body : refused) {
        // For example {"performance": null} becomes {"content_dir_override": "...", "performance":
        // null}. Bodies that do not begin with a brace, such as [] and the empty one, are written
        // unchanged.
        std::string text = body;
        // Put a usable override in front: a refused file must not keep even that.
        if (!text.empty() && text[0] == '{')
            text = "{" + override_member + (text.size() > 2 ? ", " : "") + text.substr(1);
        write_config(text);
        AppConfig config = load_app_config();
        EXPECT_EQ(text_of(config), text_of(AppConfig{})) << text;
        // Checks the effect as well as the members: the existing folder named in the refused file
        // must not become the content folder.
        EXPECT_EQ(*resolve_content_dir(), data_root() / "content") << text;
    }
}

TEST_F(AppConfigTest, AcceptedVariationsLoadAsWritten) {
    // A file may hold just some of the members; the rest take their defaults.
    write_config(R"({"activity_max_events": 20})");
    EXPECT_EQ(load_app_config().activity_max_events, 20u);
    // Zero is a real value here and must not be replaced by the default of 50.
    write_config(R"({"activity_max_events": 0, "activity_max_age_days": 1000000})");
    EXPECT_EQ(load_app_config().activity_max_events, 0u);
    EXPECT_EQ(load_app_config().activity_max_age_days, 1000000u);
    // Null means unset for these two members, although it refuses the file for others such as
    // modal_esc. The unknown key inside modal_esc is skipped, and the flags it leaves out stay
    // false.
    write_config(
        R"({"encoder": null, "content_dir_override": null, "modal_esc": {"trim": true, "other": 1}})");
    AppConfig config = load_app_config();
    EXPECT_TRUE(config.modal_esc.trim);
    EXPECT_FALSE(config.modal_esc.segment);
    EXPECT_FALSE(config.encoder);

    // An unknown key is skipped and gone after the next save.
    write_config(R"({"theme": {"dark": [1, 2, {"x": null}]}, "encoder": "amd"})");
    config = load_app_config();
    EXPECT_EQ(config.encoder, EncoderKind::Amd);
    // The loaded config has no place for the unknown key, so saving it writes a file without the
    // key.
    ASSERT_TRUE(save_app_config(config));
    EXPECT_EQ(read_test_file(config_file()).find("theme"), std::string::npos);
}

TEST_F(AppConfigTest, ARefusedFileIsKeptAsideBeforeTheNextSave) {
    const std::string broken = R"({"activity_max_events": 20, "encoder": "NVIDIA"})";
    write_config(broken);
    // The update starts from defaults because the load refuses the file. The result holds the
    // config that was stored, so the checks below can look at it without another load.
    auto stored = update_app_config([](AppConfig& c) { c.automations_seeded = true; });
    ASSERT_TRUE(stored);
    // The next save writes the defaults with only this writer's change.
    EXPECT_EQ(stored->activity_max_events, 50u);
    auto copies = damaged_copies(data_root());
    ASSERT_EQ(copies.size(), 1u);
    // The copy keeps the damaged bytes unchanged, so the user's old settings can still be
    // recovered by hand.
    EXPECT_EQ(read_test_file(data_root() / copies[0]), broken);
    EXPECT_TRUE(load_app_config().automations_seeded);
    ASSERT_TRUE(update_app_config([](AppConfig& c) { c.automations_seeded = false; }));
    // The second update finds a valid file and therefore sets nothing aside; the count stays at 1.
    EXPECT_EQ(damaged_copies(data_root()).size(), 1u);
}

TEST_F(AppConfigTest, FailedSavesKeepThePreviousFile) {
    AppConfig config;
    config.activity_max_events = 7;
    ASSERT_TRUE(save_app_config(config));
    // A folder standing where the file is: the rename fails.
    std::filesystem::remove(config_file());
    std::filesystem::create_directories(config_file() / "inside");
    // Renaming a file onto a folder fails with EISDIR, whose system text ends the message checked
    // below.
    auto refused = save_app_config(AppConfig{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "Erro ao salvar config: " + std::string(std::strerror(EISDIR)));
    // A failed rename must also remove the temporary file that was written first.
    EXPECT_FALSE(std::filesystem::exists(data_root() / "config.json.tmp"));

    // With neither variable set there is no data root. Saving and asking for the path report that,
    // while loading still gives defaults, so a reader needs no error path.
    qv::testing::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
    qv::testing::ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(save_app_config(AppConfig{}).error_text(), "HOME não disponível");
    EXPECT_EQ(config_path().error_text(), "HOME não disponível");
    EXPECT_EQ(text_of(load_app_config()), text_of(AppConfig{}));
}

// A folder in memory when there is one: the test is about the lock, not about the disk's flush speed.
class MemoryFolder {
  public:
    MemoryFolder() {
        std::string pattern = std::filesystem::is_directory("/dev/shm")
                                  ? std::string("/dev/shm/qv-test-XXXXXX")
                                  : (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so pattern holds the real
        // name afterwards. On failure m_path stays empty, which the test asserts against and the
        // destructor checks.
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~MemoryFolder() {
        // Passing an error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

TEST_F(AppConfigTest, TwoThreadsOfInterleavedUpdatesLoseNone) {
    MemoryFolder memory;
    ASSERT_FALSE(memory.path().empty());
    // Set before the threads start, because changing the environment while other threads read it
    // is a data race.
    qv::testing::ScopedEnv in_memory("XDG_DATA_HOME", memory.path().string());
    // Each thread counts in a member of its own: a lost update would show as a count below 500.
    ASSERT_TRUE(update_app_config([](AppConfig& c) { c.activity_max_events = 0; }));
    auto writer = [](bool events) {
        for (int i = 0; i < 500; ++i) {
            auto stored = update_app_config([&](AppConfig& c) {
                if (events)
                    ++c.activity_max_events;
                else
                    ++c.activity_max_age_days;
            });
            // ASSERT_TRUE returns from the lambda alone: a failed update ends this thread's loop,
            // and the counts checked after the joins then fall short too.
            ASSERT_TRUE(stored) << stored.error_text();
        }
    };
    std::thread a(writer, true), b(writer, false);
    a.join();
    b.join();
    AppConfig config = load_app_config();
    EXPECT_EQ(config.activity_max_events, 500u);
    EXPECT_EQ(config.activity_max_age_days, 500u);
}

TEST_F(AppConfigTest, MigrationRewritesOnlyTheOldPair) {
    struct Case {
        const char* file;
        bool rewritten;
    };
    // Both numbers must match, 500 and 7; the other two rows miss by one in a single member. The
    // unknown theme key shows whether a rewrite took place, because saving drops it.
    const Case cases[] = {
        {R"({"activity_max_events": 500, "activity_max_age_days": 7, "theme": 1})", true},
        {R"({"activity_max_events": 500, "activity_max_age_days": 8, "theme": 1})", false},
        {R"({"activity_max_events": 499, "activity_max_age_days": 7, "theme": 1})", false},
    };
    for (const auto& c : cases) {
        write_config(c.file);
        migrate_old_activity_limits();
        std::string now = read_test_file(config_file());
        if (c.rewritten) {
            AppConfig config = load_app_config();
            EXPECT_EQ(config.activity_max_events, 50u);
            EXPECT_EQ(config.activity_max_age_days, 0u);
            EXPECT_EQ(now.find("theme"), std::string::npos);
        } else {
            // Compared as raw text, so even a rewrite with equal values would be noticed.
            EXPECT_EQ(now, c.file);
        }
    }
    std::filesystem::remove(config_file());
    // Without a file the migration must not create one.
    migrate_old_activity_limits();
    EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST(EncoderPreference, AcceptsTheFourNamesExactly) {
    EXPECT_EQ(*parse_encoder_preference(Json("vaapi")), EncoderKind::Vaapi);
    EXPECT_EQ(*parse_encoder_preference(Json("cpu")), EncoderKind::Cpu);
    // Names are matched with their letter case, and the message lists the accepted ones.
    EXPECT_EQ(parse_encoder_preference(Json("Vaapi")).error_text(),
              "unknown variant `Vaapi`, expected one of `cpu`, `nvidia`, `amd`, `vaapi`");
    EXPECT_FALSE(parse_encoder_preference(Json("")));
    // Null is refused here, although the file loader takes a null encoder as no preference.
    EXPECT_EQ(parse_encoder_preference(Json(nullptr)).error_text(),
              "invalid type: null, expected enum EncoderKind");
}

}  // namespace
}  // namespace qv::settings
