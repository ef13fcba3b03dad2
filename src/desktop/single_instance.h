#pragma once
// Single-instance hand-over over the D-Bus session bus.
#include <functional>
#include <string>

namespace qv::desktop {

enum class InstanceRole {
    Primary,     // this process owns the bus name and serves the hand-over
    HandedOver,  // another instance runs; it was told and this process should end with status 0
    NoBus,       // the session bus cannot be used: run as an independent instance
};

// Owns "<app_id>.SingleInstance" or hands the launch over to its owner. `on_second_instance` runs on
// the main loop when a later launch hands over; its arguments are not passed on, they are ignored.
InstanceRole claim_single_instance(const std::string& app_id, int argc, char** argv,
                                   std::function<void()> on_second_instance);

// Gives the bus name up (before the program replaces itself with an updated one).
void release_single_instance();

// "/com/quorvanto/desktop/SingleInstance" for "com.quorvanto.desktop.SingleInstance".
std::string object_path_for_bus_name(const std::string& bus_name);

}  // namespace qv::desktop
