/*
 * Runs the GTK application whose WebKit windows show the program's pages, and carries calls,
 * replies and events between them. A page's message enters at on_bridge_message, is dispatched by
 * handle_message according to the window's capability, and is answered through a Reply that may be
 * used off the main thread. Events are queued under event_mutex and flushed to the windows by a
 * callback on the main loop; a state's list is kept here and its event carries the address that
 * state_text answers for. Everything hangs on g_desktop, which run_desktop creates before it
 * installs the event sinks and starts the loop.
 */
#include "desktop/desktop.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/product.h"
#include "desktop/acl.h"
#include "desktop/assets.h"
#include "desktop/autostart.h"
#include "desktop/csp.h"
#include "desktop/dialogs.h"
#include "desktop/event_fragments.h"
#include "desktop/file_drop.h"
#include "desktop/interface_font.h"
#include "desktop/list_change.h"
#include "desktop/media_server.h"
#include "desktop/shared_bytes.h"
#include "opener/opener.h"
#include "records/named_file.h"
#include "records/parse.h"
#include "records/write_text.h"
#include "runtime/main_thread.h"
#include "shell/events.h"

namespace qv::desktop {

namespace {

// The limit on one window's `held` list. Once it is full the newer fragments are dropped and the
// older ones stay.
constexpr std::size_t kMaxHeldEvents = 10000;
// Larger than any file a page hands over in Base64 (fonts, audios, overlays).
constexpr std::size_t kMaxBridgeMessageBytes = 256u << 20;

// One open window, owned by Desktop::windows under its label. The widget pointers are borrowed:
// GTK destroys the widgets, and on_destroy then erases this record. Code that runs later should
// keep the label and look the window up again, not keep a pointer to it.
struct Window {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // False from the moment a new document is committed until its script sends "ready"; events go
    // to `held` during that time.
    bool bridge_ready = false;
    std::vector<std::string> held;  // events that came before the page's bridge, as delivery fragments
};

// One state event's texts. A slot's position in Desktop::states is part of its address, so slots
// are appended and must not be removed or reordered while pages may still ask for them.
struct StateSlot {
    std::string name;
    StateCopy newest;
    // The copy the pages hold before the newest, while the newest's fragment waits in the queue: a
    // newer text replacing that fragment is sent as its change from this one.
    StateCopy before_queued;
};

// The state shared by the whole program. event_queue, flush_scheduled, states and state_serial are
// guarded by event_mutex because events may be queued off the main thread. The window map has no
// lock, so it has to be used on the main thread.
struct Desktop {
    DesktopConfig config;
    GtkApplication* app = nullptr;
    WebKitWebContext* context = nullptr;
    std::map<std::string, std::unique_ptr<Window>> windows;
    bool automation_main_handed = false;
    int automation_windows = 0;

