/*
 * Runs a loopback HTTP server on its own thread that gives the app's pages media files and state
 * texts. start_media_server lets the system pick a port, makes a random token and stores a base
 * URL holding both. serve checks method, host and token, then passes a state request to
 * serve_state, or maps a file that resolve_media_path allows and answers it whole or as one byte
 * range. The allow, deny and protect functions fill the shared Scope, which callers and the server
 * thread reach under its mutex.
 */
#include "desktop/media_server.h"

#include <libsoup/soup.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/assets.h"
#include "desktop/shared_bytes.h"

namespace qv::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppOrigin = "app://localhost";

// The other fields are read and written with the mutex held. It is not recursive, so code holding
// it must not call a function here that locks it, such as media_base_url or resolve_media_path.
struct Scope {
    std::mutex mutex;
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    std::vector<fs::path> denied;
    std::optional<fs::path> protected_root;
    std::string base_url;
    std::string token;
    StateSource states;
};

Scope& scope() {
    // Never deleted, so the detached server thread can still use it while static objects are
    // destroyed at exit.
    static Scope* s = new Scope();
    return *s;
}

// Compares whole components, not characters: /a/bc is not inside /a/b, though the text begins the
// same. A path counts as inside itself, and both paths should be resolved already, since .. and
// links are not followed here.
bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin(), f = folder.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

std::optional<fs::path> resolved_path(const fs::path& path) {
    std::error_code failed;
    // canonical follows links and removes .. parts, and it fails for a path that does not exist.
    fs::path resolved = fs::canonical(path, failed);
    if (failed) return std::nullopt;
    return resolved;
}

std::string random_token() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // Each byte becomes two digits, so 16 bytes give 32 characters. None of them needs
        // escaping in a URL, which lets serve compare the token with the raw path.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

// Sets ok to false and returns nothing for a broken escape. In "a%4" the sign is at 1 and 1 + 2
// reaches the size 3, so it is refused; "a%41" passes and gives "aA".
std::string percent_decode(std::string_view text, bool& ok) {
    std::string out;
    ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) {
            ok = false;
            return {};
        }
        auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars stops quietly at the first character that is not a digit, so the end is
        // checked too: "%4g" would otherwise decode as 4.
        if (ec != std::errc() || end != text.data() + i + 3) {
            ok = false;
            return {};
        }
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

void answer_status(SoupServerMessage* message, guint status) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "", 0);
}

void serve_state(SoupServerMessage* message, std::string_view index, bool head) {
    StateSource source;
    {
        std::lock_guard lock(scope().mutex);
        // The source is copied under the lock and called after it is released, so a slow source
        // blocks nobody and may itself use functions that lock the scope.
        source = scope().states;
    }
    auto [text, serial] = source ? source(index) : ServedState{};
    if (!text) return answer_status(message, SOUP_STATUS_NOT_FOUND);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // data() is passed as a C string, so kStateSerialHeader must stay a null-terminated literal.
    soup_message_headers_replace(headers, kStateSerialHeader.data(), std::to_string(serial).c_str());
    // This replaces the list of exposed headers that serve set, leaving the serial as the one
    // extra header a page's script can read.
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers", kStateSerialHeader.data());
    soup_message_headers_set_content_type(headers, "application/json", nullptr);
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // A HEAD answer states the length the body would have and sends none.
    if (head) return soup_message_headers_set_content_length(headers, goffset(text->size()));
    GBytes* body = shared_bytes(std::move(text));
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
    g_bytes_unref(body);
}

