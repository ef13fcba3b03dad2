#include "support/file_manager_standin.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "process/spawn.h"

namespace qv::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// GDBus checks incoming calls against this description and refuses unknown methods or other
// argument types before on_call sees them. The three methods take the same arguments, so one
// unpacking serves them all.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

struct PrivateSessionBus::Daemon {
    // The output handler runs on the child's own thread for as long as the daemon runs.
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<std::string> first_line;
    // Declared after the mutex, the condition and the line, so it is destroyed before them; its
    // output handler uses all three.
    std::optional<process::RunningChild> child;
    std::optional<std::string> previous;
};

PrivateSessionBus::PrivateSessionBus() : m_daemon(std::make_unique<Daemon>()) {
    Daemon& daemon = *m_daemon;
    // --nofork keeps the daemon in the process started here, so kill() and wait() reach it;
    // descriptor 1 is the stdout that the sink below reads.
    process::SpawnOptions run{.program = "/usr/bin/dbus-daemon",
                              .args = {"--session", "--nofork", "--nopidfile", "--print-address=1"}};
    run.stdout_sink = process::OutputSink::lines([&daemon](std::string line) {
        std::lock_guard lock(daemon.mutex);
        // Later output must not replace the address.
        if (!daemon.first_line) daemon.first_line = std::move(line);
        daemon.ready.notify_all();
    });
    auto started = process::start_child(std::move(run));
    if (!started) fail("dbus-daemon: " + started.error_text());
    m_daemon->child.emplace(std::move(started).value());
    {
        std::unique_lock lock(daemon.mutex);
        // Generous: only a daemon that never prints its address ends here.
        if (!daemon.ready.wait_for(lock, std::chrono::minutes(2),
                                   [&] { return daemon.first_line.has_value(); }))
            fail("dbus-daemon printed no address");
        m_address = *daemon.first_line;
    }
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) m_daemon->previous = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

// The variable is put back first, so it stops naming this bus before the daemon is killed; wait()
// then collects the ended child.
PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon->previous)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_daemon->previous->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_daemon->child->kill();
    m_daemon->child->wait();
}

// The mutex guards the recorded calls. The service thread sets connection and registration before
// it reports its start, and the destructor reads them after joining that thread.
struct FileManagerStandIn::Service {
    mutable std::mutex mutex;
    std::vector<Call> calls;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    std::thread thread;

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* service = static_cast<Service*>(self);
        const gchar** uris = nullptr;
        const gchar* startup_id = nullptr;
        // The format allocates only the array, which g_free releases; the strings stay owned by
        // the parameters and are copied into the Call.
        g_variant_get(parameters, "(^a&s&s)", &uris, &startup_id);
        Call call{method, {}, startup_id};
        for (const gchar** uri = uris; uri && *uri; ++uri) call.uris.emplace_back(*uri);
        g_free(uris);
        {
            // Stored before the reply goes out, so a caller that waited for its answer finds the
            // call in calls().
            std::lock_guard lock(service->mutex);
            service->calls.push_back(std::move(call));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

// The thread does the connecting and reports through locals of this constructor, which waits for
// started and aborts if failure holds a text.
FileManagerStandIn::FileManagerStandIn(const std::string& bus_address)
    : m_service(std::make_unique<Service>()) {
    Service& service = *m_service;
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    std::string failure;
    service.context = g_main_context_new();
    service.loop = g_main_loop_new(service.context, FALSE);
    service.thread = std::thread([&, address = bus_address] {
        // GDBus delivers an object's calls to the context that was the thread default at
        // registration, so this has to come first.
        g_main_context_push_thread_default(service.context);
        GError* error = nullptr;
        service.connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (service.connection) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            static const GDBusInterfaceVTable vtable{&Service::on_call, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so whoever sees the name
            // owned also finds the object behind it.
            service.registration =
                g_dbus_connection_register_object(service.connection, "/org/freedesktop/FileManager1",
                                                  node->interfaces[0], &vtable, &service, nullptr, &error);
            g_dbus_node_info_unref(node);
        }
        if (service.registration != 0) {
            GVariant* reply = g_dbus_connection_call_sync(
                service.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
            guint32 answer = 0;
            if (reply) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            // Without a reply the answer stays 0 and this text is set too, but the D-Bus error
            // then replaces it.
            if (answer != 1 && failure.empty()) failure = "the name is owned by someone else";
        }
        if (error) failure = error->message;
        g_clear_error(&error);
        // The constructor's locals are gone once it has been told; decide before telling it.
        const bool serve = failure.empty();
        {
            // Notifying under the lock keeps the condition alive: the constructor cannot leave its
            // wait and destroy it before the lock is released.
            std::lock_guard lock(mutex);
            started = true;
            ready.notify_all();
        }
        if (serve) g_main_loop_run(service.loop);
        g_main_context_pop_thread_default(service.context);
    });
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return started; });
    if (!failure.empty()) fail("FileManager1 stand-in: " + failure);
}

FileManagerStandIn::~FileManagerStandIn() {
    Service& service = *m_service;
    // Queued on the service's own context, so it also ends a loop that has not begun to run yet.
    g_main_context_invoke(
        service.context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        service.loop);
    // After the join no on_call can run, so the object, the connection and the context can be
    // taken down in that order.
    service.thread.join();
    if (service.registration) g_dbus_connection_unregister_object(service.connection, service.registration);
    if (service.connection) {
        g_dbus_connection_close_sync(service.connection, nullptr, nullptr);
        g_object_unref(service.connection);
    }
    g_main_loop_unref(service.loop);
    g_main_context_unref(service.context);
}

std::vector<FileManagerStandIn::Call> FileManagerStandIn::calls() const {
    std::lock_guard lock(m_service->mutex);
    // A copy, because the service thread may append as soon as the lock is released.
    return m_service->calls;
}

void FileManagerStandIn::clear() {
    std::lock_guard lock(m_service->mutex);
    m_service->calls.clear();
}

}  // namespace qv::testing