    std::mutex event_mutex;
    std::vector<std::string> event_queue;
    bool flush_scheduled = false;
    // The newest text of each state event, fetched by the pages at kStatePath + its index.
    std::vector<StateSlot> states;
    // One counter serves all state names and is raised before use, so the first serial is 1 and a
    // later text has a larger one.
    std::uint64_t state_serial = 0;
    // Taken before event_mutex and held across both of its locked sections in queue_state_event;
    // taking the two in the other order elsewhere could deadlock.
    std::mutex state_order_mutex;  // one state event at a time: each is made from the one before
};

Desktop* g_desktop = nullptr;

Window* find_window(const std::string& label) {
    auto it = g_desktop->windows.find(label);
    return it == g_desktop->windows.end() ? nullptr : it->second.get();
}

std::string page_uri(const Window& window) {
    // The view has no address until something is loaded, which gives an empty string here.
    const char* uri = webkit_web_view_get_uri(window.view);
    return uri ? uri : "";
}

// ---- events ---------------------------------------------------------------------------------

std::string delivery_script(const std::vector<std::string>& fragments) {
    // The fixed text around the fragments takes 44 characters, so 64 covers it; the extra one per
    // fragment is for its comma. The script is then built without growing.
    std::size_t size = 64;
    for (const auto& fragment : fragments) size += fragment.size() + 1;
    std::string script;
    script.reserve(size);
    // The check lets a document without the bridge, such as a blank page, ignore the call and
    // raise no error. Fragments go in as JavaScript source, so each must be a complete array
    // literal.
    script += "window.__qvDeliver && window.__qvDeliver([";
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        if (i > 0) script += ',';
        script += fragments[i];
    }
    script += "])";
    return script;
}

void evaluate_delivery(Window& window, const std::string& script) {
    // No callback is given, so a delivery is sent and not waited for.
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void deliver_batch(Window& window, const std::vector<std::string>& fragments) {
    if (fragments.empty()) return;
    evaluate_delivery(window, delivery_script(fragments));
}

// Runs on the main loop and hands everything queued so far to the windows as one batch, in queue
// order.
gboolean flush_events(gpointer) {
    std::vector<std::string> batch;
    {
        // The queue is swapped out so that the lock is not held while the script is built and run.
        // The flag is cleared under the same lock, so an event queued right after schedules a new
        // flush and is not left waiting.
        std::lock_guard lock(g_desktop->event_mutex);
        batch.swap(g_desktop->event_queue);
        g_desktop->flush_scheduled = false;
        // The queued fragments are leaving, so the next change is made from `newest` and the older
        // copies can be released.
        for (auto& state : g_desktop->states) state.before_queued = {};
    }
    if (batch.empty()) return G_SOURCE_REMOVE;
    std::optional<std::string> script;  // joined once, for every window whose bridge is up
    for (auto& [label, window] : g_desktop->windows) {
        if (window->bridge_ready) {
            if (!script) script = delivery_script(batch);
            evaluate_delivery(*window, *script);
        } else {
            // The window's page is still starting: its fragments are kept until handle_message
            // receives "ready".
            for (const auto& fragment : batch)
                if (window->held.size() < kMaxHeldEvents) window->held.push_back(fragment);
        }
    }
    return G_SOURCE_REMOVE;
}

// Under event_mutex.
void push_fragment(std::string fragment, std::string_view superseded = {}) {
    // A newer state event replaces the fragment of the same name that still waits, so pages are
    // not sent a list that is already out of date. Plain events pass no name and all stay queued.
    if (!superseded.empty()) drop_superseded(g_desktop->event_queue, superseded);
    g_desktop->event_queue.push_back(std::move(fragment));
    // One callback serves the whole burst: 50 events queued before the loop turns schedule a
    // single flush.
    if (!g_desktop->flush_scheduled) {
        g_desktop->flush_scheduled = true;
        // Adding a source is allowed from other threads, and the callback still runs on the main
        // loop. The default priority puts it ahead of ordinary idle work.
        g_idle_add_full(G_PRIORITY_DEFAULT, flush_events, nullptr, nullptr);
    }
}

void queue_event_text(std::string name, std::string payload_text) {
    std::string fragment = event_fragment(name, payload_text);
    payload_text = std::string();  // the text can be large: gone before the lock is taken
    std::lock_guard lock(g_desktop->event_mutex);
    push_fragment(std::move(fragment));
}

// From the loopback server when it runs (`base`): the app's scheme feeds a page in small pieces.
std::string state_address(const std::string& base, std::size_t index, std::uint64_t serial) {
    // For index 2 and serial 17 the address ends in "2?17". Only the index selects the text; the
    // serial makes each version's address different.
    return (base.empty() ? std::string(kStatePath) : base + std::string(kStateRoute)) +
           std::to_string(index) + "?" + std::to_string(serial);
}

// The text is kept as the newest of its name, the event carries only its address: the main loop never
// hands a large text to a web view, and each page reads it off its own main thread. A small change from
// the text the pages hold travels in the event itself, and a page holding that text needs no fetch.
void queue_state_event(std::string name, std::string payload_text) {
    // Shared, so that the slot, a running request and a comparison in state_envelope can hold the
    // same text without copying it.
    auto text = std::make_shared<const std::string>(std::move(payload_text));
    const std::string base = media_base_url();
    std::lock_guard order(g_desktop->state_order_mutex);
    StateCopy held;
    std::uint64_t serial = 0;
    std::size_t index = 0;
    {
        std::lock_guard lock(g_desktop->event_mutex);
        auto& states = g_desktop->states;
        auto slot = std::find_if(states.begin(), states.end(),
                                 [&](const StateSlot& state) { return state.name == name; });
        // A name seen for the first time gets a slot with empty copies, which leaves no earlier
        // text to make a change from.
        if (slot == states.end()) slot = states.insert(states.end(), StateSlot{name, {}, {}});
        // Suppose the pages hold serial 4 and the fragment of 5 is still queued when 6 arrives.
        // That fragment will be replaced, so the pages never see 5, and the change to 6 must start
        // from `before_queued`, which is 4. With nothing queued they have been sent `newest`, and
        // the change starts there.
        held = holds_fragment_of(g_desktop->event_queue, name) ? slot->before_queued : slot->newest;
        serial = ++g_desktop->state_serial;
        index = std::size_t(slot - states.begin());
    }
    // Made unlocked: the text can be large. A fragment delivered meanwhile only costs its pages a fetch.
    StateStep step = step_from(held, std::move(text), serial);
    const std::string address = state_address(base, index, serial);
    std::string fragment =
        state_fragment(name, address, serial, step.change ? &*step.change : nullptr, held.serial);
    std::lock_guard lock(g_desktop->event_mutex);
    // Looked up again by index, since references into the vector are not kept across the unlocked
    // part. The index still holds because slots are only appended.
    StateSlot& slot = g_desktop->states[index];
    slot.newest = std::move(step.copy);
    // The base is kept for as long as this fragment waits, in case another text replaces it too.
    // If a flush came in between, the base no longer matches what the pages hold, and they fetch
    // the text.
    slot.before_queued = std::move(held);
    push_fragment(std::move(fragment), name);
}

// Answers a request for a state's text with the newest version, even when the address was made for
// an older one; the serial goes along so that the reader knows what it received.
ServedState state_text(std::string_view index_text) {
    std::size_t index = 0;
    const auto [end, failure] =
        std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
    // The whole text must be a number: "3" is accepted, while "3x" and an empty text get an empty
    // answer, as does an index past the last slot.
    if (failure != std::errc() || end != index_text.data() + index_text.size()) return {};
    std::lock_guard lock(g_desktop->event_mutex);
    if (index >= g_desktop->states.size()) return {};
    const StateCopy& newest = g_desktop->states[index].newest;
    return {newest.text, newest.serial};
}

void queue_event(std::string name, Json payload) {
    queue_event_text(std::move(name), dump_compact(payload));
}

// ---- replies --------------------------------------------------------------------------------

// {"bytes":[…]}: a raw answer, which the page's bridge turns into an ArrayBuffer.
std::string bytes_envelope(const Json::binary_t& bytes) {
    std::string text;
    // The fixed parts are 10 and 2 characters, and a byte takes at most three digits and a comma.
    // The bytes 0 and 255 reserve 20 and use 17, as {"bytes":[0,255]}.
    text.reserve(12 + bytes.size() * 4);
    text += "{\"bytes\":[";
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ',';
        auto end = std::to_chars(digits, digits + sizeof digits, unsigned(bytes[i])).ptr;
        text.append(digits, end);
    }
    text += "]}";
    return text;
}

// A large answer that is a state's newest text (get_library right after the list's event) goes as
// that state's address: the page reads it off its main thread, or already holds it.
std::optional<std::string> state_envelope(std::string_view answer_text) {
    constexpr std::size_t kWorthAnAddress = 64 * 1024;
    // Below 65536 bytes the answer is sent as it is, without looking at the states.
    if (answer_text.size() < kWorthAnAddress) return std::nullopt;
    std::string name;
    std::shared_ptr<const std::string> text;
    std::uint64_t serial = 0;
    std::size_t index = 0;
    {
        std::lock_guard lock(g_desktop->event_mutex);
        for (; index < g_desktop->states.size(); ++index) {
            const StateSlot& state = g_desktop->states[index];
            // Sizes are compared under the lock because that is cheap. The full comparison comes
            // after it, on the shared text, so queueing threads do not wait for it. Only the first
            // state of equal size is tried; if its text differs, the answer simply goes whole.
            if (!state.newest.text || state.newest.text->size() != answer_text.size()) continue;
            name = state.name;
            text = state.newest.text;
            serial = state.newest.serial;
            break;
        }
    }
    if (!text || *text != answer_text) return std::nullopt;
    // The serial travels as text and the bridge turns it back into a number. A page that already
    // holds this serial or a newer one answers from its own list.
    return dump_compact(Json{{"state", Json::array({name, state_address(media_base_url(), index, serial),
                                                    std::to_string(serial)})}});
}

std::string reply_text(const Result<Json>& result) {
    if (result) {
        // An answer that was already written as JSON text is wrapped as it stands, which saves
        // building and writing its tree again. Only such answers can go as a state's address.
        if (const auto written = written_answer_text(result.value())) {
            if (auto by_address = state_envelope(*written)) return std::move(*by_address);
            return std::string(R"({"value":)").append(*written).append("}");
        }
    }
    // Binary values are handled before the general case because JSON text has no form for them.
    if (result && result.value().is_binary()) return bytes_envelope(result.value().get_binary());
    return dump_compact(result ? Json{{"value", result.value()}} : Json{{"error", result.error_text()}});
}

// Main thread only, and once per reply: it gives back the two references that make_reply took, so
// a second call would release them twice.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
    // WebKit's own references end with the signal handler, while the answer may come much later,
    // for example after a dialog. These keep the reply and its context alive until send_reply.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    return Reply([reply, context](Result<Json> result) {
        // WebKit objects may be used only on the main thread. When the answer comes from there it
        // is sent directly, without another turn of the loop.
        if (runtime::on_main_thread()) {
            send_reply(reply, context, reply_text(result));
            return;
        }
        // A large answer is written out here, off the main thread, which only hands the text over.
        runtime::post_to_main(
            [reply, context, text = reply_text(result)] { send_reply(reply, context, text); });
    });
}

