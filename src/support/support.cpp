/*
 * Registers one asynchronous command whose handler takes the AuthState from the command context,
 * packs the four request fields into a JSON body and hands it to submit_signed_in along with this
 * form's own error mapping.
 */
#include "support/support.h"

namespace qv::support {

namespace {

// The match is exact, and any code without a line here gives none rather than a guessed name.
std::optional<std::string> support_error_code(std::string_view error) {
    if (error == "rate_limited") return "rateLimited";
    if (error == "invalid_channel") return "invalidChannel";
    if (error == "invalid_contact") return "invalidContact";
    if (error == "invalid_reason") return "invalidReason";
    return std::nullopt;
}

Result<Json> submit_support_command(CommandContext& context, const SupportRequest& request) {
    return submit_outcome_json(submit_support(context.state<AuthState>(), request));
}

}  // namespace

SubmitOutcome submit_support(AuthState& auth, const SupportRequest& request) {
    // Keys in alphabetical order, as the service expects them.
    Json body{{"channel", request.channel},
              {"contact", request.contact},
              {"locale", request.locale},
              {"reason", request.reason}};
    // The body is moved into the Submission, so it must not be read after this call.
    return submit_signed_in(auth, Submission{"/api/me/support", std::move(body), support_error_code});
}

std::vector<CommandDef> support_commands() {
    using R = SupportRequest;
    return {
        command<R>("submit_support", CommandKind::Async, submit_support_command, arg("reason", &R::reason),
                   arg("channel", &R::channel), arg("contact", &R::contact), arg("locale", &R::locale)),
    };
}

}  // namespace qv::support
