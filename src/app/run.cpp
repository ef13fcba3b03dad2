#include "app/run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/command_rows.h"
#include "app/context.h"
#include "app/managed_states.h"
#include "app/setup.h"
#include "base/automation.h"
#include "base/json.h"
#include "base/product.h"
#include "base/service_urls.h"
#include "desktop/csp.h"
#include "desktop/desktop.h"
#include "desktop/single_instance.h"
#include "embed_server/embed_server.h"
#include "kick_chat/registry.h"
#include "library/operations.h"
#include "settings/app_config.h"
#include "shell/dispatcher.h"
#include "shell/window_events.h"

namespace qv {

namespace {

[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// The context is built on its own thread with an 8 MiB stack; the caller waits for it.
AppContext build_context_on_big_stack() {
    struct Job {
        std::optional<AppContext> context;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
    pthread_t thread;
    int failed = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            static_cast<Job*>(data)->context = build_app_context();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (failed) fatal("unable to create thread with 8MiB stack");
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

}  // namespace

void run(int argc, char** argv) {
    desktop::adopt_user_locale();
    signal(SIGPIPE, SIG_IGN);
    const bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
    set_automation_mode(automation);
    if (automation) apply_service_url_overrides(std::getenv("QV_SERVICE_URLS"));

    // Decided before any store is read or written, so a second launch never touches the running
    // instance's files. Automation runs are independent instances.
    if (!automation) {
        auto role = desktop::claim_single_instance(product::kAppId, argc, argv,
                                                   [] { desktop::present_window("main"); });
        if (role == desktop::InstanceRole::HandedOver) _exit(0);
    }

    settings::migrate_old_activity_limits();

    auto* states = new ManagedStates();
    create_managed_states(*states, /*library_on_worker=*/true);
    // The window's library events are made and sent off the changing threads (never the main loop's).
    library::announce_on_worker(states->get<LibraryState>());
    auto* dispatcher = new Dispatcher(*states, all_command_rows());
    AppContext context = build_context_on_big_stack();

    desktop::DesktopConfig config;
    config.app_id = product::kAppId;
    config.automation = automation;
    config.main_window = context.main_window;
    config.platform_media_origins = context.platform_media_origins;
    // The interface reads Twitch chat itself and, for chat records, the emote services and Kick's channel
    // API; under automation it gets the loopback stand-ins' addresses.
    Json page_urls = Json::object();
    for (const char* key : {"twitch-irc", "7tv-api", "bttv-api", "kick-api"}) {
        config.connect_origins.push_back(desktop::origin_of(service_url(key)));
        page_urls[key] = service_url(key);
    }
    if (automation) config.page_service_urls = dump_compact(page_urls);
    config.embed_origin = embed_server::embed_origin(states->get<EmbedServerState>());
    config.on_invoke = [dispatcher](Invocation call) { return dispatcher->handle_invoke(std::move(call)); };
    config.on_window_event = [states](const std::string& label, desktop::WindowEvent event) {
        if (event == desktop::WindowEvent::CloseRequested && label == "main")
            handle_main_close_request(*states, WindowHost{desktop::window_labels, desktop::close_window});
        if (event == desktop::WindowEvent::Destroyed) kick_chat::forget_window_kick_subscriptions(label);
    };
    config.on_ready = [states, automation] { setup_app(*states, SetupOptions{automation}); };

    int status = desktop::run_desktop(std::move(config));
    // Worker threads may still run: leave without static destructors.
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace qv
