/*
 * Loads one JSON store file and replaces it on save. A load goes from path to raw text to parsed
 * value, and a failed read or parse sets a damage flag. The next save finds that flag under the
 * write mutex, copies the current file aside and only then writes the new text.
 */
#include "records/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "records/atomic_file.h"
#include "records/clock.h"

namespace qv::records {

FileText read_whole_file(const std::filesystem::path& path) {
    FileText out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.failure = errno;
        return out;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read before any byte arrives is no failure; without the
            // retry it would mark a good store damaged.
            if (errno == EINTR) continue;
            // The bytes read so far stay in the text, so callers must check the failure before
            // using it.
            out.failure = errno;
            break;
        }
        if (n == 0) break;
        out.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

StoreLocation StoreLocation::fixed(std::filesystem::path folder) {
    // Captured by value, so the folder outlives this call. Finding it succeeds even when it does
    // not exist; opening the file then reports ENOENT.
    auto find = [folder]() -> Result<std::filesystem::path> { return folder; };
    auto ensure = [folder]() -> Result<std::filesystem::path> {
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (failure) return error("Erro ao criar diretório: " + failure.message());
        return folder;
    };
    return StoreLocation{find, ensure};
}

std::filesystem::path damaged_copy_path(const std::filesystem::path& path, std::int64_t epoch_ms) {
    auto aside = path;
    // Appending with += adds no separator, so "a.json" at 1700 becomes "a.json.corrupt-1700" in
    // the same folder.
    aside += ".corrupt-" + std::to_string(epoch_ms);
    return aside;
}

StoreFile::StoreFile(std::string file_name, std::string label, StoreLocation location, Privacy privacy)
    : m_file_name(std::move(file_name)),
      m_label(std::move(label)),
      m_location(std::move(location)),
      m_privacy(privacy) {}

Result<std::filesystem::path> StoreFile::path() const {
    auto folder = m_location.find_folder();
    if (!folder) return std::move(folder).error();
    return *folder / m_file_name;
}

Loaded<std::string> StoreFile::read_text() {
    auto file = path();
    if (!file) return {};
    auto read = read_whole_file(*file);
    // Nothing exists to be lost here, so the store is not marked damaged and the next save makes
    // no copy.
    if (read.failure == ENOENT || read.failure == ENOTDIR) return {};
    if (read.failure != 0) {
        mark_damaged();
        return {{}, LoadState::Damaged};
    }
    return {std::move(read.text), LoadState::Read};
}

Loaded<Json> StoreFile::read_value(DuplicateKeys duplicates) {
    auto text = read_text();
    // A missing file never reaches the parser, but an existing empty one does, since its state is
    // Read.
    if (text.state != LoadState::Read) return {Json(), text.state};
    auto value = parse_json(text.value, duplicates);
    if (!value) {
        mark_damaged();
        return {Json(), LoadState::Damaged};
    }
    return {std::move(value).value(), LoadState::Read};
}

Result<void> StoreFile::save(const Json& document) {
    return save_text(dump_pretty(document));
}

Result<void> StoreFile::save_text(std::string_view text) {
    auto folder = m_location.ensure_folder();
    if (!folder) return std::move(folder).error();
    const auto file = *folder / m_file_name;
    std::lock_guard writing(m_write);
    if (m_keep_aside) {
        // A failed copy returns with the flag still set, so the next save tries the copy again
        // before replacing anything.
        if (auto kept = keep_damaged_copy(file); !kept) return kept;
        m_keep_aside = false;
    }
    auto written =
        m_privacy == Privacy::Private ? write_private_file_atomic(file, text) : write_file_atomic(file, text);
    if (!written) return error("Erro ao salvar " + m_label + ": " + written.error_text());
    return {};
}

// The damaged file is copied (never moved), so the store is whole at every moment; a failed copy
// refuses the save rather than lose the only copy of the user's data.
Result<void> StoreFile::keep_damaged_copy(const std::filesystem::path& file) {
    auto read = read_whole_file(file);
    // The file may have vanished since the load that marked it; success lets the save go ahead.
    if (read.failure == ENOENT) return {};
    if (read.failure != 0) return error("Erro ao salvar " + m_label + ": " + std::strerror(read.failure));
    const auto aside = damaged_copy_path(file, now_epoch_ms());
    auto copied = m_privacy == Privacy::Private ? write_private_file_atomic(aside, std::move(read.text))
                                                : write_file_atomic(aside, std::move(read.text));
    if (!copied) return error("Erro ao salvar " + m_label + ": " + copied.error_text());
    return {};
}

}  // namespace qv::records
