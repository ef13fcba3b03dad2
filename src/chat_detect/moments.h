#pragma once
// Chat moments: the stretches of an item where chat was far busier than usual for that stream, found
// from its pulse in 30-second windows against a rolling median of the two hours around them, and kept
// as compact "chat-moments.json" beside the chat log. Detection only ever adds moments, so a moment
// keeps its id and its seen mark.
//
//     MomentsFile file = load_moments_file(folder).value_or(MomentsFile{});
//     if (find_new_moments(pulse, file, forced)) save_moments_file(folder, file);
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "chat_pulse/pulse.h"
#include "records/fields.h"

namespace qv::chat_detect {

inline constexpr std::uint32_t kMomentsVersion = 6;
inline constexpr std::size_t kWindowSeconds = 30;
inline constexpr const char* kMomentsFileName = "chat-moments.json";

struct DetectedMoment {
    std::string id;  // "mom-" and the 32 hex digits of a version 4 UUID
    double t = 0;    // start of the run of hot windows
    double from = 0;
    double to = 0;
    std::uint32_t value = 0;  // messages of the run's busiest window
    double peak_at = 0;       // start of the busiest 5 s of that window
    double recommended_start = 0;
    double baseline = 0;  // the hot threshold of the run's first window
    bool seen = false;
    bool operator==(const DetectedMoment&) const = default;

    static constexpr auto json_record() {
        using records::field;
        using M = DetectedMoment;
        return records::record<M>("DetectedMoment",                                             //
                                  field("id", &M::id).required(),                               //
                                  field("t", &M::t).required(),                                 //
                                  field("from", &M::from).required(),                           //
                                  field("to", &M::to).required(),                               //
                                  field("value", &M::value).required(),                         //
                                  field("peakAt", &M::peak_at).required(),                      //
                                  field("recommendedStart", &M::recommended_start).required(),  //
                                  field("baseline", &M::baseline).required(),                   //
                                  field("seen", &M::seen).required())
            .objects_only();
    }
};

struct MomentsFile {
    std::uint32_t version = kMomentsVersion;
    std::uint32_t windows = 0;            // whole windows the last detection saw
    double ratio = 0;                     // of the last detection that computed thresholds
    std::vector<DetectedMoment> moments;  // by t; ties in the order found
    // Not stored: the file on disk did not parse, so it is kept aside before it is replaced.
    bool keep_aside = false;

    static constexpr auto json_record() {
        using records::field;
        using F = MomentsFile;
        return records::record<F>("MomentsFile",                             //
                                  field("version", &F::version).required(),  //
                                  field("windows", &F::windows),             //
                                  field("ratio", &F::ratio),                 //
                                  field("moments", &F::moments))
            .objects_only();
    }
};

// Linear interpolation between the two nearest ranks; 0 for no values. Reorders `values`.
double quantile(std::span<double> values, double p);
// The same over values already sorted ascending.
double sorted_quantile(std::span<const std::uint32_t> sorted, double p);

// Whole windows in a pulse of this duration.
std::uint32_t whole_windows(double duration);

// Start second of the earliest busiest 5-s stretch of the window starting at `window_start`; the
// window's start when it holds no per-second counts.
std::size_t busiest_stretch_start(std::span<const std::uint32_t> messages, std::size_t window_start);

// Brings `file` up to the pulse: records the windows seen and, when there is a new whole window (or
// `forced`), adds a moment for every finished hot run not found before. Answers how many were added.
std::size_t find_new_moments(const chat_pulse::ChatPulse& pulse, MomentsFile& file, bool forced);

std::string new_moment_id();

// "chat-moments.json" as written: compact, keys in their fixed order.
std::string moments_file_text(const MomentsFile& file);

enum class MomentsRead {
    Read,
    Missing,  // no file, or a file of another version: replaced at the next save
    Damaged,  // not a moments file: kept aside at the next save
};
struct LoadedMoments {
    std::optional<MomentsFile> file;
    MomentsRead state = MomentsRead::Missing;
};
LoadedMoments parse_moments_file(std::string_view text);
LoadedMoments load_moments_file(const std::filesystem::path& folder);

// Writes "chat-moments.json" while the folder exists, a damaged one kept aside first; failures are
// dropped (the next save writes again). Clears keep_aside once the old file is safe.
void save_moments_file(const std::filesystem::path& folder, MomentsFile& file);

}  // namespace qv::chat_detect