void serve(SoupServer*, SoupServerMessage* message, const char* raw_path, GHashTable*, gpointer) {
    const char* method = soup_server_message_get_method(message);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // The pages live on the app scheme: they read these answers across origins, ranges included.
    // No other origin may read them.
    const char* origin =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    // Set before any return, because the answer differs by Origin and a cache must not hand one
    // origin's answer to another.
    soup_message_headers_replace(headers, "Vary", "Origin");
    if (g_strcmp0(origin, kAppOrigin) == 0) {
        soup_message_headers_replace(headers, "Access-Control-Allow-Origin", kAppOrigin);
        soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                     "Content-Range, Accept-Ranges, Content-Length");
    }
    // A preflight request is answered before the host and token checks; it carries no file or
    // state.
    if (g_strcmp0(method, "OPTIONS") == 0) {
        soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, HEAD");
        soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Range");
        return answer_status(message, SOUP_STATUS_NO_CONTENT);
    }
    bool head = g_strcmp0(method, "HEAD") == 0;
    if (!head && g_strcmp0(method, "GET") != 0) return answer_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    // Only our own origin: a page elsewhere that learns the port still lacks the token, and a
    // rebinding host name fails here.
    const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
    // The ten characters compared include the colon, so a host name that merely begins with the
    // same digits fails.
    if (host == nullptr || std::string_view(host).substr(0, 10) != "127.0.0.1:")
        return answer_status(message, 421);

    std::string_view path(raw_path ? raw_path : "");
    std::string prefix;
    {
        std::lock_guard lock(scope().mutex);
        prefix = "/" + scope().token + "/";
    }
    if (path.substr(0, prefix.size()) != prefix) return answer_status(message, SOUP_STATUS_NOT_FOUND);
    // The rest keeps the slash that ends the prefix, because kStateRoute is matched with its
    // leading slash.
    if (const auto rest = path.substr(prefix.size() - 1); rest.starts_with(kStateRoute))
        return serve_state(message, rest.substr(kStateRoute.size()), head);
    bool decoded_ok = false;
    // encode_media_path strips the leading slash, so it is put back here to make the path absolute
    // again. The token is cut off before decoding, so an escaped token does not match.
    std::string file = "/" + percent_decode(path.substr(prefix.size()), decoded_ok);
    // A decoded %00 would end the path early wherever it is used as a C string.
    if (!decoded_ok || file.find('\0') != std::string::npos)
        return answer_status(message, SOUP_STATUS_BAD_REQUEST);
    // From here on only the resolved path is used, so the file opened is the one that was checked
    // and not the link that was asked for.
    auto resolved = resolve_media_path(file);
    if (!resolved) return answer_status(message, SOUP_STATUS_FORBIDDEN);

    GError* failure = nullptr;
    GMappedFile* mapped = g_mapped_file_new(resolved->c_str(), FALSE, &failure);
    if (mapped == nullptr) {
        g_clear_error(&failure);
        return answer_status(message, SOUP_STATUS_NOT_FOUND);
    }
    // The bytes hold their own reference to the mapping, so it can be released at once. Nothing is
    // read into memory up front, which keeps a short range of a large video cheap.
    GBytes* whole = g_mapped_file_get_bytes(mapped);
    g_mapped_file_unref(mapped);
    std::uint64_t size = g_bytes_get_size(whole);

    soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_set_content_type(headers, content_type_for(resolved->string()).c_str(), nullptr);

    ByteRange range;
    const char* range_header =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
    // A missing header is passed as empty text, which parse_range answers with Whole. range is
    // filled in only for Partial.
    RangeAnswer answer = parse_range(range_header ? range_header : "", size, range);
    if (answer == RangeAnswer::Unsatisfiable) {
        g_bytes_unref(whole);
        std::string content_range = "bytes */" + std::to_string(size);
        soup_message_headers_replace(headers, "Content-Range", content_range.c_str());
        return answer_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
    }
    GBytes* body = whole;
    if (answer == RangeAnswer::Partial) {
        // Both ends are inclusive, hence the + 1: 0-0 is one byte. The slice keeps the whole
        // alive, so our reference to it can go.
        body = g_bytes_new_from_bytes(whole, range.start, range.end - range.start + 1);
        g_bytes_unref(whole);
        std::string content_range = "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) +
                                    "/" + std::to_string(size);
        soup_message_headers_replace(headers, "Content-Range", content_range.c_str());
        soup_server_message_set_status(message, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    } else {
        // libsoup would apply a Range header that we chose to ignore, in its own reading.
        soup_message_headers_remove(soup_server_message_get_request_headers(message), "Range");
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    }
    if (head) {
        soup_message_headers_set_content_length(headers, goffset(g_bytes_get_size(body)));
    } else {
        // The response body takes its own reference; ours is dropped below in both cases.
        soup_message_body_append_bytes(soup_server_message_get_response_body(message), body);
    }
    g_bytes_unref(body);
}

}  // namespace

