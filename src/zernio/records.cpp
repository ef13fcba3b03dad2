#include "zernio/records.h"

#include <map>

namespace qv::zernio {

namespace {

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

UserError missing_field(std::string_view key) {
    return error("missing field `" + std::string(key) + "`");
}

Result<void> expect_object(const Json& value, std::string_view record) {
    if (!value.is_object()) return records::invalid_type(value, "struct " + std::string(record));
    return {};
}

template <class T>
Result<T> required(const Json& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end()) return missing_field(key);
    return records::read_json<T>(*found);
}

// Absent keys give `fallback`; present ones must read as T (null included).
template <class T>
Result<T> with_default(const Json& object, std::string_view key, T fallback) {
    auto found = object.find(key);
    if (found == object.end()) return fallback;
    return records::read_json<T>(*found);
}

// Absent or null keys give nothing.
template <class T>
Result<std::optional<T>> optional_field(const Json& object, std::string_view key) {
    auto found = object.find(key);
    if (found == object.end()) return std::optional<T>{};
    return records::read_json<std::optional<T>>(*found);
}

Result<Json> parse_text(std::string_view body) {
    try {
        return Json::parse(body);
    } catch (const Json::exception& failure) {
        std::string_view message = failure.what();
        if (auto end = message.find("] "); message.starts_with("[") && end != std::string_view::npos)
            message.remove_prefix(end + 2);
        return error(std::string(message));
    }
}

Result<std::optional<std::string>> read_profile_id_ref(const Json& object) {
    auto found = object.find("profileId");
    if (found == object.end() || found->is_null()) return std::optional<std::string>{};
    if (found->is_string()) return std::optional<std::string>(found->get<std::string>());
    if (found->is_object()) {
        auto id = found->find("_id");
        if (id != found->end() && id->is_string()) return std::optional<std::string>(id->get<std::string>());
    }
    return error("data did not match any variant of untagged enum ProfileIdRef");
}

Result<ProfileRaw> read_profile(const Json& value) {
    TRY(expect_object(value, "ProfileRaw"));
    ProfileRaw profile;
    profile.id = TRY(required<std::string>(value, "_id"));
    profile.name = TRY(required<std::string>(value, "name"));
    return profile;
}

Result<AccountRaw> read_account(const Json& value) {
    TRY(expect_object(value, "AccountRaw"));
    AccountRaw account;
    account.id = TRY(required<std::string>(value, "_id"));
    account.platform = TRY(required<std::string>(value, "platform"));
    account.profile_id = TRY(read_profile_id_ref(value));
    account.platform_identifier = TRY(optional_field<std::string>(value, "platformIdentifier"));
    return account;
}

// {"<key>": [records]} with a missing key meaning an empty list.
template <class T, class ReadOne>
Result<std::vector<T>> read_list_answer(std::string_view body, std::string_view record, const char* key,
                                        ReadOne read_one) {
    Json parsed = TRY(parse_text(body));
    TRY(expect_object(parsed, record));
    std::vector<T> out;
    auto found = parsed.find(key);
    if (found == parsed.end()) return out;
    if (!found->is_array()) return records::invalid_type(*found, "a sequence");
    for (const auto& element : *found) out.push_back(TRY(read_one(element)));
    return out;
}

Result<PostPlatformPayload> read_post_platform(const Json& value) {
    TRY(expect_object(value, "PostPlatformPayload"));
    PostPlatformPayload platform;
    platform.platform = TRY(required<std::string>(value, "platform"));
    platform.account_id = TRY(required<std::string>(value, "accountId"));
    platform.platform_specific_data = TRY(optional_field<Json>(value, "platformSpecificData"));
    return platform;
}

Result<PostMediaItem> read_media_item(const Json& value) {
    TRY(expect_object(value, "PostMediaItem"));
    PostMediaItem item;
    item.type = TRY(required<std::string>(value, "type"));
    item.url = TRY(required<std::string>(value, "url"));
    return item;
}

template <class T, class ReadOne>
Result<std::vector<T>> read_list(const Json& value, ReadOne read_one) {
    if (!value.is_array()) return records::invalid_type(value, "a sequence");
    std::vector<T> out;
    for (const auto& element : value) out.push_back(TRY(read_one(element)));
    return out;
}

}  // namespace

Result<std::vector<ProfileRaw>> read_profiles_answer(std::string_view body) {
    return read_list_answer<ProfileRaw>(body, "ProfilesResp", "profiles", read_profile);
}

Result<std::vector<AccountRaw>> read_accounts_answer(std::string_view body) {
    return read_list_answer<AccountRaw>(body, "AccountsResp", "accounts", read_account);
}

std::string read_created_post_id(std::string_view body) {
    auto parsed = parse_text(body);
    if (!parsed || !parsed->is_object()) return "";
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
        if (!account.profile_id) continue;
        auto platform = interface_network_name(account.platform);
        if (!platform) continue;
        auto [slot, created] = by_profile.try_emplace(*account.profile_id, Json::array());
        slot->second.push_back(Json{{"id", account.id},
                                    {"platform", std::string(*platform)},
                                    {"handle", account.platform_identifier.value_or("")}});
    }
    Json answer = Json::array();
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
    if (payload.publish_now) body["publishNow"] = true;
    if (payload.scheduled_for) body["scheduledFor"] = *payload.scheduled_for;
    if (payload.timezone) body["timezone"] = *payload.timezone;
    if (payload.tiktok_settings) body["tiktokSettings"] = *payload.tiktok_settings;
    return body;
}

}  // namespace qv::zernio

namespace qv::records {

Result<zernio::PostPayload> JsonRead<zernio::PostPayload>::read(const Json& value) {
    using namespace zernio;
    TRY(expect_object(value, "PostPayload"));
    PostPayload payload;
    payload.content = TRY(required<std::string>(value, "content"));
    auto platforms = value.find("platforms");
    if (platforms == value.end()) return missing_field("platforms");
    payload.platforms = TRY(read_list<PostPlatformPayload>(*platforms, read_post_platform));
    if (auto media = value.find("mediaItems"); media != value.end())
        payload.media_items = TRY(read_list<PostMediaItem>(*media, read_media_item));
    payload.publish_now = TRY(with_default<bool>(value, "publishNow", false));
    payload.scheduled_for = TRY(optional_field<std::string>(value, "scheduledFor"));
    payload.timezone = TRY(optional_field<std::string>(value, "timezone"));
    payload.tiktok_settings = TRY(optional_field<Json>(value, "tiktokSettings"));
    return payload;
}

}  // namespace qv::records
