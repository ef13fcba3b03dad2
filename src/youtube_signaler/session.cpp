/*
 * Keeps a chat subscription open for one video and reports new messages to a sink.
 * run_youtube_signaler repeats sessions and picks the wait between them from how the last one
 * ended. A session first obtains a gsessionid, then a SID with it, then opens the stream with
 * both; its Session object carries these values and the frame state from step to step. While
 * streaming, one thread receives chunks and the calling thread refreshes credentials. An error
 * text that begins with "BLOCKED:" makes the outer loop take its long wait.
 */
#include "youtube_signaler/session.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <thread>

#include "base/service_urls.h"
#include "net/http_client.h"
#include "net/url_text.h"
#include "shell/events.h"
#include "youtube_live/pages.h"
#include "youtube_signaler/frames.h"

namespace qv::youtube_signaler {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0.0.0 Safari/537.36";
constexpr std::string_view kChooseServerPath = "/punctual/v1/chooseServer";
constexpr std::string_view kChannelPath = "/punctual/multi-watch/channel";
constexpr std::string_view kRefreshPath = "/punctual/v1/refreshCreds";
constexpr int kListenCycles = 5;
constexpr auto kRefreshEvery = 240s;
constexpr auto kShortSession = 2s;
constexpr auto kBlockedWait = 300s;

class AppSink final : public SignalerSink {
  public:
    void push(const std::string& video_id) override { emit_event(kSignalerPushEvent, Json(video_id)); }
};

// Trailing slashes are taken off the base because the paths begin with one.
std::string service(std::string_view path) {
    std::string base = service_url("youtube-signaler");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

std::string key() {
    return net::percent_encode_keeping_escapes(QV_YOUTUBE_SIGNALER_KEY);
}

void set_site_headers(net::HttpRequest& request) {
    const std::string site = youtube_live::youtube_site();
    request.headers.set("origin", site);
    request.headers.set("referer", site + "/");
}

// "BLOCKED: sinalizador, {step} HTTP {status}".
std::string blocked_step(std::string_view step, long status) {
    return "BLOCKED: sinalizador, " + std::string(step) + " HTTP " + std::to_string(status);
}

// The session's answer to a refused or failed step.
UserError step_error(std::string_view step, const net::HttpResult<net::HttpResponse>& answer) {
    if (!answer) return error(std::string(step) + ": " + answer.error_text());
    // run_youtube_signaler recognises a refusal by this text's prefix, so 403 and 429 lead to the
    // 300-second wait and other statuses to the growing one.
    if (answer->status == 403 || answer->status == 429) return error(blocked_step(step, answer->status));
    return error(std::string(step) + " HTTP " + std::to_string(answer->status));
}

// Filled in order: rid at the start, gsessionid by choose_server, sid by get_sid. frames lives
// here and not in listen, so the next cycle's AID continues from the last array received.
struct Session {
    std::string gsessionid;
    std::string sid;
    std::uint32_t rid = 0;
    FrameState frames;
};

Result<void> choose_server(const SignalerTask& task, const net::HttpClient& client, Session& session) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = service(kChooseServerPath) + "?key=" + key();
    set_site_headers(request);
    request.headers.set("Content-Type", "application/json+protobuf");
    request.body = choose_server_body(task.video_id);
    request.stop = task.stop;
    auto answer = client.send(request);
    if (!answer || !answer->ok()) return step_error("chooseServer", answer);
    auto parsed = answer->json();
    if (!parsed) return error("chooseServer: " + parsed.error().text);
    if (!parsed->is_array() || parsed->empty() || !parsed->front().is_string())
        return error("chooseServer sem gsessionid");
    session.gsessionid = parsed->front().get<std::string>();
    return {};
}

Result<void> get_sid(const SignalerTask& task, const net::HttpClient& client, Session& session) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = service(kChannelPath) +
                  "?VER=8&gsessionid=" + net::percent_encode_keeping_escapes(session.gsessionid) +
                  "&key=" + key() + "&RID=" + std::to_string(session.rid) + "&CVER=22&zx=" + make_zx() +
                  "&t=1";
    set_site_headers(request);
    request.headers.set("x-webchannel-content-type", "application/json+protobuf");
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body =
        net::form_urlencode({{"count", "1"}, {"ofs", "0"}, {"req0___data__", get_sid_data(task.video_id)}});
    request.stop = task.stop;
    auto answer = client.send(request);
    if (!answer || !answer->ok()) return step_error("getSID", answer);
    const std::string& body = answer->body;
    const std::size_t first = body.find('\n');
    if (first == std::string::npos) return error("getSID com resposta curta");
    const std::size_t second = body.find('\n', first + 1);
    // The JSON is the second line of the body; the first is skipped unread. Without a second line
    // feed the rest of the body is taken.
    auto parsed = parse_json(std::string_view(body).substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (!parsed) return error("getSID: " + parsed.error().text);
    const Json* sid = youtube_live::json_at(*parsed, "/0/1/1");
    if (sid == nullptr || !sid->is_string()) return error("getSID sem SID");
    session.sid = sid->get<std::string>();
    return {};
}

void refresh_credentials(const net::HttpClient& client, const Session& session, const std::string& token,
                         std::stop_token stop) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = service(kRefreshPath) + "?key=" + key() +
                  "&gsessionid=" + net::percent_encode_keeping_escapes(session.gsessionid);
    set_site_headers(request);
    request.headers.set("accept", "*/*");
    request.headers.set("content-type", "application/json+protobuf");
    request.body = "[\"" + token + "\"]";
    request.stop = std::move(stop);
    (void)client.send(request);  // a failed refresh shows at the next listen cycle
}

