#pragma once
// The transcription components as their hosts serve them, from one loopback HTTPS stand-in that plays
// "code-host", "content-host" and "model-hub".
#include <openssl/evp.h>

#include <string>

#include "base/service_urls.h"
#include "support/archive_builder.h"
#include "support/stub_server.h"
#include "tools_install/release_stand_in.h"

namespace qv::whisper::test {

inline constexpr const char* kCpuBuildPath =
    "/ggml-org/whisper.cpp/releases/download/b5454/whisper-bin-ubuntu-x64.tar.gz";
inline constexpr const char* kVulkanBuildPath =
    "/Quorvanto/whisper-vulkan/releases/download/whisper-vulkan-latest/whisper-vulkan-bin-linux-x64.tar.gz";
inline constexpr const char* kVadPath = "/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin";
inline constexpr const char* kRuntimePath = "/deps/onnxruntime/1.22.0/onnxruntime-linux-x64-1.22.0.tgz";

inline std::string model_path(const std::string& id) {
    return "/ggerganov/whisper.cpp/resolve/main/ggml-" + id + ".bin";
}
inline std::string align_model_path(const std::string& lang) {
    return "/Quorvanto/wav2vec2/releases/download/wav2vec2-onnx-latest/wav2vec2-xlsr-" + lang + "-int8.zip";
}

// A stand-in program that answers --help as whisper-cli does; `tag` tells builds apart.
inline std::string program_script(const std::string& tag) {
    return "#!/bin/sh\n# " + tag +
           "\ncase \"$1\" in --help|-h) echo 'usage: whisper-cli [options] file0 file1 ...'; exit 0;; esac\n"
           "exit 1\n";
}

// A program build: build/bin/Whisper-CLI, its libraries with a versioned link, and a README.
inline std::string program_archive(const std::string& tag) {
    return testing::TarBuilder()
        .directory("build")
        .directory("build/bin")
        .file("build/bin/Whisper-CLI", program_script(tag), 0755)
        .file("build/bin/libwhisper.so", "libwhisper " + tag, 0644)
        .file("build/bin/libwhisper.so.1.7.5", "libwhisper 1.7.5 " + tag, 0644)
        .symlink("build/bin/libwhisper.so.1", "libwhisper.so.1.7.5")
        .file("build/bin/libggml.dylib", "libggml " + tag, 0644)
        .file("build/bin/README", "read me", 0644)
        .tar_gz();
}

// The runtime as its archive holds it: lib/libonnxruntime.so.1.22.0 below a top folder.
inline std::string runtime_archive(const std::string& library) {
    return testing::TarBuilder()
        .directory("onnxruntime-linux-x64-1.22.0")
        .file("onnxruntime-linux-x64-1.22.0/lib/libonnxruntime.so.1.22.0", library, 0755)
        .file("onnxruntime-linux-x64-1.22.0/README.md", "runtime", 0644)
        .tar_gz();
}

inline std::string language_archive(const std::string& lang) {
    return testing::ZipBuilder()
        .file("model.int8.onnx", testing::sample_bytes(4096, 7) + lang)
        .file("vocab.json", "{\"a\": 1}")
        .bytes();
}

// Lower-case hex SHA-256, as the digest table holds it.
inline std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0xF];
    }
    return out;
}

using tools_install::test::binary;

inline std::string model_bytes(const std::string& id) {
    return testing::sample_bytes(6000, 3) + id;
}

// The three service keys, as QV_SERVICE_URLS gives them.
inline std::string service_urls_json(const testing::StubServer& server) {
    const std::string base = server.base_url();
    return "{\"code-host\":\"" + base + "\",\"content-host\":\"" + base + "\",\"model-hub\":\"" + base +
           "\"}";
}

// Every component, and the three service keys of this process pointed at the stand-in.
inline void serve_components(testing::StubServer& server) {
    server.on("GET", kCpuBuildPath, binary(program_archive("cpu")));
    server.on("GET", kVulkanBuildPath, binary(program_archive("vulkan")));
    server.on("GET", kVadPath, binary(testing::sample_bytes(3000, 5)));
    server.on("GET", kRuntimePath, binary(runtime_archive("onnxruntime library")));
    for (const char* id : {"tiny", "base", "small", "medium", "large-v3-turbo", "large-v3"})
        server.on("GET", model_path(id), binary(model_bytes(id)));
    for (const char* lang : {"pt", "en", "es"})
        server.on("GET", align_model_path(lang), binary(language_archive(lang)));
    apply_service_url_overrides(service_urls_json(server).c_str());
}

}  // namespace qv::whisper::test
