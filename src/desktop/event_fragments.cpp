#include "desktop/event_fragments.h"

#include <initializer_list>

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

}  // namespace

std::string event_fragment(std::string_view name, std::string_view payload_text) {
    return string_array(name, {payload_text});
}

std::string state_fragment(std::string_view name, std::string_view address) {
    return string_array(name, {"", address});
}

void drop_superseded(std::vector<std::string>& fragments, std::string_view name) {
    // Both kinds of fragment of `name` start `["name","`.
    std::string head = string_array(name, {""});
    head.resize(head.size() - 2);
    std::erase_if(fragments, [&](const std::string& fragment) { return fragment.starts_with(head); });
}

}  // namespace qv::desktop
