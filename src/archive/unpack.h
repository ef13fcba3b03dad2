#pragma once
// Unpacking downloaded archives (ZIP, gzip- or xz-compressed tar, told apart by their first bytes, never
// by the file name) and finding files in what was unpacked. Everything here is blocking file work: run
// it on the worker pool.
//
//     TRY(extract_archive(tools / "ffmpeg_temp.zip", tools / "temp_ffmpeg"));
//     auto ffmpeg = find_unpacked_tool(tools / "temp_ffmpeg", "ffmpeg");  // .../ffmpeg-x/bin/ffmpeg
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace qv::archive {

// Bounds on what one archive may unpack to; past them the extraction stops with an error.
struct ExtractLimits {
    std::uint64_t max_unpacked_bytes = std::uint64_t(4) << 30;
    std::uint64_t max_entries = 200000;
};

// Unpacks `archive` into `destination` (created with its parents). Nothing is ever written outside the
// destination: ZIP entries with absolute names, names that climb out, or paths that links would lead
// outside stop the extraction; tar entries lose a leading "/", are skipped when a component is "..",
// and stop the extraction when links would lead outside. Permission bits are applied without set-id or
// sticky bits; owners and extended attributes are not applied. A failed extraction leaves what was
// unpacked so far. Errors: "Erro ao abrir o pacote: {}", "Erro ao criar temp: {}",
// "O pacote baixado não é um .zip, .tar.gz nem .tar.xz", "Zip inválido: {}", "Erro ao extrair: {}".
Result<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                             const ExtractLimits& limits = {});

// Unpacks a file that must be a ZIP archive, whatever its first bytes, with the same rules. Errors:
// "Erro ao abrir zip: {}", "Erro ao criar temp: {}", "Zip inválido: {}", "Erro ao extrair: {}".
Result<void> extract_zip(const std::filesystem::path& archive, const std::filesystem::path& destination,
                         const ExtractLimits& limits = {});

// The tool's file in an unpacked folder: "bin/<tool>" inside the first folder (in listing order) that
// has it, whatever its type; else "<tool>" directly in the folder when that is a regular file.
std::optional<std::filesystem::path> find_unpacked_tool(const std::filesystem::path& folder,
                                                        std::string_view tool);

// A depth-first search (listing order) for an entry named exactly `name` whose parent folder is named
// "lib". Folders with the extension "dSYM" (any case) are neither entered nor matched; links to folders
// are not entered, so a link loop cannot trap the search.
std::optional<std::filesystem::path> find_file_recursive(const std::filesystem::path& folder,
                                                         std::string_view name);

}  // namespace qv::archive
