#pragma once
// Stored times: signed milliseconds since 1970-01-01T00:00:00Z, from the real-time clock.
#include <cstdint>
#include <ctime>

namespace qv::records {

// Whole milliseconds; the part below one millisecond is dropped.
std::int64_t now_epoch_ms();

// The same rule for a given instant (1.9995 s after the epoch is 1999).
std::int64_t epoch_ms_of(const timespec& instant);

}  // namespace qv::records
