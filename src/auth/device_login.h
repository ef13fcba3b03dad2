#pragma once
// Signing in with the OAuth 2.0 device authorization grant (RFC 8628): ask the account service for a
// device code, open its verification page, show the user code, and poll until the service hands out
// the access token that becomes the session. Also signing out and opening the account page.
#include <chrono>
#include <cstdint>
#include <string>

#include "auth/auth_state.h"
#include "base/result.h"

namespace qv::auth {

inline constexpr const char* kDeviceCodeEvent = "auth://device-code";
inline constexpr const char* kClientId = "quorvanto-desktop";
inline constexpr const char* kDeviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";
// RFC 8628, section 3.5: every "slow_down" lengthens the polling interval by five seconds.
inline constexpr std::chrono::seconds kSlowDownStep{5};

// The service's answer to the device-code request; every key is required.
struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t expires_in = 0;  // seconds
    std::uint64_t interval = 0;    // seconds; 0 polls once a second

    static constexpr auto json_record() {
        using records::field;
        using D = DeviceCodeResponse;
        return records::record<D>(
                   "DeviceCodeResponse", field("device_code", &D::device_code).required(),
                   field("user_code", &D::user_code).required(),
                   field("verification_uri", &D::verification_uri).required(),
                   field("verification_uri_complete", &D::verification_uri_complete).required(),
                   field("expires_in", &D::expires_in).required(), field("interval", &D::interval).required())
            .objects_only();
    }
};

// Asks for a device code, opens its page (a failure to open is ignored), emits "auth://device-code",
// replaces any sign-in in progress and starts polling. Answers the user code, or "device/code: {}",
// "device/code: HTTP {}", "device/code parse: {}" (then nothing changes and nothing is announced).
Result<std::string> start_device_login(AuthState& state);

// Ends the sign-in in progress (if any) and announces the state.
void cancel_device_login(AuthState& state);

// Tells the service (when a token is stored; the outcome is ignored), then always forgets the local
// session and any sign-in in progress, and announces the state.
void sign_out(AuthState& state);

// Opens the account page; "Não foi possível abrir o link: {}" when the browser cannot be started.
Result<void> open_account_page(AuthState& state);

}  // namespace qv::auth
