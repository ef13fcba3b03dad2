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

std::string literal_fragment(std::string_view name, std::string literal_content) {
    records::TextOut head(records::Layout::Compact);
    head.open('[');
    head.item();
    head.string(name);
    head.item();
    head.raw("\"");
    literal_content.insert(0, head.take());
    literal_content += "\"]";
    return literal_content;
}

}  // namespace qv::desktop
