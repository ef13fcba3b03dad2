/*
 * Turns two version texts into lists of numbers plus a pre-release mark, compares the lists part
 * by part, and lets the mark decide only when the numbers are equal.
 */
#include "updater/version.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace qv::updater {

namespace {

struct Parsed {
    std::vector<std::uint64_t> numbers;
    bool prerelease = false;
};

Parsed parse(std::string_view text) {
    Parsed parsed;
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    std::uint64_t current = 0;
    bool in_number = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            current = current * 10 + std::uint64_t(c - '0');
            in_number = true;
        } else if (c == '.') {
            parsed.numbers.push_back(current);
            current = 0;
            in_number = false;
        } else {
            // The first character that is neither digit nor dot ends the reading: "1.32.0-beta.1"
            // gives 1, 32, 0 with the mark set, while "1.2+x" gives 1, 2 without it.
            parsed.prerelease = c == '-';
            break;
        }
    }
    // Empty text gives a single 0; a trailing dot adds no part.
    if (in_number || parsed.numbers.empty()) parsed.numbers.push_back(current);
    return parsed;
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
    Parsed x = parse(a), y = parse(b);
    std::size_t n = std::max(x.numbers.size(), y.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0".
        std::uint64_t p = i < x.numbers.size() ? x.numbers[i] : 0,
                      q = i < y.numbers.size() ? y.numbers[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    if (x.prerelease != y.prerelease) return x.prerelease ? -1 : 1;
    return 0;
}

}  // namespace qv::updater
