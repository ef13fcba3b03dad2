/*
 * Gives library tests their own folder, states and event record, with helpers to set up data and
 * look at the outcome. Data goes in as raw text through write_library, which needs a reload to be
 * seen, or as records through set_items and set_folders, which change the list and save it.
 * Results are read from the file, from a snapshot of the list or from the recorded events. The
 * order of the members matters, since later ones are built from earlier ones and are destroyed
 * first.
 */
#pragma once
// Every library test runs on a data root of its own (XDG_DATA_HOME in a fresh folder), with the two
// library states registered as the program registers them and every emitted event recorded.
#include <gtest/gtest.h>
#include "support/test_paths.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "library/folders.h"
#include "library/item.h"
#include "library/library_state.h"
#include "shell/events.h"
#include "shell/states.h"
#include "support/temp_dir.h"

namespace qv::library {

struct RecordedEvent {
    std::string name;
    Json payload;
};

class LibraryTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    // Must follow home, whose path it uses, and precede the states, so that they are created and
    // destroyed while the variable points at the temporary folder.
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};
    ManagedStates states;
    // A reference into states, which owns the object; it is valid as long as states is.
    LibraryState& library = states.emplace<LibraryState>();
    FoldersState& folders = states.emplace<FoldersState>();

    LibraryTest() {
        // Events may be emitted from another thread, such as a running dispatcher, hence the lock
        // around the list.
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(events_mutex);
            events.push_back({std::move(name), std::move(payload)});
        });
    }
    // The sink captures this, so it is replaced here, before the members it writes to are
    // destroyed.
    ~LibraryTest() override { set_event_sink(std::move(previous_sink)); }

    std::filesystem::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    std::filesystem::path content() const { return data_root() / "content"; }
    std::filesystem::path library_file() const { return content() / "library.json"; }

    void write_library(std::string_view text) const { qv::testing::write_test_file(library_file(), text); }
    std::string library_text() const { return qv::testing::read_test_file(library_file()); }

    // Returns copies made under the lock, so a test can go through them while further events
    // arrive.
    std::vector<RecordedEvent> events_named(std::string_view name) {
        std::lock_guard lock(events_mutex);
        std::vector<RecordedEvent> out;
        for (const auto& event : events)
            if (event.name == name) out.push_back(event);
        return out;
    }

    static std::string fixture(const char* name) {
        // Read from the source tree in binary mode, so that comparisons byte for byte see the file
        // unchanged.
        std::ifstream in(qv::testing::source_dir().string() + "/tests/library/fixtures/" + name,
                         std::ios::binary);
        // ASSERT would need a function returning void; this marks the test as failed and lets it
        // go on with empty text.
        EXPECT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static LibraryItem make_item(std::string id, std::string title, std::optional<std::string> file_name,
                                 ItemType type = ItemType::Download,
                                 ItemStatus status = ItemStatus::Complete) {
        LibraryItem item;
        item.id = std::move(id);
        item.title = std::move(title);
        item.file_name = std::move(file_name);
        item.type = type;
        item.status = status;
        // A fixed date keeps the written text the same from run to run.
        item.date = "2026-01-02T03:04:05+00:00";
        return item;
    }

    // A folder record, with its files in `dir` when one is given.
    static Folder make_folder(std::string id, std::optional<std::filesystem::path> dir = std::nullopt,
                              double sort_order = 0) {
        Folder f;
        f.id = std::move(id);
        f.name = "Pasta";
        f.color = "c";
        f.icon = "i";
        f.created_at = "2026-01-02T03:04:05+00:00";
        if (dir) f.custom_path = dir->string();
        f.sort_order = sort_order;
        return f;
    }

    // Replaces the whole list, and saves while the lock is still held, so memory and file agree
    // afterwards.
    void set_folders(std::vector<Folder> list) {
        auto locked = folders.lock_folders();
        locked.list() = std::move(list);
        ASSERT_TRUE(locked.save());
    }

    void set_items(std::vector<LibraryItem> list) {
        auto locked = library.lock_items();
        locked.list() = std::move(list);
        ASSERT_TRUE(locked.save());
    }

    std::vector<std::string> item_ids() const {
        std::vector<std::string> ids;
        for (const auto& item : library.snapshot_items()) ids.push_back(item.id);
        return ids;
    }

    std::mutex events_mutex;
    std::vector<RecordedEvent> events;

  private:
    EventSink previous_sink;
};

}  // namespace qv::library
