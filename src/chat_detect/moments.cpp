/*
 * Turns a pulse's per-second message counts into chat moments and reads and writes the file that
 * keeps them. find_new_moments sums the seconds into windows, derives a hot threshold for each
 * from a sliding median, joins neighbouring hot windows into runs and adds a moment for a run with
 * no known peak inside it. Loading reports whether the old file was read, missing or damaged, and
 * saving may copy that file aside before replacing it. No state is kept between calls, so callers
 * that share a MomentsFile must take turns.
 */
#include "chat_detect/moments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "base/uuid.h"
#include "records/atomic_file.h"
#include "records/clock.h"
#include "records/records.h"
#include "records/store_file.h"

namespace qv::chat_detect {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSideWindows = 120;  // one hour on each side of a window
// Under 8 windows (four minutes) no ratio or threshold is computed; the window count is still
// recorded.
constexpr std::uint32_t kFewestWindows = 8;
constexpr double kRatioQuantile = 0.9;
constexpr double kLeastRatio = 1.15;
// An absolute floor under the relative threshold: without it, a window with a zero baseline would
// be hot even with no messages.
constexpr double kLeastHotCount = 10.0;
constexpr std::size_t kStretchSeconds = 5;
constexpr double kClipBefore = 45.0;
constexpr double kClipAfter = 45.0;
constexpr double kRecommendedLead = 30.0;
// The pulse counts no message beyond a week, so no window lies past it.
constexpr auto kMostWindows = static_cast<std::uint32_t>(chat_pulse::kLatestChatTime / kWindowSeconds) + 1;

// Seconds past the last whole window are left out, and missing seconds count as zero. With n = 2
// and 75 seconds of messages, seconds 0 to 59 are summed and 60 to 74 wait for their window to
// fill.
std::vector<std::uint32_t> window_counts(std::span<const std::uint32_t> messages, std::uint32_t n) {
    std::vector<std::uint32_t> counts(n, 0);
    const std::size_t last = std::min(messages.size(), std::size_t(n) * kWindowSeconds);
    for (std::size_t second = 0; second < last; ++second) counts[second / kWindowSeconds] += messages[second];
    return counts;
}

// The median of the windows up to an hour on each side, kept as one sorted run that slides along.
std::vector<double> rolling_baselines(const std::vector<std::uint32_t>& counts) {
    const std::size_t n = counts.size();
    std::vector<double> baselines(n, 0.0);
    std::vector<std::uint32_t> sorted;
    sorted.reserve(2 * kSideWindows + 1);
    std::size_t next_in = 0;   // first window not yet in `sorted`
    std::size_t next_out = 0;  // first window still in `sorted`
    for (std::size_t i = 0; i < n; ++i) {
        // Near either end the span is simply shorter: window 0 sees windows 0 to 120, while window
        // 200 sees 80 to 320, the full 241. With no windows the loop never runs, so n - 1 cannot
        // wrap.
        const std::size_t last = std::min(i + kSideWindows, n - 1);
        for (; next_in <= last; ++next_in)
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), counts[next_in]), counts[next_in]);
        const std::size_t first = i > kSideWindows ? i - kSideWindows : 0;
        // Erasing by value is enough because equal counts are interchangeable. The insertion above
        // has already added every count removed here, so lower_bound finds a match.
        for (; next_out < first; ++next_out)
            sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), counts[next_out]));
        baselines[i] = sorted_quantile(sorted, 0.5);
    }
    return baselines;
}

struct HotRun {
    std::size_t first = 0;  // windows
    std::size_t last = 0;
    std::size_t peak_window = 0;
};

// A count equal to its threshold is hot, and one cold window closes the run. Counts 5, 12, 20, 20,
// 4 against a threshold of 10 give one run with first 1, last 3 and peak_window 2, since a tie
// keeps the earlier peak. Both ends are inclusive.
std::vector<HotRun> hot_runs(const std::vector<std::uint32_t>& counts,
                             const std::vector<double>& thresholds) {
    std::vector<HotRun> runs;
    bool open = false;
    for (std::size_t w = 0; w < counts.size(); ++w) {
        if (double(counts[w]) < thresholds[w]) {
            open = false;
            continue;
        }
        if (!open) {
            runs.push_back({w, w, w});
            open = true;
            continue;
        }
        HotRun& run = runs.back();
        run.last = w;
        if (counts[w] > counts[run.peak_window]) run.peak_window = w;
    }
    return runs;
}

