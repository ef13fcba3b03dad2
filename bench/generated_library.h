#pragma once
// A large library for benchmarks, made from the golden test library's seven kinds of item.
#include <cstddef>
#include <vector>

#include "library/item.h"

namespace qv::bench {

// The golden file's seven kinds of item, repeated: mostly downloads, recordings and imports, one
// editor render, one caption burn and one merge in every fifty items.
std::vector<library::LibraryItem> generated_items(std::size_t count);

}  // namespace qv::bench
