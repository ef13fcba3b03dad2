#include "desktop/list_change.h"

#include <algorithm>
#include <cstring>

namespace qv::desktop {

namespace {

bool is_array_text(std::string_view text) {
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Scans text[from, to): elements at the array's top level, `to` being the delimiter after the last one.
// Appends where each starts. False when the run does not end there at the top level, outside a string,
// or holds an empty element.
bool scan_elements(std::string_view text, std::size_t from, std::size_t to,
                   std::vector<std::size_t>& starts) {
    int depth = 0;
    std::size_t start = from;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i;; ++i) {
                if (i >= to) return false;
                if (text[i] == '\\')
                    ++i;
                else if (text[i] == '"')
                    break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return false;
        } else if (c == ',' && depth == 0) {
            if (is_blank(text.substr(start, i - start))) return false;
            starts.push_back(start);
            start = i + 1;
        }
    }
    if (depth != 0 || is_blank(text.substr(start, to - start))) return false;
    starts.push_back(start);
    return true;
}

// Lists of many megabytes differ in a few bytes: whole blocks are compared with memcmp first.
constexpr std::size_t kCompareBlock = 4096;

std::size_t common_prefix(std::string_view a, std::string_view b, std::size_t limit) {
    std::size_t same = 0;
    while (same + kCompareBlock <= limit && std::memcmp(a.data() + same, b.data() + same, kCompareBlock) == 0)
        same += kCompareBlock;
    while (same < limit && a[same] == b[same]) ++same;
    return same;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    const char* a_end = a.data() + a.size();
    const char* b_end = b.data() + b.size();
    std::size_t same = 0;
    while (same + kCompareBlock <= limit &&
           std::memcmp(a_end - same - kCompareBlock, b_end - same - kCompareBlock, kCompareBlock) == 0)
        same += kCompareBlock;
    while (same < limit && a_end[-1 - std::ptrdiff_t(same)] == b_end[-1 - std::ptrdiff_t(same)]) ++same;
    return same;
}

}  // namespace

std::optional<std::vector<std::size_t>> element_starts(std::string_view list_text) {
    if (!is_array_text(list_text)) return std::nullopt;
    std::vector<std::size_t> starts;
    const std::size_t end = list_text.size() - 1;
    if (is_blank(list_text.substr(1, end - 1))) return starts;
    if (!scan_elements(list_text, 1, end, starts)) return std::nullopt;
    return starts;
}

std::optional<ListChange> list_change(std::string_view before, const std::vector<std::size_t>& before_starts,
                                      std::string_view after) {
    if (!is_array_text(after)) return std::nullopt;
    const std::size_t count = before_starts.size();
    const auto whole = [&]() -> std::optional<ListChange> {
        auto starts = element_starts(after);
        if (!starts) return std::nullopt;
        return ListChange{0, count, std::string(after), std::move(*starts)};
    };
    if (!is_array_text(before) || count == 0) return whole();
    const auto end_of = [&](std::size_t i) {
        return i + 1 < count ? before_starts[i + 1] - 1 : before.size() - 1;
    };

    // The shared ends never overlap and never take the closing bracket into the start.
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t prefix = common_prefix(before, after, shorter - 1);
    const std::size_t suffix = common_suffix(before, after, shorter - prefix);
    // Elements kept at the start: their delimiter lies within the shared start.
    std::size_t first = 0;
    while (first < count && end_of(first) < prefix) ++first;
    // Elements kept at the end: the delimiter before them lies within the shared end.
    std::size_t last = count;
    while (last > first && before_starts[last - 1] - 1 >= before.size() - suffix) --last;

    const std::size_t from = before_starts[first];  // first < count: the shared start ends in an element
    const std::size_t to =
        last < count ? before_starts[last] - 1 + after.size() - before.size() : after.size() - 1;
    ListChange change;
    change.starts.assign(before_starts.begin(), before_starts.begin() + std::ptrdiff_t(first));
    // Only a list emptied whole has nothing between its kept ends.
    const bool emptied = to == from && first == 0 && last == count;
    if (!emptied && (to <= from || !scan_elements(after, from, to, change.starts))) return whole();
    // The shared ends stop inside an element, or at a delimiter that differs: the run's outer elements
    // may still be the ones they replace.
    const std::size_t region_end = change.starts.size(), kept_from = last;
    std::size_t put_begin = first, put_end = region_end;
    const auto put_text = [&](std::size_t k) {
        const std::size_t end = k + 1 < region_end ? change.starts[k + 1] - 1 : to;
        return after.substr(change.starts[k], end - change.starts[k]);
    };
    const auto dropped_text = [&](std::size_t i) {
        return before.substr(before_starts[i], end_of(i) - before_starts[i]);
    };
    while (put_begin < put_end && first < last && put_text(put_begin) == dropped_text(first)) {
        ++put_begin;
        ++first;
    }
    while (put_end > put_begin && last > first && put_text(put_end - 1) == dropped_text(last - 1)) {
        --put_end;
        --last;
    }
    change.at = first;
    change.drop = last - first;
    change.put += '[';
    if (put_end > put_begin) {
        const std::size_t put_to = put_end < region_end ? change.starts[put_end] - 1 : to;
        change.put.append(after.substr(change.starts[put_begin], put_to - change.starts[put_begin]));
    }
    change.put += ']';
    for (std::size_t i = kept_from; i < count; ++i)
        change.starts.push_back(before_starts[i] + after.size() - before.size());
    return change;
}

StateStep step_from(const StateCopy& base, std::shared_ptr<const std::string> text, std::uint64_t serial) {
    StateStep step;
    step.copy.serial = serial;
    if (base.text && base.starts) {
        step.change = list_change(*base.text, *base.starts, *text);
        if (step.change) step.copy.starts = std::move(step.change->starts);
        if (step.change && step.change->put.size() > kMaxSentChange) step.change.reset();
    } else {
        step.copy.starts = element_starts(*text);
    }
    step.copy.text = std::move(text);
    return step;
}

}  // namespace qv::desktop
