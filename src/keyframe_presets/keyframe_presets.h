#pragma once
// Saved scene layouts: a scene's rows of regions, its overlay, accent colour, output size and length
// kept under a name in "keyframes.json" of the data root, newest first. The rows and the overlay are
// the editor's own records, given back unchanged. No change event.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "editor/job.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::keyframe_presets {

struct KeyframePreset {
    std::string id;
    std::string name;
    std::string created_at;
    std::vector<editor::EditorRow> rows;
    std::optional<editor::EditorOverlay> overlay;
    std::optional<std::string> accent_color;
    std::optional<std::uint32_t> out_w;
    std::optional<std::uint32_t> out_h;
    std::optional<double> dur_seconds;

    bool operator==(const KeyframePreset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using P = KeyframePreset;
        return records::record<P>(
            "KeyframePreset", field("id", &P::id).required(), field("name", &P::name).required(),
            field("createdAt", &P::created_at).required(), field("rows", &P::rows).required(),
            field("overlay", &P::overlay).omit_absent(), field("accentColor", &P::accent_color).omit_absent(),
            field("outW", &P::out_w).omit_absent(), field("outH", &P::out_h).omit_absent(),
            field("durSeconds", &P::dur_seconds).omit_absent());
    }
};

// The managed state: the list behind one lock, each change written whole before it answers.
class KeyframePresetsState {
  public:
    KeyframePresetsState();

    // Start-up: the elements that read as presets, in file order; a file that lost any is kept aside
    // at the next save. Nothing is written.
    void load();
    std::vector<KeyframePreset> snapshot() const;

    // `change(list)` answers Result<void>; an error writes nothing. A failed save keeps the change in
    // memory for the next save.
    template <class F>
    Result<void> change(F&& change) {
        std::lock_guard lock(m_mutex);
        TRY(change(m_list));
        return m_store.save(records::write_json(m_list));
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<KeyframePreset> m_list;
    records::StoreFile m_store;
};

}  // namespace qv::keyframe_presets
