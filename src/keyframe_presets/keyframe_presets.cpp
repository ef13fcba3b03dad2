/*
 * Loads the presets and hands out copies of the list, with m_mutex guarding m_list in both.
 */
#include "keyframe_presets/keyframe_presets.h"

#include "settings/paths.h"

namespace qv::keyframe_presets {

KeyframePresetsState::KeyframePresetsState()
    : m_store("keyframes.json", "presets", settings::in_data_root()) {}

void KeyframePresetsState::load() {
    // Read before locking, so the lock covers only the replacement.
    auto loaded = m_store.load_tolerant_list<KeyframePreset>();
    std::lock_guard lock(m_mutex);
    m_list = std::move(loaded.value);
}

std::vector<KeyframePreset> KeyframePresetsState::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_list;
}

}  // namespace qv::keyframe_presets
