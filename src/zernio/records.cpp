/*
 * Turns the text bodies of the Zernio service into records and the interface's posts into request
 * bodies. Profiles and accounts are decoded separately, and group_accounts_by_profile then joins
 * them by profile id into the one document the interface reads. Network names are translated on
 * the way, service to interface when accounts are listed and back again when a post is sent.
 * Nothing here keeps state; each function works on its arguments alone.
 */
#include "zernio/records.h"

#include <map>

namespace qv::zernio {

namespace {

// One network under both names. Of the ten rows only "twitter"/"x" differs, which is why
// service_network_name can do without the table.
struct NetworkName {
    std::string_view service;
    std::string_view interface;
};

constexpr NetworkName kNetworks[] = {
    {"twitter", "x"},           {"youtube", "youtube"},     {"threads", "threads"},
    {"bluesky", "bluesky"},     {"linkedin", "linkedin"},   {"facebook", "facebook"},
    {"instagram", "instagram"}, {"pinterest", "pinterest"}, {"tiktok", "tiktok"},
    {"reddit", "reddit"},
};

// The service's answers are read strictly: a field the record knows may not come twice.
template <class T>
Result<T> read_answer(std::string_view body) {
    // Keep leaves repeated keys in the parsed value, so that the record reader below still sees
    // them.
    Json parsed = TRY(records::parse_json(body, records::DuplicateKeys::Keep));
    return records::read_json<T>(parsed);
}

}  // namespace

Result<std::vector<ProfileRaw>> read_profiles_answer(std::string_view body) {
    auto answer = TRY(read_answer<ProfilesResp>(body));
    return std::move(answer.profiles);
}

Result<std::vector<AccountRaw>> read_accounts_answer(std::string_view body) {
    auto answer = TRY(read_answer<AccountsResp>(body));
    return std::move(answer.accounts);
}

std::string read_created_post_id(std::string_view body) {
    auto parsed = records::parse_json(body);
    if (!parsed || !parsed->is_object()) return "";
    // The first key present decides, even when its value is no string: {"_id": 5, "id": "a"} gives
    // "" and "id" is not tried.
    for (const char* key : {"_id", "id"}) {
        auto found = parsed->find(key);
        if (found == parsed->end()) continue;
        return found->is_string() ? found->get<std::string>() : "";
    }
    return "";
}

std::optional<std::string_view> interface_network_name(std::string_view service_name) {
    for (const auto& network : kNetworks)
        if (network.service == service_name) return network.interface;
    return std::nullopt;
}

std::string service_network_name(std::string_view interface_name) {
    return interface_name == "x" ? "twitter" : std::string(interface_name);
}

Json group_accounts_by_profile(const std::vector<ProfileRaw>& profiles,
                               const std::vector<AccountRaw>& accounts) {
    std::map<std::string, Json> by_profile;
    for (const auto& account : accounts) {
        // An account without a profile, or on a network outside the table, is left out without an
        // error.
        if (!account.profile_id) continue;
        auto platform = interface_network_name(account.platform);
        if (!platform) continue;
        // The array is created only for a profile's first account; later ones find it and append,
        // which keeps the order of the input.
        auto [slot, created] = by_profile.try_emplace(account.profile_id->id, Json::array());
        slot->second.push_back(Json{{"id", account.id},
                                    {"platform", std::string(*platform)},
                                    {"handle", account.platform_identifier.value_or("")}});
    }
    Json answer = Json::array();
    // Walking the profiles rather than the map keeps their order and gives a profile without
    // accounts an empty list. Accounts whose profile id is not among the profiles drop out here.
    for (const auto& profile : profiles) {
        Json list = Json::array();
        // Each list is handed out once: a second profile with the same id gets none.
        if (auto found = by_profile.find(profile.id); found != by_profile.end()) {
            list = std::move(found->second);
            by_profile.erase(found);
        }
        answer.push_back(Json{{"id", profile.id}, {"name", profile.name}, {"accounts", std::move(list)}});
    }
    return Json{{"profiles", std::move(answer)}};
}

Json create_post_body(const PostPayload& payload) {
    Json platforms = Json::array();
    for (const auto& entry : payload.platforms) {
        Json platform{{"platform", service_network_name(entry.platform)}, {"accountId", entry.account_id}};
        if (entry.platform_specific_data) platform["platformSpecificData"] = *entry.platform_specific_data;
        platforms.push_back(std::move(platform));
    }
    Json media = Json::array();
    for (const auto& item : payload.media_items)
        media.push_back(Json{{"type", item.type}, {"url", item.url}});
    Json body{
        {"content", payload.content}, {"platforms", std::move(platforms)}, {"mediaItems", std::move(media)}};
    // The optional keys are left out rather than sent as false or null.
    if (payload.publish_now) body["publishNow"] = true;
    if (payload.scheduled_for) body["scheduledFor"] = *payload.scheduled_for;
    if (payload.timezone) body["timezone"] = *payload.timezone;
    if (payload.tiktok_settings) body["tiktokSettings"] = *payload.tiktok_settings;
    return body;
}

}  // namespace qv::zernio

namespace qv::records {

// Accepts both shapes of the reference, "p1" and {"_id": "p1"}. An object whose `_id` is absent or
// not a string falls through to the error.
Result<zernio::ProfileIdRef> JsonRead<zernio::ProfileIdRef>::read(const Json& value) {
    if (value.is_string()) return zernio::ProfileIdRef{value.get<std::string>()};
    if (value.is_object()) {
        auto id = value.find("_id");
        if (id != value.end() && id->is_string()) return zernio::ProfileIdRef{id->get<std::string>()};
    }
    return error("data did not match any variant of untagged enum ProfileIdRef");
}

}  // namespace qv::records
