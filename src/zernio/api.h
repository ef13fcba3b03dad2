#pragma once
// The Zernio publishing API: profiles with their accounts, media upload through a presigned address,
// and posts. Failures are short machine-readable tags ("unauthorized", "network:…", "http_…",
// "decode:…", "io:read_file:…") that the interface classifies; the key never appears in any of them.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "net/http_client.h"
#include "zernio/records.h"

namespace qv::zernio {

inline constexpr std::chrono::seconds kResolveTimeLimit{15};
inline constexpr std::chrono::seconds kPublishTimeLimit{120};
// The presigned upload streams from disk: it is bounded by inactivity instead of a total limit.
inline constexpr std::chrono::seconds kUploadInactivityLimit{30};

// The API's base address: the "zernio" service address followed by "/api/v1".
std::string zernio_api_base();

class ZernioApi {
  public:
    // `key` is the trimmed workspace key; `time_limit` bounds each API request as a whole.
    ZernioApi(std::string api_base, std::string key, std::chrono::milliseconds time_limit);

    // {"profiles": [{id, name, accounts: [{id, platform, handle}]}]}
    Result<Json> resolve() const;
    // Presigns, then PUTs the file's bytes to the upload address; {"publicUrl": ...}.
    Result<Json> upload_media(const std::filesystem::path& file, const std::string& filename,
                              const std::string& content_type) const;
    // {"id": ...}, possibly empty.
    Result<Json> create_post(const PostPayload& payload) const;

  private:
    net::HttpRequest api_request(std::string method, std::string_view path) const;

    Result<Json> run_resolve() const;
    Result<Json> run_upload_media(const std::filesystem::path& file, const std::string& filename,
                                  const std::string& content_type) const;
    Result<Json> run_create_post(const PostPayload& payload) const;
    Result<Json> masked(Result<Json> result) const;

    std::string m_base;
    std::string m_key;
    std::string m_authorization;
    net::HttpClient m_http;
};

// "network:{op}:{chain}{kind}", kind being " (timeout)", " (connect)", " (request)" or nothing.
std::string describe_network_error(std::string_view op, const net::HttpError& error);

// `text` with every occurrence of `secret` masked: a service that echoes the key back in an error body
// must not carry it into an answer.
std::string mask_secret(std::string text, std::string_view secret);

// The first `count` characters of `bytes` read as UTF-8, invalid sequences replaced.
std::string take_chars(std::string_view bytes, std::size_t count);

// The first of `keys` whose top-level value is a non-empty string.
std::optional<std::string> first_string_field(const Json& value, std::initializer_list<const char*> keys);

}  // namespace qv::zernio
