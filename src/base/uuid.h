#pragma once
// Random identifiers for records the program creates (activity events, presets, …).
#include <string>

namespace qv {

// A version 4 UUID, lower-case and hyphenated (36 characters), from the system's secure random source.
std::string new_uuid_v4();

}  // namespace qv
