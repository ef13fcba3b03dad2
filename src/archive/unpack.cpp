/*
 * Unpacks a .zip, .tar.gz or .tar.xz package into a folder and finds tools and libraries in the
 * result. The format picks the libarchive reader and the rules for entry names, and an Unpacker
 * then walks the entries in order and creates them through a DestinationTree, counting entries and
 * bytes against the limits. ZIP entries stored with Deflate64 leave that path: their data is read
 * straight from the descriptor and decoded by inflate64. Folder modes are applied after the last
 * entry, so a failed run stops before that step.
 */
#include "archive/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <system_error>
#include <variant>

#include "archive/beneath.h"
#include "archive/inflate64.h"
#include "archive/zip_directory.h"

namespace qv::archive {

namespace fs = std::filesystem;

namespace {

enum class Format { Zip, TarGz, TarXz };

constexpr std::size_t kMagicLength = 6;
constexpr std::size_t kCopyBuffer = 1 << 16;

// Needs kMagicLength readable bytes, although ZIP and gzip are recognised by the first two.
std::optional<Format> format_of(const unsigned char* magic) {
    if (magic[0] == 0x50 && magic[1] == 0x4B) return Format::Zip;
    if (magic[0] == 0x1F && magic[1] == 0x8B) return Format::TarGz;
    static constexpr unsigned char kXz[kMagicLength] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};
    if (std::memcmp(magic, kXz, kMagicLength) == 0) return Format::TarXz;
    return std::nullopt;
}

// Owns a descriptor. A negative value means there is nothing to close, so callers can store the
// result of open() first and test it afterwards.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

struct ArchiveFree {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

UserError open_error(std::string_view why) {
    return error("Erro ao abrir o pacote: " + std::string(why));
}
UserError extract_error(std::string_view why) {
    return error("Erro ao extrair: " + std::string(why));
}

// Copies the text, which belongs to the reader, so the message can outlive it.
std::string reader_message(struct archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "erro desconhecido do leitor";
}

// Marks an entry that is passed over without an error, as opposed to a UserError, which stops the
// extraction.
struct Skip {};
using EntryPath = std::variant<RelativePath, Skip, UserError>;

std::vector<std::string> split(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison includes the end of the name, so an empty part is produced after a final
    // slash: "a//b/" gives "a", "", "b", "". Both callers drop empty parts.
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        parts.emplace_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// ZIP: an absolute name or one that climbs above the destination stops everything; ".." that stays
// inside is resolved.
EntryPath zip_entry_path(std::string_view name) {
    if (name.starts_with("/")) return error("a entrada " + std::string(name) + " tem caminho absoluto");
    RelativePath path;
    for (auto& part : split(name)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (path.empty()) return error("a entrada " + std::string(name) + " sai da pasta de destino");
            path.pop_back();
            continue;
        }
        path.push_back(std::move(part));
    }
    if (path.empty()) return Skip{};
    return path;
}

// tar: leading "/" dropped; any ".." component skips the entry.
EntryPath tar_entry_path(std::string_view name) {
    RelativePath path;
    for (auto& part : split(name)) {
        if (part == "..") return Skip{};
        if (part.empty() || part == ".") continue;
        path.push_back(std::move(part));
    }
    if (path.empty()) return Skip{};
    return path;
}

// The entries of a ZIP that the archive library cannot decode, by stored name, in archive order.
using PendingDeflate64 = std::map<std::string, std::deque<ZipEntryRecord>, std::less<>>;

PendingDeflate64 deflate64_entries(int fd) {
    PendingDeflate64 pending;
    auto records = read_zip_directory(fd);
    if (!records) return pending;  // the archive library reports a broken directory itself
    // A name can occur more than once, so each one has a queue, and write_content() takes one
    // record from it per entry written.
    for (auto& record : *records)
        if (record.method == kZipMethodDeflate64) pending[record.name].push_back(std::move(record));
    return pending;
}

class Unpacker {
  public:
    // Takes the descriptor that the reader was opened on and owns none of its arguments. Reader,
    // tree, limits and descriptor must all outlive this object.
    Unpacker(struct archive* reader, DestinationTree& tree, Format format, int fd,
             const ExtractLimits& limits)
        : m_reader(reader), m_tree(tree), m_format(format), m_fd(fd), m_limits(limits) {
        if (format == Format::Zip) m_deflate64 = deflate64_entries(fd);
    }

