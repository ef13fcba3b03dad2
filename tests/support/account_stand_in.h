#pragma once
// The fixture of the account-service tests: a data root in a temporary folder, the service's base
// address pointed at a loopback HTTPS stand-in (trusted through SSL_CERT_FILE) that can be stopped and
// started again on its port, the real command rows behind a dispatcher, a manual task clock, a
// recording page opener, and every event and answer kept. At the end it checks that the session
// token never reached an event, an answer or standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/auth_state.h"
#include "base/json.h"
#include "base/service_urls.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "support/manual_clock.h"
#include "support/stub_server.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace qv::testing {

inline constexpr const char* kSessionToken = "sess_5f0c1d9e7a2b4c86";
inline constexpr const char* kStandInUser = R"({"id":"u-1","email":"ana@example.com","name":"Ana"})";
// The same user as the app keeps it, with the fields the service left out filled in.
inline constexpr const char* kStandInUserWhole =
    R"({"id":"u-1","email":"ana@example.com","name":"Ana","image":null,"emailVerified":false})";

struct SeenEvent {
    std::string name;
    Json payload;
};

class AccountStandInTest : public ::testing::Test {
  protected:
    using Waits = std::vector<std::chrono::milliseconds>;

    explicit AccountStandInTest(std::vector<CommandDef> rows,
                                ManualClock::Mode mode = ManualClock::Mode::Free)
        : clock(mode) {
        point_at_stand_in();
        auth = &states.emplace<AuthState>(clock, [this](const std::string& url) -> Result<void> {
            std::lock_guard lock(events_mutex);
            opened.push_back(url);
            if (opener_failure) return error(*opener_failure);
            return {};
        });
        dispatcher = std::make_unique<Dispatcher>(states, std::move(rows));
        previous_sink = set_event_sink([this](std::string name, Json payload) {
            std::lock_guard lock(events_mutex);
            events.push_back({std::move(name), std::move(payload)});
            event_seen.notify_all();
        });
        ::testing::internal::CaptureStderr();
    }

    ~AccountStandInTest() override {
        std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find(kSessionToken), std::string::npos) << logged;
        for (const auto& event : seen_events())
            EXPECT_EQ(dump_compact(event.payload).find(kSessionToken), std::string::npos) << event.name;
        for (const auto& text : answers) EXPECT_EQ(text.find(kSessionToken), std::string::npos) << text;
        // Pollers still running let go of the state before the sink goes.
        dispatcher.reset();
        set_event_sink(previous_sink);
    }

    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        std::promise<Result<Json>> answered;
        auto future = answered.get_future();
        Invocation invocation{name, std::move(payload), "main",
                              Reply([&](Result<Json> r) { answered.set_value(std::move(r)); })};
        if (!dispatcher->handle_invoke(std::move(invocation))) return error(command_not_found_text(name));
        auto result = future.get();
        std::lock_guard lock(events_mutex);
        answers.push_back(result ? dump_compact(*result) : result.error_text());
        return result;
    }

    // The stand-in goes away: its port refuses connections until start_service().
    void stop_service() { service.reset(); }
    void start_service() {
        service = std::make_unique<StubServer>(trust.server_identity(), port);
        for (const auto& [method, path, handler] : routes) service->on(method, path, handler);
    }
    // Kept across a stop and a start.
    void route(const std::string& method, const std::string& path, StubHandler handler) {
        routes.push_back({method, path, handler});
        if (service) service->on(method, path, handler);
    }
    void route(const std::string& method, const std::string& path, StubResponse response) {
        route(method, path, [response](const RecordedRequest&) { return response; });
    }
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> out;
        if (!service) return out;
        for (auto& request : service->requests())
            if (request.path == path) out.push_back(std::move(request));
        return out;
    }

    std::filesystem::path data_root() const { return home / "QuorVantoSoftware"; }
    std::filesystem::path session_file() const { return data_root() / "session.json"; }
    void store_session(const std::string& token, const char* user = kStandInUser) {
        write_test_file(session_file(),
                        dump_pretty(Json{{"access_token", token}, {"user", Json::parse(user)}}));
    }
    Json stored_session() const { return Json::parse(read_test_file(session_file())); }
    unsigned session_mode() const {
        struct stat info {};
        return ::stat(session_file().c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
    }

    std::vector<SeenEvent> seen_events() {
        std::lock_guard lock(events_mutex);
        return events;
    }
    std::vector<Json> payloads_of(const std::string& name) {
        std::vector<Json> out;
        for (auto& event : seen_events())
            if (event.name == name) out.push_back(std::move(event.payload));
        return out;
    }
    // Waits (bounded, for broken tests only) until an event of that name matches, among the events
    // after the first `after`.
    Json wait_for_event(const std::string& name, const std::function<bool(const Json&)>& matches,
                        std::size_t after = 0) {
        std::unique_lock lock(events_mutex);
        Json found;
        bool seen = event_seen.wait_for(lock, std::chrono::seconds(60), [&] {
            for (std::size_t i = after; i < events.size(); ++i)
                if (events[i].name == name && matches(events[i].payload))
                    return found = events[i].payload, true;
            return false;
        });
        EXPECT_TRUE(seen) << "no matching " << name;
        return found;
    }
    std::vector<std::string> opened_pages() {
        std::lock_guard lock(events_mutex);
        return opened;
    }

    // Declared first so that they outlive the states and whatever task still reports into them.
    struct Route {
        std::string method;
        std::string path;
        StubHandler handler;
    };
    std::vector<Route> routes;
    EventSink previous_sink;
    std::mutex events_mutex;
    std::condition_variable event_seen;
    std::vector<SeenEvent> events;
    std::vector<std::string> answers;
    std::vector<std::string> opened;

    TempDir home;
    ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
    TrustedTestCa trust;
    std::unique_ptr<StubServer> service = std::make_unique<StubServer>(trust.server_identity());
    int port = service->port();
    std::string base_url = service->base_url();  // also while the stand-in is stopped
    ManualClock clock;
    ManagedStates states;
    AuthState* auth = nullptr;
    std::unique_ptr<Dispatcher> dispatcher;
    std::optional<std::string> opener_failure;

  private:
    void point_at_stand_in() { apply_service_url_overrides(Json{{"account", base_url}}.dump().c_str()); }
};

}  // namespace qv::testing
