#pragma once
// The shared ground of the tests of uploaded-file stores (overlays, fonts, audios): a data root of its
// own, the module's commands behind the real dispatcher and its managed state loaded from the store.
//
//     class FontsTest : public qv::testing::UploadStoreTest<FontsState> {
//       protected:
//         FontsTest() : UploadStoreTest(font_commands(), "fonts", "fonts.json") {}
//     };
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "records/records.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv::testing {

template <class State>
class UploadStoreTest : public ::testing::Test {
  protected:
    UploadStoreTest(std::vector<CommandDef> rows, std::string folder_name, std::string store_name)
        : harness(std::move(rows)),
          m_folder_name(std::move(folder_name)),
          m_store_name(std::move(store_name)) {
        harness.states.emplace<State>().load();
    }

    std::filesystem::path root() const { return home / "data" / "QuorVantoSoftware"; }
    std::filesystem::path folder() const { return root() / m_folder_name; }
    std::filesystem::path store() const { return root() / m_store_name; }
    std::filesystem::path tools() const { return root() / "tools"; }

    Json call(const std::string& name, Json payload = Json::object()) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error_text());
        return answer ? *answer : Json();
    }
    std::string refusal(const std::string& name, Json payload) {
        auto answer = harness.call(name, std::move(payload));
        EXPECT_FALSE(answer) << name << " answered " << (answer ? dump_compact(*answer) : "");
        return answer ? "" : answer.error_text();
    }
    // The store as a fresh start-up reads it, written as the answers write it.
    Json reloaded() const {
        State state;
        state.load();
        return records::write_json(state.snapshot());
    }
    std::size_t files_in_folder() const {
        if (!std::filesystem::exists(folder())) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder()),
                                                      std::filesystem::directory_iterator()));
    }
    // Files beside the store whose names start with the store's and go on with ".corrupt-".
    std::size_t kept_aside() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root()))
            count += entry.path().filename().string().starts_with(m_store_name + ".corrupt-");
        return count;
    }
    // Nothing was written or announced.
    void expect_untouched() {
        EXPECT_EQ(files_in_folder(), 0u);
        EXPECT_FALSE(std::filesystem::exists(store()));
        EXPECT_TRUE(harness.take_events().empty());
    }

    TempDir home;
    ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    CommandHarness harness;

  private:
    std::string m_folder_name;
    std::string m_store_name;
};

}  // namespace qv::testing
