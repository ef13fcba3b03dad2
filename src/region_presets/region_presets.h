#pragma once
// Saved region looks: colour grades, in/out animations and zoom movements kept under a name in
// "region_presets.json" of the data root, newest first. The nested values are the editor's own
// records, stored whole; nothing here looks inside them. No change event.
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "editor/motion.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::region_presets {

struct GradePreset {
    std::string id;
    std::string name;
    std::string created_at;
    editor::RegionGrade grade;

    bool operator==(const GradePreset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using P = GradePreset;
        return records::record<P>(
            "GradePreset", field("id", &P::id).required(), field("name", &P::name).required(),
            field("createdAt", &P::created_at).required(), field("grade", &P::grade).required());
    }
};

struct TransitionPreset {
    std::string id;
    std::string name;
    std::string created_at;
    editor::RegionTransition transition;

    bool operator==(const TransitionPreset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using P = TransitionPreset;
        return records::record<P>(
            "TransitionPreset", field("id", &P::id).required(), field("name", &P::name).required(),
            field("createdAt", &P::created_at).required(), field("transition", &P::transition).required());
    }
};

// One key of a movement, relative to the scene (at: 0..1 of its length) and to the region's centre
// (dx, dy), so a move plays alike anywhere. Stored as given: nothing is clamped or sorted.
struct ZoomMoveKey {
    double at = 0;
    double scale = 1.0;
    double dx = 0;
    double dy = 0;
    editor::ZoomEase ease = editor::ZoomEase::InOut;
    double blur = 0;

    bool operator==(const ZoomMoveKey&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using K = ZoomMoveKey;
        return records::record<K>("ZoomMoveKey", field("at", &K::at), field("scale", &K::scale),
                                  field("dx", &K::dx), field("dy", &K::dy), field("ease", &K::ease),
                                  field("blur", &K::blur));
    }
};

struct ZoomMovePreset {
    std::string id;
    std::string name;
    std::string created_at;
    std::vector<ZoomMoveKey> keys;

    bool operator==(const ZoomMovePreset&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using P = ZoomMovePreset;
        return records::record<P>(
            "ZoomMovePreset", field("id", &P::id).required(), field("name", &P::name).required(),
            field("createdAt", &P::created_at).required(), field("keys", &P::keys).required());
    }
};

struct RegionPresetsFile {
    std::vector<GradePreset> grades;
    std::vector<TransitionPreset> transitions;
    std::vector<ZoomMovePreset> moves;

    bool operator==(const RegionPresetsFile&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using F = RegionPresetsFile;
        return records::record<F>("RegionPresetsFile", field("grades", &F::grades),
                                  field("transitions", &F::transitions), field("moves", &F::moves));
    }
};

// The managed state: the three lists behind one lock, each change written whole before it answers.
class RegionPresetsState {
  public:
    RegionPresetsState();

    // Start-up: each list read by itself; entries that do not read are left out (and the file is kept
    // aside at the next save). Nothing is written.
    void load();
    RegionPresetsFile snapshot() const;

    // `change(file)` answers Result<void>; an error writes nothing. A failed save keeps the change in
    // memory for the next save.
    template <class F>
    Result<void> change(F&& change) {
        std::lock_guard lock(m_mutex);
        TRY(change(m_file));
        return m_store.save(records::write_json(m_file));
    }

  private:
    mutable std::mutex m_mutex;
    RegionPresetsFile m_file;
    records::StoreFile m_store;
};

}  // namespace qv::region_presets
