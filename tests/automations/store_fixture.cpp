/*
 * Runs commands against managed states in a test's own data root and records what they emit.
 * Construction swaps the event sink for one that appends to the fixture, and destruction puts the
 * former one back. start() builds the states first and the dispatcher over them; call() does so on
 * demand, so files a test wants loaded must be written before its first call. A reply given
 * through a callback comes back as a plain return value.
 */
#include "automations/store_fixture.h"

#include <future>

#include "app/command_rows.h"
#include "app/managed_states.h"

namespace qv::automations {

StoresTest::StoresTest() {
    m_previous_sink = set_event_sink([this](std::string name, Json payload) {
        m_events.push_back({std::move(name), std::move(payload)});
    });
}

StoresTest::~StoresTest() {
    // The recording sink captures this, so it has to go before m_events is destroyed.
    set_event_sink(m_previous_sink);
}

void StoresTest::start() {
    states = std::make_unique<ManagedStates>();
    create_managed_states(*states);
    dispatcher = std::make_unique<Dispatcher>(*states, all_command_rows());
}

Result<Json> StoresTest::call(const std::string& name, Json payload) {
    if (!dispatcher) start();
    std::promise<Result<Json>> answered;
    auto future = answered.get_future();
    // The reply refers to a promise on this stack frame; the wait on the future below keeps that
    // frame alive until the answer arrives.
    Invocation invocation{name, std::move(payload), "main",
                          Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
    // False becomes the not-found error at once, without waiting on the future.
    if (!dispatcher->handle_invoke(std::move(invocation))) return error(command_not_found_text(name));
    return future.get();
}

Result<Json> StoresTest::call_text(const std::string& name, const std::string& arguments) {
    return call(name, Json::parse(arguments));
}

std::string StoresTest::file(const std::string& store) const {
    return testing::read_test_file(path(store));
}

void StoresTest::write(const std::string& store, const std::string& text) const {
    testing::write_test_file(path(store), text);
}

std::vector<std::filesystem::path> StoresTest::kept_aside(const std::string& store) const {
    std::vector<std::filesystem::path> found;
    std::error_code failed;
    // With the error code, a data root that does not exist gives an empty list instead of an
    // exception. The order of the entries is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(root, failed))
        if (entry.path().filename().string().starts_with(store + ".corrupt-")) found.push_back(entry.path());
    return found;
}

std::vector<Json> StoresTest::events(const std::string& name) const {
    std::vector<Json> payloads;
    for (const auto& event : m_events)
        if (event.name == name) payloads.push_back(event.payload);
    return payloads;
}

std::string bridge_refusal(const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

}  // namespace qv::automations
