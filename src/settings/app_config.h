#pragma once
// The settings record, kept only in "config.json" in the data root. There is no copy in memory:
// every reader loads the file afresh, every writer changes its part through update_app_config, which
// holds the one settings lock from the load to the save so that two writers never lose each other's
// change. A missing, unreadable or refused file gives the defaults of every setting, silently; a
// refused file is copied aside ("config.json.corrupt-<ms>") before the next save replaces it.
//
//     auto config = settings::load_app_config();
//     auto stored = settings::update_app_config([&](settings::AppConfig& c) { c.automations_seeded = true;
//     }); if (!stored) return stored.error();   // "Erro ao salvar config: {}", "HOME não disponível", …
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "records/records.h"
#include "settings/performance.h"
#include "settings/ui_prefs.h"

namespace qv::settings {

// The user's preferred video encoder; what each one does belongs to the media tools.
enum class EncoderKind { Cpu, Nvidia, Amd, Vaapi };
constexpr auto json_enum(EncoderKind) {
    return records::enum_names<EncoderKind>("EncoderKind", "cpu", "nvidia", "amd", "vaapi");
}

// The interface's Esc-key setting for four dialogs.
struct ModalEscConfig {
    bool segment = false;
    bool merge = false;
    bool trim = false;
    bool editor = false;

    static constexpr auto json_record() {
        using records::field;
        using M = ModalEscConfig;
        return records::record<M>("ModalEscConfig", field("segment", &M::segment), field("merge", &M::merge),
                                  field("trim", &M::trim), field("editor", &M::editor))
            .objects_only();
    }
};

struct AppConfig {
    std::optional<EncoderKind> encoder;  // none: automatic
    ModalEscConfig modal_esc;
    std::optional<std::string> content_dir_override;
    UiPrefs ui_prefs = default_ui_prefs();
    PerformanceConfig performance;
    std::uint64_t activity_max_events = 50;
    std::uint64_t activity_max_age_days = 0;  // 0: no age limit
    bool automations_seeded = false;

    static constexpr auto json_record() {
        using records::field;
        using A = AppConfig;
        return records::record<A>("AppConfig", field("encoder", &A::encoder),
                                  field("modal_esc", &A::modal_esc),
                                  field("content_dir_override", &A::content_dir_override),
                                  field("ui_prefs", &A::ui_prefs), field("performance", &A::performance),
                                  field("activity_max_events", &A::activity_max_events),
                                  field("activity_max_age_days", &A::activity_max_age_days),
                                  field("automations_seeded", &A::automations_seeded))
            .objects_only();
    }
};

// The data root joined with "config.json" (not created), or the data root's error.
Result<std::filesystem::path> config_path();

// Never fails: the defaults whenever the file cannot be used.
AppConfig load_app_config();

// Replaces "config.json" whole. Errors: the data root's text unchanged, "Erro ao serializar config: {}",
// "Erro ao salvar config: {}" (the previous file then stays whole).
Result<void> save_app_config(const AppConfig& config);

// Load, change, save under the settings lock; answers the record as stored.
Result<AppConfig> update_app_config(const std::function<void(AppConfig&)>& change);

// The text form of "config.json": pretty, two-space, every member, no newline at the end.
std::string app_config_text(const AppConfig& config);

Result<ModalEscConfig> modal_esc_from_json(const Json& value);
Json modal_esc_to_json(const ModalEscConfig& config);

// The "encoder" argument of set_encoder: exactly "cpu", "nvidia", "amd" or "vaapi"; null is refused.
Result<EncoderKind> parse_encoder_preference(const Json& value);

// Start-up: the old activity limits 500 events / 7 days become 50 / 0 (a failed save is ignored and
// tried again at the next start); any other pair is left alone and nothing is written.
void migrate_old_activity_limits();

}  // namespace qv::settings
