#pragma once
// Streaming a release download to a file with progress, for the tool and model installers.
//
//     auto done = download_to_file({.url = url, .label = "o Deno", .destination = tools / "deno_temp.zip",
//                                   .on_progress = [&](std::uint64_t got, std::uint64_t total) { ... }});
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "downloads/request.h"

namespace qv::downloads {

struct FileDownload {
    std::string url;
    std::string label;  // "o FFmpeg", "o modelo base", ...
    std::filesystem::path destination;
    // Lower-case hex SHA-256 of the whole file, where the build knows it; a mismatch is an error.
    std::optional<std::string> sha256;
    // After every chunk written: bytes so far and the announced length (0 when none was announced).
    std::function<void(std::uint64_t downloaded, std::uint64_t total)> on_progress;
    DownloadOptions options;
};

// Creates (or empties) the destination once the answer is accepted, writes each chunk whole and flushes
// the file to disk at the end. A body shorter than its announced length, a failed final flush or a wrong
// digest is an error, and on any error the destination is removed, so a partial file is never taken for
// a finished one. Errors: the texts of `request_download`, "Erro ao criar arquivo: {}",
// "Erro ao escrever: {}" and `digest_mismatch_text`.
Result<void> download_to_file(const FileDownload& download);

// "O arquivo baixado de {} não confere com o esperado. Tente de novo; se continuar, fale com o suporte."
std::string digest_mismatch_text(std::string_view label);

}  // namespace qv::downloads
