/*
 * Lets tests run the real whisper-cli: it locates the program, writes a small model with random
 * weights that the program can load, and watches the child through Linux's /proc. The model goes
 * out front to back as header, mel filters, vocabulary and tensors, with sizes ahead of data, so
 * one wrong count shifts everything behind it. For the watching, wait_for_whisper_cli yields the
 * pid that measure_cpu_window then samples over a span of time.
 */
#include "real_whisper.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::whisper::test {

namespace fs = std::filesystem;

namespace {

// Width of the encoder and the decoder alike. The header gives it for both sides, and the tensor
// shapes below follow from it.
constexpr std::int32_t kState = 64;
constexpr std::int32_t kAudioContext = 1500;  // 30 s of 10 ms frames, halved by the second convolution
constexpr std::int32_t kTextContext = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kVocabulary = 51865;     // the multilingual one, so "-l pt" is accepted
constexpr std::int32_t kWrittenTokens = 50257;  // the program adds the special ones after these

// Must stay below kWrittenTokens, or the loop that writes the words never reaches it.
constexpr std::int32_t kSpaceToken = 220;

// These are ggml's own type numbers and go into the file as they stand, so they cannot be
// renumbered.
enum class Kind : std::int32_t { F32 = 0, F16 = 1 };

// Writes the primitives of the file format in sequence. The same seed gives the same weights.
// Write errors stay recorded in the stream until close() looks at them.
class ModelWriter {
  public:
    ModelWriter(const fs::path& file, unsigned seed) : m_out(file, std::ios::binary), m_random(seed) {
        if (!m_out) throw std::runtime_error("cannot write " + file.string());
    }

    // Raw bytes in the machine's own order, which the program reads back on the same machine.
    void number(std::int32_t value) { m_out.write(reinterpret_cast<const char*>(&value), sizeof value); }

