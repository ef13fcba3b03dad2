/*
 * Checks submit_activity_report, which sends one logged event with its sealed details file to the
 * account service and turns the outcome into a small code object. The fixture seeds the log with
 * three events. A test seals a details file, stores a session and sets the stub's answer, then
 * reads the requests that arrived, the events that were emitted and the reported time in the log.
 * The refusals for an event that cannot be sent, an oversized file or a missing session are told
 * apart from the service's own answers by counting requests.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include "activity/activity_log.h"
#include "activity/sealed_details.h"
#include "support/account_stand_in.h"

namespace qv::report {
namespace {

using activity::ActivityEvent;
using activity::ActivityKind;
using activity::ActivityStatus;
using testing::kSessionToken;
using testing::StubResponse;

// The end time is fixed at 5 seconds after the start, while the duration is passed separately so
// that it can be absent. has_details is true even when no file has been written, so a test can
// have an event that promises details it lacks.
ActivityEvent event(std::string id, ActivityStatus status, std::optional<std::uint64_t> duration_ms) {
    ActivityEvent e;
    e.id = std::move(id);
    e.kind = ActivityKind::Render;
    e.ref_item_id = "item-1";
    e.title = "Corte";
    e.status = status;
    e.started_at = 1'700'000'000'123;
    e.ended_at = e.started_at + 5000;
    e.duration_ms = duration_ms;
    e.has_details = true;
    return e;
}

class ReportTest : public testing::AccountStandInTest {
  protected:
    // The base class is built first, so its states exist when the activity state is placed there.
    // The reference then shows the same log that the command works on.
    ReportTest() : AccountStandInTest(report_commands()), activity(states.emplace<ActivityState>()) {
        std::lock_guard lock(activity.events_mutex);
        // The order is relied on later: "quick" is at index 2, where the saved log and the change
        // event are checked for it.
        activity.events = {event("done", ActivityStatus::Error, 5000),
                           event("busy", ActivityStatus::Running, {}),
                           event("quick", ActivityStatus::Cancelled, std::nullopt)};
        activity.events[2].kind = ActivityKind::Download;
    }

    // Writes the text as it is, with no sealing. The path lookup can come back empty for an id,
    // and it is dereferenced unchecked, so pass ids that are valid file names.
    void seal(const std::string& id, const std::string& text) {
        testing::write_test_file(*activity::activity_details_path(id), text);
    }
    Json report(const std::string& id) {
        auto answer = call("submit_activity_report", Json{{"id", id}, {"locale", "pt-BR"}});
        EXPECT_TRUE(answer) << answer.error_text();
        return answer ? *answer : Json();
    }
    // Gives nullopt both for an unknown id and for an event not yet reported.
    std::optional<std::int64_t> reported_at(const std::string& id) {
        for (const auto& e : activity::copy_activity_log(activity))
            if (e.id == id) return e.reported_at;
        return std::nullopt;
    }

    ActivityState& activity;
};

TEST_F(ReportTest, UnreportableEventsSendNothing) {
    // With a session stored, the refusals below cannot come from being signed out.
    store_session(kSessionToken);
    seal("busy", "r1.x");
    seal("bad", "r1.x");
    seal("notutf8", "\xff\xfe");
    {
        // The inner block releases the mutex before report() runs, because the command reads the
        // same log.
        std::lock_guard lock(activity.events_mutex);
        activity.events.push_back(event("notutf8", ActivityStatus::Success, 1));
        activity.events.push_back(event("../x", ActivityStatus::Success, 1));
    }
    // One cause for each id: not in the log, still running despite its file, no file, a file that
    // is not valid UTF-8, and an id that reads as a path. All five give the same code.
    for (const char* id : {"unknown", "busy", "done", "notutf8", "../x"})
        EXPECT_EQ(report(id), Json::parse(R"({"ok":false,"code":"missing"})")) << id;
    EXPECT_EQ(service->request_count(), 0u);
}

TEST_F(ReportTest, TheSealedFileHasASizeLimit) {
    store_session(kSessionToken);
    route("POST", "/api/me/activity-report", StubResponse::text(202, ""));
    // The limit is inclusive: a file of exactly kMaxReportPayload bytes is sent, and one byte more
    // is refused.
    seal("done", std::string(kMaxReportPayload, 'a'));
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":true})"));
    seal("done", std::string(kMaxReportPayload + 1, 'a'));
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":false,"code":"tooLarge"})"));
    auto sent = requests_to("/api/me/activity-report");
    // One request for two reports shows that the larger file was refused before sending. The 512
    // bytes leave room for the other fields around the payload.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LT(sent[0].body.size(), kMaxReportPayload + 512);
}

TEST_F(ReportTest, WithoutATokenNothingIsSent) {
    seal("done", "r1.sealed");
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":false,"code":"signedOut"})"));
    EXPECT_EQ(service->request_count(), 0u);
}

TEST_F(ReportTest, AnAcceptedReportIsRemembered) {
    store_session(kSessionToken);
    seal("quick", "r1.abc.def");
    // The body is not JSON, so success rests on the status alone.
    route("POST", "/api/me/activity-report", StubResponse::text(202, "ignored"));
    EXPECT_EQ(report("quick"), Json::parse(R"({"ok":true})"));

    auto sent = requests_to("/api/me/activity-report");
    ASSERT_EQ(sent.size(), 1u);
    // The keys are in alphabetical order, and a missing duration is sent as null and not left out.
    EXPECT_EQ(sent[0].body, R"({"appVersion":"1.31.2","durationMs":null,"kind":"download","locale":"pt-BR",)"
                            R"("payload":"r1.abc.def","startedAt":1700000000123,"status":"cancelled"})");
    EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer ") + kSessionToken);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");

    auto at = reported_at("quick");
    ASSERT_TRUE(at);
    EXPECT_GT(*at, 0);
    auto changed = payloads_of("activity://changed");
    ASSERT_EQ(changed.size(), 1u);
    // The event carries the whole log as a list, not just the changed entry.
    EXPECT_EQ(changed[0][2]["reportedAt"], *at);
    // Saved too, and the sealed file stays.
    auto stored = Json::parse(testing::read_test_file(data_root() / "activity.json"));
    EXPECT_EQ(stored[2]["reportedAt"], *at);
    EXPECT_TRUE(std::filesystem::exists(*activity::activity_details_path("quick")));

    seal("done", "r1.x");
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":true})"));
    // Index 1 is the second request to this path. An event with a duration sends it as a number.
    EXPECT_EQ(Json::parse(requests_to("/api/me/activity-report")[1].body)["durationMs"], 5000);
}

TEST_F(ReportTest, AnswersBecomeCodes) {
    store_session(kSessionToken);
    seal("done", "r1.x");
    struct Case {
        StubResponse answer;
        const char* outcome;
    };
    // A 413 gives tooLarge and drops its wait time. A wait is rounded up, 4.2 to 5, and becomes 0
    // when it is missing or a text. The 503 counts as rate limited because of the error named in
    // its body, while the 500 and the unrelated 400 fall back to offline.
    const Case cases[] = {
        {StubResponse::json(413, R"({"error":"too_large","retryAfterSeconds":3})"),
         R"({"ok":false,"code":"tooLarge"})"},
        {StubResponse::text(429, ""), R"({"ok":false,"code":"rateLimited","retryAfterSeconds":0})"},
        {StubResponse::json(429, R"({"retryAfterSeconds":4.2})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":5})"},
        {StubResponse::json(503, R"({"error":"rate_limited","retryAfterSeconds":"soon"})"),
         R"({"ok":false,"code":"rateLimited","retryAfterSeconds":0})"},
        {StubResponse::text(500, "<html>oops</html>", "text/html"), R"({"ok":false,"code":"offline"})"},
        {StubResponse::json(400, R"({"error":"invalid_contact"})"), R"({"ok":false,"code":"offline"})"},
    };
    for (const auto& c : cases) {
        route("POST", "/api/me/activity-report", c.answer);
        EXPECT_EQ(report("done"), Json::parse(c.outcome)) << c.answer.status << " " << c.answer.body;
    }
    // Six failed reports leave no reported time and announce no change to the log.
    EXPECT_EQ(reported_at("done"), std::nullopt);
    EXPECT_TRUE(payloads_of("activity://changed").empty());
}

TEST_F(ReportTest, ARejectedTokenSignsOut) {
    store_session(kSessionToken);
    seal("done", "r1.x");
    // A 401 does more than fail the report: the session file is deleted and the new state is
    // announced.
    route("POST", "/api/me/activity-report", StubResponse::json(401, "{}"));
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":false,"code":"signedOut"})"));
    EXPECT_FALSE(std::filesystem::exists(session_file()));
    EXPECT_EQ(payloads_of("auth://state-changed"),
              std::vector<Json>{Json::parse(R"({"signedIn":false,"user":null,"flow":null})")});
    // The sign-out removed the session, so it is stored again. Without it the answer would be
    // signedOut and the unreachable service would never be tried.
    stop_service();
    store_session(kSessionToken);
    EXPECT_EQ(report("done"), Json::parse(R"({"ok":false,"code":"offline"})"));
}

}  // namespace
}  // namespace qv::report
