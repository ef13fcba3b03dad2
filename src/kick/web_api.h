#pragma once
// Requests to Kick's web API and pages, made by running curl from the system's search path. Only https
// addresses on Kick's own hosts are requested, and the address is always curl's last argument, in a
// form that begins with "https://", so nothing in it can be read as an option.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "kick/hosts.h"

namespace qv::kick {

// The document at `url` (sent with "Accept: application/json").
Result<Json> kick_get_json(std::string_view url, const KickHosts& hosts = kick_hosts());

// The body at `url` as text, invalid UTF-8 replaced.
Result<std::string> kick_get_text(std::string_view url, const KickHosts& hosts = kick_hosts());

// https://<web host>/api/v2/channels/<channel, encoded as one path segment>
std::string kick_channel_api_url(std::string_view channel, const KickHosts& hosts = kick_hosts());

}  // namespace qv::kick
