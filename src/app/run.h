#pragma once

namespace qv {

// Assembles the application and runs it until the last window has closed; never returns.
// The only option it reads is "--automation" (the mode in which WebKitWebDriver drives the app).
[[noreturn]] void run(int argc, char** argv);

}  // namespace qv
