// The signaller's WebChannel frame parser against plain JSON parsing: 4 MiB of frames fed in 1 KiB
// chunks through the parser, and one nlohmann parse of each of the same messages. The parser keeps
// only the unconsumed rest and never rescans it, so it should cost little beyond the JSON itself.
#include <cstdio>
#include <string>
#include <vector>

#include "base/json.h"
#include "timing.h"
#include "youtube_signaler/frames.h"

using namespace qv;

int main() {
    std::vector<std::string> messages;
    std::string stream;
    for (int id = 2; stream.size() < (std::size_t(4) << 20); ++id) {
        std::string message = "[[" + std::to_string(id) +
                              R"(,[{"t":"chat~abcdefghijk","p":"ação ✓","n":[null,null,["x"]],"k":)" +
                              std::to_string(id * 7) + "}]]]";
        std::size_t characters = 0;
        for (unsigned char c : message) characters += (c & 0xC0) != 0x80;
        stream += std::to_string(characters) + "\n" + message;
        messages.push_back(std::move(message));
    }
    constexpr std::size_t kChunk = 1024;
    std::size_t pushes = 0;
    const double framed = bench::best_of(5, [&] {
        youtube_signaler::WebChannelFrameParser parser;
        youtube_signaler::FrameState state;
        pushes = 0;
        for (std::size_t at = 0; at < stream.size(); at += kChunk) {
            auto result = parser.feed(std::string_view(stream).substr(at, kChunk), state);
            if (!result) std::abort();
            pushes += *result;
        }
    });
    std::size_t parsed = 0;
    const double plain = bench::best_of(5, [&] {
        parsed = 0;
        for (const auto& message : messages) parsed += !Json::parse(message, nullptr, false).is_discarded();
    });
    if (pushes != messages.size() || parsed != messages.size()) {
        std::fprintf(stderr, "%zu pushes, %zu parsed, %zu messages\n", pushes, parsed, messages.size());
        return 1;
    }
    std::printf("signaler_frames: ratio %s (aim ≤ 1.5)\n", bench::fixed(framed / plain, 2).c_str());
    return 0;
}
