#pragma once
// The caption tools' two stores in the data root: the preferences ("caption.json", one JSON value the
// interface fills under "model" and "style") and the named caption styles ("caption_presets.json").
// The core keeps what the interface sends and never looks inside a style.
//
//     auto& captions = states.emplace<CaptionStore>();
//     captions.load();                       // both files, leniently; nothing is written
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "records/store_file.h"

namespace qv {

struct CaptionPreset {
    std::string id;
    std::string name;
    std::string created_at;
    Json style;  // any JSON value, null included
};

Json caption_preset_json(const CaptionPreset& preset);
Json caption_presets_json(const std::vector<CaptionPreset>& presets);

// The whole value must be one array of presets with all four keys; anything else reads as no list.
std::optional<std::vector<CaptionPreset>> read_caption_presets(const Json& value);

// Merges `value` one level deep into `target[key]`: objects take the new value's keys, anything else
// is replaced whole. A target that is not an object becomes one first.
void merge_json_value(Json& target, const std::string& key, const Json& value);

class CaptionStore {
  public:
    CaptionStore();

    // Reads both stores; missing, unreadable or malformed files give {} and [] (a malformed file is
    // kept aside at its next save).
    void load();

    // Write the whole value or list: the data root's errors unchanged, else "Erro ao salvar config
    // da legenda: {}" / "Erro ao salvar presets de legenda: {}".
    Result<void> save_prefs() { return m_prefs_file.save(prefs); }
    Result<void> save_presets() { return m_presets_file.save(caption_presets_json(presets)); }

    std::mutex prefs_mutex;
    Json prefs = Json::object();

    std::mutex presets_mutex;
    std::vector<CaptionPreset> presets;

  private:
    records::StoreFile m_prefs_file;
    records::StoreFile m_presets_file;
};

}  // namespace qv