UserError not_allowed(std::string_view name) {
    return error("Command " + std::string(name) + " not allowed by ACL");
}

// ---- windows --------------------------------------------------------------------------------

Window* create_window(const WindowSpec& spec);

std::string absolute_page_url(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    std::string path = url.empty() || url.front() != '/' ? "/" + url : url;
    return "app://localhost" + path;
}

int json_int(const Json& args, const char* key, int fallback) {
    auto it = args.find(key);
    // A missing or non-numeric value gives the fallback; a fraction is cut, so 800.5 becomes 800.
    return it != args.end() && it->is_number() ? it->get<int>() : fallback;
}

std::string json_text(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Picked files may be shown in the page (previews, uploads): they join the media scope.
void allow_picked(const Json& picked) {
    // A single path comes as text and several as an array; another kind of value, such as null,
    // adds nothing to the scope.
    if (picked.is_string()) allow_media_file(picked.get<std::string>());
    if (picked.is_array())
        for (const auto& path : picked)
            if (path.is_string()) allow_media_file(path.get<std::string>());
}

// Carries out the operations that can be answered at once. The capability has been checked by
// handle_message before this is reached. For calls that return nothing, the comma expression makes
// the call and then answers null.
Result<Json> run_window_operation(Window& window, const std::string& operation, const Json& args) {
    GtkWindow* gtk = GTK_WINDOW(window.window);
    if (operation == "window|label") return Json(window.label);
    if (operation == "window|minimize") return gtk_window_iconify(gtk), Json(nullptr);
    if (operation == "window|unminimize") return gtk_window_deiconify(gtk), Json(nullptr);
    if (operation == "window|maximize") return gtk_window_maximize(gtk), Json(nullptr);
    if (operation == "window|unmaximize") return gtk_window_unmaximize(gtk), Json(nullptr);
    if (operation == "window|is_maximized") return Json(bool(gtk_window_is_maximized(gtk)));
    if (operation == "window|toggle_maximize") {
        if (gtk_window_is_maximized(gtk))
            gtk_window_unmaximize(gtk);
        else
            gtk_window_maximize(gtk);
        return Json(nullptr);
    }
    if (operation == "window|set_focus") return gtk_window_present(gtk), Json(nullptr);
    if (operation == "window|close") return gtk_window_close(gtk), Json(nullptr);
    // Unlike close, this skips the delete-event handler. It runs on_destroy, which erases this
    // Window, so `window` must not be read after the call.
    if (operation == "window|destroy") return gtk_widget_destroy(window.window), Json(nullptr);
    if (operation == "window|start_dragging") {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        // The page's message carries no pointer position, so it is asked from the display's
        // default seat. Without a pointer the request is answered and nothing moves.
        if (pointer) {
            gint x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            gtk_window_begin_move_drag(gtk, 1, x, y, GDK_CURRENT_TIME);
        }
        return Json(nullptr);
    }
    if (operation == "webview|labels") {
        Json labels = Json::array();
        for (const auto& [label, w] : g_desktop->windows) labels.push_back(label);
        return labels;
    }
    if (operation == "webview|create") {
        WindowSpec spec;
        spec.label = json_text(args, "label");
        if (spec.label.empty()) return error("Falha ao abrir popout: \"label\"");
        // Labels are the keys of the window map, so a label in use brings its window forward and
        // is not created again; `created` tells the page which of the two happened.
        if (Window* existing = find_window(spec.label)) {
            present_window(existing->label);
            return Json{{"created", false}};
        }
        spec.url = absolute_page_url(json_text(args, "url"));
        spec.title = json_text(args, "title");
        spec.width = json_int(args, "width", 1280);
        spec.height = json_int(args, "height", 800);
        spec.min_width = json_int(args, "minWidth", 600);
        spec.min_height = json_int(args, "minHeight", 400);
        create_window(spec);
        return Json{{"created", true}};
    }
    if (operation == "autostart|enable") return detail::to_answer(enable_autostart());
    if (operation == "autostart|disable") return detail::to_answer(disable_autostart());
    if (operation == "autostart|is_enabled") return Json(autostart_enabled());
    if (operation == "opener|open_url") return detail::to_answer(opener::open_url(json_text(args, "url")));
    if (operation == "opener|reveal") return detail::to_answer(opener::reveal_path(json_text(args, "path")));
    if (operation == "dialog|message")
        return show_message_dialog(gtk, json_text(args, "text")), Json(nullptr);
    return error("Command " + operation + " not found");
}

// Operations that answer later (dialogs waiting for the user) take the reply; the rest answer at once.
void run_shell_operation(Window& window, const std::string& operation, const Json& args, Reply reply) {
    GtkWindow* gtk = GTK_WINDOW(window.window);
    // The callbacks hold their own copy of the reply, because this function returns before the
    // user has chosen.
    if (operation == "dialog|confirm")
        return ask_confirmation(gtk, json_text(args, "text"), [reply](bool yes) { reply.answer(Json(yes)); });
    if (operation == "dialog|open")
        return pick_file_to_open(gtk, args, [reply](Json picked) {
            allow_picked(picked);
            reply.answer(std::move(picked));
        });
    // The chosen path is answered but does not join the media scope, unlike a path picked for
    // opening.
    if (operation == "dialog|save")
        return pick_file_to_save(gtk, args, [reply](Json picked) { reply.answer(std::move(picked)); });
    reply.answer(run_window_operation(window, operation, args));
}

void handle_message(Window& window, const Json& message, Reply reply) {
    std::string op = message.value("op", "");
    // Worked out for each message from the window's label and the page it shows now, so a window
    // that moves to another page does not keep the earlier page's rights.
    Capability capability = capability_for(window.label, page_uri(window));
    if (op == "ready") {
        // Set before the held events go out. Both this and flush_events run on the main thread, so
        // no newer batch can slip in between and overtake them.
        window.bridge_ready = true;
        auto held = std::move(window.held);
        // A moved-from vector has no guaranteed content; clearing it makes the list empty for the
        // next document.
        window.held.clear();
        deliver_batch(window, held);
        reply.answer(Json(nullptr));
        return;
    }
    if (op == "invoke") {
        std::string name = message.value("cmd", "");
        if (!allows_core_commands(capability)) return reply.answer(not_allowed(name));
        auto args = message.find("args");
        Invocation call{name, args != message.end() ? *args : Json::object(), window.label, reply};
        // The handler gets its own copy of the reply and may answer later. A false result means
        // that it does not know the command, and the answer is then given here.
        if (!g_desktop->config.on_invoke(std::move(call)))
            reply.answer(error("Command " + name + " not found"));
        return;
    }
    if (op == "emit") {
        if (!allows_shell_operation(capability, "event|emit")) return reply.answer(not_allowed("event|emit"));
        auto payload = message.find("payload");
        // A missing payload is sent as null, so listeners still receive the event.
        emit_event(message.value("event", ""), payload != message.end() ? *payload : Json(nullptr));
        reply.answer(Json(nullptr));
        return;
    }
    if (op == "shell") {
        std::string operation = message.value("cmd", "");
        if (!allows_shell_operation(capability, operation)) return reply.answer(not_allowed(operation));
        auto args = message.find("args");
        run_shell_operation(window, operation, args != message.end() ? *args : Json::object(), reply);
        return;
    }
    reply.answer(error("unknown bridge message"));
}

// Refused before any copy of the tree: nesting beyond the records' own limit would overflow the stack
// of every recursive walk that follows, and a huge message would be kept whole.
Result<Json> read_bridge_message(std::string_view text) {
    // The size is checked before parsing, so a refused message costs no tree. The shift turns the
    // limit into 256 MiB for the message.
    if (text.size() > kMaxBridgeMessageBytes)
        return error("Mensagem recusada: maior que " + std::to_string(kMaxBridgeMessageBytes >> 20) + " MiB");
    auto message = records::parse_json(text);
    if (!message) {
        // The nesting failure is recognised by the start of the parser's message; a change to that
        // wording would turn this answer into the general one.
        if (message.error_text().starts_with("recursion limit exceeded"))
            return error("Mensagem recusada: aninhada em mais de " + std::to_string(records::kMaxJsonDepth) +
                         " níveis");
        return error("invalid bridge message");
    }
    // handle_message looks members up by name, which needs an object; an array or a bare value
    // stops here.
    if (!message->is_object()) return error("invalid bridge message");
    return message;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw_reply,
                           gpointer label_ptr) {
    // Signals carry the label and not a Window pointer, so a message that arrives after the
    // window's record is gone finds nothing and gets an error.
    const std::string& label = *static_cast<std::string*>(label_ptr);
    // Made first, so that each of the paths below has something to answer with. Returning TRUE
    // tells WebKit that the reply is taken care of, even when it comes later.
    Reply reply = make_reply(raw_reply, jsc_value_get_context(value));
    Window* window = find_window(label);
    if (window == nullptr || !jsc_value_is_string(value)) {
        reply.answer(error("invalid bridge message"));
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    auto message = read_bridge_message(text);
    // The tree owns its strings, so the message text can be released before the message is
    // handled.
    g_free(text);
    if (!message) {
        reply.answer(std::move(message).error());
        return TRUE;
    }
    handle_message(*window, *message, reply);
    return TRUE;
}

// ---- navigation -----------------------------------------------------------------------------

// Only the program's own pages load in its windows: another origin would get the bridge, the media
// address and its token. A blank page is where automation windows start.
bool is_own_page(std::string_view uri) {
    return is_app_page(uri) || uri == "about:blank";
}

void open_in_browser(const std::string& uri) {
    if (opener::is_openable_url(uri)) (void)opener::open_url(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A request for a new window opens none in the program. After a user's click or key the
        // address goes to the browser; one made by a script alone is dropped.
        if (uri && webkit_navigation_action_is_user_gesture(action)) open_in_browser(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        // Only the response for the page itself is held to this rule, so frames and other
        // resources pass on to WebKit's default decision.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !is_own_page(uri ? uri : "")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer label_ptr) {
    Window* window = find_window(*static_cast<std::string*>(label_ptr));
    if (window == nullptr) return;
    // Frames may show other origins (the embedded players); the page itself may not. Web links of the
    // program's pages reach the browser through the bridge script.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
        // A redirect is checked too, since one of the program's own addresses could lead to
        // another origin after the start.
        const char* uri = webkit_web_view_get_uri(view);
        if (!is_own_page(uri ? uri : "")) webkit_web_view_stop_loading(view);
        return;
    }
    // A new document has its own bridge, which announces itself again.
    if (event == WEBKIT_LOAD_COMMITTED) window->bridge_ready = false;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer label_ptr) {
    std::string label = *static_cast<std::string*>(label_ptr);
    if (g_desktop->config.on_window_event)
        g_desktop->config.on_window_event(label, WindowEvent::CloseRequested);
    return FALSE;  // the close goes ahead
}

void on_destroy(GtkWidget*, gpointer label_ptr) {
    // Copied, because the string belongs to the signal's closure, and the label is still needed
    // after the record is erased.
    std::string label = *static_cast<std::string*>(label_ptr);
    // Erased before the handler is told, so window_labels and find_window no longer show the
    // window when it reacts to Destroyed.
    g_desktop->windows.erase(label);
    if (g_desktop->config.on_window_event) g_desktop->config.on_window_event(label, WindowEvent::Destroyed);
}

// A page or the driver closing the view goes through the same close request as the user.
void on_view_close(WebKitWebView* view, gpointer) {
    gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))));
}

