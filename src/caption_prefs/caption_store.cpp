#include "caption_prefs/caption_store.h"

#include <fstream>
#include <sstream>

#include "records/atomic_file.h"
#include "settings/paths.h"

namespace qv {

namespace {

std::optional<std::string> read_text_file(const Result<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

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
    return CaptionPreset{std::move(*id), std::move(*name), std::move(*created_at), with_sorted_keys(*style)};
}

}  // namespace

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

std::vector<CaptionPreset> read_caption_presets(std::string_view text) {
    auto value = parse_json(text);
    if (!value || !value->is_array()) return {};
    std::vector<CaptionPreset> presets;
    for (const Json& element : *value) {
        auto preset = read_caption_preset(element);
        if (!preset) return {};  // one bad element empties the whole list
        presets.push_back(std::move(*preset));
    }
    return presets;
}

Json with_sorted_keys(const Json& value) {
    // nlohmann's plain json keeps objects in a sorted map, at every depth.
    const nlohmann::json sorted = value;
    return Json(sorted);
}

void merge_json_value(Json& target, const std::string& key, const Json& value) {
    if (!target.is_object()) target = Json::object();
    if (!target.contains(key)) target[key] = Json::object();
    Json& entry = target[key];
    if (!entry.is_object() || !value.is_object()) {
        entry = value;
    } else {
        for (const auto& [name, member] : value.items()) entry[name] = member;
    }
    target = with_sorted_keys(target);
}

Result<std::filesystem::path> caption_prefs_path() {
    return TRY(settings::resolve_data_root()) / "caption.json";
}

Result<std::filesystem::path> caption_presets_path() {
    return TRY(settings::resolve_data_root()) / "caption_presets.json";
}

void CaptionStore::load() {
    if (auto text = read_text_file(caption_prefs_path())) {
        auto value = parse_json(*text);
        prefs = value ? with_sorted_keys(*value) : Json::object();
    }
    if (auto text = read_text_file(caption_presets_path())) presets = read_caption_presets(*text);
}

Result<void> save_caption_presets(const std::vector<CaptionPreset>& presets) {
    TRY(settings::ensure_data_root());
    const auto path = TRY(caption_presets_path());
    auto written = records::write_file_atomic(path, dump_pretty(caption_presets_json(presets)));
    if (!written) return error("Erro ao salvar presets de legenda: " + written.error_text());
    return {};
}

}  // namespace qv
