#pragma once
// Whether the program runs in its automation mode ("--automation", driven by WebKitWebDriver).
// Only that mode honours the test overrides (service addresses, the updater key).
namespace qv {

bool automation_mode();
void set_automation_mode(bool enabled);

}  // namespace qv
