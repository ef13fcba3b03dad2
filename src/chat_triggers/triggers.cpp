/*
 * Finds moments by cutting a pulse into windows of equal length from second 0, counting the
 * trigger's kind in each and joining neighbouring windows that reach the threshold. window_counts
 * does the counting, trigger_moment_runs scans the counts for runs, and SeenIds tells whether a
 * run's id was already marked. Everything works on its arguments alone, without locks or stored
 * state.
 */
#include "chat_triggers/triggers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace qv::chat_triggers {

namespace {

// Per-window counts of the trigger's kind; sums wrap past 32 bits.
std::vector<std::uint32_t> window_counts(TriggerKind kind, const chat_pulse::ChatPulse& pulse, double w) {
    // The extra window takes what falls exactly on the end: 60 s with w = 30 gives 3 windows, and
    // an event at t = 60 lands in window 2. w must be above 0.
    const auto n = static_cast<std::size_t>(std::ceil(std::max(pulse.duration, 0.0) / w)) + 1;
    std::vector<std::uint32_t> counts(n, 0);
    if (kind == TriggerKind::Messages) {
        const std::size_t seconds = pulse.messages.size();
        for (std::size_t b = 0; b < n; ++b) {
            const auto first = static_cast<std::size_t>(std::floor(double(b) * w));
            // Clipped to the seconds the pulse has; for a window wholly past them `first` is not
            // below `end` and the count stays 0.
            const auto end = std::min(static_cast<std::size_t>(std::ceil(double(b) * w + w)), seconds);
            for (std::size_t s = first; s < end; ++s) counts[b] += pulse.messages[s];
        }
        return counts;
    }
    // TriggerKind has Messages in front, so Sub (1) becomes event kind 0 and so on. Reordering
    // either enum breaks this.
    const auto wanted = static_cast<chat_pulse::PulseEventKind>(static_cast<int>(kind) - 1);
    // A gift of 5 counts as 5 units, while a sub, raid or mod event counts as 1.
    const bool sized =
        wanted == chat_pulse::PulseEventKind::Gift || wanted == chat_pulse::PulseEventKind::Cheer;
    for (const auto& event : pulse.events) {
        if (event.kind != wanted) continue;
        const double quotient = std::floor(event.t / w);
        // A negative time goes to the first window; casting a negative double to size_t would be
        // undefined.
        const auto i = quotient < 0 ? std::size_t{0} : static_cast<std::size_t>(quotient);
        if (i >= n) continue;
        counts[i] += sized ? event.size : 1u;
    }
    return counts;
}

}  // namespace

SeenIds::SeenIds(std::vector<std::string> ids) : m_ids(std::move(ids)) {
    // The smallest power of two from 16 up that is at least twice the id count: 8 ids keep 16
    // slots, 9 take 32. The power of two lets a mask replace the modulo, and the free slots are
    // what ends the probing loops.
    std::size_t size = 16;
    while (size < m_ids.size() * 2) size *= 2;
    m_slots.resize(size);
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        const std::uint64_t hash = std::hash<std::string_view>{}(m_ids[i]);
        std::size_t at = hash & (size - 1);
        while (m_slots[at].index != 0) at = (at + 1) & (size - 1);
        m_slots[at] = {hash, static_cast<std::uint32_t>(i + 1)};
    }
}

bool SeenIds::contains(std::string_view id) const {
    // Needed for more than speed: a default-made object has no slots, so the probe below would
    // read out of bounds.
    if (m_ids.empty()) return false;
    const std::uint64_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = m_slots.size() - 1;
    // Nothing is removed from the table, so the first free slot proves the id is absent. Comparing
    // the full hash first spares most string comparisons.
    for (std::size_t at = hash & mask; m_slots[at].index != 0; at = (at + 1) & mask)
        if (m_slots[at].hash == hash && m_ids[m_slots[at].index - 1] == id) return true;
    return false;
}

std::vector<ChatTrigger> defaults_for_channel(const std::vector<ChatTrigger>& list,
                                              const std::string& channel) {
    std::vector<ChatTrigger> out = list;
    // The suffix goes onto whatever id the template holds: "a-x" for channel "y" becomes "a-x-y".
    for (auto& trigger : out) trigger.id = trigger.id + "-" + channel;
    return out;
}

std::vector<TriggerMoment> trigger_moment_runs(const ChatTrigger& trigger, const chat_pulse::ChatPulse& pulse,
                                               const SeenIds& seen) {
    std::vector<TriggerMoment> moments;
    // With a threshold of 0 every window would count as hot and the whole item would be one
    // moment.
    if (!trigger.enabled || trigger.threshold < 1) return moments;
    const double w = trigger.window_seconds == 0 ? 1.0 : double(trigger.window_seconds);
    const auto counts = window_counts(trigger.kind, pulse, w);
    auto add_run = [&](std::size_t a, std::size_t z) {
        TriggerMoment moment;
        moment.t = double(a) * w;
        // The id is built from the trigger id and the run's start, so changing the window length
        // can move the start and leave old seen marks without a match.
        moment.id = trigger.id + ":" + std::to_string(static_cast<std::int64_t>(moment.t));
        moment.trigger_id = trigger.id;
        moment.trigger_name = trigger.name;
        moment.kind = trigger.kind;
        moment.value =
            *std::max_element(counts.begin() + std::ptrdiff_t(a), counts.begin() + std::ptrdiff_t(z) + 1);
        // With w = 30, windows 4 to 5 hot, before 10 and after 5: t = 120, from = 110, to = 185.
        // `to` is not clipped to the pulse's duration.
        moment.from = std::max(moment.t - double(trigger.before), 0.0);
        moment.to = double(z + 1) * w + double(trigger.after);
        moment.seen = seen.contains(moment.id);
        moments.push_back(std::move(moment));
    };
    std::size_t run_start = 0;
    bool in_run = false;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        const bool hot = counts[b] >= trigger.threshold;
        if (hot && !in_run) run_start = b;
        if (!hot && in_run) add_run(run_start, b - 1);
        in_run = hot;
    }
    // A run that reaches the last window has no cooler window after it to close it.
    if (in_run) add_run(run_start, counts.size() - 1);
    return moments;
}

}  // namespace qv::chat_triggers
