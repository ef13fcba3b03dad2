/*
 * Loads the saved presets from disk and hands out copies of them. load() reads the JSON without
 * the lock, lets read_list salvage what it can from each of the three lists, and swaps the result
 * in under the mutex that snapshot() and change() also take. One flag, `whole`, travels through
 * the three reads and records whether anything was lost.
 */
#include "region_presets/region_presets.h"

#include "settings/paths.h"

namespace qv::region_presets {

namespace {

// `whole` is only ever lowered, so damage seen in one list survives the reading of the next. With
// three elements of which one does not read, the answer has two and `whole` becomes false.
template <class T>
std::vector<T> read_list(const Json& document, const char* key, bool& whole) {
    auto found = document.find(key);
    // A missing key is an empty list and not damage.
    if (found == document.end()) return {};
    if (!found->is_array()) {
        whole = false;
        return {};
    }
    std::size_t dropped = 0;
    auto list = records::read_tolerant_array<T>(
        *found, [](const Json& element) { return records::read_json<T>(element); }, &dropped);
    if (dropped > 0) whole = false;
    return list;
}

}  // namespace

// Names the store but reads nothing; the lists stay empty until load().
RegionPresetsState::RegionPresetsState()
    : m_store("region_presets.json", "presets", settings::in_data_root()) {}

void RegionPresetsState::load() {
    auto value = m_store.read_value();
    RegionPresetsFile file;
    // In any other state the lists are left empty and nothing is marked here.
    if (value.state == records::LoadState::Read) {
        bool whole = value.value.is_object();
        // A root that is not an object, such as an array, yields three empty lists and counts as
        // damage.
        if (whole) {
            file.grades = read_list<GradePreset>(value.value, "grades", whole);
            file.transitions = read_list<TransitionPreset>(value.value, "transitions", whole);
            file.moves = read_list<ZoomMovePreset>(value.value, "moves", whole);
        }
        if (!whole) m_store.mark_damaged();
    }
    std::lock_guard lock(m_mutex);
    // Replaces the lists and does not merge, so changes made before load() would be lost from
    // memory.
    m_file = std::move(file);
}

RegionPresetsFile RegionPresetsState::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

}  // namespace qv::region_presets
