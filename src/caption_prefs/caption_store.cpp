/*
 * Converts the caption preferences and presets between JSON and memory, and loads both stores.
 * load fills the public members; callers then change them under the matching mutex and save the
 * whole value again. load takes neither mutex, so it has to finish before other threads use the
 * store.
 */
#include "caption_prefs/caption_store.h"

#include "records/free_json.h"
#include "settings/paths.h"

namespace qv {

namespace {

// Refuses the element unless id, name and createdAt are strings and style is present; a null style
// counts as present.
std::optional<CaptionPreset> read_caption_preset(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto text = [&value](const char* key) -> std::optional<std::string> {
        auto found = value.find(key);
        if (found == value.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto id = text("id"), name = text("name"), created_at = text("createdAt");
    auto style = value.find("style");
    if (!id || !name || !created_at || style == value.end()) return std::nullopt;
    return CaptionPreset{std::move(*id), std::move(*name), std::move(*created_at),
                         records::with_sorted_keys(*style)};
}

}  // namespace

// Writes the same four keys that read_caption_preset demands, so a saved list reads back.
Json caption_preset_json(const CaptionPreset& preset) {
    Json out = Json::object();
    out["id"] = preset.id;
    out["name"] = preset.name;
    out["createdAt"] = preset.created_at;
    out["style"] = preset.style;
    return out;
}

Json caption_presets_json(const std::vector<CaptionPreset>& presets) {
    Json out = Json::array();
    for (const auto& preset : presets) out.push_back(caption_preset_json(preset));
    return out;
}

// An empty array is a valid empty list, distinct from the nullopt that load treats as damage.
std::optional<std::vector<CaptionPreset>> read_caption_presets(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<CaptionPreset> presets;
    for (const Json& element : value) {
        auto preset = read_caption_preset(element);
        if (!preset) return std::nullopt;  // one bad element empties the whole list
        presets.push_back(std::move(*preset));
    }
    return presets;
}

// With {"a":1,"b":2} under the key, the value {"b":3} leaves {"a":1,"b":3}, while the value 5
// replaces the object. A null member is stored as null and does not remove its key.
void merge_json_value(Json& target, const std::string& key, const Json& value) {
    if (!target.is_object()) target = Json::object();
    if (!target.contains(key)) target[key] = Json::object();
    Json& entry = target[key];
    if (!entry.is_object() || !value.is_object()) {
        entry = value;
    } else {
        for (const auto& [name, member] : value.items()) entry[name] = member;
    }
    target = records::with_sorted_keys(target);
}

CaptionStore::CaptionStore()
    : m_prefs_file("caption.json", "config da legenda", settings::in_data_root()),
      m_presets_file("caption_presets.json", "presets de legenda", settings::in_data_root()) {}

void CaptionStore::load() {
    auto stored_prefs = m_prefs_file.read_value();
    prefs = stored_prefs.state == records::LoadState::Read ? records::with_sorted_keys(stored_prefs.value)
                                                           : Json::object();
    auto stored_presets = m_presets_file.read_value();
    // Returns with presets untouched, which in a fresh store means empty.
    if (stored_presets.state != records::LoadState::Read) return;
    auto read = read_caption_presets(stored_presets.value);
    // The file parsed as JSON but is not a preset list. The store file cannot know that by itself,
    // so it is told here, before a later save.
    if (!read) m_presets_file.mark_damaged();
    presets = std::move(read).value_or(std::vector<CaptionPreset>{});
}

}  // namespace qv
