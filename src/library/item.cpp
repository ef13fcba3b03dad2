/*
 * Writes the library list as JSON, reads single items back and makes item ids. An announcement
 * pairs the compact text with the media fields; its text comes either from the items or from the
 * pretty text already saved. Both ways end in announcement_with, which records the text's size so
 * that the next one can be given a fitting size up front.
 */
#include "library/item.h"

#include "records/write_text.h"

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qv::library {

std::string library_items_text(const std::vector<LibraryItem>& items, JsonForm form) {
    return records::write_text(items,
                               form == JsonForm::Pretty ? records::Layout::Pretty : records::Layout::Compact);
}

std::vector<ItemMedia> media_of(const std::vector<LibraryItem>& items) {
    std::vector<ItemMedia> media;
    media.reserve(items.size());
    for (const auto& item : items)
        if (item.file_name) media.push_back({item.type, item.status, *item.file_name, item.files_folder_id});
    return media;
}

namespace {

// The event texts are sized from the last one: a large text grown by doubling would hold up to twice
// its size.
std::atomic<std::size_t> last_event_size = 0;

// Leaves room for growth of 1/32 plus 256 bytes: after a text of 32000 bytes it expects 33256, and
// before the first one 256.
std::size_t expected_event_size() {
    const std::size_t last = last_event_size.load();
    return last + last / 32 + 256;
}

LibraryAnnouncement announcement_with(std::string text, const std::vector<LibraryItem>& items) {
    // The size must be taken before the next statement moves the text away.
    last_event_size = text.size();
    return {std::move(text), media_of(items)};
}

}  // namespace

LibraryAnnouncement library_announcement(const std::vector<LibraryItem>& items) {
    return announcement_with(records::write_list_text(items, records::Layout::Compact, expected_event_size()),
                             items);
}

LibraryAnnouncement library_announcement_of_saved(const std::vector<LibraryItem>& items,
                                                  const std::string& saved_text) {
    return announcement_with(records::compact_from_pretty(saved_text, expected_event_size()), items);
}

Result<LibraryItem> read_library_item(const Json& element) {
    return records::read_json<LibraryItem>(element);
}

std::string new_item_id() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until all 16 are filled.
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without the system's random source no identity can be trusted to be unique.
            std::fprintf(stderr, "getrandom failed\n");
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    // Only the high bits are replaced, the others stay random: 0xff becomes 0x4f here and 0xbf in
    // the next line.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters with
        // the hyphens.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace qv::library
