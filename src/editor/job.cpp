/*
 * Converts scenes from their raw JSON form to the kept one and divides pixel sizes into even
 * shares. JsonRead parses a scene as a raw record and passes it on to keyframe_from_raw, so the
 * scenes inside a job are converted as the job is read. The share calculation is independent of
 * this and keeps no state.
 */
#include "editor/job.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv::editor {

EditorKeyframe keyframe_from_raw(EditorKeyframeRaw raw) {
    EditorKeyframe scene;
    scene.start_seconds = raw.start_seconds;
    scene.end_seconds = raw.end_seconds;
    if (raw.rows) {
        scene.rows = std::move(*raw.rows);
    } else if (raw.regions) {
        scene.rows.reserve(raw.regions->size());
        for (auto& region : *raw.regions) {
            const double weight = region.weight;
            scene.rows.push_back(EditorRow{weight, {std::move(region)}});
        }
    }
    scene.overlay = std::move(raw.overlay);
    scene.name = std::move(raw.name);
    scene.accent_color = std::move(raw.accent_color);
    scene.scene_transition = raw.scene_transition;
    return scene;
}

Result<std::optional<EditorJob>> read_stored_editor_job(const Json& value) {
    return read_stored<std::optional<EditorJob>>(value);
}

std::vector<int> even_pixel_shares(std::span<const double> weights, int total) {
    const std::size_t count = weights.size();
    std::vector<int> shares(count, 0);
    if (count == 0) return shares;

    std::vector<double> usable(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double w = weights[i];
        usable[i] = (std::isfinite(w) && w > 0) ? w : 1.0;
    }
    const double sum = std::accumulate(usable.begin(), usable.end(), 0.0);

    std::vector<double> remainders(count, 0);
    long long given = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double exact = usable[i] / sum * total;
        // Weights 1, 1, 1 over 100 pixels give 33.33 each, so each base is 32 and 4 pixels are
        // left; the first two parts take 2 each, for 34, 34, 32.
        double base = std::floor(exact / 2) * 2;
        // The negated test catches NaN as well as a negative base, which a negative total would
        // give.
        if (!(base > 0)) base = 0;
        shares[i] = static_cast<int>(base);
        remainders[i] = std::isfinite(exact) ? exact - base : 0;
        given += shares[i];
    }

    const long long left = static_cast<long long>(total) - given;
    // An odd total leaves one pixel with no part, since a share has to stay even: 101 pixels are
    // shared out as 100.
    if (left < 2) return shares;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    const auto extra = static_cast<std::size_t>(std::min<long long>(left / 2, static_cast<long long>(count)));
    for (std::size_t k = 0; k < extra; ++k) shares[order[k]] += 2;
    return shares;
}

}  // namespace qv::editor

namespace qv::records {

Result<editor::EditorKeyframe> JsonRead<editor::EditorKeyframe>::read(const Json& value) {
    auto raw = TRY(read_record<editor::EditorKeyframeRaw>(value));
    return editor::keyframe_from_raw(std::move(raw));
}

}  // namespace qv::records
