#pragma once
// Storage tests: the library fixture (own data root, both library states, events recorded) with the
// storage rows behind the real dispatcher.
#include <future>
#include <string>

#include "library/library_fixture.h"
#include "settings/paths.h"
#include "shell/dispatcher.h"
#include "storage/commands.h"

namespace qv::storage {

class StorageTest : public library::LibraryTest {
  protected:
    // Folders named "refused*" stand for the places the folder checks turn down.
    static Result<void> prepare_for_tests(const std::string& path) {
        if (std::filesystem::path(path).filename().string().starts_with("refused"))
            return error("Pasta protegida pelo sistema. Escolha outro local (não use /etc).");
        return settings::create_folder(path);
    }

    Dispatcher dispatcher{states, storage_commands(prepare_for_tests)};

    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        EXPECT_TRUE(dispatcher.handle_invoke(std::move(invocation))) << name;
        return future.get();
    }

    std::vector<std::string> event_names() {
        std::lock_guard lock(events_mutex);
        std::vector<std::string> names;
        for (const auto& event : events) names.push_back(event.name);
        return names;
    }

    void clear_events() {
        std::lock_guard lock(events_mutex);
        events.clear();
    }
};

}  // namespace qv::storage
