/*
 * Answers the interface's calls to read and change parts of the application settings.
 * settings_commands turns the handlers into command rows; for a call with arguments, the row fills
 * the matching Args struct by key before the handler runs, and a refused argument ends the call
 * there. Getters of stored settings load the configuration and convert one part to JSON. Setters
 * pass a small change to update_app_config, and those that announce it do so after the save, from
 * the stored record it returned.
 */
#include "settings/settings_commands.h"

#include <algorithm>

#include "settings/app_config.h"
#include "settings/performance.h"
#include "settings/ui_prefs.h"
#include "shell/events.h"

namespace qv::settings {

namespace {

struct ModalEscArgs {
    ModalEscConfig modalEsc;
};

struct SeededArgs {
    // The initial false never reaches the handler, because a call without the "value" key is
    // refused.
    bool value = false;
};

struct PerformanceArgs {
    PerformanceConfig performance;
};

struct UiPrefsArgs {
    UiPrefs uiPrefs;
};

Json activity_settings_json(const AppConfig& config) {
    return Json{{"maxEvents", config.activity_max_events}, {"maxAgeDays", config.activity_max_age_days}};
}

Result<Json> get_modal_esc(CommandContext&) {
    return modal_esc_to_json(load_app_config().modal_esc);
}

Result<Json> set_modal_esc(CommandContext&, const ModalEscArgs& args) {
    // A failed save returns here, so no event goes out for a change that was not stored.
    auto stored = TRY(update_app_config([&](AppConfig& c) { c.modal_esc = args.modalEsc; }));
    emit_event("modal-esc://changed", modal_esc_to_json(stored.modal_esc));
    return Json(nullptr);
}

Result<Json> get_automations_seeded(CommandContext&) {
    return Json(load_app_config().automations_seeded);
}

Result<Json> set_automations_seeded(CommandContext&, const SeededArgs& args) {
    TRY(update_app_config([&](AppConfig& c) { c.automations_seeded = args.value; }));
    return Json(nullptr);
}

Result<Json> get_activity_settings(CommandContext&) {
    return activity_settings_json(load_app_config());
}

Result<Json> get_performance_config(CommandContext&) {
    return performance_config_to_json(load_app_config().performance);
}

Result<Json> set_performance_config(CommandContext&, const PerformanceArgs& args) {
    // The whole record is replaced: a call that gives only "render" puts the other priorities and
    // both limits back to their defaults.
    auto stored = TRY(update_app_config([&](AppConfig& c) { c.performance = args.performance; }));
    emit_event("performance://changed", performance_config_to_json(stored.performance));
    return Json(nullptr);
}

Result<Json> get_cpu_core_count(CommandContext&) {
    // Measured at each call, so a changed affinity mask or cgroup quota shows without any setting
    // being saved.
    return Json(cpu_core_count());
}

Result<Json> get_ui_prefs(CommandContext&) {
    return ui_prefs_to_json(load_app_config().ui_prefs);
}

Result<Json> set_ui_prefs(CommandContext&, const UiPrefsArgs& args) {
    // The folder filters belong to this record, so a call that omits them stores an empty map.
    auto stored = TRY(update_app_config([&](AppConfig& c) { c.ui_prefs = args.uiPrefs; }));
    (void)emit_ui_prefs_changed(stored.ui_prefs);
    return Json(nullptr);
}

}  // namespace

Result<void> store_activity_limits(std::uint64_t max_events, std::uint64_t max_age_days) {
    const std::uint64_t events = std::clamp<std::uint64_t>(max_events, 1, 100000);
    // Both limits go into one update, so there is no save with the new count and the old age.
    TRY(update_app_config([&](AppConfig& c) {
        c.activity_max_events = events;
        c.activity_max_age_days = max_age_days;
    }));
    return {};
}

std::vector<CommandDef> settings_commands() {
    return {
        command("get_modal_esc", CommandKind::Sync, get_modal_esc),
        command<ModalEscArgs>("set_modal_esc", CommandKind::Sync, set_modal_esc,
                              arg("modalEsc", &ModalEscArgs::modalEsc)),
        command("get_automations_seeded", CommandKind::Sync, get_automations_seeded),
        command<SeededArgs>("set_automations_seeded", CommandKind::Sync, set_automations_seeded,
                            arg("value", &SeededArgs::value)),
        command("get_activity_settings", CommandKind::Sync, get_activity_settings),
        command("get_performance_config", CommandKind::Sync, get_performance_config),
        command<PerformanceArgs>("set_performance_config", CommandKind::Sync, set_performance_config,
                                 arg("performance", &PerformanceArgs::performance)),
        command("get_cpu_core_count", CommandKind::Sync, get_cpu_core_count),
        command("get_ui_prefs", CommandKind::Sync, get_ui_prefs),
        command<UiPrefsArgs>("set_ui_prefs", CommandKind::Sync, set_ui_prefs,
                             arg("uiPrefs", &UiPrefsArgs::uiPrefs)),
    };
}

}  // namespace qv::settings
