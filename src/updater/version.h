#pragma once
#include <string_view>

namespace qv::updater {

// Compares dotted version texts ("1.31.2", "v1.32.0-beta.1") by their numeric parts; a pre-release
// suffix sorts before the plain version. <0, 0 or >0.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace qv::updater
