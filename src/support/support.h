#pragma once
// Support requests: a signed-in user sends a reason, a contact channel, the contact and the interface
// language to the account service ("submit_support").
#include <string>
#include <vector>

#include "shell/command.h"
#include "support/submission.h"

namespace qv::support {

struct SupportRequest {
    std::string reason;
    std::string channel;
    std::string contact;
    std::string locale;
};

// Sent exactly as given. Codes besides the shared ones: "invalidChannel", "invalidContact",
// "invalidReason".
SubmitOutcome submit_support(AuthState& auth, const SupportRequest& request);

std::vector<CommandDef> support_commands();

}  // namespace qv::support
