/*
 * Feeds length-prefixed messages to the WebChannel frame parser in awkward pieces and checks what
 * comes out. The parser keeps unfinished bytes between calls, and each feed returns how many
 * pushes that chunk completed. The array id and refresh token collect in a FrameState owned by the
 * caller, so one parser and one state must stay together for a whole stream.
 */
#include "youtube_signaler/frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::youtube_signaler {
namespace {

// A frame as the service writes it: the length in characters, a line feed, the message.
std::string frame(const std::string& message) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so the two bytes of é count as one
    // character.
    std::size_t characters = 0;
    for (unsigned char c : message) characters += (c & 0xC0) != 0x80;
    return std::to_string(characters) + "\n" + message;
}

const std::string kChat = R"([[7,[{"1":"chat~abcdefghijk"}]]])";
const std::string kNote = R"([[8,[[[[0,[null,null,["keep-alive"]]]]]]]])";
const std::string kToken = R"([[1,[[null,null,["TOKEN-1"]]]]])";

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::size_t> pushes;  // after each chunk
};

TEST(SignalerFrames, ChunksAndPushes) {
    const std::string two = frame(kChat) + frame(R"([[9,["x"]]])");
    const std::string accented = frame(R"([[10,["ação ✓ 😀"]]])");
    const std::string cut_char = frame(R"([[11,["é"]]])");
    // Points between the two bytes of é, so the first chunk ends in the middle of a character.
    const std::size_t in_char = cut_char.find("\xC3") + 1;
    // Keep-alive notes, token frames and broken JSON add no push and do not end the stream. After
    // the bad prefix the first chunk yields 0, yet the next yields 2, so the parser recovers.
    const Case cases[] = {
        {"two frames in one chunk", {two}, {2}},
        {"a frame split over two chunks", {two.substr(0, 10), two.substr(10)}, {0, 2}},
        {"a non-numeric prefix", {"x1" + frame(kChat) + frame(kChat), frame(kChat)}, {0, 2}},
        {"non-ASCII counts one", {accented + frame(kChat)}, {2}},
        {"a character cut between chunks", {cut_char.substr(0, in_char), cut_char.substr(in_char)}, {0, 1}},
        {"keep-alive notes and bad JSON", {frame(kNote) + frame("[oops]") + frame(kChat)}, {1}},
        {"a token frame", {frame(kToken) + frame(kChat)}, {1}},
    };
    for (const Case& c : cases) {
        WebChannelFrameParser parser;
        FrameState state;
        std::vector<std::size_t> seen;
        for (const auto& chunk : c.chunks) {
            auto pushes = parser.feed(chunk, state);
            ASSERT_TRUE(pushes) << c.name;
            seen.push_back(*pushes);
        }
        EXPECT_EQ(seen, c.pushes) << c.name;
    }
}

TEST(SignalerFrames, ArrayIdsAndTheRefreshToken) {
    WebChannelFrameParser parser;
    FrameState state;
    ASSERT_TRUE(parser.feed(frame(kToken), state));
    EXPECT_EQ(state.refresh_token, "TOKEN-1");
    EXPECT_EQ(state.aid, 1);
    // The keep-alive note has id 8 and is no push, but it still moves the array id on from 7.
    ASSERT_TRUE(parser.feed(frame(kChat) + frame(kNote), state));
    EXPECT_EQ(state.aid, 8);
    EXPECT_EQ(parser.buffered_bytes(), 0u);
}

TEST(SignalerFrames, OversizedFramesEndTheSession) {
    {
        WebChannelFrameParser parser;
        FrameState state;
        // The declared length is refused at once, without waiting for the message.
        auto result = parser.feed("1000000000000\n[[1,", state);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "listen: mensagem grande demais");
    }
    {
        WebChannelFrameParser parser;
        FrameState state;
        ASSERT_TRUE(parser.feed("4000000\n[", state));
        const std::string piece(1 << 20, 'a');
        // Starts as a success so that the loop can begin; it stops at the first failure. Five
        // pieces of 1,048,576 bytes exceed the declared 4,000,000.
        Result<std::size_t> result = std::size_t(0);
        for (int i = 0; i < 5 && result; ++i) result = parser.feed(piece, state);
        ASSERT_FALSE(result);
        EXPECT_LE(parser.buffered_bytes(), WebChannelFrameParser::kMaxBufferBytes + (1u << 20));
    }
}

}  // namespace
}  // namespace qv::youtube_signaler
