/*
 * Wraps an ONNX Runtime session and feeds it audio windows. create builds the environment,
 * options, session and memory description in that order, and the object owns all four until it is
 * destroyed. run_alignment_model normalises a window, passes it to run, which copies the output
 * tensor into a vector, and then applies log_softmax_frames to the rows. Runtime statuses go
 * through check, so a failure leaves the function early while destructors release what was already
 * made.
 */
#include "whisper/align/session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "whisper/align/ctc.h"

namespace qv::whisper {

namespace {

// Consumes the status: null becomes success, and anything else is released while its message is
// read.
Result<void> check(const OrtApi& api, OrtStatus* status) {
    if (status == nullptr) return {};
    return error("Falha do ONNX Runtime: " + take_status_message(api, status));
}

// Releases what a run handed out, whichever way the run ends.
struct ValueGuard {
    // Must refer to a table that outlives the guard, since the destructor calls through it.
    const OrtApi& api;
    OrtValue* value = nullptr;
    ~ValueGuard() { api.ReleaseValue(value); }
};

struct ShapeGuard {
    const OrtApi& api;
    OrtTensorTypeAndShapeInfo* info = nullptr;
    ~ShapeGuard() { api.ReleaseTensorTypeAndShapeInfo(info); }
};

}  // namespace

Result<AlignmentSession> AlignmentSession::create(const std::filesystem::path& library,
                                                  const std::filesystem::path& model, int threads) {
    const OrtApi* api = TRY(load_onnx_runtime(library));
    // `made` owns each handle from the moment it is created, so when a later TRY returns early its
    // destructor releases the earlier ones.
    AlignmentSession made(api);
    TRY(check(*api, api->CreateEnv(kOrtLoggingFatal, "quorvanto-align", &made.m_env)));
    TRY(check(*api, api->CreateSessionOptions(&made.m_options)));
    TRY(check(*api, api->SetSessionGraphOptimizationLevel(made.m_options, kOrtGraphOptimizeAll)));
    // Zero would leave the thread count to the runtime, so values below 1 are raised to 1.
    TRY(check(*api, api->SetIntraOpNumThreads(made.m_options, std::max(threads, 1))));
    TRY(check(*api, api->CreateSession(made.m_env, model.c_str(), made.m_options, &made.m_session)));
    TRY(check(*api, api->CreateCpuMemoryInfo(kOrtArenaAllocator, kOrtMemTypeDefault, &made.m_memory)));
    return made;
}

// The source's handles become null so that its destructor does not release them a second time. Its
// m_api stays set because that destructor still calls through it.
AlignmentSession::AlignmentSession(AlignmentSession&& other) noexcept
    : m_api(other.m_api),
      m_env(std::exchange(other.m_env, nullptr)),
      m_options(std::exchange(other.m_options, nullptr)),
      m_session(std::exchange(other.m_session, nullptr)),
      m_memory(std::exchange(other.m_memory, nullptr)) {}

AlignmentSession::~AlignmentSession() {
    // Release calls accept null.
    m_api->ReleaseMemoryInfo(m_memory);
    // Handles go in reverse order of creation; the environment must outlive the session built on
    // it.
    m_api->ReleaseSession(m_session);
    m_api->ReleaseSessionOptions(m_options);
    m_api->ReleaseEnv(m_env);
}

Result<std::vector<float>> AlignmentSession::run(std::span<const float> input) const {
    const OrtApi& api = *m_api;
    const std::int64_t shape[2] = {1, static_cast<std::int64_t>(input.size())};
    // The tensor wraps the caller's samples without copying them, so `input` must stay alive until
    // this guard is destroyed at the end of the call.
    ValueGuard in{api};
    // The runtime reads the caller's buffer without writing it.
    TRY(check(api,
              api.CreateTensorWithDataAsOrtValue(m_memory, const_cast<float*>(input.data()),
                                                 input.size_bytes(), shape, 2, kOrtTensorFloat, &in.value)));
    const char* input_names[] = {"input_values"};
    const char* output_names[] = {"logits"};
    const OrtValue* inputs[] = {in.value};
    // Passing a null output slot makes the runtime allocate the tensor itself; the guard then owns
    // it.
    ValueGuard out{api};
    TRY(check(api, api.Run(m_session, nullptr, input_names, inputs, 1, output_names, 1, &out.value)));
    if (out.value == nullptr) return error("O modelo de alinhamento não deu a saída \"logits\"");
    ShapeGuard shape_info{api};
    TRY(check(api, api.GetTensorTypeAndShape(out.value, &shape_info.info)));
    int element_type = 0;
    TRY(check(api, api.GetTensorElementType(shape_info.info, &element_type)));
    // Checked before the data is read through a float pointer, because another element type would
    // be misread.
    if (element_type != kOrtTensorFloat)
        return error("A saída \"logits\" do modelo não é de floats de 32 bits");
    std::size_t count = 0;
    TRY(check(api, api.GetTensorShapeElementCount(shape_info.info, &count)));
    void* data = nullptr;
    TRY(check(api, api.GetTensorMutableData(out.value, &data)));
    if (count > 0 && data == nullptr) return error("A saída \"logits\" do modelo veio sem dados");
    const float* values = static_cast<const float*>(data);
    // Copied because the tensor's memory goes away with `out` on return.
    return std::vector<float>(values, values + count);
}

Result<std::vector<float>> run_alignment_model(const AlignmentSession& session, std::span<const float> window,
                                               std::size_t classes) {
    // Also protects the division by the window size and the remainder by `classes` below.
    if (window.empty() || classes == 0) return error("Janela de áudio vazia");
    const float n = static_cast<float>(window.size());
    float sum = 0;
    for (float x : window) sum += x;
    const float mean = sum / n;
    float squares = 0;
    for (float x : window) squares += (x - mean) * (x - mean);
    // The small term keeps the divisor above zero: a window of zeros has no variance, gives a
    // deviation of about 0.0003, and normalises to zeros.
    const float deviation = std::sqrt(squares / n + 1e-7f);
    std::vector<float> normalised(window.size());
    std::transform(window.begin(), window.end(), normalised.begin(),
                   [&](float x) { return (x - mean) / deviation; });

    std::vector<float> logits = TRY(session.run(normalised));
    // With 32 classes, 3200 values make 100 rows, while 3210 are refused because the last row
    // would be incomplete.
    if (logits.empty() || logits.size() % classes != 0)
        return error("A saída \"logits\" tem " + std::to_string(logits.size()) +
                     " valores, que não formam linhas de " + std::to_string(classes) + " classes");
    log_softmax_frames(logits, logits.size() / classes, classes);
    return logits;
}

}  // namespace qv::whisper
