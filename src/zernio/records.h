#pragma once
// The records exchanged with the Zernio API and with the interface, and the network names of both sides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::zernio {

struct ProfileRaw {
    std::string id;
    std::string name;

    static constexpr auto json_record() {
        using records::field;
        return records::record<ProfileRaw>("ProfileRaw", field("_id", &ProfileRaw::id).required(),
                                           field("name", &ProfileRaw::name).required());
    }
};

// An account's profile: the profile's id as a string, or an object whose `_id` is that string.
struct ProfileIdRef {
    std::string id;
};

}  // namespace qv::zernio

namespace qv::records {

template <>
struct JsonRead<zernio::ProfileIdRef> {
    static Result<zernio::ProfileIdRef> read(const Json& value);
};

}  // namespace qv::records

namespace qv::zernio {

struct AccountRaw {
    std::string id;
    std::string platform;
    std::optional<ProfileIdRef> profile_id;
    std::optional<std::string> platform_identifier;  // the account's handle on its network

    static constexpr auto json_record() {
        using records::field;
        return records::record<AccountRaw>("AccountRaw", field("_id", &AccountRaw::id).required(),
                                           field("platform", &AccountRaw::platform).required(),
                                           field("profileId", &AccountRaw::profile_id),
                                           field("platformIdentifier", &AccountRaw::platform_identifier));
    }
};

struct ProfilesResp {
    std::vector<ProfileRaw> profiles;

    static constexpr auto json_record() {
        return records::record<ProfilesResp>("ProfilesResp",
                                             records::field("profiles", &ProfilesResp::profiles));
    }
};

struct AccountsResp {
    std::vector<AccountRaw> accounts;

    static constexpr auto json_record() {
        return records::record<AccountsResp>("AccountsResp",
                                             records::field("accounts", &AccountsResp::accounts));
    }
};

struct PostPlatformPayload {
    std::string platform;
    std::string account_id;
    std::optional<Json> platform_specific_data;  // passed through; null counts as absent

    static constexpr auto json_record() {
        using records::field;
        return records::record<PostPlatformPayload>(
            "PostPlatformPayload", field("platform", &PostPlatformPayload::platform).required(),
            field("accountId", &PostPlatformPayload::account_id).required(),
            field("platformSpecificData", &PostPlatformPayload::platform_specific_data));
    }
};

struct PostMediaItem {
    std::string type;
    std::string url;

    static constexpr auto json_record() {
        using records::field;
        return records::record<PostMediaItem>("PostMediaItem", field("type", &PostMediaItem::type).required(),
                                              field("url", &PostMediaItem::url).required());
    }
};

// A post as the interface sends it.
struct PostPayload {
    std::string content;
    std::vector<PostPlatformPayload> platforms;
    std::vector<PostMediaItem> media_items;
    bool publish_now = false;
    std::optional<std::string> scheduled_for;
    std::optional<std::string> timezone;
    std::optional<Json> tiktok_settings;  // passed through; null counts as absent

    static constexpr auto json_record() {
        using records::field;
        return records::record<PostPayload>(
            "PostPayload", field("content", &PostPayload::content).required(),
            field("platforms", &PostPayload::platforms).required(),
            field("mediaItems", &PostPayload::media_items), field("publishNow", &PostPayload::publish_now),
            field("scheduledFor", &PostPayload::scheduled_for), field("timezone", &PostPayload::timezone),
            field("tiktokSettings", &PostPayload::tiktok_settings));
    }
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