// Reads a Range header against a file of size bytes. Whole means the header is ignored, as for
// another unit, several ranges or malformed text; Unsatisfiable means it is readable but selects
// nothing. After Partial, range.start <= range.end < size holds, which the slicing in serve relies
// on.
RangeAnswer parse_range(std::string_view header, std::uint64_t size, ByteRange& range) {
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit) return RangeAnswer::Whole;
    std::string_view spec = header.substr(unit.size());
    if (spec.find(',') != std::string_view::npos) return RangeAnswer::Whole;
    auto all_digits = [](std::string_view text) {
        for (char c : text)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        return !text.empty();
    };
    auto dash = spec.find('-');
    // A bare offset names no range we can serve, and libsoup's own reading of it is wrong.
    if (dash == std::string_view::npos)
        return all_digits(spec) ? RangeAnswer::Unsatisfiable : RangeAnswer::Whole;
    // Tells a number too big for 64 bits from text that is no number: the first is a valid offset
    // past any file, the second makes the header unreadable.
    bool too_large = false;
    auto number = [&](std::string_view text, std::uint64_t& out) {
        // Checked first because from_chars alone would accept "12x" up to the x, and an empty text
        // must fail.
        if (!all_digits(text)) return false;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc::result_out_of_range) too_large = true;
        return ec == std::errc() && end == text.data() + text.size();
    };
    auto unreadable = [&] { return too_large ? RangeAnswer::Unsatisfiable : RangeAnswer::Whole; };
    std::string_view first = spec.substr(0, dash), last = spec.substr(dash + 1);
    std::uint64_t a = 0, b = 0;
    // With size 2000, "bytes=-500" gives 1500 to 1999. A count of at least the size gives the
    // whole file as a partial answer, and "bytes=-0" is unsatisfiable.
    if (first.empty()) {  // the last N bytes
        if (!number(last, b)) {
            if (!too_large) return RangeAnswer::Whole;
            // A count too large to read still means everything, so it is clamped and the next
            // lines reduce it to the file's size.
            b = std::numeric_limits<std::uint64_t>::max();
        }
        if (b == 0 || size == 0) return RangeAnswer::Unsatisfiable;
        range.start = b >= size ? 0 : size - b;
        range.end = size - 1;
        return RangeAnswer::Partial;
    }
    if (!number(first, a)) return unreadable();
    if (last.empty()) {
        // An open end such as "bytes=100-" runs to the last byte. The zero case avoids wrapping
        // below zero; an empty file is then refused because a >= size.
        b = size == 0 ? 0 : size - 1;
    } else if (!number(last, b)) {
        // An end past any size still ends at the last byte.
        if (!too_large) return RangeAnswer::Whole;
        b = std::numeric_limits<std::uint64_t>::max();
    }
    if (a > b || a >= size) return RangeAnswer::Unsatisfiable;
    range.start = a;
    // With size 2000, "bytes=1500-9999" is cut to 1500 to 1999.
    range.end = b >= size ? size - 1 : b;
    return RangeAnswer::Partial;
}

// Makes the part of a URL that follows the base URL and its slash: "/home/a b.mp4" becomes
// "home/a%20b.mp4". Slashes stay as they are, and other bytes outside the unreserved set are
// escaped one by one, so UTF-8 names come back unchanged from percent_decode.
std::string encode_media_path(std::string_view absolute_path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : absolute_path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    while (!out.empty() && out.front() == '/') out.erase(out.begin());
    return out;
}

void allow_media_folder(const fs::path& folder) {
    // A folder made later (fonts, region videos) counts from the start: resolve what exists of it.
    std::error_code failed;
    // Unlike canonical, weakly_canonical accepts a path whose last parts do not exist yet. A
    // relative folder is ignored, as it would depend on the working directory.
    std::optional<fs::path> resolved = fs::weakly_canonical(folder, failed);
    if (failed || !folder.is_absolute()) return;
    std::lock_guard lock(scope().mutex);
    for (const auto& known : scope().folders)
        if (known == *resolved) return;
    scope().folders.push_back(*resolved);
}