Window* create_window(const WindowSpec& spec) {
    auto window = std::make_unique<Window>();
    window->label = spec.label;
    // One string shared by this window's signal handlers. It is deleted with the closure of the
    // "destroy" handler connected further down.
    auto* label_ptr = new std::string(spec.label);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge and the media address with its token reach only the program's own pages.
    static const gchar* const own_pages[] = {"app://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    // Written as JSON, which puts the address in quotes and escapes it, so it is a valid
    // JavaScript string.
    std::string media = "window.__qvMediaBase = " + dump_compact(Json(media_base_url())) + ";";
    // Inserted without quoting, so the configured text must itself be a JavaScript expression.
    if (!g_desktop->config.page_service_urls.empty())
        media += "window.__qvServiceUrls = " + g_desktop->config.page_service_urls + ";";
    WebKitUserScript* media_script =
        webkit_user_script_new(media.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    // Added ahead of the bridge, which reads window.__qvMediaBase once while it starts; in the
    // other order fileUrl would build addresses without a base.
    webkit_user_content_manager_add_script(content, media_script);
    webkit_user_script_unref(media_script);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (const std::string font = interface_font_style_sheet(); !font.empty()) {
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(font.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_USER, own_pages, nullptr);
        webkit_user_content_manager_add_style_sheet(content, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    // Connected before the handler is registered, so no message can come in while nobody listens.
    g_signal_connect(content, "script-message-with-reply-received::bridge", G_CALLBACK(on_bridge_message),
                     label_ptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bridge", nullptr);
    if (g_desktop->config.automation) {
        // A bare echo, the baseline the bridge benchmark measures against.
        g_signal_connect(content, "script-message-with-reply-received::echo",
                         G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                             // Answered inside the signal, so no references are needed, unlike in
                             // make_reply.
                             webkit_script_message_reply_return_value(reply, value);
                             return TRUE;
                         }),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    }

    // The player starts playback once its source is attached, after the click that opened it.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // The context, the content manager and the automation flag can be set only while the view is
    // constructed. The view takes its own references, so the local ones are released right after.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_desktop->context,
                                                "user-content-manager", content, "website-policies", policies,
                                                "is-controlled-by-automation",
                                                gboolean(g_desktop->config.automation), nullptr));
    g_object_unref(policies);
    g_object_unref(content);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), label_ptr);
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), label_ptr);
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), nullptr);
    // Dropped files reach only the page they were dropped on.
    watch_file_drops(GTK_WIDGET(window->view), [label = spec.label](const std::string& event, Json payload) {
        // The label is looked up at the time of the drop, since the window may be gone by then. A
        // drop on a page whose bridge is not up is discarded, not held.
        Window* target = find_window(label);
        if (target && target->bridge_ready)
            deliver_batch(*target, {event_fragment(event, dump_compact(payload))});
    });

    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk = GTK_WINDOW(window->window);
    gtk_window_set_application(gtk, g_desktop->app);
    gtk_window_set_title(gtk, spec.title.c_str());
    gtk_window_set_default_size(gtk, spec.width, spec.height);
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(gtk, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
    // There is no system title bar; moving, minimizing and closing come from the page through the
    // window operations.
    gtk_window_set_decorated(gtk, FALSE);
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), label_ptr);
    // The last argument before the flags is called when GTK discards the closure, and this frees
    // the shared label.
    g_signal_connect_data(
        window->window, "destroy", G_CALLBACK(on_destroy), label_ptr,
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));

    Window* raw = window.get();
    // Stored before loading starts, because on_load_changed finds the window through the map. The
    // label must not be in use, or the earlier record would be replaced while its widgets are
    // still open.
    g_desktop->windows[spec.label] = std::move(window);
    webkit_web_view_load_uri(raw->view, spec.url.c_str());
    gtk_widget_show_all(raw->window);
    gtk_window_present(gtk);
    return raw;
}