    Result<void> run() {
        for (bool first = true;; first = false) {
            struct archive_entry* entry = nullptr;
            const int status = archive_read_next_header(m_reader, &entry);
            if (status == ARCHIVE_EOF) break;
            // Statuses below ARCHIVE_WARN are failures; an entry that only carries a warning is
            // still unpacked.
            if (status < ARCHIVE_WARN) {
                // The ZIP reader reads the central directory with the first header.
                if (first && m_format == Format::Zip)
                    return error("Zip inválido: " + reader_message(m_reader));
                return extract_error(reader_message(m_reader));
            }
            // Counted before the entry is looked at, so skipped entries use up the limit too. With
            // a limit of 100, the 101st header stops the run.
            if (++m_entries > m_limits.max_entries)
                return extract_error("o pacote tem entradas demais (mais de " +
                                     std::to_string(m_limits.max_entries) + ")");
            auto unpacked = unpack(entry);
            if (!unpacked) return extract_error(unpacked.error_text());
        }
        // Has to wait for the last entry, because later entries may still add files to a folder
        // whose final mode forbids writing.
        auto finished = m_tree.apply_directory_modes();
        if (!finished) return extract_error(finished.error_text());
        return {};
    }

  private:
    EntryPath path_of(std::string_view name) const {
        return m_format == Format::Zip ? zip_entry_path(name) : tar_entry_path(name);
    }

    // Creates one entry. Returning success without creating anything is how skipped names and
    // unsupported types are passed over.
    Result<void> unpack(struct archive_entry* entry) {
        const char* raw = archive_entry_pathname(entry);
        // The plain name can be null when it can't be converted to the current locale, so the
        // UTF-8 form is tried next.
        if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
        if (raw == nullptr) return error("entrada com nome ilegível");
        const std::string name = raw;
        auto where = path_of(name);
        if (auto* refused = std::get_if<UserError>(&where)) return *refused;
        if (std::holds_alternative<Skip>(where)) return {};
        const RelativePath& path = std::get<RelativePath>(where);

        const std::optional<std::int64_t> mtime =
            archive_entry_mtime_is_set(entry) ? std::optional<std::int64_t>(archive_entry_mtime(entry))
                                              : std::nullopt;
        const mode_t mode = archive_entry_perm(entry);

        // Tested before the file type, because a hard link entry may also report itself as a
        // regular file. Its target is a name within the archive and so goes through the same path
        // rules as the entry itself.
        if (const char* link = archive_entry_hardlink(entry)) {
            auto target = path_of(link);
            if (auto* refused = std::get_if<UserError>(&target)) return *refused;
            if (std::holds_alternative<Skip>(target)) return {};
            return m_tree.create_hardlink(path, std::get<RelativePath>(target));
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR:
                TRY(m_tree.make_directories(path));
                // Only remembered here, since the entries that fill the folder usually follow.
                m_tree.defer_directory_mode(path, mode, mtime);
                return {};
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr) return error(name + ": link sem destino");
                // The target is handed over as stored, without the path rules above, because a
                // link's text is relative to the link and not to the archive root.
                return m_tree.create_symlink(path, target);
            }
            case AE_IFREG:
                return write_file(name, path, mode, mtime);
            default:
                return {};  // devices, pipes and sockets have no place in a tool archive
        }
    }

    // Adds to a total shared by all entries and is called before the bytes are written, so the
    // block that crosses the limit is not stored. The size in the message is rounded down to whole
    // MB.
    Result<void> count_bytes(std::uint64_t more) {
        m_unpacked += more;
        if (m_unpacked > m_limits.max_unpacked_bytes)
            return error("o conteúdo descompactado passa de " +
                         std::to_string(m_limits.max_unpacked_bytes / (1024 * 1024)) + " MB");
        return {};
    }

    Result<void> write_file(const std::string& name, const RelativePath& path, mode_t mode,
                            std::optional<std::int64_t> mtime) {
        OutputFile file = TRY(m_tree.create_file(path));
        auto written = write_content(name, file);
        // Mode and time are set only on complete content. On failure the file is just closed when
        // `file` goes out of scope, and the error gets the entry's name in front.
        if (written) written = file.finish(mode, mtime);
        if (!written) return error(name + ": " + written.error_text());
        return {};
    }

