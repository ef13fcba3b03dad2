#pragma once
// Automation profiles: the ordered list of "automations.json" in the data root, announced as
// "automations://changed". The core checks only that a profile has an id, a name and a trigger card;
// card kinds, configurations, links and positions are the interface's and are kept as they come.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "automations/json_fields.h"
#include "automations/record_store.h"
#include "base/json.h"
#include "base/result.h"
#include "records/records.h"

namespace qv::automations {

inline constexpr const char* kAutomationsChangedEvent = "automations://changed";

struct AutomationCard {
    std::string id;
    std::string kind;
    double x = 0;  // position on the editor's canvas
    double y = 0;
    Json config = Json::object();  // the card's fields, in the order read

    static constexpr auto json_record() {
        using records::field;
        using C = AutomationCard;
        return records::record<C>("AutomationCard", field("id", &C::id).required(),
                                  field("kind", &C::kind).required(), field("x", &C::x).required(),
                                  field("y", &C::y).required(),
                                  field("config", &C::config).via(read_json_object, write_json_value))
            .last_key_wins();
    }
};

struct AutomationLink {
    std::string id;
    std::string from;
    std::string to;
    std::optional<std::string> branch;  // "yes" / "no" out of a condition card

    static constexpr auto json_record() {
        using records::field;
        using L = AutomationLink;
        return records::record<L>("AutomationLink", field("id", &L::id).required(),
                                  field("from", &L::from).required(), field("to", &L::to).required(),
                                  field("branch", &L::branch).omit_absent())
            .last_key_wins();
    }
};

struct AutomationProfile {
    std::string id;
    std::string name;
    std::string context;  // "extraction", "recording", "download" or "upload", not checked here
    std::vector<AutomationCard> cards;
    std::vector<AutomationLink> links;

    static constexpr auto json_record() {
        using records::field;
        using P = AutomationProfile;
        return records::record<P>("AutomationProfile", field("id", &P::id).required(),
                                  field("name", &P::name).required(),
                                  field("context", &P::context).required(), field("cards", &P::cards),
                                  field("links", &P::links))
            .last_key_wins();
    }
};

// The three checks, in order: "Automação sem id", "Nome da automação vazio", "Automação sem gatilho".
Result<void> validate_automation_profile(const AutomationProfile& profile);

// Reads one profile from a JSON value.
Result<AutomationProfile> parse_automation_profile(const Json& value);

// Far above any file of automations that people share.
inline constexpr std::uint64_t kMaxAutomationsFileBytes = 16u << 20;

// Profiles out of a file the user picked, for import; nothing is validated or stored.
Result<std::vector<AutomationProfile>> read_automations_file(const std::filesystem::path& path);

}  // namespace qv::automations

namespace qv {

class AutomationsState : public automations::RecordStore<automations::AutomationProfile> {
  public:
    // "automations.json" in the data root; empty until load().
    AutomationsState();
    explicit AutomationsState(records::StoreLocation where);
};

namespace automations {

// Validates, then replaces the first profile with the same id in place or appends it.
Result<void> save_automation(AutomationsState& state, const AutomationProfile& profile);
// Removes every profile with the id; the store is written even when none matched.
Result<void> delete_automation(AutomationsState& state, const std::string& id);
// Validates every profile first; the first refusal changes nothing.
Result<void> replace_automations(AutomationsState& state, const std::vector<AutomationProfile>& profiles);

}  // namespace automations

}  // namespace qv
