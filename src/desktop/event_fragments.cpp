#include "desktop/event_fragments.h"

#include "records/write_text.h"

namespace qv::desktop {

std::string event_fragment(std::string_view name, std::string_view payload_text) {
    records::TextOut out(records::Layout::Compact);
    out.open('[');
    out.item();
    out.string(name);
    out.item();
    out.string(payload_text);
    out.close(']');
    return out.take();
}

std::string fragment_head(std::string_view name) {
    records::TextOut head(records::Layout::Compact);
    head.open('[');
    head.item();
    head.string(name);
    head.item();
    head.raw("\"");
    return head.take();
}

std::string state_fragment(std::string_view name, std::string_view address) {
    records::TextOut out(records::Layout::Compact);
    out.open('[');
    out.item();
    out.string(name);
    out.item();
    out.string("");
    out.item();
    out.string(address);
    out.close(']');
    return out.take();
}

void drop_superseded(std::vector<std::string>& fragments, std::string_view name) {
    const std::string head = fragment_head(name);
    std::erase_if(fragments, [&](const std::string& fragment) { return fragment.starts_with(head); });
}

}  // namespace qv::desktop
