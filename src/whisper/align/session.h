#pragma once
// One alignment model loaded into ONNX Runtime, run over the sound of one segment at a time.
//
//     auto session = TRY(AlignmentSession::create(runtime_library, model_file, threads));
//     auto logprobs = TRY(run_alignment_model(session, window, vocab.classes));  // T rows of C
#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.h"
#include "whisper/align/ort_api.h"

namespace qv::whisper {

class AlignmentSession {
  public:
    // Every optimisation of the graph, `threads` (at least 1) threads inside each run, on the CPU.
    static Result<AlignmentSession> create(const std::filesystem::path& library,
                                           const std::filesystem::path& model, int threads);

    AlignmentSession(AlignmentSession&& other) noexcept;
    AlignmentSession& operator=(AlignmentSession&&) = delete;
    AlignmentSession(const AlignmentSession&) = delete;
    ~AlignmentSession();

    // Feeds `input` as "input_values" [1, n] and answers the 32-bit float output "logits", flattened.
    Result<std::vector<float>> run(std::span<const float> input) const;

  private:
    explicit AlignmentSession(const OrtApi* api) : m_api(api) {}

    const OrtApi* m_api;
    OrtEnv* m_env = nullptr;
    OrtSessionOptions* m_options = nullptr;
    OrtSession* m_session = nullptr;
    OrtMemoryInfo* m_memory = nullptr;
};

// Normalises the window to zero mean and unit variance, runs the model, and turns its logits into
// log-probabilities: T rows of `classes` values. The logits' element count must be a non-zero multiple of
// `classes`.
Result<std::vector<float>> run_alignment_model(const AlignmentSession& session, std::span<const float> window,
                                               std::size_t classes);

}  // namespace qv::whisper
