/*
 * Checks read_wav_samples against ffmpeg: the same tone is written once as a tagged WAV and once
 * as bare samples, and both must agree value by value. Small hand-made files then cover missing,
 * truncated and odd-length input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/media_clips.h"
#include "support/temp_dir.h"
#include "whisper/runner/wav.h"

namespace qv::whisper {
namespace {

// `tail` goes after the input, where ffmpeg reads options as belonging to the output. Both calls
// thus share source, rate and channel count.
std::vector<std::string> tone_args(std::vector<std::string> tail) {
    std::vector<std::string> args{"-y",  "-hide_banner", "-loglevel", "error",
                                  "-f",  "lavfi",        "-i",        "sine=frequency=440:duration=0.25",
                                  "-ar", "16000",        "-ac",       "1"};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

// A title lands in a LIST chunk ahead of "data"; a title that reads "metadata" holds "data" itself.
TEST(WavSamples, FollowTheDataChunkPastTags) {
    testing::TempDir dir;
    const auto wav = dir / "tone.wav";
    testing::run_system_ffmpeg(tone_args(
        {"-c:a", "pcm_s16le", "-metadata", "title=metadata", "-fflags", "+bitexact", wav.string()}));
    const std::string raw = testing::run_system_ffmpeg(tone_args({"-f", "s16le", "pipe:1"}));
    // 0.25 s at 16000 samples of two bytes each.
    ASSERT_EQ(raw.size(), 8000u);

    const std::vector<float> samples = read_wav_samples(wav);
    ASSERT_EQ(samples.size(), raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first. Without the unsigned casts a low byte of 0x80 or more would be
        // sign-extended over the high one.
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<unsigned char>(raw[2 * i]) | (static_cast<unsigned char>(raw[2 * i + 1]) << 8)));
        // Exact comparison holds because dividing a 16-bit value by a power of two loses nothing
        // in a float.
        ASSERT_EQ(samples[i], static_cast<float>(value) / 32768.0f) << i;
    }
}

TEST(WavSamples, UnreadableOrWithoutSound) {
    testing::TempDir dir;
    EXPECT_TRUE(read_wav_samples(dir / "missing.wav").empty());
    testing::write_test_file(dir / "short.wav", "RI");
    EXPECT_TRUE(read_wav_samples(dir / "short.wav").empty());
    // "data" is found without any RIFF header before it. After the length of 4 come 0x4000, which
    // is 16384 / 32768 = 0.5, and 0xc000, which is -0.5.
    const char plain[] = "xxdata\x04\0\0\0\x00\x40\x00\xc0\x01";
    // The explicit size keeps the zero bytes inside the literal and drops only its terminator.
    testing::write_test_file(dir / "plain.bin", std::string_view(plain, sizeof plain - 1));
    EXPECT_EQ(read_wav_samples(dir / "plain.bin"), (std::vector<float>{0.5f, -0.5f}));  // odd last byte left
}

}  // namespace
}  // namespace qv::whisper
