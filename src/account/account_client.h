#pragma once
// The account service: one base address and one shared HTTP client for every request to it.
#include <string>

#include "net/http_client.h"

namespace qv::account {

// The service's base address, without a trailing "/".
std::string account_base_url();

// User agent "Quorvanto/1.31.2 (linux)", a limit of 15 seconds per request.
const net::HttpClient& auth_http_client();

}  // namespace qv::account