    Result<void> write_content(const std::string& name, OutputFile& file) {
        // Looked up by the name as stored, not by the cleaned path, because the records are keyed
        // that way. The record leaves the queue before decoding, so a later entry of the same name
        // gets the next one.
        if (auto pending = m_deflate64.find(name); pending != m_deflate64.end() && !pending->second.empty()) {
            ZipEntryRecord record = std::move(pending->second.front());
            pending->second.pop_front();
            return write_deflate64(record, file);
        }
        std::vector<char> buffer(kCopyBuffer);
        for (;;) {
            const la_ssize_t n = archive_read_data(m_reader, buffer.data(), buffer.size());
            if (n < 0) return error(reader_message(m_reader));
            if (n == 0) return {};
            TRY(count_bytes(std::uint64_t(n)));
            TRY(file.write(buffer.data(), std::size_t(n)));
        }
    }

    // Decodes one entry without the reader, which also means checking size and checksum here. The
    // two lambdas share the counters by reference and are used only during the inflate64() call.
    Result<void> write_deflate64(const ZipEntryRecord& record, OutputFile& file) {
        if (record.encrypted()) return error("entrada criptografada");
        std::uint64_t offset = TRY(zip_entry_data_offset(m_fd, record));
        std::uint64_t left = record.compressed_size;
        std::uint64_t written = 0;
        uLong crc = crc32(0, nullptr, 0);
        CompressedSource source = [&](unsigned char* buffer, std::size_t capacity) -> Result<std::size_t> {
            // Limits reads to the entry's own compressed bytes. Once they are used up, the source
            // returns 0 and the decoder reports an early end instead of running into the data of
            // the next entry.
            const std::size_t want = std::size_t(std::min<std::uint64_t>(capacity, left));
            if (want == 0) return std::size_t(0);
            for (;;) {
                // pread leaves the descriptor's file position alone, which matters because the
                // reader uses the same descriptor. If the file ends early it returns 0, which the
                // decoder likewise takes as the end of input.
                const ssize_t n = ::pread(m_fd, buffer, want, off_t(offset));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return error(std::strerror(errno));
                offset += std::uint64_t(n);
                left -= std::uint64_t(n);
                return std::size_t(n);
            }
        };
        DecodedSink sink = [&](std::string_view bytes) -> Result<void> {
            TRY(count_bytes(bytes.size()));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
            written += bytes.size();
            return file.write(bytes.data(), bytes.size());
        };
        TRY(inflate64(source, sink));
        // Can be checked only once everything is decoded, so the bytes are already in the file;
        // the error keeps write_file() from finishing it.
        if (written != record.size || std::uint32_t(crc) != record.crc32)
            return error("o conteúdo não confere com a soma de verificação do pacote");
        return {};
    }

    struct archive* m_reader;
    DestinationTree& m_tree;
    Format m_format;
    int m_fd;
    const ExtractLimits& m_limits;
    PendingDeflate64 m_deflate64;
    std::uint64_t m_entries = 0;
    std::uint64_t m_unpacked = 0;
};

// Enables just the one format, so the content can't be taken for another type. Returns null when
// libarchive can't allocate a reader.
std::unique_ptr<struct archive, ArchiveFree> reader_for(Format format) {
    std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return reader;
    if (format == Format::Zip) {
        // This variant works from the central directory and therefore needs a descriptor that can
        // seek.
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
        if (format == Format::TarGz)
            archive_read_support_filter_gzip(reader.get());
        else
            archive_read_support_filter_xz(reader.get());
    }
    return reader;
}

// A destination that already exists is not an error, and its contents are left in place.
Result<void> create_destination(const fs::path& destination) {
    std::error_code failed;
    fs::create_directories(destination, failed);
    if (failed) return error("Erro ao criar temp: " + failed.message());
    return {};
}

// Borrows the descriptor: archive_read_open_fd does not close it, so the caller must keep it open
// until this returns.
Result<void> unpack_open(int fd, Format format, const fs::path& destination, const ExtractLimits& limits) {
    auto reader = reader_for(format);
    if (!reader) return extract_error("o leitor de pacotes não pôde ser criado");
    if (archive_read_open_fd(reader.get(), fd, kCopyBuffer) != ARCHIVE_OK) {
        // Copied now because the reader, and its text with it, is freed on return.
        const std::string why = reader_message(reader.get());
        if (format == Format::Zip) return error("Zip inválido: " + why);
        return extract_error(why);
    }
    auto tree = DestinationTree::open(destination.string());
    if (!tree) return extract_error(tree.error_text());
    return Unpacker(reader.get(), *tree, format, fd, limits).run();
}

}  // namespace

