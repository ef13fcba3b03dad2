/*
 * Carries out three operations against the Zernio API, each a public method that runs its private
 * run_ counterpart and passes the result through masked(). Requests to the API are built by
 * api_request() with the bearer header and sent by call_api(), which turns refusals and failures
 * into tagged error strings; the body left over is parsed and reshaped into a small JSON answer.
 * The file upload departs from this path: its PUT goes to an address taken from the presign
 * answer, so it is built by hand without the authorization header.
 */
#include "zernio/api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/service_urls.h"
#include "base/utf8.h"
#include "records/parse.h"

namespace qv::zernio {

namespace {

constexpr std::size_t kHttpBodyChars = 400;
constexpr std::size_t kListBodyChars = 200;
constexpr std::size_t kPresignBodyChars = 400;

bool is_success(long status) {
    return status >= 200 && status <= 299;
}
bool is_auth_refusal(long status) {
    return status == 401 || status == 403;
}

UserError http_status_error(long status, std::string_view op, std::string_view body) {
    return error("http_" + std::to_string(status) + ":" + std::string(op) + ":" +
                 take_chars(body, kHttpBodyChars));
}

// The start of the body is quoted after the reason, as in
// "decode:presign:no_upload_url:body:{...}".
UserError decode_error(std::string_view op, std::string_view message, std::string_view body,
                       std::size_t chars) {
    return error("decode:" + std::string(op) + ":" + std::string(message) +
                 ":body:" + take_chars(body, chars));
}

// Whether a non-2xx answer is judged before its body is read (a body that cannot be read then counts
// as empty) or only after the body was read.
enum class StatusCheck { BeforeBody, AfterBody };

// One request to the API: 401/403 give "unauthorized", other failures their tags; the body on success.
Result<std::string> call_api(const net::HttpClient& http, const net::HttpRequest& request,
                             std::string_view op, StatusCheck order) {
    auto answer = http.send(request);
    if (!answer) {
        const net::HttpError& failure = answer.error();
        // Without a started response there is no status to judge, so this is a plain network
        // failure.
        if (!failure.response_started) return error(describe_network_error(op, failure));
        if (is_auth_refusal(failure.status)) return error("unauthorized");
        // The order matters only when a failed status comes with an unreadable body: a 500 gives
        // "http_500:profiles:" under BeforeBody, but "network:create_post:body:" and the cause
        // under AfterBody.
        if (order == StatusCheck::BeforeBody && !is_success(failure.status))
            return http_status_error(failure.status, op, "");
        return error(describe_network_error(std::string(op) + ":body", failure));
    }
    if (is_auth_refusal(answer->status)) return error("unauthorized");
    if (!is_success(answer->status)) return http_status_error(answer->status, op, answer->body);
    return std::move(answer->body);
}

// The file must be a readable regular file before anything is sent about it.
Result<void> check_readable(const std::filesystem::path& file) {
    // Opening the file tests the permission to read it, and fstat() on the same descriptor then
    // describes exactly the file that was opened.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error("io:read_file:" + std::string(std::strerror(errno)));
    struct stat info {};
    int stat_result = ::fstat(fd, &info);
    // Saved at once, because close() may overwrite errno.
    int stat_errno = errno;
    ::close(fd);
    if (stat_result != 0) return error("io:read_file:" + std::string(std::strerror(stat_errno)));
    // A folder can be opened read-only, so the type needs its own check; anything that is not a
    // regular file gets the EISDIR text.
    if (!S_ISREG(info.st_mode)) return error("io:read_file:" + std::string(std::strerror(EISDIR)));
    return {};
}

bool is_https(const std::string& url) {
    auto origin = net::url_origin(url);
    return origin && origin->scheme == "https";
}

}  // namespace

std::string zernio_api_base() {
    return service_url("zernio") + "/api/v1";
}

// The header text is built from m_key because the parameter has already been moved from. This
// relies on m_key being declared before m_authorization, since members are initialized in
// declaration order.
ZernioApi::ZernioApi(std::string api_base, std::string key, std::chrono::milliseconds time_limit)
    : m_base(std::move(api_base)), m_key(std::move(key)), m_authorization("Bearer " + m_key) {
    net::HttpClientOptions options;
    options.timeouts.total = time_limit;
    options.timeouts.inactivity = time_limit;  // the whole-request limit is the one that counts here
    m_http = net::HttpClient(std::move(options));
}

// The path is appended as it stands, so it must begin with a slash.
net::HttpRequest ZernioApi::api_request(std::string method, std::string_view path) const {
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = m_base + std::string(path);
    request.headers.set("Authorization", m_authorization);
    return request;
}

// Only error text is rewritten. It may quote the body of an answer, which is how the key could get
// into it; a successful result passes through untouched.
Result<Json> ZernioApi::masked(Result<Json> result) const {
    if (result) return result;
    return error(mask_secret(result.error_text(), m_key));
}

Result<Json> ZernioApi::resolve() const {
    return masked(run_resolve());
}

Result<Json> ZernioApi::upload_media(const std::filesystem::path& file, const std::string& filename,
                                     const std::string& content_type) const {
    return masked(run_upload_media(file, filename, content_type));
}

Result<Json> ZernioApi::create_post(const PostPayload& payload) const {
    return masked(run_create_post(payload));
}

// Both lists are needed for the grouping, so a failure of either request ends the call with no
// partial result.
Result<Json> ZernioApi::run_resolve() const {
    std::string profiles_body =
        TRY(call_api(m_http, api_request("GET", "/profiles"), "profiles", StatusCheck::BeforeBody));
    auto profiles = read_profiles_answer(profiles_body);
    if (!profiles) return decode_error("profiles", profiles.error_text(), profiles_body, kListBodyChars);

    std::string accounts_body =
        TRY(call_api(m_http, api_request("GET", "/accounts"), "accounts", StatusCheck::BeforeBody));
    auto accounts = read_accounts_answer(accounts_body);
    if (!accounts) return decode_error("accounts", accounts.error_text(), accounts_body, kListBodyChars);

    return group_accounts_by_profile(*profiles, *accounts);
}

Result<Json> ZernioApi::run_upload_media(const std::filesystem::path& file, const std::string& filename,
                                         const std::string& content_type) const {
    std::error_code ignored;
    // The overload taking an error code does not throw for file system errors; a failed lookup
    // then reads as a missing file.
    if (!std::filesystem::exists(file, ignored)) return error("missing_file:" + path_text_lossy(file));
    TRY(check_readable(file));

    auto presign = api_request("POST", "/media/presign");
    presign.body = dump_compact(Json{{"filename", filename}, {"contentType", content_type}});
    presign.headers.set("Content-Type", "application/json");
    std::string presign_body = TRY(call_api(m_http, presign, "presign", StatusCheck::AfterBody));
    auto parsed = records::parse_json(presign_body);
    if (!parsed) return decode_error("presign", parsed.error_text(), presign_body, kPresignBodyChars);

    // The order of the names is their priority: when an answer has both "uploadUrl" and "url", the
    // first one wins.
    auto upload_url =
        first_string_field(*parsed, {"uploadUrl", "url", "presignedUrl", "signedUrl", "endpoint"});
    auto public_url =
        first_string_field(*parsed, {"publicUrl", "fileUrl", "assetUrl", "cdnUrl", "objectUrl", "viewUrl"});
    if (!upload_url) return decode_error("presign", "no_upload_url", presign_body, kPresignBodyChars);
    // The file goes to storage without the key, but never over plain HTTP.
    if (!is_https(*upload_url))
        return decode_error("presign", "upload_url_not_https", presign_body, kPresignBodyChars);

    net::HttpRequest put;
    put.method = "PUT";
    put.url = *upload_url;
    put.headers.set("Content-Type", content_type);
    put.body_file = file;
    // These limits belong to this request alone. The client's own total limit would cut off a
    // large file that is still moving, so only a stalled transfer ends it; the connect limit is
    // carried over from the client.
    put.timeouts = net::HttpTimeouts{.total = std::chrono::milliseconds(0),
                                     .connect = m_http.options().timeouts.connect,
                                     .inactivity = kUploadInactivityLimit};
    // The check above covers only the first address, so redirect targets are held to HTTPS here as
    // well.
    put.allow_redirect = [](const std::string& target) { return is_https(target); };
    auto stored = m_http.send(put);
    long status = 0;
    std::string body;
    if (stored) {
        status = stored->status;
        body = std::move(stored->body);
    } else {
        const net::HttpError& failure = stored.error();
        // The local file can change or vanish after check_readable(), so a failure to read it
        // while sending gets the same tag as that earlier check.
        if (failure.kind == net::HttpErrorKind::BodySource)
            return error("io:read_file:" + failure.chain.back());
        if (!failure.response_started) return error(describe_network_error("put_file", failure));
        status = failure.status;  // an answer whose body cannot be read counts as empty
    }
    // Storage refusals keep their number: a 403 here gives "http_403:put_file:" and the body, not
    // "unauthorized", because the key was not part of this request.
    if (!is_success(status)) return http_status_error(status, "put_file", body);

    // Checked after the PUT, so a storage failure is reported ahead of a missing public address.
    if (!public_url) return decode_error("presign", "no_public_url_field", presign_body, kPresignBodyChars);
    return Json{{"publicUrl", *public_url}};
}

Result<Json> ZernioApi::run_create_post(const PostPayload& payload) const {
    auto request = api_request("POST", "/posts");
    request.body = dump_compact(create_post_body(payload));
    request.headers.set("Content-Type", "application/json");
    std::string body = TRY(call_api(m_http, request, "create_post", StatusCheck::AfterBody));
    return Json{{"id", read_created_post_id(body)}};
}

std::string describe_network_error(std::string_view op, const net::HttpError& error) {
    return "network:" + std::string(op) + ":" + error.text + std::string(net::http_error_suffix(error));
}

std::string mask_secret(std::string text, std::string_view secret) {
    // An empty secret would be found at every position, and the loop below would insert asterisks
    // without end.
    if (secret.empty()) return text;
    // The search resumes behind the three asterisks just written, so they are never scanned again,
    // even for a secret that itself consists of asterisks. With the secret "abc", "k=abc;abc"
    // becomes "k=***;***".
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

// The cut falls on the lead byte of the first character too many, so no character is split. For
// "aéb" and a count of 2, "a" and the lead byte of "é" raise seen to 2, the continuation byte is
// skipped, and "b" at index 3 triggers the cut, leaving "aé". A count of 0 gives an empty text.
std::string take_chars(std::string_view bytes, std::size_t count) {
    std::string text = utf8_lossy(bytes);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Count lead bytes: continuation bytes look like 10xxxxxx.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

std::optional<std::string> first_string_field(const Json& value, std::initializer_list<const char*> keys) {
    if (!value.is_object()) return std::nullopt;
    for (const char* key : keys) {
        auto found = value.find(key);
        // A value of another type or an empty string does not end the search: {"uploadUrl": "",
        // "url": "x"} gives "x" when both names are asked for. The type test must come first,
        // since get_ref() needs a string.
        if (found != value.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
            return found->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace qv::zernio
