/*
 * Checks automation profiles, reads them from an import file and changes the stored list. An
 * import runs from the size-limited file text through a UTF-8 check and the JSON parser to one or
 * more profiles, and skips validation. Saving and replacing validate before they enter the store's
 * update, so a refused profile neither takes the lock nor touches the list.
 */
#include "automations/profiles.h"

#include "base/utf8.h"
#include "records/named_file.h"
#include "records/parse.h"
#include "settings/paths.h"

namespace qv {

AutomationsState::AutomationsState() : AutomationsState(settings::in_data_root()) {}

AutomationsState::AutomationsState(records::StoreLocation where)
    : RecordStore("automations.json", "automações", automations::kAutomationsChangedEvent, std::move(where)) {
}

namespace automations {

namespace {

Result<std::string> read_file_text(const std::filesystem::path& path) {
    auto text = records::read_named_file(path, kMaxAutomationsFileBytes);
    if (!text) return error("Erro ao ler o arquivo: " + text.error_text());
    // Checked ahead of parsing so that a wrong encoding gets its own message instead of the
    // general JSON one.
    if (!is_valid_utf8(*text)) return error("Erro ao ler o arquivo: o conteúdo não é UTF-8 válido");
    return text;
}

}  // namespace

Result<void> validate_automation_profile(const AutomationProfile& profile) {
    // Trimming serves the test alone: an id of blanks is refused, while " a " passes and keeps its
    // blanks.
    if (trim_white_space(profile.id).empty()) return error("Automação sem id");
    if (trim_white_space(profile.name).empty()) return error("Nome da automação vazio");
    for (const auto& card : profile.cards)
        if (card.kind == "trigger") return {};
    return error("Automação sem gatilho");
}

Result<AutomationProfile> parse_automation_profile(const Json& value) {
    return records::read_json<AutomationProfile>(value);
}

Result<std::vector<AutomationProfile>> read_automations_file(const std::filesystem::path& path) {
    std::string text = TRY(read_file_text(path));
    auto document = records::parse_json(text);
    if (!document) return error("Arquivo não é um JSON válido");
    if (document->is_array()) {
        // An array that yields no profile, such as [], is an error rather than an empty import.
        auto profiles = records::read_tolerant_array<AutomationProfile>(*document, parse_automation_profile);
        if (profiles.empty()) return error("Nenhuma automação encontrada no arquivo");
        return profiles;
    }
    // Anything but an array is tried as a single profile, and the reader's detailed error gives
    // way to a general text.
    auto profile = parse_automation_profile(*document);
    if (!profile) return error("Arquivo não parece uma automação");
    return std::vector<AutomationProfile>{std::move(profile).value()};
}

Result<void> save_automation(AutomationsState& state, const AutomationProfile& profile) {
    TRY(validate_automation_profile(profile));
    return state.update([&](std::vector<AutomationProfile>& profiles) -> Result<Change> {
        // With a, b, c stored, saving b keeps that order, and saving d gives a, b, c, d.
        for (auto& stored : profiles) {
            if (stored.id == profile.id) {
                stored = profile;
                return Change::Save;
            }
        }
        profiles.push_back(profile);
        return Change::Save;
    });
}

Result<void> delete_automation(AutomationsState& state, const std::string& id) {
    return state.update([&](std::vector<AutomationProfile>& profiles) -> Result<Change> {
        std::erase_if(profiles, [&](const AutomationProfile& stored) { return stored.id == id; });
        return Change::Save;
    });
}

Result<void> replace_automations(AutomationsState& state, const std::vector<AutomationProfile>& profiles) {
    // An empty list passes this loop and clears the store.
    for (const auto& profile : profiles) TRY(validate_automation_profile(profile));
    return state.update([&](std::vector<AutomationProfile>& stored) -> Result<Change> {
        stored = profiles;
        return Change::Save;
    });
}

}  // namespace automations

}  // namespace qv
