#pragma once
// Everything that touches GTK or a web view runs on the main loop.
#include <functional>

namespace qv::runtime {

// Runs `work` on the default GLib main context, from any thread.
void post_to_main(std::function<void()> work);

// Marks the calling thread as the main thread (called once by the shell before the loop starts).
void mark_main_thread();
bool on_main_thread();

}  // namespace qv::runtime
