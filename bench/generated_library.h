#pragma once
// A large library for benchmarks, made from the golden test library's seven kinds of item.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "library/item.h"
#include "library/library_state.h"
#include "shell/states.h"

namespace qv::bench {

// The golden file's seven kinds of item, repeated: mostly downloads, recordings and imports, one
// editor render, one caption burn and one merge in every fifty items.
std::vector<library::LibraryItem> generated_items(std::size_t count);

// A settled library of `count` generated items in `content` ("library.json" and an empty file per
// item): every item complete, sized and its file in place, so start-up keeps it whole and neither the
// dispatcher nor the size backfill finds work. Answers the items as written.
std::vector<library::LibraryItem> write_settled_library(const std::filesystem::path& content,
                                                        std::size_t count);

// From now on counts the library's list announcements into `count` and drops every other event.
void count_library_announcements(std::atomic<std::size_t>& count);

// The library as the program opens it, in `states`: the list read from the content folder in force, the
// folders beside it, the list's announcements made on its own worker.
LibraryState& open_library_on_worker(ManagedStates& states);

}  // namespace qv::bench
