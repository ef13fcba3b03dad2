/*
 * Posts a submission with the session's bearer token and reduces the answer to a code.
 * submit_signed_in decides in a fixed order: missing token, no answer, 401, success, a named error
 * in the body, then the bare status. An error body that cannot be read leaves only the status to
 * decide.
 */
#include "support/submission.h"

#include <cmath>
#include <limits>

#include "account/account_client.h"
#include "auth/session_store.h"
#include "records/records.h"

namespace qv::support {

namespace {

struct ErrorBodyRecord {
    std::optional<std::string> error;
    // Kept as raw Json; retry_after_of later decides whether it is a usable number.
    std::optional<Json> retry_after_seconds;

    static constexpr auto json_record() {
        using records::field;
        using E = ErrorBodyRecord;
        return records::record<E>("ErrorBody", field("error", &E::error),
                                  field("retryAfterSeconds", &E::retry_after_seconds))
            .objects_only();
    }
};

constexpr const char* kRateLimited = "rateLimited";

SubmitOutcome rate_limited(const ErrorBody& body) {
    SubmitOutcome outcome = SubmitOutcome::failed(kRateLimited);
    // Set even when the service gave no usable number, so the result then carries 0.
    outcome.retry_after_seconds = retry_after_of(body.retry_after_seconds);
    return outcome;
}

}  // namespace

Json submit_outcome_json(const SubmitOutcome& outcome) {
    Json out{{"ok", outcome.ok}};
    if (!outcome.ok) out["code"] = outcome.code;
    if (!outcome.ok && outcome.retry_after_seconds) out["retryAfterSeconds"] = *outcome.retry_after_seconds;
    return out;
}

ErrorBody read_error_body(std::string_view text) {
    auto record = records::read_json_text<ErrorBodyRecord>(text, records::DuplicateKeys::Keep);
    if (!record) return {};
    return ErrorBody{std::move(record->error), std::move(record->retry_after_seconds)};
}

// For example, 2.1 gives 3, -0.5 gives 0, and the text "30" gives 0 because it is not a number.
std::int64_t retry_after_of(const std::optional<Json>& value) {
    if (!value || !value->is_number()) return 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto whole = value->get<std::uint64_t>();
            constexpr auto most = std::numeric_limits<std::int64_t>::max();
            return whole > std::uint64_t(most) ? most : std::int64_t(whole);
        }
        return value->get<std::int64_t>();
    }
    const double up = std::ceil(value->get<double>());
    // NaN fails both range comparisons below, and casting it to an integer is undefined, so it is
    // caught first.
    if (std::isnan(up)) return 0;
    // 2^63 is exactly representable; anything at or above it is out of range.
    if (up >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (up <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(up);
}

SubmitOutcome submit_signed_in(AuthState& auth, const Submission& submission) {
    auto token = auth::session_access_token();
    if (!token) return SubmitOutcome::failed("signedOut");

    auto request = net::HttpRequest::json("POST", account::account_url(submission.path), submission.body);
    account::set_bearer(request, *token);
    auto answer = account::send_to_account(request);
    if (!answer) return SubmitOutcome::failed("offline");
    // Checked before the body is read, so a 401 means "signedOut" even if the body names another
    // error.
    if (answer->status == 401) {
        auth::forget_rejected_token(*token);
        auth::emit_auth_state_changed(auth);
        return SubmitOutcome::failed("signedOut");
    }
    if (answer->ok()) {
        // Calling an empty std::function throws; on_accepted may be left empty, but
        // named_error_code is called unguarded and must be set.
        if (submission.on_accepted) submission.on_accepted();
        return SubmitOutcome::accepted();
    }

    const ErrorBody body = answer->body_failure ? ErrorBody{} : read_error_body(answer->body);
    if (body.error) {
        // A 429 whose body names an error unknown to named_error_code ends as "offline", not
        // "rateLimited".
        auto code = submission.named_error_code(*body.error);
        if (!code) return SubmitOutcome::failed("offline");
        if (*code == kRateLimited) return rate_limited(body);
        return SubmitOutcome::failed(std::move(*code));
    }
    if (answer->status == 429) return rate_limited(body);
    return SubmitOutcome::failed("offline");
}

}  // namespace qv::support