// ---- the app scheme -------------------------------------------------------------------------

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, failure);
    g_error_free(failure);
}

// The body is shared, not copied: a state text stays alive until the page has read it.
void finish_with(WebKitURISchemeRequest* request, std::shared_ptr<const std::string> body, int status,
                 const std::string& content_type, SoupMessageHeaders* headers = nullptr) {
    // The stream and the response hold their own references to the bytes, so the local ones are
    // released at the end while the body lives on until it has been read.
    GBytes* bytes = shared_bytes(std::move(body));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Answers each request for an app address. The reader script and the state texts are matched
// first, and what remains is looked up among the interface's assets.
void on_app_scheme(WebKitURISchemeRequest* request, gpointer) {
    const char* given = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = given ? given : "/";
    if (path == kStateReaderPath)
        return finish_with(request, std::make_shared<const std::string>(state_reader_script()), 200,
                           "text/javascript");
    if (path.starts_with(kStatePath)) {
        // What follows the prefix is the index; the serial after "?" is not part of the path. An
        // unknown index or a slot without text is reported as not found.
        auto state = state_text(path.substr(kStatePath.size()));
        if (!state.text) return finish_not_found(request);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // The text may be newer than the address asked for. With its real serial the reader can
        // skip the event for that version and accept the next change made from it.
        soup_message_headers_append(headers, kStateSerialHeader.data(), std::to_string(state.serial).c_str());
        return finish_with(request, std::move(state.text), 200, "application/json", headers);
    }
    auto asset = load_ui_asset(path);
    int status = 200;
    if (!asset) {
        // The error page is sent as a normal body with status 404; if that asset is missing too,
        // the request fails.
        asset = load_ui_asset("/404.html");
        status = 404;
    }
    if (!asset) return finish_not_found(request);
    auto body = std::make_shared<const std::string>(std::move(asset->bytes));
    SoupMessageHeaders* headers = nullptr;
    if (asset->content_type.starts_with("text/html")) {
        headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // Made for each HTML response from the body being sent, since its inline scripts are
        // allowed by hash. It has to come before the body is moved into the response.
        const std::string policy = content_security_policy(
            *body, origin_of(media_base_url()), g_desktop->config.embed_origin,
            g_desktop->config.platform_media_origins, g_desktop->config.connect_origins);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    finish_with(request, std::move(body), status, asset->content_type, headers);
}

// ---- automation (WebKitWebDriver) -----------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    Window* main = find_window("main");
    // The driver's first request gets the main window that is already open. Later ones, or a first
    // one made while no main window exists, get a new blank window numbered from automation-1.
    if (main && !g_desktop->automation_main_handed) {
        g_desktop->automation_main_handed = true;
        return main->view;
    }
    WindowSpec spec;
    spec.label = "automation-" + std::to_string(++g_desktop->automation_windows);
    spec.url = "about:blank";
    spec.title = product::kName;
    return create_window(spec)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, product::kName);
    webkit_application_info_set_version(info, 1, 31, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// ---- start ----------------------------------------------------------------------------------

void on_activate(GtkApplication*, gpointer) {
    // Activation can be signalled more than once, while the scheme, the servers and the main
    // window must be set up a single time.
    static bool activated = false;
    if (activated) return;
    activated = true;
    g_desktop->context = webkit_web_context_get_default();
    // Registered before a view exists, because the first page is loaded through this scheme.
    webkit_web_context_register_uri_scheme(g_desktop->context, "app", on_app_scheme, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(g_desktop->context);
    // Pages of the scheme count as a secure context, and cross-origin requests to it follow the
    // CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    if (g_desktop->config.automation) {
        webkit_web_context_set_automation_allowed(g_desktop->context, TRUE);
        g_signal_connect(g_desktop->context, "automation-started", G_CALLBACK(on_automation_started),
                         nullptr);
    }
    // Started before the first window, because create_window writes the media address into the
    // page's script and does not update it later.
    start_media_server();
    serve_states(state_text);
    create_window(g_desktop->config.main_window);
    // Called last, so the handler already finds the main window and the servers.
    if (g_desktop->config.on_ready) g_desktop->config.on_ready();
}

}  // namespace

// Takes the user's language and formats but keeps numbers in the "C" form, so 1.5 is read and
// written with a point even where the locale uses a comma. GTK would otherwise set the locale
// again as it starts and undo this, so the call must come before run_desktop.
void adopt_user_locale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    gtk_disable_setlocale();
}

