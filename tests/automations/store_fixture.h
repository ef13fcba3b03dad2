#pragma once
// The automation stores as the program has them: the managed states created in a temporary data root,
// the real command rows behind the dispatcher, and every event kept for inspection.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "support/temp_dir.h"

namespace qv::automations {

struct SeenEvent {
    std::string name;
    Json payload;
};

class StoresTest : public ::testing::Test {
  protected:
    StoresTest();
    ~StoresTest() override;

    // Creates the managed states from the files now in the data root; the first call() does it too.
    void start();
    Result<Json> call(const std::string& name, Json payload = Json::object());
    // The arguments as the bridge hands them over: JSON text parsed once.
    Result<Json> call_text(const std::string& name, const std::string& arguments);

    std::filesystem::path path(const std::string& store) const { return root / store; }
    std::string file(const std::string& store) const;
    void write(const std::string& store, const std::string& text) const;
    void write(const std::string& store, const char* text) const { write(store, std::string(text)); }
    void write(const std::string& store, const Json& value) const { write(store, dump_pretty(value)); }
    bool exists(const std::string& store) const { return std::filesystem::exists(path(store)); }
    // Copies kept aside of a damaged store ("<store>.corrupt-<ms>").
    std::vector<std::filesystem::path> kept_aside(const std::string& store) const;

    std::vector<Json> events(const std::string& name) const;
    std::size_t event_count() const { return m_events.size(); }

    testing::TempDir home;
    testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
    std::filesystem::path root = home / "QuorVantoSoftware";
    std::unique_ptr<ManagedStates> states;
    std::unique_ptr<Dispatcher> dispatcher;

  private:
    EventSink m_previous_sink;
    std::vector<SeenEvent> m_events;
};

// "invalid args `{key}` for command `{command}`: {reason}"
std::string bridge_refusal(const std::string& key, const std::string& command, const std::string& reason);

}  // namespace qv::automations
