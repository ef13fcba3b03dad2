#pragma once
// The source and build folders of this checkout, for fixtures and the built app. They are compiled into the
// test main alone, so every other test object stays the same across checkouts and is shared through the
// compiler cache.
#include <filesystem>

namespace qv::testing {

std::filesystem::path source_dir();
std::filesystem::path build_dir();

}  // namespace qv::testing