// One listen cycle: the stream runs on its own thread while this one keeps the refresh timer; the two
// share one lock, so a refresh never runs beside a message parse.
Result<void> listen(const SignalerTask& task, const net::HttpClient& client, Session& session) {
    net::HttpRequest request =
        net::HttpRequest::get(service(kChannelPath) +
                              "?VER=8&gsessionid=" + net::percent_encode_keeping_escapes(session.gsessionid) +
                              "&SID=" + net::percent_encode_keeping_escapes(session.sid) +
                              "&RID=rpc&TYPE=xmlhttp&AID=" + std::to_string(session.frames.aid) +
                              "&zx=" + make_zx() + "&t=1&CI=0&key=" + key());
    set_site_headers(request);
    request.headers.set("accept", "text/event-stream");
    request.headers.set("accept-language", "en-US,en;q=0.9");
    // The client's 20-second inactivity limit must not apply here, since a quiet chat may send
    // nothing for longer than that.
    request.timeouts = net::HttpTimeouts{.total = 0ms, .connect = 15s, .inactivity = 0ms};

    std::stop_source cycle;  // ends the timer once the stream is over
    // Two events end a cycle: the task's stop, forwarded here, and the end of the stream. If the
    // task was already stopped, the callback runs at once in this constructor.
    std::stop_callback follow(task.stop, [&cycle] { cycle.request_stop(); });
    std::mutex work;
    WebChannelFrameParser parser;
    long status = 0;
    bool left = false;  // no longer current: a clean end
    std::optional<UserError> parse_error;
    request.stop = cycle.get_token();
    request.on_head = [&status](const net::HttpResponseHead& head) {
        status = head.status;
        return head.status >= 200 && head.status <= 299;
    };
    request.on_chunk = [&](std::string_view chunk) {
        std::lock_guard lock(work);
        // Checked before the parse, so a superseded task reports no push from a chunk that arrives
        // late.
        if (!task.is_current()) {
            left = true;
            return false;
        }
        auto pushes = parser.feed(chunk, session.frames);
        if (!pushes) {
            parse_error = pushes.error();
            return false;
        }
        for (std::size_t i = 0; i < *pushes; ++i) task.sink.push(task.video_id);
        return true;
    };
    std::optional<net::HttpResult<net::HttpResponse>> answer;
    std::thread stream([&] {
        answer.emplace(client.send(request));
        // Wakes the timer below; otherwise a finished stream could go unnoticed for up to 240
        // seconds.
        cycle.request_stop();
    });
    while (task.clock.sleep_for(cycle.get_token(), kRefreshEvery)) {
        std::lock_guard lock(work);
        // Until the service has sent a token there is nothing to refresh with. The request runs
        // under the lock, so a chunk that arrives meanwhile waits for it.
        if (!session.frames.refresh_token.empty())
            refresh_credentials(client, session, session.frames.refresh_token, cycle.get_token());
    }
    // The stream thread uses this function's locals by reference, so it has to end before the
    // results are read and the locals destroyed.
    stream.join();

    // The cycle's own reasons come before the transport's: a callback that refuses to go on may
    // also make the request fail, and that failure would hide the parse error or turn a clean stop
    // into an error.
    if (parse_error) return *parse_error;
    if (left || task.stop.stop_requested()) return {};
    if (status != 0 && (status < 200 || status > 299)) {
        if (status == 403 || status == 429) return error(blocked_step("listen", status));
        return error("listen HTTP " + std::to_string(status));
    }
    if (!*answer) return error("listen: " + answer->error_text());
    return {};
}

}  // namespace

