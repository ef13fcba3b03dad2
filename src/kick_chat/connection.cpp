/*
 * Carries one chat connection from its first HTTP requests to its end. A single loop owns the
 * protocol state and serves four sources: received items, the silence deadline, the refresh
 * deadline and a periodic check that the channel is still wanted. Each received text is first
 * turned into a list of actions, without touching the socket, and the loop then executes them in
 * order. The socket's callback only wakes the loop, which takes the items itself. Command numbers
 * link the two halves: a reply is recognised by the number its command was sent with.
 */
#include "kick_chat/connection.h"

#include <algorithm>
#include <future>
#include <limits>
#include <mutex>
#include <stop_token>

#include "base/sorted_json.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "kick_chat/registry.h"
#include "kick_chat/session.h"
#include "kick_chat/websocket.h"

namespace qv::kick_chat {

namespace {

using namespace std::chrono_literals;
using Action = KickConnectionAction;
using TimePoint = runtime::TaskClock::TimePoint;

// In seconds, used until the connect reply names another interval. Three intervals without a
// message count as silence, so the first limit is 75 seconds.
constexpr std::uint64_t kDefaultPing = 25;
constexpr auto kCheckPeriod = 2s;
// Stands in while no token life is known: at the start and after each refresh command, until a
// SetTtl replaces it. It is still a real deadline, so a refresh goes out after a day even if no
// ttl ever came.
constexpr std::chrono::seconds kNoRefresh{86'400};

// The replace handler turns invalid UTF-8 into the replacement character; the default handler
// would throw.
std::string dump_sorted(const SortedJson& value) {
    return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

// The pointer leads into object and is valid only as long as that lives. A member holding JSON
// null still gives a pointer, so a test against nullptr asks for presence, not for a value.
const SortedJson* member(const SortedJson& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Floating-point numbers such as 1.0 are refused, as are negative ones.
std::optional<std::uint64_t> non_negative_integer(const SortedJson* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    const auto n = value->get<std::int64_t>();
    return n >= 0 ? std::optional(std::uint64_t(n)) : std::nullopt;
}

// Zero is refused, so a message with id 0 cannot match ids.refresh while that is still 0.
std::optional<std::uint64_t> positive_integer(const SortedJson* value) {
    auto n = non_negative_integer(value);
    return n && *n > 0 ? n : std::nullopt;
}

// "expires": true with a "ttl" that is a non-negative integer.
std::optional<std::uint64_t> expiring_ttl(const SortedJson* reply) {
    if (reply == nullptr || !reply->is_object()) return std::nullopt;
    const SortedJson* expires = member(*reply, "expires");
    if (expires == nullptr || !expires->is_boolean() || !expires->get<bool>()) return std::nullopt;
    return non_negative_integer(member(*reply, "ttl"));
}

Action send(std::string text) {
    return Action{Action::Kind::Send, std::move(text)};
}

Action with_seconds(Action::Kind kind, std::uint64_t seconds) {
    Action action{kind};
    action.seconds = seconds;
    return action;
}

// Interrupts the loop's wait on the task clock when the socket has something.
class Waker {
  public:
    void wake() {
        std::lock_guard lock(m_mutex);
        // The flag remembers a wake that comes while nobody waits, and the stop request ends a
        // wait in progress. Stop callbacks run inside request_stop with the mutex held, so they
        // must not call back into this object.
        m_woken = true;
        m_source.request_stop();
    }

    // The token of the next wait; already stopped when a wake came since the last call.
    std::stop_token prepare() {
        std::lock_guard lock(m_mutex);
        // A wake during a wait leaves the flag set as well, so the next call returns a stopped
        // token once. That costs one extra turn of the loop and loses nothing.
        if (m_woken) {
            m_woken = false;
            std::stop_source stopped;
            stopped.request_stop();
            return stopped.get_token();
        }
        // A stop source cannot be reset, so a used one is replaced.
        if (m_source.stop_requested()) m_source = std::stop_source();
        return m_source.get_token();
    }

  private:
    std::mutex m_mutex;
    std::stop_source m_source;
    bool m_woken = false;
};

std::chrono::milliseconds until(TimePoint from, TimePoint deadline) {
    if (deadline <= from) return 0ms;
    // Rounds up: with 0.4 ms left, rounding down would give a wait of 0 ms and the loop would spin
    // until the deadline.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - from);
}

TimePoint after_seconds(TimePoint from, std::uint64_t seconds) {
    // The seconds may come from the server; the cap keeps the cast to a signed count from turning
    // negative.
    const auto capped =
        std::min<std::uint64_t>(seconds, std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    return runtime::saturating_add(from, std::chrono::seconds(std::int64_t(capped)));
}

// The refresh comes at 80 % of the token's life, never sooner than 30 seconds.
std::uint64_t refresh_after(std::uint64_t ttl) {
    // A ttl of 600 gives 480 seconds; a ttl of 30 gives 24, which is raised to 30.
    const double scaled = double(ttl) * 0.8;
    const auto whole = scaled >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(scaled);
    return std::max<std::uint64_t>(whole, 30);
}

class Connection {
  public:
    Connection(const KickAttempt& attempt, const std::string& client_id, WebSocketClient& socket,
               Waker& waker)
        : m_attempt(attempt), m_client_id(client_id), m_socket(socket), m_waker(waker) {}

    KickAttemptEnd run() {
        const TimePoint start = m_attempt.clock.now();
        m_silence = after_seconds(start, 3 * m_ping);
        m_refresh = after_seconds(start, std::uint64_t(kNoRefresh.count()));
        // The first check is due at once, so a channel nobody wants any more is noticed without a
        // first wait.
        m_tick = start;
        for (;;) {
            // A new item is taken only when none is held. An item that loses its turn to another
            // source stays in m_item, which keeps the received order.
            if (!m_item) m_item = m_socket.take();
            const TimePoint now = m_attempt.clock.now();
            // The positions here are the case numbers of the switch below and must change together
            // with them.
            const bool ready[4] = {m_item.has_value(), now >= m_silence, now >= m_refresh, now >= m_tick};
            int chosen = -1;
            // No source goes first: the search starts at a different one on every turn.
            m_turn = (m_turn + 1) % 4;
            // If m_turn is now 2 and both an item and the tick are ready, the order is 2, 3, 0, 1:
            // the tick runs and the item waits. On the next turn the tick lies two seconds ahead,
            // so the item is served.
            for (int i = 0; i < 4 && chosen < 0; ++i)
                if (ready[(m_turn + i) % 4]) chosen = (m_turn + i) % 4;
            std::optional<KickAttemptEnd> end;
            switch (chosen) {
                case 0:
                    // The exchange empties m_item first, so that a later turn can take the next
                    // item.
                    end = on_item(*std::exchange(m_item, std::nullopt));
                    break;
                case 1:
                    return KickAttemptEnd::Failed;
                case 2:
                    end = on_refresh_due();
                    break;
                case 3:
                    end = on_tick();
                    break;
                default:
                    wait(now);
                    break;
            }
            if (end) return *end;
        }
    }

  private:
    void wait(TimePoint now) {
        const TimePoint next = std::min({m_silence, m_refresh, m_tick});
        // The token is prepared after take() found nothing. A wake that falls between the two
        // yields a stopped token, so the sleep is skipped and the loop looks again.
        std::stop_token token = m_waker.prepare();
        if (!token.stop_requested()) m_attempt.clock.sleep_for(token, until(now, next));
    }

    std::optional<KickAttemptEnd> on_item(WsItem item) {
        switch (item.kind) {
            case WsItemKind::Close:
            case WsItemKind::End:
                return KickAttemptEnd::Clean;
            case WsItemKind::Error:
                return KickAttemptEnd::Failed;
            case WsItemKind::Binary:
                make_utf8_lossy(item.data);
                break;
            case WsItemKind::Text:
                break;
        }
        // Any text or binary item counts as a sign of life, even one that leads to no action. This
        // comes before the actions so that a SetPing among them can set the limit anew.
        m_silence = after_seconds(m_attempt.clock.now(), 3 * m_ping);
        for (auto& action : classify_kick_message(item.data, m_ids, m_attempt.chatroom_id))
            if (!execute(action)) return KickAttemptEnd::Failed;
        return std::nullopt;
    }

    // False ends the attempt as failed, and the actions left in the list are dropped. An
    // envelope's texts are moved out, so an action can be executed only once.
    bool execute(Action& action) {
        switch (action.kind) {
            case Action::Kind::Send:
                return m_socket.send_text(action.text);
            case Action::Kind::Envelope:
                m_attempt.sink.envelope(m_attempt.slug, std::move(action.text), std::move(action.data));
                return true;
            case Action::Kind::Subscribed:
                // A reference to the caller's flag, so it can be set through the const attempt and
                // stays set if the connection fails later.
                m_attempt.connected = true;
                m_attempt.sink.status(m_attempt.slug, true, std::nullopt);
                return true;
            case Action::Kind::SetPing:
                // A ping of 300 becomes 120 and one of 1 becomes 5, which keeps the silence limit
                // between 15 and 360 seconds.
                m_ping = std::clamp<std::uint64_t>(action.seconds, 5, 120);
                m_silence = after_seconds(m_attempt.clock.now(), 3 * m_ping);
                return true;
            case Action::Kind::SetTtl:
                m_refresh = after_seconds(m_attempt.clock.now(), refresh_after(action.seconds));
                return true;
            case Action::Kind::Fail:
                return false;
        }
        return false;
    }

    // The token request runs on the loop's own thread, so no items are handled until it returns.
    std::optional<KickAttemptEnd> on_refresh_due() {
        auto token = request_kick_guest_token(m_attempt.client, m_client_id);
        if (!token) return KickAttemptEnd::Failed;
        // The number is kept so that classify_kick_message can recognise the reply. Connect uses 1
        // and the subscribe 2, so the first refresh after them gets 3.
        m_ids.refresh = ++m_ids.counter;
        if (!m_socket.send_text(kick_refresh_command(m_ids.refresh, *token))) return KickAttemptEnd::Failed;
        // Moves the deadline far away so that no second refresh goes out while the reply is
        // pending; an expiring ttl in the reply brings it closer again.
        m_refresh = after_seconds(m_attempt.clock.now(), std::uint64_t(kNoRefresh.count()));
        return std::nullopt;
    }

    std::optional<KickAttemptEnd> on_tick() {
        // Counted from now rather than from the old deadline, so a delayed loop does not run
        // several checks in a row.
        m_tick = m_attempt.clock.now() + kCheckPeriod;
        if (kick_channel_wanted(m_attempt.slug, m_attempt.generation)) return std::nullopt;
        m_socket.send_close();
        return KickAttemptEnd::Clean;
    }

    // These four refer to objects in the frame of run_kick_chat_connection or its caller, which
    // must outlive the connection.
    const KickAttempt& m_attempt;
    const std::string& m_client_id;
    WebSocketClient& m_socket;
    Waker& m_waker;
    std::optional<WsItem> m_item;
    KickCommandIds m_ids;
    std::uint64_t m_ping = kDefaultPing;
    TimePoint m_silence{}, m_refresh{}, m_tick{};
    int m_turn = 0;
};

}  // namespace

std::string kick_connect_command(const std::string& token) {
    // The id must equal the starting values of connect and counter in KickCommandIds, or the reply
    // would not be recognised.
    SortedJson command = {{"connect", {{"name", "quorvanto"}, {"token", token}}}, {"id", 1}};
    return dump_sorted(command);
}

std::string kick_subscribe_command(std::uint64_t id, std::uint64_t chatroom_id) {
    SortedJson command = {{"id", id},
                          {"subscribe", {{"channel", "chatrooms." + std::to_string(chatroom_id) + ".v2"}}}};
    return dump_sorted(command);
}

std::string kick_refresh_command(std::uint64_t id, const std::string& token) {
    SortedJson command = {{"id", id}, {"refresh", {{"token", token}}}};
    return dump_sorted(command);
}

// A data text is handed on without quotes or reordering, while {"b":1,"a":2} becomes {"a":2,"b":1}
// and a null becomes the text "null".
std::optional<std::pair<std::string, std::string>> build_kick_envelope(const SortedJson& value) {
    const SortedJson* event = member(value, "event");
    const SortedJson* data = member(value, "data");
    if (event == nullptr || !event->is_string() || data == nullptr) return std::nullopt;
    return std::pair(event->get<std::string>(),
                     data->is_string() ? data->get<std::string>() : dump_sorted(*data));
}

std::vector<KickConnectionAction> classify_kick_message(std::string_view text, KickCommandIds& ids,
                                                        std::uint64_t chatroom_id) {
    std::vector<Action> actions;
    // An empty object is the server's ping, and the pong is the same text.
    if (trim_white_space(text) == "{}") {
        actions.push_back(send("{}"));
        return actions;
    }
    // With exceptions off, text that is not JSON gives a discarded value, which is not an object,
    // so the message is ignored.
    const SortedJson message = SortedJson::parse(text, nullptr, false);
    if (!message.is_object()) return actions;
    if (member(message, "error") != nullptr) {
        actions.push_back(Action{Action::Kind::Fail});
        return actions;
    }
    if (auto id = positive_integer(member(message, "id"))) {
        const SortedJson* connect = member(message, "connect");
        const SortedJson* refresh = member(message, "refresh");
        if (*id == ids.connect && connect != nullptr) {
            const auto ping =
                connect->is_object() ? positive_integer(member(*connect, "ping")) : std::nullopt;
            actions.push_back(with_seconds(Action::Kind::SetPing, ping.value_or(kDefaultPing)));
            if (auto ttl = expiring_ttl(connect)) actions.push_back(with_seconds(Action::Kind::SetTtl, *ttl));
            // The subscribe waits for the connect reply, and the increment comes first, so it
            // carries number 2. The ping and ttl actions precede it and are already in force when
            // it is sent.
            actions.push_back(send(kick_subscribe_command(++ids.counter, chatroom_id)));
            return actions;
        }
        if (*id == ids.refresh && refresh != nullptr) {
            if (auto ttl = expiring_ttl(refresh)) actions.push_back(with_seconds(Action::Kind::SetTtl, *ttl));
            return actions;
        }
    }
    // Reached by replies that matched neither number above; the member's presence alone is taken
    // as the confirmation.
    if (member(message, "subscribe") != nullptr) {
        actions.push_back(Action{Action::Kind::Subscribed});
        return actions;
    }
    // A push without publication data, or whose data has no text event, yields no action and does
    // not end the connection.
    const SortedJson* push = member(message, "push");
    if (push == nullptr || !push->is_object()) return actions;
    if (member(*push, "disconnect") != nullptr) {
        actions.push_back(Action{Action::Kind::Fail});
        return actions;
    }
    const SortedJson* pub = member(*push, "pub");
    const SortedJson* data = pub != nullptr && pub->is_object() ? member(*pub, "data") : nullptr;
    if (data == nullptr) return actions;
    if (auto envelope = build_kick_envelope(*data)) {
        Action action{Action::Kind::Envelope, std::move(envelope->first), std::move(envelope->second)};
        actions.push_back(std::move(action));
    }
    return actions;
}

KickAttemptEnd run_kick_chat_connection(const KickAttempt& attempt) {
    const std::string client_id = new_uuid_v4();
    // The address request runs on a thread of its own, so a busy pool cannot hold it up.
    auto address_request = std::async(std::launch::async, [&attempt, &client_id] {
        return request_kick_connection_url(attempt.client, client_id);
    });
    const auto token = request_kick_guest_token(attempt.client, client_id);
    // Both requests carry the same client_id and overlap, so the wait is that of the slower one.
    // The thread refers to attempt and client_id, which stay alive past this point.
    const std::string url = address_request.get();
    if (!token) return KickAttemptEnd::Failed;
    // The requests take time, so interest is checked again before a socket is opened.
    if (!kick_channel_wanted(attempt.slug, attempt.generation)) return KickAttemptEnd::Clean;

    const auto address = parse_wss_address(url);
    if (!address) return KickAttemptEnd::Failed;
    // Declared before the socket and therefore destroyed after it, since the socket's callback
    // refers to it.
    Waker waker;
    WsOptions options;
    options.headers = {{"user-agent", kick_chat_user_agent()}};
    auto socket = WebSocketClient::open(*address, options, [&waker] { waker.wake(); });
    if (!socket) return KickAttemptEnd::Failed;
    // Connect has to be the first command; the subscribe follows only when its reply is read in
    // the loop.
    if (!(*socket)->send_text(kick_connect_command(*token))) return KickAttemptEnd::Failed;
    return Connection(attempt, client_id, **socket, waker).run();
}

}  // namespace qv::kick_chat
