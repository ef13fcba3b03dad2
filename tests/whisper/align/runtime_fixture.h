#pragma once
// The real runtime and small CTC models for the aligner's tests: ONNX Runtime's library from the npm
// package the setup script installs, models written by Debian's python3-onnx (make_ctc_model.py), and
// sound whose 20 ms frames carry the classes a test asks for.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/spawn.h"

namespace qv::whisper::test {

inline constexpr std::size_t kFrame = 320;
inline constexpr double kRate = 16000;

// Where scripts/setup.sh puts the library; QV_ONNXRUNTIME_TEST_LIBRARY points elsewhere.
inline std::filesystem::path runtime_library() {
    if (const char* set = std::getenv("QV_ONNXRUNTIME_TEST_LIBRARY"); set != nullptr && *set != '\0')
        return set;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/root") /
           ".cache/quorvanto-test-deps/onnxruntime-node-1.31.1/node_modules/onnxruntime-node/bin/napi-v6/"
           "linux/x64/"
           "libonnxruntime.so.1";
}

// Runs `script` (make_ctc_model.py) to write conv.onnx ([1, T, C] logits) and matmul.onnx ([T, C], failing
// unless n is a multiple of 320) into `folder`; false when it fails (python3-onnx: scripts/setup.sh).
inline bool make_ctc_models(const std::filesystem::path& script, const std::filesystem::path& folder,
                            std::size_t classes, std::size_t blank) {
    std::filesystem::create_directories(folder);
    process::SpawnOptions run;
    run.program = "/usr/bin/python3";
    run.args = {script.string(), folder.string(), std::to_string(classes), std::to_string(blank)};
    run.stderr_sink = process::OutputSink::inherit();
    auto exit = process::run_child(std::move(run));
    return exit && exit->success();
}

// The sine of class c, as the models' matched filters expect it.
inline std::size_t class_cycles(std::size_t c) {
    return 3 + 2 * c;
}

// Frame t of `classes` (from sample `begin` on) holds class classes[t]; the blank frames stay as they are.
inline void synthesise_frames(std::vector<float>& samples, std::size_t begin,
                              const std::vector<std::size_t>& classes, std::size_t blank) {
    for (std::size_t t = 0; t < classes.size(); ++t) {
        if (classes[t] == blank) continue;
        for (std::size_t n = 0; n < kFrame; ++n)
            samples.at(begin + t * kFrame + n) = static_cast<float>(
                0.5 *
                std::sin(2 * std::numbers::pi * static_cast<double>(class_cycles(classes[t]) * n) / kFrame));
    }
}

}  // namespace qv::whisper::test
