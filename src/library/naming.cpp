#include "library/naming.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/utf8.h"

namespace qv::library {

namespace {

// A folder may hold any number of names; the loop over it must still end.
constexpr unsigned long long kMaxPathCandidates = 100000;

// The "{} ({})" candidates after the name itself: 2, 3, … up to `limit` (then the last one tried).
template <class Taken>
std::string first_free(std::string_view name, Taken taken, unsigned long long limit = ~0ull) {
    std::string candidate(name);
    for (unsigned long long n = 2; n <= limit && taken(candidate); ++n)
        candidate = std::string(name) + " (" + std::to_string(n) + ")";
    return candidate;
}

// Something is at folder/name (links followed).
bool exists_in(const std::filesystem::path& folder, const std::string& name) {
    struct stat info;
    return ::stat((folder / name).c_str(), &info) == 0;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long long days, long long& year, unsigned& month, unsigned& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string sanitize_file_name(std::string_view title) {
    std::string kept;
    kept.reserve(title.size());
    for (char c : title) {
        switch (c) {
            case '"':
            case '*':
            case '/':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                continue;
            default:
                // NUL would cut the path short; no control character belongs in a name.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
                kept.push_back(c);
        }
    }
    std::string trimmed = trim_white_space(kept);
    return trimmed.empty() ? std::string("video") : trimmed;
}

std::string unique_path_in_dir(const std::filesystem::path& folder, std::string_view name) {
    return first_free(
        name, [&](const std::string& candidate) { return exists_in(folder, candidate); }, kMaxPathCandidates);
}

// Each candidate is made with one mkdir, so two jobs started at once can never be handed the same folder.
Result<std::string> create_job_folder(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view failure_text,
                                      const std::function<bool(const std::string&)>& also_taken) {
    // Bounded: a folder whose names are all taken (or that cannot be told apart) ends in an error.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // Searched again from the plain name after a lost race, so the winner's "T (2)" never yields "T (2)
        // (2)".
        const std::string candidate = first_free(
            name,
            [&](const std::string& tried) {
                return exists_in(folder, tried) || (also_taken && also_taken(tried));
            },
            kMaxPathCandidates);
        if (::mkdir((folder / candidate).c_str(), 0777) == 0) return candidate;
        if (errno != EEXIST)
            return error(std::string(failure_text) + ": " + std::string(std::strerror(errno)));
    }
    return error(std::string(failure_text) + ": " + std::string(std::strerror(EEXIST)));
}

std::string unique_item_title(const std::vector<LibraryItem>& items, std::string_view title,
                              std::optional<std::string_view> except_id) {
    return first_free(title, [&](const std::string& candidate) {
        for (const auto& item : items)
            if (item.title == candidate && !(except_id && item.id == *except_id)) return true;
        return false;
    });
}

std::optional<std::string> rfc3339_text(const timespec& instant) {
    long long seconds = instant.tv_sec;
    long long nanos = instant.tv_nsec;
    if (nanos < 0 || nanos >= 1'000'000'000) return std::nullopt;
    long long days = seconds / 86400;
    long long in_day = seconds % 86400;
    if (in_day < 0) {
        in_day += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(days, year, month, day);
    if (year < 0 || year > 9999) return std::nullopt;
    char text[48];
    int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", year, month, day,
                               in_day / 3600, in_day / 60 % 60, in_day % 60);
    std::string out(text, static_cast<std::size_t>(length));
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            length = std::snprintf(text, sizeof text, ".%03lld", nanos / 1'000'000);
        else if (nanos % 1'000 == 0)
            length = std::snprintf(text, sizeof text, ".%06lld", nanos / 1'000);
        else
            length = std::snprintf(text, sizeof text, ".%09lld", nanos);
        out.append(text, static_cast<std::size_t>(length));
    }
    out += "+00:00";
    return out;
}

std::string now_rfc3339() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return rfc3339_text(now).value_or("1970-01-01T00:00:00+00:00");
}

LibraryItem queued_job_item(const std::string& folder, ItemType type) {
    LibraryItem item;
    item.id = new_item_id();
    item.file_name = folder + "/" + folder + ".mp4";
    item.type = type;
    item.status = ItemStatus::Queued;
    item.date = now_rfc3339();
    return item;
}

}  // namespace qv::library
