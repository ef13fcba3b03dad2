/*
 * Submits one finished activity entry, together with its stored details text, and records when it
 * was reported. submit_activity_report works on a copy of the log, builds the request body and
 * passes it to support::submit_signed_in along with an error translator and a callback. That
 * callback, mark_activity_reported, goes back to the live log, stamps the entry, saves and
 * announces the change.
 */
#include "report/report.h"

#include <algorithm>
#include <optional>

#include "activity/activity_log.h"
#include "activity/sealed_details.h"
#include "base/product.h"
#include "base/utf8.h"
#include "records/clock.h"
#include "records/store_file.h"

namespace qv::report {

namespace {

using activity::ActivityEvent;
using activity::ActivityStatus;
using support::SubmitOutcome;

// Translates the service's error words into the codes used here; nullopt means there is no special
// code for that word.
std::optional<std::string> report_error_code(std::string_view error) {
    if (error == "too_large") return "tooLarge";
    if (error == "rate_limited") return "rateLimited";
    return std::nullopt;
}

// An entry without a path, a failed read and text that is not UTF-8 all give nullopt, which the
// caller reports as "missing". The encoding matters because the text becomes a JSON string.
std::optional<std::string> read_sealed_text(const std::string& id) {
    auto path = activity::activity_details_path(id);
    if (!path) return std::nullopt;
    auto file = records::read_whole_file(*path);
    if (file.failure != 0 || !is_valid_utf8(file.text)) return std::nullopt;
    return std::move(file.text);
}

// Keys in alphabetical order, as the service expects them.
Json report_body(const ActivityEvent& event, const std::string& locale, std::string payload) {
    return Json{{"appVersion", product::kVersion},
                {"durationMs", event.duration_ms ? Json(*event.duration_ms) : Json(nullptr)},
                {"kind", records::write_json(event.kind)},
                {"locale", locale},
                {"payload", std::move(payload)},
                {"startedAt", event.started_at},
                {"status", records::write_json(event.status)}};
}

Result<Json> submit_activity_report_command(CommandContext& context, const ReportRequest& request) {
    return support::submit_outcome_json(
        submit_activity_report(context.state<ActivityState>(), context.state<AuthState>(), request));
}

}  // namespace

SubmitOutcome submit_activity_report(ActivityState& activity, AuthState& auth, const ReportRequest& request) {
    // `found` points into this copy, which lives to the end of the function; the live log may
    // change meanwhile.
    const auto events = activity::copy_activity_log(activity);
    auto found = std::find_if(events.begin(), events.end(),
                              [&](const ActivityEvent& event) { return event.id == request.id; });
    // An entry still running is answered like an unknown one, as its outcome is not settled yet.
    if (found == events.end() || found->status == ActivityStatus::Running)
        return SubmitOutcome::failed("missing");
    auto payload = read_sealed_text(request.id);
    if (!payload) return SubmitOutcome::failed("missing");
    // The limit counts bytes, not characters, and a text of exactly that size still passes.
    if (payload->size() > kMaxReportPayload) return SubmitOutcome::failed("tooLarge");

    // The callback holds `activity` and `request` by reference, so it must not be kept beyond
    // their lifetime.
    support::Submission submission{
        "/api/me/activity-report", report_body(*found, request.locale, std::move(*payload)),
        report_error_code, [&activity, &request] { mark_activity_reported(activity, request.id); }};
    return support::submit_signed_in(auth, submission);
}

// Looks the entry up again by id, since it may have left the log during the submission; in that
// case nothing is stamped, saved or announced.
void mark_activity_reported(ActivityState& activity, const std::string& id) {
    std::vector<ActivityEvent> copy;
    {
        // The stamp, the save and the copy happen under one lock. The announcement waits until it
        // is released, so a listener that reads the log cannot block on it.
        std::lock_guard lock(activity.events_mutex);
        auto found = std::find_if(activity.events.begin(), activity.events.end(),
                                  [&](const ActivityEvent& event) { return event.id == id; });
        if (found == activity.events.end()) return;
        found->reported_at = records::now_epoch_ms();
        // The new time stays in memory and goes out with the next save that works.
        (void)activity::save_activity(activity);
        copy = activity.events;
    }
    activity::emit_activity_changed(copy);
}

std::vector<CommandDef> report_commands() {
    using R = ReportRequest;
    // Async because reading the details and submitting them can take a while.
    return {
        command<R>("submit_activity_report", CommandKind::Async, submit_activity_report_command,
                   arg("id", &R::id), arg("locale", &R::locale)),
    };
}

}  // namespace qv::report
