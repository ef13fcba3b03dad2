#pragma once
// The account service: one base address, one shared HTTP client for every request to it, and the few
// helpers every caller of the service needs (its paths, the bearer header, answers whose body failed).
//
//     auto request = net::HttpRequest::json("POST", account::account_url("/api/me/support"), body);
//     account::set_bearer(request, token);
//     auto answer = account::send_to_account(std::move(request));
//     if (!answer) return offline;                  // no answer head at all
//     if (answer->status == 401) ...;               // the status counts even when the body broke off
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace qv::account {

// The service's base address, without a trailing "/".
std::string account_base_url();
// The base address followed by `path` ("/api/auth/get-session").
std::string account_url(std::string_view path);

// User agent "Quorvanto/1.31.2 (linux)", a limit of 15 seconds per request (connect and silence
// limits of the same length), bodies of at most 8 MiB. Created on first use, shared afterwards.
const net::HttpClient& auth_http_client();

// Authorization "Bearer {token}"; the token is sent exactly as stored.
void set_bearer(net::HttpRequest& request, const std::string& token);

// An answer whose status line and headers arrived. When its body then broke off, ran out of time or
// passed the client's cap, `body` is empty and `body_failure` holds why.
struct AccountAnswer {
    long status = 0;
    std::string body;
    std::optional<std::string> body_failure;

    bool ok() const { return status >= 200 && status <= 299; }
};

// Sends through auth_http_client. An error only when no answer head arrived (no connection, name
// resolution, TLS, the time limit before the head).
net::HttpResult<AccountAnswer> send_to_account(const net::HttpRequest& request);

// "503 Service Unavailable": the status and its standard reason phrase, or "599 <unknown status code>".
std::string status_text(long status);

// True for an https address on the account service's own host: the only pages the program opens for
// the user on the service's word.
bool is_account_service_page(std::string_view url);

}  // namespace qv::account
