#pragma once
// Editor command tests: a throwaway data root with a real library, the editor's commands called through
// the real dispatcher, every event recorded, and helpers for staged files and base64 texts.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "library/folders.h"
#include "library/library_state.h"
#include "support/base64_text.h"
#include "support/command_harness.h"
#include "support/temp_dir.h"

namespace qv::editor {

namespace fs = std::filesystem;
using qv::testing::to_base64;

inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// The names of the entries directly in a folder, sorted; empty for a missing folder.
inline std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EditorCommandsTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    qv::testing::ScopedEnv home_env{"HOME", (home / "home").string()};
    qv::testing::CommandHarness harness{editor_commands()};
    LibraryState& library = harness.states.emplace<LibraryState>();
    FoldersState& folders = harness.states.emplace<FoldersState>();

    fs::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    fs::path content() const { return data_root() / "content"; }
    fs::path staging() const { return data_root() / "editor_temp"; }
    std::string library_text() const { return qv::testing::read_test_file(content() / "library.json"); }

    Result<Json> call(const std::string& name, Json payload) {
        return harness.call(name, std::move(payload));
    }

    // A staged file holding `bytes`; its path.
    std::string stage(std::string_view bytes, const std::string& ext = "png",
                      const std::string& scope = "asset") {
        auto answer =
            call("stage_editor_file", {{"scope", scope}, {"ext", ext}, {"base64Data", to_base64(bytes)}});
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? answer->get<std::string>() : std::string();
    }

    // The last "library://changed" list.
    Json last_library_change() {
        Json last = Json::array();
        for (auto& [name, payload] : harness.take_events())
            if (name == "library://changed") last = payload;
        return last;
    }

    std::optional<library::LibraryItem> item(const std::string& id) const {
        for (auto& entry : library.snapshot_items())
            if (entry.id == id) return entry;
        return std::nullopt;
    }
};

// One scene of the whole frame, from `start` to `end` seconds.
inline Json plain_keyframe(double start, double end) {
    return {{"startSeconds", start},
            {"endSeconds", end},
            {"rows",
             Json::array({{{"regions", Json::array({{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}})}}})}};
}

}  // namespace qv::editor
