/*
 * Turns the macros QV_SOURCE_DIR and QV_BUILD_DIR into filesystem paths.
 */
#include "support/test_paths.h"

namespace qv::testing {

std::filesystem::path source_dir() {
    return QV_SOURCE_DIR;
}
std::filesystem::path build_dir() {
    return QV_BUILD_DIR;
}

}  // namespace qv::testing
