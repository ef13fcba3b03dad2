#pragma once
// The few entries of ONNX Runtime's C API the aligner calls, declared here by hand (the runtime ships no
// header) and read out of the library's function table by their fixed slots of API version 1.
//
//     const OrtApi* api = TRY(load_onnx_runtime(onnxruntime_lib_path(tools)));
//     OrtStatus* status = api->CreateEnv(kOrtLoggingFatal, "align", &env);
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace qv::whisper {

// Opaque handles of the runtime.
struct OrtStatus;
struct OrtEnv;
struct OrtSessionOptions;
struct OrtSession;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;

// The aligner reports its failures through statuses; the runtime's own log stays quiet.
inline constexpr int kOrtLoggingFatal = 4;
inline constexpr int kOrtGraphOptimizeAll = 99;
inline constexpr int kOrtArenaAllocator = 1;
inline constexpr int kOrtMemTypeDefault = 0;
inline constexpr int kOrtTensorFloat = 1;

// Every call answers a status, null meaning success; the others are released through ReleaseStatus.
struct OrtApi {
    const char* (*GetErrorMessage)(const OrtStatus*);
    OrtStatus* (*CreateEnv)(int level, const char* log_id, OrtEnv** out);
    OrtStatus* (*CreateSession)(const OrtEnv*, const char* model_path, const OrtSessionOptions*,
                                OrtSession** out);
    OrtStatus* (*Run)(OrtSession*, const OrtRunOptions*, const char* const* input_names,
                      const OrtValue* const* inputs, std::size_t input_count, const char* const* output_names,
                      std::size_t output_count, OrtValue** outputs);
    OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);
    OrtStatus* (*SetSessionGraphOptimizationLevel)(OrtSessionOptions*, int level);
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions*, int count);
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo*, void* data, std::size_t bytes,
                                                 const std::int64_t* shape, std::size_t rank,
                                                 int element_type, OrtValue** out);
    OrtStatus* (*GetTensorMutableData)(OrtValue*, void** out);
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo*, int* out);
    OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo*, std::size_t* out);
    OrtStatus* (*GetTensorTypeAndShape)(const OrtValue*, OrtTensorTypeAndShapeInfo** out);
    OrtStatus* (*CreateCpuMemoryInfo)(int allocator_type, int mem_type, OrtMemoryInfo** out);
    void (*ReleaseEnv)(OrtEnv*);
    void (*ReleaseStatus)(OrtStatus*);
    void (*ReleaseMemoryInfo)(OrtMemoryInfo*);
    void (*ReleaseSession)(OrtSession*);
    void (*ReleaseValue)(OrtValue*);
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo*);
    void (*ReleaseSessionOptions)(OrtSessionOptions*);
};

// The runtime library at `library`, loaded once per process and never unloaded (the runtime keeps
// threads and registrations that outlive any one caller); asks it for API version 22. Safe to call from
// several threads. The error names what failed, in Portuguese.
Result<const OrtApi*> load_onnx_runtime(const std::filesystem::path& library);

// The status's message, "" for success; releases the status.
std::string take_status_message(const OrtApi& api, OrtStatus* status);

}  // namespace qv::whisper