// The peaks of the moments found so far, sorted, so each run asks in logarithmic time.
class KnownPeaks {
  public:
    explicit KnownPeaks(const std::vector<DetectedMoment>& moments) {
        m_peaks.reserve(moments.size());
        for (const auto& moment : moments) m_peaks.push_back(moment.peak_at);
        std::sort(m_peaks.begin(), m_peaks.end());
    }
    // The range is half-open, so a peak exactly at `end` belongs to the window after the run.
    bool any_within(double start, double end) const {
        auto first = std::lower_bound(m_peaks.begin(), m_peaks.end(), start);
        return first != m_peaks.end() && *first < end;
    }
    void add(double peak) { m_peaks.insert(std::upper_bound(m_peaks.begin(), m_peaks.end(), peak), peak); }

  private:
    std::vector<double> m_peaks;
};

// In t order; a moment of the same t goes after those found before it.
void insert_by_t(std::vector<DetectedMoment>& moments, DetectedMoment moment) {
    auto at = std::upper_bound(moments.begin(), moments.end(), moment.t,
                               [](double t, const DetectedMoment& m) { return t < m.t; });
    moments.insert(at, std::move(moment));
}

// The clip is placed around the peak, not around t. A peak at 100 gives from 55, to 145 and a
// recommended start of 70; a peak at 20 gives 0, 65 and 0, because neither start may go below
// zero.
DetectedMoment moment_at(double t, std::uint32_t value, double peak_at, double baseline) {
    DetectedMoment moment;
    moment.id = new_moment_id();
    moment.t = t;
    moment.from = std::max(peak_at - kClipBefore, 0.0);
    moment.to = peak_at + kClipAfter;
    moment.value = value;
    moment.peak_at = peak_at;
    moment.recommended_start = std::max(peak_at - kRecommendedLead, moment.from);
    moment.baseline = baseline;
    return moment;
}

}  // namespace

// p must lie within 0 to 1, or the index leaves the span. For 1, 2, 3, 4 and p = 0.9, pos is 2.7,
// so the result lies 0.7 of the way from 3 to 4: 3.7.
double quantile(std::span<double> values, double p) {
    if (values.empty()) return 0.0;
    const double pos = p * double(values.size() - 1);
    const auto i = static_cast<std::size_t>(std::floor(pos));
    const std::size_t j = std::min(i + 1, values.size() - 1);
    // Selection instead of a full sort: the i-th value, then the least of those above it.
    std::nth_element(values.begin(), values.begin() + long(i), values.end());
    const double low = values[i];
    const double high = j > i ? *std::min_element(values.begin() + long(j), values.end()) : low;
    return low + (pos - double(i)) * (high - low);
}

// Relies on ascending input. For 2, 4, 10, 20 and p = 0.5, pos is 1.5 and the result is 7, halfway
// between 4 and 10.
double sorted_quantile(std::span<const std::uint32_t> sorted, double p) {
    if (sorted.empty()) return 0.0;
    const double pos = p * double(sorted.size() - 1);
    const auto i = static_cast<std::size_t>(std::floor(pos));
    const std::size_t j = std::min(i + 1, sorted.size() - 1);
    return double(sorted[i]) + (pos - double(i)) * (double(sorted[j]) - double(sorted[i]));
}

std::uint32_t whole_windows(double duration) {
    // Written as a negation so that NaN also answers 0.
    if (!(duration > 0)) return 0;
    const double windows = std::floor(duration / double(kWindowSeconds));
    // The cap is compared as a double before the cast, since converting a value too large for the
    // integer type is undefined.
    return windows >= double(kMostWindows) ? kMostWindows : static_cast<std::uint32_t>(windows);
}

// Slides a sum of up to five seconds through the window. For a window at 60 with full data the
// starts tried are 60 to 85; if the counts stop after second 61, the stretch shrinks to two
// seconds. Only a strictly larger sum wins, so ties keep the earliest start and a silent window
// answers its own start.
std::size_t busiest_stretch_start(std::span<const std::uint32_t> messages, std::size_t window_start) {
    const std::size_t end = std::min(window_start + kWindowSeconds, messages.size());
    if (end <= window_start) return window_start;
    const std::size_t length = std::min(end - window_start, kStretchSeconds);
    std::uint64_t sum = 0;
    for (std::size_t s = window_start; s < window_start + length; ++s) sum += messages[s];
    std::uint64_t best = 0;
    std::size_t best_start = window_start;
    for (std::size_t s = window_start;; ++s) {
        if (sum > best) {
            best = sum;
            best_start = s;
        }
        // Leaving here, before the next second is read, keeps the index inside both the window and
        // the counts.
        if (s + length >= end) break;
        sum += messages[s + length];
        sum -= messages[s];
    }
    return best_start;
}