    // The length goes first and no terminator follows.
    void bytes(std::string_view text) {
        number(static_cast<std::int32_t>(text.size()));
        m_out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // Small random values; halves are built from their bits (exponents 2^-8 … 2^-5, never subnormal).
    void tensor(const std::string& name, Kind kind, const std::vector<std::int32_t>& shape) {
        // The loader expects this order: number of dimensions, length of the name, type, the
        // sizes, the name, then the data.
        number(static_cast<std::int32_t>(shape.size()));
        number(static_cast<std::int32_t>(name.size()));
        number(static_cast<std::int32_t>(kind));
        std::size_t count = 1;
        for (const std::int32_t n : shape) {
            // Sizes follow ggml's order, with the dimension that is contiguous in memory first.
            // Their product is the number of values: {64, 256} gives 16384.
            number(n);
            count *= static_cast<std::size_t>(n);
        }
        m_out.write(name.data(), static_cast<std::streamsize>(name.size()));
        if (kind == Kind::F32) {
            std::uniform_real_distribution<float> value(-0.05f, 0.05f);
            std::vector<float> data(count);
            for (float& v : data) v = value(m_random);
            m_out.write(reinterpret_cast<const char*>(data.data()),
                        static_cast<std::streamsize>(data.size() * sizeof(float)));
        } else {
            std::vector<std::uint16_t> data(count);
            for (std::uint16_t& v : data) {
                // The two lowest bits pick the exponent field, 7 to 10, which the bias of 15 turns
                // into 2^-8 to 2^-5. For bits 0x20003 the field is 10, the sign is set and the
                // fraction is 0x200, so v is 0xAA00, or -1.5 * 2^-5 = -0.046875.
                const auto bits = static_cast<std::uint32_t>(m_random());
                const std::uint32_t exponent = 7 + (bits & 3u);
                v = static_cast<std::uint16_t>(((bits >> 2) & 0x8000u) | (exponent << 10) |
                                               ((bits >> 8) & 0x3ffu));
            }
            m_out.write(reinterpret_cast<const char*>(data.data()),
                        static_cast<std::streamsize>(data.size() * sizeof(std::uint16_t)));
        }
    }

    // Closing flushes the last bytes, and an earlier failed write still shows in the stream, so
    // this one check covers them all. The destructor alone would drop the error silently.
    void close() {
        m_out.close();
        if (!m_out) throw std::runtime_error("model not written");
    }

  private:
    std::ofstream m_out;
    std::mt19937 m_random;
};

// The blocks both sides share: attention and the feed-forward part.
void block(ModelWriter& w, const std::string& prefix, const std::string& attention) {
    const std::int32_t n = kState;
    w.tensor(prefix + attention + "_ln.weight", Kind::F32, {n});
    w.tensor(prefix + attention + "_ln.bias", Kind::F32, {n});
    w.tensor(prefix + attention + ".query.weight", Kind::F16, {n, n});
    w.tensor(prefix + attention + ".query.bias", Kind::F32, {n});
    // The key has no bias, as in Whisper's own attention; the loader rejects a tensor whose name
    // it does not know.
    w.tensor(prefix + attention + ".key.weight", Kind::F16, {n, n});
    w.tensor(prefix + attention + ".value.weight", Kind::F16, {n, n});
    w.tensor(prefix + attention + ".value.bias", Kind::F32, {n});
    w.tensor(prefix + attention + ".out.weight", Kind::F16, {n, n});
    w.tensor(prefix + attention + ".out.bias", Kind::F32, {n});
}

// Widens 64 values to 256 and narrows them again. The names jump from 0 to 2 because the
// activation between the two layers has no weights.
void feed_forward(ModelWriter& w, const std::string& prefix) {
    const std::int32_t n = kState;
    w.tensor(prefix + "mlp_ln.weight", Kind::F32, {n});
    w.tensor(prefix + "mlp_ln.bias", Kind::F32, {n});
    w.tensor(prefix + "mlp.0.weight", Kind::F16, {n, 4 * n});
    w.tensor(prefix + "mlp.0.bias", Kind::F32, {4 * n});
    w.tensor(prefix + "mlp.2.weight", Kind::F16, {4 * n, n});
    w.tensor(prefix + "mlp.2.bias", Kind::F32, {n});
}

}  // namespace

// The environment variable wins when it is set and not empty. The path is returned unchecked;
// real_whisper_cli_missing() does the looking.
fs::path real_whisper_cli() {
    if (const char* set = std::getenv("QV_WHISPER_CLI_TEST_PROGRAM"); set != nullptr && *set != '\0')
        return set;
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/root") /
           ".cache/quorvanto-test-deps/nodejs-whisper-0.3.1/build/bin/whisper-cli";
}

std::string real_whisper_cli_missing() {
    const fs::path program = real_whisper_cli();
    // With an error code, a path that cannot be looked up counts as missing instead of throwing.
    std::error_code failed;
    if (fs::is_regular_file(program, failed)) return {};
    return "whisper-cli is not at " + program.string() +
           ": run scripts/setup.sh, which builds it once (about 2 minutes), or point "
           "QV_WHISPER_CLI_TEST_PROGRAM at one";
}

// Gives nothing for a process that is gone, as its file cannot be read. A process that is stopped
// or ended but not yet reaped still has one.
std::optional<ProcessSample> sample_process(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    ProcessSample sample;
    fields >> sample.state;
    std::string skipped;
    // The state was field 3; skipping 4 to 13 leads to fields 14 and 15, the user and system time
    // in clock ticks.
    for (int field = 4; field <= 13; ++field) fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    if (!fields) return std::nullopt;
    sample.cpu_ticks = user + system;
    return sample;
}

std::string command_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A new child carries its parent's name until it executes the program, so a pid alone is not
// enough and the name is checked too. Gives up after a minute.
std::optional<pid_t> wait_for_whisper_cli(WhisperState& state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        std::optional<pid_t> pid;
        {
            // Held only while the pid is copied, so the run can go on changing its child during
            // the name check and the sleep.
            std::lock_guard lock(state.child_mutex);
            pid = state.child;
        }
        if (pid && command_name(*pid) == "whisper-cli") return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

CpuWindow measure_cpu_window(pid_t pid, std::chrono::milliseconds window) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the loading of the model
    CpuWindow out;
    const auto first = sample_process(pid);
    // Keeps the latest sample that succeeded, so a process that ends early still yields the ticks
    // up to then.
    std::optional<ProcessSample> last;
    int samples = 0, running = 0;
    const auto end = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < end) {
        if (auto sample = sample_process(pid)) {
            out.seen_stopped |= sample->state == 'T';
            ++samples;
            // Whatever is not stopped counts as running, a sleeping process included.
            running += sample->state != 'T';
            last = sample;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (first && last) out.ticks = static_cast<double>(last->cpu_ticks - first->cpu_ticks);
    if (samples > 0) out.running_share = static_cast<double>(running) / samples;
    return out;
}

void write_random_whisper_model(const fs::path& file, unsigned seed) {
    ModelWriter w(file, seed);
    // The header: sizes of both sides, then 1 for half-precision weights.
    for (const std::int32_t value :
         {0x67676d6c, kVocabulary, kAudioContext, kState, 1, 1, kTextContext, kState, 1, 1, kMels, 1})
        w.number(value);

    // Mel filters: 80 of 201 frequency bins.
    w.number(kMels);
    w.number(201);
    std::vector<float> filters(static_cast<std::size_t>(kMels) * 201, 0.0f);
    // One bin for each filter, at 1, 3, 5 and so on; the last is 2 * 79 + 1 = 159, within the 201.
    for (std::size_t mel = 0; mel < static_cast<std::size_t>(kMels); ++mel)
        filters[mel * 201 + 2 * mel + 1] = 1.0f;
    for (const float value : filters) {
        std::int32_t bits = 0;
        static_assert(sizeof bits == sizeof value);
        // Copies the float's bits unchanged, so 1.0f goes out as 0x3f800000; a conversion would
        // write the integer 1.
        std::memcpy(&bits, &value, sizeof value);
        w.number(bits);
    }

    // Fewer than the header's 51865: the remaining 1608 are left to the program.
    w.number(kWrittenTokens);
    // Words of their own, and the lone space the decoder looks up by its text.
    for (std::int32_t token = 0; token < kWrittenTokens; ++token)
        w.bytes(token == kSpaceToken ? std::string(" ") : " w" + std::to_string(token));

    const std::int32_t n = kState;
    w.tensor("encoder.positional_embedding", Kind::F32, {n, kAudioContext});
    w.tensor("encoder.conv1.weight", Kind::F16, {3, kMels, n});
    // Two dimensions, so that the one bias per channel spreads over all time frames.
    w.tensor("encoder.conv1.bias", Kind::F32, {1, n});
    w.tensor("encoder.conv2.weight", Kind::F16, {3, n, n});
    w.tensor("encoder.conv2.bias", Kind::F32, {1, n});
    w.tensor("encoder.ln_post.weight", Kind::F32, {n});
    w.tensor("encoder.ln_post.bias", Kind::F32, {n});
    block(w, "encoder.blocks.0.", "attn");
    feed_forward(w, "encoder.blocks.0.");

    w.tensor("decoder.positional_embedding", Kind::F32, {n, kTextContext});
    // Takes the full vocabulary of the header, not just the written words, since the special
    // tokens need rows too.
    w.tensor("decoder.token_embedding.weight", Kind::F16, {n, kVocabulary});
    w.tensor("decoder.ln.weight", Kind::F32, {n});
    w.tensor("decoder.ln.bias", Kind::F32, {n});
    block(w, "decoder.blocks.0.", "attn");
    // The decoder's second attention, over the encoder's output, has the same tensors under
    // another name.
    block(w, "decoder.blocks.0.", "cross_attn");
    feed_forward(w, "decoder.blocks.0.");
    w.close();
}

}  // namespace qv::whisper::test
