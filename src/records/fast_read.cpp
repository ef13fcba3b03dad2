#include "records/fast_read.h"

#include "records/named_file.h"

namespace qv::records::fast {

bool parse(std::string_view text, const std::function<void(Element)>& use) {
    // The parser's buffers are the document's size: kept for one parse only, never at rest.
    simdjson::dom::parser parser;
    if (parser.allocate(text.size(), kMaxJsonDepth)) return false;
    Element root;
    if (parser.parse(text.data(), text.size()).get(root)) return false;
    use(root);
    return true;
}

}  // namespace qv::records::fast
