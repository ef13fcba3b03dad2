#include "generated_library.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "library/folders.h"
#include "library/naming.h"
#include "library/operations.h"
#include "records/parse.h"
#include "records/read.h"
#include "shell/events.h"
#include "support/temp_dir.h"

namespace qv::bench {

std::vector<library::LibraryItem> generated_items(std::size_t count) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/library/fixtures/library.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = records::parse_json(text.str(), records::DuplicateKeys::Keep);
    auto templates = records::read_json<std::vector<library::LibraryItem>>(parsed.value_or(Json()));
    if (!templates || templates->size() != 7) {
        std::fprintf(stderr, "the golden library could not be read\n");
        std::exit(1);
    }
    const std::size_t everyday[] = {0, 1, 5, 6};
    std::vector<library::LibraryItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = i % 50;
        library::LibraryItem item = (*templates)[slot < 3 ? 2 + slot : everyday[i % 4]];
        item.id = library::new_item_id();
        item.title += " " + std::to_string(i);
        if (item.file_name) item.file_name = item.title + "/" + item.title + ".mp4";
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<library::LibraryItem> write_settled_library(const std::filesystem::path& content,
                                                        std::size_t count) {
    auto library = generated_items(count);
    for (auto& item : library) {
        item.status = library::ItemStatus::Complete;
        // A finished item's end automation has run and been cleared; left pending, the page would start by
        // working through thousands of them, one whole-list save each.
        if (item.automation) item.automation->end.reset();
        // Its size probed, as the start-up backfill leaves it; unsized, every start would probe the empty
        // files again, one ffmpeg run after another.
        if (!item.width && !item.height) {
            item.width = 1920;
            item.height = 1080;
        }
        // A complete item without a file would be dropped at every start, and the list saved.
        if (!item.file_name) item.file_name = item.title + "/" + item.title + ".mp4";
        testing::write_test_file(content / *item.file_name, "");
    }
    testing::write_test_file(content / "library.json",
                             library::library_items_text(library, library::JsonForm::Pretty));
    return library;
}

void count_library_announcements(std::atomic<std::size_t>& count) {
    set_state_event_sink([&count](const std::string& name, std::string) {
        if (name == "library://changed") ++count;
    });
    (void)set_event_sink([](std::string, Json) {});
}

LibraryState& open_library_on_worker(ManagedStates& states) {
    LibraryState& library = states.emplace<LibraryState>();
    library.reload_items();
    states.emplace<FoldersState>();
    library::announce_on_worker(library);
    return library;
}

}  // namespace qv::bench
