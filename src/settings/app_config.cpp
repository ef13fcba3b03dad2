/*
 * Reads and writes the settings record through one StoreFile, a change being a load, an edit and a
 * save under that store's lock. The JSON helpers pass single values through the same records
 * library.
 */
#include "settings/app_config.h"

#include "records/store_file.h"
#include "settings/paths.h"

namespace qv::settings {

namespace {

// Built on first use and shared by the whole process, so all callers meet at the same lock.
records::StoreFile& config_store() {
    static records::StoreFile store("config.json", "config", in_data_root());
    return store;
}

}  // namespace

Result<std::filesystem::path> config_path() {
    return config_store().path();
}

AppConfig load_app_config() {
    // A key given twice in any record of the file refuses it, so repeats are kept for the reader.
    return config_store().load_document<AppConfig>(AppConfig{}, records::DuplicateKeys::Keep).value;
}

std::string app_config_text(const AppConfig& config) {
    return records::write_pretty(config);
}

Result<void> save_app_config(const AppConfig& config) {
    return config_store().save_text(app_config_text(config));
}

Result<AppConfig> update_app_config(const std::function<void(AppConfig&)>& change) {
    // Locked before the load: otherwise two writers could start from the same record and the
    // second save would drop the first one's change.
    auto cycle = config_store().lock();
    AppConfig config = load_app_config();
    change(config);
    // A failed save returns its error here, so the caller never receives a record that was not
    // stored.
    TRY(save_app_config(config));
    return config;
}

Result<ModalEscConfig> modal_esc_from_json(const Json& value) {
    return records::read_json<ModalEscConfig>(value);
}

Json modal_esc_to_json(const ModalEscConfig& config) {
    return records::write_json(config);
}

Result<EncoderKind> parse_encoder_preference(const Json& value) {
    return records::read_json<EncoderKind>(value);
}

void migrate_old_activity_limits() {
    auto cycle = config_store().lock();
    AppConfig config = load_app_config();
    // An unusable file loads as the defaults, 50 and 0, which do not match, so it is not rewritten
    // here.
    if (config.activity_max_events != 500 || config.activity_max_age_days != 7) return;
    config.activity_max_events = 50;
    config.activity_max_age_days = 0;
    (void)save_app_config(config);
}

}  // namespace qv::settings
