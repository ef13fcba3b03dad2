#pragma once
// Reporting one finished run of the activity log to the account service: its sealed details file goes
// unchanged, with a few plain facts about the run ("submit_activity_report"). An accepted report is
// remembered in the event's reportedAt.
#include <cstddef>
#include <string>
#include <vector>

#include "activity/activity_state.h"
#include "shell/command.h"
#include "support/submission.h"

namespace qv::report {

// The largest sealed file that is sent (512 KiB).
inline constexpr std::size_t kMaxReportPayload = 524'288;

struct ReportRequest {
    std::string id;
    std::string locale;
};

// Codes besides the shared ones: "missing" (no such finished event, or its sealed file cannot be read
// as text) and "tooLarge" (the file is over the limit, then nothing is sent, or the service says so).
support::SubmitOutcome submit_activity_report(ActivityState& activity, AuthState& auth,
                                              const ReportRequest& request);

// reportedAt = now for the first event with the id, saved (a failed save is ignored) and announced.
void mark_activity_reported(ActivityState& activity, const std::string& id);

std::vector<CommandDef> report_commands();

}  // namespace qv::report