// Blocks until the application ends and returns its exit status. The calling thread becomes the
// main thread, which replies rely on to decide where they may be sent.
int run_desktop(DesktopConfig config) {
    runtime::mark_main_thread();
    g_desktop = new Desktop();
    g_desktop->config = std::move(config);
    // Installed only once g_desktop exists, since each sink locks a mutex inside it. Events
    // emitted before the loop starts wait in the queue.
    set_event_sink(queue_event);
    set_event_text_sink(queue_event_text);
    set_state_event_sink(queue_state_event);
    // The single-instance decision is ours (taken before any store is touched), so GTK stays non-unique.
    g_desktop->app = gtk_application_new(g_desktop->config.app_id.c_str(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(g_desktop->app, "activate", G_CALLBACK(on_activate), nullptr);
    // GTK receives just a program name, so the real command line is not parsed a second time here.
    char program[] = "quorvanto";
    char* argv[] = {program, nullptr};
    return g_application_run(G_APPLICATION(g_desktop->app), 1, argv);
}

// Labels come in the map's alphabetical order; before run_desktop the list is empty.
std::vector<std::string> window_labels() {
    std::vector<std::string> labels;
    if (g_desktop)
        for (const auto& [label, window] : g_desktop->windows) labels.push_back(label);
    return labels;
}

// Asks for the close as the user would, so CloseRequested is reported first. An unknown label does
// nothing.
void close_window(const std::string& label) {
    if (!g_desktop) return;
    if (Window* window = find_window(label)) gtk_window_close(GTK_WINDOW(window->window));
}

void maximize_window(const std::string& label) {
    if (!g_desktop) return;
    if (Window* window = find_window(label)) gtk_window_maximize(GTK_WINDOW(window->window));
}

void present_window(const std::string& label) {
    if (!g_desktop) return;
    Window* window = find_window(label);
    if (window == nullptr) return;
    GtkWindow* gtk = GTK_WINDOW(window->window);
    // A minimized window is restored and a hidden one shown before it is presented, so asking for
    // an open window brings it back from either condition.
    gtk_window_deiconify(gtk);
    gtk_widget_show(window->window);
    gtk_window_present(gtk);
}

}  // namespace qv::desktop
