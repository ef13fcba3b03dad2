// Build tool: compresses every file of the built web UI with Brotli and writes the GResource
// description that embeds them. Usage: embed_assets <ui-dist-dir> <out-dir>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact, which both the compression and the comparison in
// write_if_changed rely on.
static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// Leaves a file with identical content untouched, so its timestamp does not trigger later build
// steps; that case also returns true.
static bool write_if_changed(const fs::path& path, const std::string& data) {
    if (fs::exists(path) && read_file(path) == data) return true;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out);
}

// Covers element text only: quotes pass through unchanged, so the result does not suit attribute
// values.
static std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <ui-dist-dir> <out-dir>\n";
        return 2;
    }
    fs::path input = argv[1];
    fs::path output = argv[2];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(input))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), input));
    // Directory iteration order is unspecified; sorting makes the same tree give the same XML, so
    // write_if_changed can recognise it.
    std::sort(files.begin(), files.end());

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/qv/ui\">\n";
    for (const auto& rel : files) {
        std::string data = read_file(input / rel);
        size_t size = BrotliEncoderMaxCompressedSize(data.size());
        // The bound is 0 when it would not fit in size_t, so a nonzero buffer size is still needed
        // here.
        if (size == 0) size = data.size() + 1024;
        std::string packed(size, '\0');
        // On entry size holds the buffer capacity; on success it holds the compressed length, to
        // which packed is then cut so no padding is embedded.
        if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                   reinterpret_cast<const uint8_t*>(data.data()), &size,
                                   reinterpret_cast<uint8_t*>(packed.data()))) {
            std::cerr << "brotli failed for " << rel << "\n";
            return 1;
        }
        packed.resize(size);
        // Forward slashes on every platform keep resource paths uniform: assets/app.js becomes
        // /qv/ui/assets/app.js.br.
        std::string name = rel.generic_string() + ".br";
        if (!write_if_changed(output / "files" / name, packed)) {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
        // The entry omits the "files" directory, so the resource compiler needs that directory as
        // its source directory.
        xml += "    <file>" + xml_escape(name) + "</file>\n";
    }
    xml += "  </gresource>\n</gresources>\n";
    // Written last, so a failure on any asset leaves the previous description in place.
    return write_if_changed(output / "ui.gresource.xml", xml) ? 0 : 1;
}
