/*
 * Tests the Deflate64 decoder directly and through archive extraction. FixedBlockWriter builds a
 * compressed stream by hand and at the same time the plain bytes it stands for, so decoder output
 * can be compared without a separate encoder. decode() feeds such a stream to inflate64 and turns
 * either outcome into a string. The last test uses an installed 7zz for archives made by other
 * code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/inflate64.h"
#include "archive/unpack.h"
#include "process/spawn.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;
using testing::read_test_file;
using testing::TempDir;
using testing::write_test_file;
using testing::ZipBuilder;
using testing::ZipMethod;

// Writes a Deflate64 stream with one fixed-code block, so the codes only Deflate64 has can be used.
class FixedBlockWriter {
  public:
    // Fields go lowest bit first, so the stream opens with the bits 1, 1, 0: m_buffer is 3 and
    // m_count is 3 afterwards.
    FixedBlockWriter() {
        put(1, 1);  // final block
        put(1, 2);  // fixed codes
    }

    void literal(unsigned char byte) {
        symbol(byte);
        m_expected += char(byte);
    }

    // Length codes and distance codes chosen by the caller, with their extra bits.
    void match(int length_symbol, std::uint32_t length_extra, int length_extra_bits, std::uint32_t length,
               int distance_code, std::uint32_t distance_extra, int distance_extra_bits,
               std::uint32_t distance) {
        // The order is fixed by the format: length symbol, its extra bits, distance code, its
        // extra bits. Nothing checks that the codes agree with the plain length and distance; the
        // caller must pass matching values.
        symbol(length_symbol);
        put(length_extra, length_extra_bits);
        // With fixed codes a distance code is always five bits, sent highest bit first like other
        // Huffman codes, whereas its extra bits go lowest first.
        code(std::uint32_t(distance_code), 5);
        put(distance_extra, distance_extra_bits);
        // Copies one byte at a time because the source may overlap the output: length 10 at
        // distance 1 repeats the last byte ten times. The distance must not exceed the bytes
        // written so far.
        for (std::uint32_t i = 0; i < length; ++i) m_expected += m_expected[m_expected.size() - distance];
    }

    // Ends the block with symbol 256 and flushes the last partial byte, its unused high bits zero.
    // The stream is closed after this, so call it once, after the last literal or match.
    std::string finish() {
        symbol(256);
        if (m_count > 0) m_out += char(m_buffer);
        m_count = 0;
        return m_out;
    }
    const std::string& expected() const { return m_expected; }

  private:
    // Adds bits lowest first, filling each byte from its low end. A full byte moves to m_out at
    // once, so m_count stays between 0 and 7 between calls.
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            m_buffer |= ((value >> i) & 1u) << m_count;
            if (++m_count == 8) {
                m_out += char(m_buffer);
                m_buffer = 0;
                m_count = 0;
            }
        }
    }
    void code(std::uint32_t value, int length) {  // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1u, 1);
    }
    // The fixed literal and length code table. For example 'a' (97) is sent as 0x30 + 97 = 0x91 in
    // 8 bits, 256 as seven zero bits and 285 as 0xC0 + 5 = 0xC5 in 8 bits.
    void symbol(int value) {
        if (value < 144)
            code(0x30 + value, 8);
        else if (value < 256)
            code(0x190 + value - 144, 9);
        else if (value < 280)
            code(value - 256, 7);
        else
            code(0xC0 + value - 280, 8);
    }

    std::string m_out;
    // Plain bytes so far; also the history from which match() copies.
    std::string m_expected;
    std::uint32_t m_buffer = 0;
    int m_count = 0;
};

// Returns the decoded bytes or the error text behind "error: ", so a single string comparison
// covers both. Bytes delivered before a failure are dropped.
std::string decode(const std::string& stream) {
    std::size_t at = 0;
    std::string out;
    auto result = inflate64(
        [&](unsigned char* buffer, std::size_t capacity) -> Result<std::size_t> {
            // Once the stream is used up n is 0, which tells inflate64 that the input has ended.
            const std::size_t n = std::min(capacity, stream.size() - at);
            std::copy_n(stream.data() + at, n, buffer);
            at += n;
            return n;
        },
        [&](std::string_view bytes) -> Result<void> {
            out += bytes;
            return {};
        });
    return result ? out : "error: " + result.error_text();
}

// 64 KiB of literals, then a 65,538-byte copy from 65,536 back (length code 285 with 16 extra bits,
// distance code 31), a copy from 40,000 back (distance code 30) and an ordinary short copy.
FixedBlockWriter long_range_stream() {
    FixedBlockWriter writer;
    // Exactly 65,536 bytes, the least history that makes the first match's distance valid.
    const std::string start = testing::sample_bytes(65536, 3);
    for (char c : start) writer.literal(static_cast<unsigned char>(c));
    // Length 3 + 65,535 = 65,538; distance 49,153 + 16,383 = 65,536, the largest each code can
    // express.
    writer.match(285, 65535, 16, 65538, 31, 16383, 14, 65536);
    // Length 3 + 297 = 300; distance 32,769 + 7,231 = 40,000, beyond the 32 KiB reach of plain
    // Deflate.
    writer.match(285, 297, 16, 300, 30, 7231, 14, 40000);
    writer.match(264, 0, 0, 10, 0, 0, 0, 1);
    // Length 13 + 1 = 14 and distance 25 + 5 = 30. The next line gives 227 + 31 = 258 and 769 +
    // 100 = 869.
    writer.match(266, 1, 1, 14, 9, 5, 3, 30);  // lengths and distances with a few extra bits
    writer.match(284, 31, 5, 258, 19, 100, 8, 869);
    return writer;
}

TEST(Deflate64Test, DecodesTheLongLengthsAndDistancesOnlyItHas) {
    FixedBlockWriter writer = long_range_stream();
    const std::string stream = writer.finish();
    EXPECT_EQ(decode(stream), writer.expected());
    // Adds up the literals and the five matches, which checks the writer itself and not only its
    // agreement with the decoder.
    EXPECT_EQ(writer.expected().size(), 65536u + 65538 + 300 + 10 + 14 + 258);
}

TEST(Deflate64Test, BrokenStreamsAreErrors) {
    const std::string stream = long_range_stream().finish();
    EXPECT_EQ(decode(stream.substr(0, stream.size() / 2)),
              "error: dados Deflate64 corrompidos (fim inesperado dos dados)");
    FixedBlockWriter too_far;
    too_far.literal('a');
    // The stream carries distance code 1, meaning 2, while the last argument is 1 so that the
    // writer's own copy stays within its single byte.
    too_far.match(257, 0, 0, 3, 1, 0, 0, 1);  // distance 2 with one byte written
    std::string bad = too_far.finish();
    EXPECT_EQ(decode(bad), "error: dados Deflate64 corrompidos (distância antes do início)");
    // The low three bits of 0x07 are a final-block flag and block type 3, which the format
    // reserves.
    EXPECT_EQ(decode(std::string(1, char(0x07))),
              "error: dados Deflate64 corrompidos (tipo de bloco inválido)");
}

TEST(Deflate64Test, ZipEntriesUsingItExtractBesideOrdinaryOnes) {
    TempDir dir;
    FixedBlockWriter writer = long_range_stream();
    const std::string stream = writer.finish();
    // Entries with other methods stand before and after the Deflate64 one, so the test also shows
    // that reading resumes at the right place behind it.
    write_test_file(dir / "d64.zip",
                    ZipBuilder()
                        .file("pkg/readme", "plain", ZipMethod::Deflate)
                        .precompressed("pkg/deno", writer.expected(), ZipMethod::Deflate64, stream, 0100755)
                        .file("pkg/after", "after", ZipMethod::Stored)
                        .bytes());
    auto result = extract_archive(dir / "d64.zip", dir / "out");
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(read_test_file(dir / "out/pkg/deno"), writer.expected());
    EXPECT_EQ(read_test_file(dir / "out/pkg/readme"), "plain");
    EXPECT_EQ(read_test_file(dir / "out/pkg/after"), "after");

    // A checksum that does not match the decoded bytes stops the extraction.
    write_test_file(
        dir / "bad.zip",
        ZipBuilder().precompressed("deno", writer.expected() + "x", ZipMethod::Deflate64, stream).bytes());
    auto bad = extract_archive(dir / "bad.zip", dir / "out2");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error_text(),
              "Erro ao extrair: deno: o conteúdo não confere com a soma de verificação do pacote");
}

// An archive written by an independent Deflate64 encoder, when one is installed.
TEST(Deflate64Test, ArchivesFrom7ZipExtract) {
    const fs::path seven_zip = "/usr/bin/7zz";
    if (!fs::exists(seven_zip)) GTEST_SKIP() << "7zz is not installed";
    TempDir dir;
    std::string data = testing::sample_bytes(50000, 4);
    // The right side is built while data still holds 50,000 bytes, so substr is clipped to 50,000
    // and the total is 180,000. The last copy repeats the one 50,000 bytes before it: too far for
    // Deflate's 32 KiB window, within the 64 KiB of Deflate64.
    data += testing::sample_bytes(30000, 5) + data + data.substr(0, 70000);  // repeats from far back
    write_test_file(dir / "src/big.bin", data);
    process::SpawnOptions run;
    run.program = seven_zip;
    run.args = {"a", "-tzip", "-mm=Deflate64", "-mx=9", (dir / "d64.zip").string(), "big.bin"};
    // Running inside src lets the file be given as big.bin, so the entry has no folder in its
    // name.
    run.working_dir = dir / "src";
    auto ended = process::run_child(std::move(run));
    ASSERT_TRUE(ended) << ended.error_text();
    ASSERT_TRUE(ended->success()) << ended->describe();
    const std::string zip = read_test_file(dir / "d64.zip");
    // A zip local file header has 30 fixed bytes, with the compression method at offset 8; method
    // 9 is Deflate64. Without this check the test could pass on an archive that used another
    // method.
    ASSERT_GT(zip.size(), 30u);
    ASSERT_EQ(zip[8], char(9)) << "7zz did not use Deflate64";
    auto result = extract_archive(dir / "d64.zip", dir / "out");
    ASSERT_TRUE(result) << result.error_text();
    EXPECT_EQ(read_test_file(dir / "out/big.bin"), data);
}

}  // namespace
}  // namespace qv::archive
