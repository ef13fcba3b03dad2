#pragma once
// The records exchanged with the Zernio API and with the interface, and the network names of both sides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/read.h"

namespace qv::zernio {

struct ProfileRaw {
    std::string id;
    std::string name;
};

struct AccountRaw {
    std::string id;
    std::string platform;
    std::optional<std::string> profile_id;  // a string, or the `_id` of an object
    std::optional<std::string> platform_identifier;
};

struct PostPlatformPayload {
    std::string platform;
    std::string account_id;
    std::optional<Json> platform_specific_data;
};

struct PostMediaItem {
    std::string type;
    std::string url;
};

// A post as the interface sends it.
struct PostPayload {
    std::string content;
    std::vector<PostPlatformPayload> platforms;
    std::vector<PostMediaItem> media_items;
    bool publish_now = false;
    std::optional<std::string> scheduled_for;
    std::optional<std::string> timezone;
    std::optional<Json> tiktok_settings;
};

// Answers of the service, decoded from the body text; the error is the decoder's message.
Result<std::vector<ProfileRaw>> read_profiles_answer(std::string_view body);
Result<std::vector<AccountRaw>> read_accounts_answer(std::string_view body);
// The created post's id: `_id`, else `id`; empty when absent or when the body does not decode.
std::string read_created_post_id(std::string_view body);

// The interface's name for a service network ("twitter" is "x"); nothing for networks outside the ten.
std::optional<std::string_view> interface_network_name(std::string_view service_name);
// The service's name for an interface network: "x" is "twitter", every other name is sent unchanged.
std::string service_network_name(std::string_view interface_name);

// {"profiles": [{id, name, accounts}]}: accounts grouped under their profiles, in the service's order.
Json group_accounts_by_profile(const std::vector<ProfileRaw>& profiles,
                               const std::vector<AccountRaw>& accounts);

// The body of the create-post request.
Json create_post_body(const PostPayload& payload);

}  // namespace qv::zernio

namespace qv::records {

template <>
struct JsonRead<zernio::PostPayload> {
    static Result<zernio::PostPayload> read(const Json& value);
};

}  // namespace qv::records
