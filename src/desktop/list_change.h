#pragma once
// How one compact JSON array text became the next: the run of elements that differ, found from the bytes
// both texts share at their start and at their end, so only that run is scanned. A page that holds the
// earlier list builds the later one from it and the changed run, without reading the whole text.
//
//     auto starts = element_starts(R"([{"a":1},{"b":2}])");          // {1, 9}
//     auto change = list_change(before, *starts, after);             // at 1, drop 1, put "[{\"b\":3}]"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop {

// Where each element of an array's text starts; none for a text that is not one array.
std::optional<std::vector<std::size_t>> element_starts(std::string_view list_text);

struct ListChange {
    std::size_t at = 0;               // the first element that differs
    std::size_t drop = 0;             // how many elements of the earlier list go from there
    std::string put;                  // the elements that take their place, as an array's text
    std::vector<std::size_t> starts;  // element_starts(after)
};

// `before_starts` are element_starts(before). None when `after` is not one array.
std::optional<ListChange> list_change(std::string_view before, const std::vector<std::size_t>& before_starts,
                                      std::string_view after);

// A whole state's text as the pages are sent it, numbered in the order of sending.
struct StateCopy {
    std::shared_ptr<const std::string> text;
    std::optional<std::vector<std::size_t>> starts;  // element_starts(*text)
    std::uint64_t serial = 0;
};

// A change is sent only while it is small; a page fetches a larger one whole.
inline constexpr std::size_t kMaxSentChange = 256 * 1024;

struct StateStep {
    StateCopy copy;
    std::optional<ListChange> change;  // from `base`, when small enough to send
};

StateStep step_from(const StateCopy& base, std::shared_ptr<const std::string> text, std::uint64_t serial);

}  // namespace qv::desktop