Result<void> extract_archive(const fs::path& archive, const fs::path& destination,
                             const ExtractLimits& limits) {
    // The first bytes are read through a separate descriptor, so the one used for unpacking starts
    // at position 0. The loop allows for short reads, and a file under six bytes is reported as
    // ending early.
    std::array<unsigned char, kMagicLength> magic{};
    {
        FdCloser probe{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
        if (probe.fd < 0) return open_error(std::strerror(errno));
        std::size_t got = 0;
        while (got < magic.size()) {
            const ssize_t n = ::read(probe.fd, magic.data() + got, magic.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return open_error(std::strerror(errno));
            if (n == 0) return open_error("fim inesperado do arquivo");
            got += std::size_t(n);
        }
    }
    TRY(create_destination(destination));
    FdCloser input{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
    if (input.fd < 0) return open_error(std::strerror(errno));
    // Judged after the destination has been created, so the folder exists even when the package
    // type is refused.
    const auto format = format_of(magic.data());
    if (!format) return error("O pacote baixado não é um .zip, .tar.gz nem .tar.xz");
    return unpack_open(input.fd, *format, destination, limits);
}

// Unlike extract_archive(), this does not look at the first bytes: a file that is not a ZIP is
// left for the reader to report.
Result<void> extract_zip(const fs::path& archive, const fs::path& destination, const ExtractLimits& limits) {
    FdCloser input{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
    if (input.fd < 0) return error("Erro ao abrir zip: " + std::string(std::strerror(errno)));
    TRY(create_destination(destination));
    return unpack_open(input.fd, Format::Zip, destination, limits);
}

// Looks for <folder>/<any subfolder>/bin/<tool> first and for <folder>/<tool> second. If several
// subfolders match, the first in directory order wins, and that order is unspecified.
std::optional<fs::path> find_unpacked_tool(const fs::path& folder, std::string_view tool) {
    // The executable-file suffix is empty on this platform.
    const fs::path file_name{std::string(tool)};
    std::error_code failed;
    fs::directory_iterator listing(folder, failed);
    if (failed) return std::nullopt;
    for (auto it = listing; it != fs::directory_iterator(); it.increment(failed)) {
        if (failed) break;
        std::error_code entry_failed;
        // Uses its own error code, so one unreadable entry is passed over without ending the
        // search.
        if (!it->is_directory(entry_failed) || entry_failed) continue;
        const fs::path candidate = it->path() / "bin" / file_name;
        if (fs::exists(candidate, entry_failed)) return candidate;
    }
    const fs::path direct = folder / file_name;
    if (fs::is_regular_file(direct, failed)) return direct;
    return std::nullopt;
}

namespace {

bool is_dsym(const fs::path& entry) {
    const std::string extension = entry.extension().string();
    // Ensures that the index into kWanted below stays in range. "Tool.dSYM" has the extension
    // ".dSYM", which matches once lowered.
    if (extension.size() != 5) return false;
    static constexpr std::string_view kWanted = ".dsym";
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kWanted[i]) return false;
    }
    return true;
}

}  // namespace

// Searches depth first and returns the first entry of that name whose direct parent folder is
// called "lib": "x/lib/name" matches, "x/lib/sub/name" does not. Folders that can't be listed
// count as having no match.
std::optional<fs::path> find_file_recursive(const fs::path& folder, std::string_view name) {
    std::error_code failed;
    fs::directory_iterator listing(folder, failed);
    if (failed) return std::nullopt;
    for (auto it = listing; it != fs::directory_iterator(); it.increment(failed)) {
        if (failed) break;
        const fs::path& entry = it->path();
        // Skipped before the folder test, so nothing inside such a bundle is searched either.
        if (is_dsym(entry)) continue;
        std::error_code entry_failed;
        // Does not follow links, so linked folders are not entered and a link cycle can't cause
        // endless recursion. A link that itself has the wanted name can still be returned.
        const auto status = it->symlink_status(entry_failed);
        if (entry_failed) continue;
        if (fs::is_directory(status)) {
            if (auto found = find_file_recursive(entry, name)) return found;
            continue;
        }
        if (entry.filename() == name && entry.parent_path().filename() == "lib") return entry;
    }
    return std::nullopt;
}

}  // namespace qv::archive
