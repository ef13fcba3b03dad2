/*
 * Hands closures to the default GLib main context and keeps one thread id to compare callers with.
 */
#include "runtime/main_thread.h"

#include <glib.h>

#include <thread>

namespace qv::runtime {

namespace {
// Until mark_main_thread() is called, this is the thread that ran static initialisation.
std::thread::id g_main_thread_id = std::this_thread::get_id();
}

void post_to_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    // A caller that already owns the context runs the work before this returns; the destroy
    // callback then frees the box.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void mark_main_thread() {
    g_main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
    return std::this_thread::get_id() == g_main_thread_id;
}

}  // namespace qv::runtime