SignalerSink& app_signaler_sink() {
    static AppSink* sink = new AppSink();
    return *sink;
}

std::string choose_server_body(std::string_view video_id) {
    // The id is pasted in without JSON escaping, so a quote or backslash would break the text;
    // is_signaler_video_id lets neither through.
    return "[[null,null,null,[9,5],null,[[\"youtube_live_chat_web\"],[1],[[[\"chat~" + std::string(video_id) +
           "\"]]]]],null,null,0]";
}

std::string get_sid_data(std::string_view video_id) {
    return "[[[\"1\",[null,null,null,[9,5],null,[[\"youtube_live_chat_web\"],[1],[[[\"chat~" +
           std::string(video_id) + "\"]]]],null,null,1],null,3]]]";
}

// n is the nanosecond part of the current second, below 1'000'000'000, mixed with a rotated
// product that wraps at 32 bits. The result varies with time but is not random; a clock before the
// epoch gives 0.
std::uint32_t time_mix() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    std::uint32_t n = 0;
    if (since.count() > 0)
        n = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() %
                                       1'000'000'000);
    return n ^ std::rotl(static_cast<std::uint32_t>(n * 0x9E3779B1u), 13);
}

std::string encode_base36(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0) return "0";
    std::string out;
    while (value > 0) {
        // Digits come out lowest first, hence the reversal: 71 gives "z", then "1", and returns
        // "1z". For 0 this loop would give an empty text, so that case is answered above.
        out += kDigits[value % 36];
        value /= 36;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::string make_zx() {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // These bits go into the second half, so the halves usually differ even when both clock reads
    // fall together.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(millis) & 0xFFFFFFFFu);
    const std::uint32_t first = time_mix();
    return encode_base36(first) + encode_base36(time_mix() ^ low);
}

std::chrono::milliseconds failure_delay(std::uint32_t failures) {
    // The cap keeps the shift small however large the count grows. 3 failures give 1000 << 3 =
    // 8000 ms; 5 give 32000, cut to 30000.
    const std::uint32_t power = std::min<std::uint32_t>(failures, 6);
    return std::chrono::milliseconds(std::min<std::int64_t>(std::int64_t(1000) << power, 30000));
}

Result<void> run_signaler_session(const SignalerTask& task) {
    net::HttpClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.timeouts = {.total = 0ms, .connect = 15s, .inactivity = 20s};
    options.max_body_bytes = youtube_live::kMaxYoutubeBodyBytes;
    const net::HttpClient client(std::move(options));
    Session session;
    session.rid = time_mix() % 100'000;
    TRY(choose_server(task, client, session));
    TRY(get_sid(task, client, session));
    // The cycles reopen the stream of the same session; a failed one leaves at once through TRY,
    // and after the fifth the caller builds a new session.
    for (int cycle = 0; cycle < kListenCycles; ++cycle) {
        if (!task.is_current()) return {};
        TRY(listen(task, client, session));
    }
    return {};
}

void run_youtube_signaler(const SignalerTask& task) {
    std::uint32_t failures = 0;
    while (task.is_current()) {
        const auto started = task.clock.now();
        const Result<void> outcome = run_signaler_session(task);
        // A superseded task leaves before its outcome is judged, so its stop causes no wait.
        if (!task.is_current()) return;
        std::chrono::milliseconds wait{0};
        if (outcome) {
            failures = 0;
            // Seconds are truncated, so a session of 1.9 s counts as 1 and waits, while one of 2.0
            // s does not. The pause prevents a tight loop when streams close at once.
            if (std::chrono::duration_cast<std::chrono::seconds>(task.clock.now() - started) < kShortSession)
                wait = kShortSession;
        } else if (const std::string& text = outcome.error().text;
                   text.size() > 7 && text.starts_with("BLOCKED:")) {
            failures = 0;
            wait = kBlockedWait;
        } else {
            // Read before the increment, so the first failure waits 1 second and the second 2.
            wait = failure_delay(failures);
            if (failures < UINT32_MAX) ++failures;
        }
        // Sleeping on the task's token lets a stop cut even the 300-second wait short.
        if (wait > 0ms) task.clock.sleep_for(task.stop, wait);
    }
}

}  // namespace qv::youtube_signaler