void allow_media_file(const fs::path& file) {
    // The file must exist when it is allowed; otherwise the call does nothing. A link is stored as
    // its target, which is what requests are compared with.
    auto resolved = resolved_path(file);
    if (!resolved) return;
    std::lock_guard lock(scope().mutex);
    scope().files.push_back(*resolved);
}

void deny_media_folder(const fs::path& folder) {
    // A folder that cannot be resolved, for instance because it does not exist yet, is kept with
    // its . and .. parts removed by text alone.
    fs::path resolved = resolved_path(folder).value_or(folder.lexically_normal());
    std::lock_guard lock(scope().mutex);
    scope().denied.push_back(resolved);
}

void protect_media_root(const fs::path& root) {
    fs::path resolved = resolved_path(root).value_or(root.lexically_normal());
    std::lock_guard lock(scope().mutex);
    // There is one protected root; a later call replaces the earlier one.
    scope().protected_root = resolved;
}

// Decides whether a path may be served and returns its resolved form. The order sets the
// precedence: a denied folder beats everything, a file allowed by name comes next and passes even
// under the protected root, and allowed folders come last.
std::optional<fs::path> resolve_media_path(const fs::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    auto resolved = resolved_path(path);
    if (!resolved) return std::nullopt;
    std::error_code failed;
    // Folders, devices and pipes are refused; opening a pipe could block the server thread.
    if (!fs::is_regular_file(*resolved, failed)) return std::nullopt;
    std::lock_guard lock(scope().mutex);
    for (const auto& denied : scope().denied)
        if (is_inside(*resolved, denied)) return std::nullopt;
    for (const auto& file : scope().files)
        if (file == *resolved) return resolved;
    const auto& root = scope().protected_root;
    // Inside the protected root, only an allowed folder that itself lies in the root counts. With
    // the root /d/app, allowing /d does not open /d/app/x, but allowing /d/app/media opens what is
    // below it.
    bool in_root = root && is_inside(*resolved, *root);
    for (const auto& folder : scope().folders)
        if (is_inside(*resolved, folder) && (!in_root || is_inside(folder, *root))) return resolved;
    return std::nullopt;
}

void serve_states(StateSource source) {
    std::lock_guard lock(scope().mutex);
    scope().states = std::move(source);
}

// Empty until start_media_server has begun listening, and still empty if that failed.
std::string media_base_url() {
    std::lock_guard lock(scope().mutex);
    return scope().base_url;
}

// Returns once the server listens or has failed to; later calls do nothing, even after a failure.
void start_media_server() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::mutex ready_mutex;
        std::condition_variable ready;
        bool started = false;
        std::thread([&] {
            GMainContext* context = g_main_context_new();
            // Must come before the server listens: libsoup attaches its sockets to the thread's
            // default context, and the loop below runs that one.
            g_main_context_push_thread_default(context);
            SoupServer* server = soup_server_new("server-header", "Quorvanto", nullptr);
            soup_server_add_handler(server, nullptr, serve, nullptr, nullptr);
            GError* failure = nullptr;
            GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
            // Port 0 lets the system choose a free port, which is read back from the server's URIs
            // below.
            GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
            bool listening = soup_server_listen(server, address, SoupServerListenOptions(0), &failure);
            g_object_unref(address);
            g_object_unref(loopback);
            {
                std::lock_guard lock(ready_mutex);
                if (listening) {
                    GSList* uris = soup_server_get_uris(server);
                    int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
                    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
                    std::lock_guard scope_lock(scope().mutex);
                    scope().token = random_token();
                    scope().base_url = "http://127.0.0.1:" + std::to_string(port) + "/" + scope().token;
                }
                // Set on failure as well, or the caller would wait forever.
                started = true;
            }
            ready.notify_all();
            g_clear_error(&failure);
            if (!listening) return;
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);
        }).detach();
        std::unique_lock lock(ready_mutex);
        // The predicate covers a thread that finishes before this wait begins, as well as spurious
        // wakeups.
        ready.wait(lock, [&] { return started; });
    });
}

}  // namespace qv::desktop
