/*
 * Opens the ONNX Runtime library with dlopen and turns its raw function table into a struct of
 * typed pointers. load_onnx_runtime searches a process-wide list for the path and, on a miss,
 * hands over to open_runtime, which finds the entry function, asks for the table and has
 * read_table copy the needed slots. The list owns the resulting struct, so the pointer given to
 * callers stays valid while the process runs its code. Failed calls through that table yield a
 * status, which take_status_message turns into text.
 */
#include "whisper/align/ort_api.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace qv::whisper {

namespace {

// Any version from 1 on holds every slot used here; 22 is the oldest runtime the models were made for.
constexpr std::uint32_t kApiVersion = 22;

// The member order is the binary layout of the struct the library returns, so it must not change.
struct OrtApiBase {
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

template <class Fn>
void take_slot(const void* const* table, std::size_t slot, Fn& out) {
    // The slot holds an object pointer, and copying its bytes avoids a cast to a function pointer;
    // that works because both have the same size.
    static_assert(sizeof(Fn) == sizeof(void*));
    std::memcpy(&out, &table[slot], sizeof out);
}

// Slot numbers count from zero in the runtime's table. A wrong number would still compile and call
// another function with the wrong signature.
OrtApi read_table(const void* const* table) {
    OrtApi api{};
    take_slot(table, 2, api.GetErrorMessage);
    take_slot(table, 3, api.CreateEnv);
    take_slot(table, 7, api.CreateSession);
    take_slot(table, 9, api.Run);
    take_slot(table, 10, api.CreateSessionOptions);
    take_slot(table, 23, api.SetSessionGraphOptimizationLevel);
    take_slot(table, 24, api.SetIntraOpNumThreads);
    take_slot(table, 49, api.CreateTensorWithDataAsOrtValue);
    take_slot(table, 51, api.GetTensorMutableData);
    take_slot(table, 60, api.GetTensorElementType);
    take_slot(table, 64, api.GetTensorShapeElementCount);
    take_slot(table, 65, api.GetTensorTypeAndShape);
    take_slot(table, 69, api.CreateCpuMemoryInfo);
    take_slot(table, 92, api.ReleaseEnv);
    take_slot(table, 93, api.ReleaseStatus);
    take_slot(table, 94, api.ReleaseMemoryInfo);
    take_slot(table, 95, api.ReleaseSession);
    take_slot(table, 96, api.ReleaseValue);
    take_slot(table, 99, api.ReleaseTensorTypeAndShapeInfo);
    take_slot(table, 100, api.ReleaseSessionOptions);
    return api;
}

// The table sits behind a pointer so that its address survives when the vector grows and moves its
// entries.
struct LoadedRuntime {
    std::string path;
    std::unique_ptr<OrtApi> api;
};

std::mutex loaded_lock;
// Entries are never removed: the libraries stay loaded for the life of the process.
std::vector<LoadedRuntime> loaded;

// The caller must hold loaded_lock, because success appends to the list. A failure records
// nothing, so the next call for that path tries again.
Result<const OrtApi*> open_runtime(const std::string& path) {
    // Clears any older error, so that the message read below belongs to this dlopen.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return error("Não foi possível carregar o ONNX Runtime: " + utf8_lossy(why != nullptr ? why : path));
    }
    void* entry = dlsym(handle, "OrtGetApiBase");
    if (entry == nullptr) return error("O ONNX Runtime não tem a função OrtGetApiBase");
    const OrtApiBase* (*get_api_base)() = nullptr;
    std::memcpy(&get_api_base, &entry, sizeof entry);
    const OrtApiBase* base = get_api_base();
    if (base == nullptr || base->GetApi == nullptr)
        return error("O ONNX Runtime não respondeu à OrtGetApiBase");
    const void* table = base->GetApi(kApiVersion);
    if (table == nullptr) return error("Versão do ONNX Runtime sem suporte à API 22");
    auto api = std::make_unique<OrtApi>(read_table(static_cast<const void* const*>(table)));
    // Taken before the move, which leaves `api` empty.
    const OrtApi* answer = api.get();
    loaded.push_back({path, std::move(api)});
    return answer;
}

}  // namespace

Result<const OrtApi*> load_onnx_runtime(const std::filesystem::path& library) {
    const std::string path = library.string();
    std::lock_guard hold(loaded_lock);
    for (const LoadedRuntime& runtime : loaded)
        if (runtime.path == path) return runtime.api.get();
    return open_runtime(path);
}

std::string take_status_message(const OrtApi& api, OrtStatus* status) {
    if (status == nullptr) return "";
    // The message belongs to the status, so it is copied into `text` before the release.
    const char* message = api.GetErrorMessage(status);
    std::string text = utf8_lossy(message != nullptr ? message : "");
    api.ReleaseStatus(status);
    return text;
}

}  // namespace qv::whisper
