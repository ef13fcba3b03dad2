/*
 * Builds the JSON array texts that carry events to the page, and finds or removes queued ones by
 * name. Both builders go through string_array, whose compact output gives fragments of one name
 * the same opening bytes. drop_superseded and holds_fragment_of compare just those bytes, so a
 * queue is searched without parsing it.
 */
#include "desktop/event_fragments.h"

#include <algorithm>
#include <initializer_list>

#include "desktop/list_change.h"
#include "records/write_text.h"

namespace qv::desktop {

namespace {

// `["name","text",…]`, every element a string literal.
std::string string_array(std::string_view name, std::initializer_list<std::string_view> texts) {
    records::TextOut out(records::Layout::Compact);
    out.open('[');
    out.item();
    out.string(name);
    for (std::string_view text : texts) {
        out.item();
        out.string(text);
    }
    out.close(']');
    return out.take();
}

// Both kinds of fragment of `name` start `["name","`.
std::string head_of(std::string_view name) {
    // For the name a, the array is ["a",""] and cutting its last two characters leaves ["a"," as
    // the prefix. The quote closing the name is part of it, so a longer name that begins the same
    // does not match.
    std::string head = string_array(name, {""});
    head.resize(head.size() - 2);
    return head;
}

}  // namespace

std::string event_fragment(std::string_view name, std::string_view payload_text) {
    return string_array(name, {payload_text});
}

std::string state_fragment(std::string_view name, std::string_view address, std::uint64_t serial,
                           const ListChange* change, std::uint64_t base_serial) {
    std::string head = std::to_string(serial);
    // Without a change the array has four elements and base_serial is ignored; with one it has
    // five.
    if (!change) return string_array(name, {"", address, head});
    for (const std::uint64_t number : {base_serial, std::uint64_t(change->at), std::uint64_t(change->drop)})
        head.append(" ").append(std::to_string(number));
    return string_array(name, {"", address, head, change->put});
}

bool drop_superseded(std::vector<std::string>& fragments, std::string_view name) {
    const std::string head = head_of(name);
    return std::erase_if(fragments, [&](const std::string& fragment) { return fragment.starts_with(head); }) >
           0;
}

bool holds_fragment_of(const std::vector<std::string>& fragments, std::string_view name) {
    const std::string head = head_of(name);
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const std::string& fragment) { return fragment.starts_with(head); });
}

}  // namespace qv::desktop
