/*
 * Lets one process per app id own a session-bus name and has later launches run a callback in it.
 * claim_single_instance() registers an object, asks the bus for the name and then either keeps
 * serving or calls the same method on the current owner. The g_ pointers carry the callback, the
 * connection and the name from the claim to on_method_call() and release_single_instance(), so a
 * release without a successful claim does nothing.
 */
#include "desktop/single_instance.h"

#include <gio/gio.h>
#include <unistd.h>

#include <vector>

namespace qv::desktop {

namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
// The argument types must match the "(ass)" tuple that claim_single_instance() sends: GDBus checks
// incoming calls against this description and refuses a mismatch.
constexpr const char* kIntrospection =
    "<node><interface name='org.SingleInstance.DBus'><method name='ExecuteCallback'>"
    "<arg type='as' name='args' direction='in'/><arg type='s' name='cwd' direction='in'/>"
    "</method></interface></node>";

std::function<void()>* g_on_second_instance = nullptr;
GDBusConnection* g_owner_bus = nullptr;
std::string* g_owned_name = nullptr;

// The callback runs before the reply is sent, so the calling launch waits for it, up to the 5 s
// limit of its own call. The nullptr result is sent as an empty tuple.
void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "ExecuteCallback") == 0 && g_on_second_instance) (*g_on_second_instance)();
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

void release_single_instance() {
    if (!g_owner_bus || !g_owned_name) return;
    // A synchronous call, so the bus has dealt with the request before the caller goes on; the
    // wait ends after 2 s at the latest.
    GVariant* reply = g_dbus_connection_call_sync(
        g_owner_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", g_owned_name->c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_flush_sync(g_owner_bus, nullptr, nullptr);
}

// Object path elements allow only letters, digits and "_", while bus names may hold "-":
// "org.my-app.X" becomes "/org/my_app/X".
std::string object_path_for_bus_name(const std::string& bus_name) {
    std::string path = "/";
    for (char c : bus_name) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

InstanceRole claim_single_instance(const std::string& app_id, int argc, char** argv,
                                   std::function<void()> on_second_instance) {
    GError* failure = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (bus == nullptr) {
        g_clear_error(&failure);
        return InstanceRole::NoBus;
    }
    std::string bus_name = app_id + ".SingleInstance";
    std::string path = object_path_for_bus_name(bus_name);

    // Serve the method before taking the name, so no hand-over can arrive unanswered.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    g_on_second_instance = new std::function<void()>(std::move(on_second_instance));
    guint registration = g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &kVTable,
                                                           nullptr, nullptr, nullptr);
    // The registration keeps its own reference to the interface description, so the node can go
    // now.
    g_dbus_node_info_unref(node);

    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (reply == nullptr) {
        g_clear_error(&failure);
        g_dbus_connection_unregister_object(bus, registration);
        return InstanceRole::NoBus;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // With DO_NOT_QUEUE a name held by another process is answered at once with 3 and falls
    // through to the hand-over; without the flag this process would join the queue for the name.
    if (answer == 1 /* primary owner */ || answer == 4 /* already owner */) {
        g_owner_bus = bus;
        g_owned_name = new std::string(bus_name);
        return InstanceRole::Primary;
    }

    g_dbus_connection_unregister_object(bus, registration);
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
    for (int i = 0; i < argc; ++i) g_variant_builder_add(&args, "s", argv[i]);
    std::vector<char> cwd(4096);
    const char* folder = getcwd(cwd.data(), cwd.size()) ? cwd.data() : "";
    // Building the tuple consumes `args`, so the builder needs no clearing. Path and method are
    // the ones the owner registered, since both sides derive them from the same app id.
    GVariant* done = g_dbus_connection_call_sync(bus, bus_name.c_str(), path.c_str(), kInterface,
                                                 "ExecuteCallback", g_variant_new("(ass)", &args, folder),
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &failure);
    if (done) g_variant_unref(done);
    g_clear_error(&failure);
    return InstanceRole::HandedOver;
}

}  // namespace qv::desktop
