#pragma once
// One event as the page's deliverer reads it: `["name","payload's JSON text"]`, both string literals.
// Built on the emitting thread, so a large payload (the whole library) is never serialised on the main
// loop, and the page parses it with JSON.parse instead of evaluating it as a literal.
//
//     event_fragment("library://progress", R"({"id":"x"})")     // ["library://progress","{\"id\":\"x\"}"]
//     literal_fragment("library://changed", std::move(content))  // the same, from the literal's content
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop {

std::string event_fragment(std::string_view name, std::string_view payload_text);

// From the payload's content as a string literal (records::Layout::CompactLiteral): its own buffer
// becomes the fragment, the name put in front, so a large payload is neither escaped again nor copied.
std::string literal_fragment(std::string_view name, std::string literal_content);

// A literal event carries a whole state (the library list): a newer one makes the pending ones of the
// same name worthless, and delivering each of them would stall the page for nothing. Removes them, so
// the newer one, appended after, is the only one delivered and keeps its place after the other events.
void drop_superseded(std::vector<std::string>& fragments, std::string_view name);

}  // namespace qv::desktop
