#pragma once
// One event as the page's deliverer reads it: `["name","payload's JSON text"]`, both string literals.
// Built on the emitting thread, so a payload is never serialised on the main loop, and the page parses
// it with JSON.parse instead of evaluating it as a literal. A whole state (the library list) goes by
// address instead: the page fetches it (from the loopback server) and reads it off its main thread.
//
//     event_fragment("library://progress", R"({"id":"x"})")  // ["library://progress","{\"id\":\"x\"}"]
//     state_fragment("library://changed", "/s/0?12", 12)     // ["library://changed","","/s/0?12","12"]
//
// A state's fragment names its serial, and when the change from the one before is small, the serial
// it changes, where and how much, and the elements put there: "12 11 4 1", "[{…}]".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop {

std::string event_fragment(std::string_view name, std::string_view payload_text);

struct ListChange;
std::string state_fragment(std::string_view name, std::string_view address, std::uint64_t serial,
                           const ListChange* change = nullptr, std::uint64_t base_serial = 0);

// A state event carries a whole state: a newer one makes the pending ones of the same name worthless,
// and reading each of them would keep the page busy for nothing. Removes them, so the newer one,
// appended after, is the only one delivered and keeps its place after the other events.
// True when one was dropped.
bool drop_superseded(std::vector<std::string>& fragments, std::string_view name);

// Whether a fragment of `name` is among `fragments`.
bool holds_fragment_of(const std::vector<std::string>& fragments, std::string_view name);

}  // namespace qv::desktop
