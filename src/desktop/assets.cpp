/*
 * Serves the interface's files from the GResource bundle built into the program. A request is
 * first turned into a full file path, then looked up under the bundle's prefix, unpacked from
 * Brotli and given a content type by its extension. The bundle is registered at the first lookup.
 * A file that is absent and one that does not unpack both come back as no asset.
 */
#include "desktop/assets.h"

#include <brotli/decode.h>
#include <gio/gio.h>

#include <mutex>

extern "C" GResource* qv_ui_get_resource(void);
extern "C" void qv_ui_register_resource(void);

namespace qv::desktop {

namespace {

void ensure_registered() {
    // Threads that arrive together wait here until the registration is done, so no lookup runs
    // ahead of it.
    static std::once_flag once;
    std::call_once(once, [] { qv_ui_register_resource(); });
}

std::optional<std::string> unpack(GBytes* packed) {
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_bytes_get_data(packed, &size));
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    size_t available_in = size;
    const uint8_t* next_in = data;
    // This starting value lets the loop run at least once.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    uint8_t buffer[1 << 16];
    // Each round empties up to 65536 bytes into the output: a file of 100000 bytes takes one round
    // of 65536 and one of 34464. All the input is given at the start, so a request for more input
    // means a truncated stream; it ends the loop and counts as a failure.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = sizeof buffer;
        uint8_t* next_out = buffer;
        result =
            BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::optional<std::string> lookup(const std::string& path) {
    ensure_registered();
    // "/index.html" is looked up as "/qv/ui/index.html.br".
    std::string key = "/qv/ui" + path + ".br";
    GBytes* packed = g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (packed == nullptr) return std::nullopt;
    // The packed bytes belong to the GBytes, so the reference is released only after unpacking;
    // the result is a copy of its own.
    auto text = unpack(packed);
    g_bytes_unref(packed);
    return text;
}

}  // namespace

std::string content_type_for(std::string_view path) {
    struct Row {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr Row table[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    };
    // The match is on the end of the path and is case-sensitive, so "/a.PNG" falls through to the
    // generic type.
    for (const auto& row : table)
        if (path.size() >= row.ext.size() && path.substr(path.size() - row.ext.size()) == row.ext)
            return std::string(row.type);
    return "application/octet-stream";
}

std::optional<Asset> load_ui_asset(std::string_view requested) {
    // An empty request becomes "/" first, because front() and back() need at least one character.
    // "live-clip/" turns into "/live-clip/" and then "/live-clip/index.html", and the content type
    // is chosen from that final path.
    std::string path(requested.empty() ? "/" : requested);
    if (path.front() != '/') path.insert(path.begin(), '/');
    if (path.back() == '/') path += "index.html";
    auto bytes = lookup(path);
    if (!bytes) return std::nullopt;
    return Asset{path, content_type_for(path), std::move(*bytes)};
}

}  // namespace qv::desktop