std::size_t find_new_moments(const chat_pulse::ChatPulse& pulse, MomentsFile& file, bool forced) {
    // Counted from the duration alone, so a pass with no new window sums nothing.
    const std::uint32_t n = whole_windows(pulse.duration);
    if (n == 0) {
        file.windows = 0;
        return 0;
    }
    // Tests for a different count, not a larger one, so a pulse that became shorter is examined
    // again too.
    if (!forced && file.windows == n) return 0;
    file.windows = n;
    if (n < kFewestWindows) return 0;

    const auto counts = window_counts(pulse.messages, n);
    const auto baselines = rolling_baselines(counts);
    std::vector<double> ratios(n, 0.0);
    for (std::size_t w = 0; w < n; ++w)
        if (baselines[w] > 0) ratios[w] = double(counts[w]) / baselines[w];
    // The ratio adapts to how spiky this chat is. At a ratio of 1.5, a baseline of 20 needs 30
    // messages, while a baseline of 4 would need 6 and is raised to 10. Windows with a zero
    // baseline enter the quantile as 0.
    const double ratio = std::max(quantile(ratios, kRatioQuantile), kLeastRatio);
    file.ratio = ratio;
    std::vector<double> thresholds(n);
    for (std::size_t w = 0; w < n; ++w) thresholds[w] = std::max(baselines[w] * ratio, kLeastHotCount);

    const auto by_t = [](const DetectedMoment& a, const DetectedMoment& b) { return a.t < b.t; };
    // insert_by_t searches by bisection and needs this order, which parsing a file does not
    // establish.
    if (!std::is_sorted(file.moments.begin(), file.moments.end(), by_t))
        std::stable_sort(file.moments.begin(), file.moments.end(), by_t);
    std::size_t added = 0;
    KnownPeaks peaks(file.moments);
    for (const HotRun& run : hot_runs(counts, thresholds)) {
        const double start = double(run.first * kWindowSeconds);
        const double end = double((run.last + 1) * kWindowSeconds);
        // A run that reaches the live end may still grow; a later window or the final pass takes it.
        if (!forced && run.last + 1 >= n) continue;
        // Known runs are recognised by their peak, since later windows can change the baselines
        // and shift a run's edges. A run over windows 4 to 6 spans seconds 120 to 210: a known
        // peak at 150 suppresses it, one at 210 does not.
        if (peaks.any_within(start, end)) continue;
        const auto peak_at = double(busiest_stretch_start(pulse.messages, run.peak_window * kWindowSeconds));
        insert_by_t(file.moments, moment_at(start, counts[run.peak_window], peak_at, thresholds[run.first]));
        peaks.add(peak_at);
        ++added;
    }
    return added;
}

std::string new_moment_id() {
    std::string uuid = new_uuid_v4();
    std::erase(uuid, '-');
    return "mom-" + uuid;
}

std::string moments_file_text(const MomentsFile& file) {
    return records::write_compact(file);
}

// Reports damage through the state alone; keep_aside is left unset for the caller to handle.
LoadedMoments parse_moments_file(std::string_view text) {
    auto root = parse_json(text);
    if (!root || !root->is_object()) return {std::nullopt, MomentsRead::Damaged};
    // Another version is a format of its own, not damage: it is simply replaced.
    if (auto version = root->find("version");
        version != root->end() && version->is_number() && *version != kMomentsVersion)
        return {};
    auto file = records::read_json<MomentsFile>(*root);
    if (!file) return {std::nullopt, MomentsRead::Damaged};
    return {std::move(file).value(), MomentsRead::Read};
}

LoadedMoments load_moments_file(const fs::path& folder) {
    auto read = records::read_whole_file(folder / kMomentsFileName);
    if (read.failure == ENOENT || read.failure == ENOTDIR) return {};
    // The file may exist but be unreadable, so it must not be reported as missing, which would
    // allow a plain replacement.
    if (read.failure != 0) return {std::nullopt, MomentsRead::Damaged};
    return parse_moments_file(read.text);
}

void save_moments_file(const fs::path& folder, MomentsFile& file) {
    // A folder removed meanwhile (the item was deleted) is not brought back.
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) return;
    const fs::path path = folder / kMomentsFileName;
    // Both early returns below leave keep_aside set, so the next save tries the copy again before
    // overwriting anything.
    if (file.keep_aside) {
        auto old = records::read_whole_file(path);
        if (old.failure == 0) {
            // Without a copy the old file stays: it is the only one.
            if (!records::write_file_atomic(records::damaged_copy_path(path, records::now_epoch_ms()),
                                            std::move(old.text)))
                return;
        } else if (old.failure != ENOENT) {
            return;
        }
        // Reached once the copy is written or the old file is found to be gone; later saves then
        // replace the file directly.
        file.keep_aside = false;
    }
    (void)records::replace_file_atomic(path, moments_file_text(file));
}

}  // namespace qv::chat_detect
