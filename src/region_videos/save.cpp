/*
 * Stores a video under a name made from its content, so equal bytes with an equal extension end up
 * as one file. save_region_video opens the source once, hashes it through that descriptor, then
 * rewinds and copies it to a ".part" file that is renamed into place. Hashing runs outside the
 * lock, while the check for a stored file, the copy and the rename form one turn under a
 * process-wide mutex. region_video_path goes the other way, from name to path.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "region_videos/folder.h"
#include "settings/paths.h"

namespace qv::region_videos {

namespace {

namespace fs = std::filesystem;

// 1 << 20 is 1,048,576 bytes. One buffer of this size serves the hashing and then the fallback
// copy.
constexpr std::size_t kPiece = 1 << 20;
constexpr const char* kReadError = "Erro ao ler vídeo da região: ";
constexpr const char* kCopyError = "Erro ao copiar vídeo da região: ";

// Folders of the data root that hold the user's own media; everything else there is the program's
// (stores, session, keys) and must never be copied where the web view can read it.
constexpr std::array kMediaFolders{"content", "region-videos", "overlays", "assets", "audios"};

// Owns one file descriptor and closes it on every way out; a negative number means there is none.
// It cannot be copied, since two owners would close the same number twice, perhaps after the
// system had reused it.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership without closing, for a caller that wants to see the result of close
    // itself.
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

std::string system_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// "clip.MP4" gives "mp4". Names without an extension, or with a bare final dot, get "mp4" as well,
// so the stored name is never left without one.
std::string extension_of(const fs::path& source) {
    const std::string ext = source.extension().string();
    if (ext.size() < 2 || !is_valid_utf8(ext)) return "mp4";
    std::string lower = ext.substr(1);
    // Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact and the
    // locale plays no part.
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// True for a source below the data root that may not be copied. "content/a.mp4" passes;
// "region_presets.json" is refused because its first part is no media folder, and a bare "content"
// is refused because nothing follows the folder name. Paths outside the data root pass.
bool program_file(const fs::path& source) {
    const auto below = settings::below_data_root(source);
    if (!below) return false;
    if (below->empty()) return true;
    const std::string first = below->begin()->string();
    const bool media = std::ranges::find(kMediaFolders, first) != kMediaFolders.end();
    return !media || std::next(below->begin()) == below->end();
}

// The change time is compared as well as the modification time because programs can set the latter
// back, while the kernel updates the former itself.
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads from the descriptor's current position and leaves it at the end of the file, so whoever
// reads it next must rewind first.
Result<std::string> content_name(int fd, std::vector<char>& buffer) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return error(std::string(kReadError) + "SHA-256 indisponível");
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return error(kReadError + system_text(errno));
        }
        if (got == 0) break;
        EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.get(), sum.data(), &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    // Uses the first 16 of the digest's 32 bytes, two digits each, high half first: a byte 0xA7
    // adds "a7". Changing this count renames all later saves, and files already stored would no
    // longer be matched.
    for (std::size_t i = 0; i < 16; ++i) {
        name += kHex[sum[i] >> 4];
        name += kHex[sum[i] & 0xf];
    }
    return name;
}

// write() may take fewer bytes than offered. If it takes 400,000 of 1,048,576, the loop goes round
// again with the other 648,576.
Result<void> write_all(int to, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(to, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return error(kCopyError + system_text(errno));
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

// The kernel copies when it can (no trip through user memory); a plain read-write loop otherwise.
Result<void> copy_content(int from, int to, std::vector<char>& buffer) {
    // Hashing left the position at the end; without this step the copy would be empty.
    if (::lseek(from, 0, SEEK_SET) < 0) return error(kCopyError + system_text(errno));
    bool kernel = true;
    for (;;) {
        if (kernel) {
            // Null offsets make the call use and advance both descriptors' own positions. The loop
            // below can therefore take over exactly where the kernel stopped. One call moves at
            // most 1 GiB, so larger files take several rounds.
            const ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (moved > 0) continue;
            if (moved == 0) return {};
            if (errno == EINTR) continue;
            // These codes say that the kernel cannot copy between these two files, so the plain
            // loop takes over. Others, such as a full disk, would fail there too and end the copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return error(kCopyError + system_text(errno));
            kernel = false;
            continue;
        }
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return error(kCopyError + system_text(errno));
        }
        if (got == 0) return {};
        TRY(write_all(to, buffer.data(), static_cast<std::size_t>(got)));
    }
}

// A static inside the function is created at first use, and the language guarantees that this
// happens once even with several threads.
std::mutex& save_turns() {
    static std::mutex turns;
    return turns;
}

}  // namespace

Result<SavedRegionVideo> save_region_video(const fs::path& source) {
    const std::string not_found = "Arquivo não encontrado: " + path_text_lossy(source);
    // Opened once without blocking (a FIFO would hang) and checked through that descriptor, so the file
    // that was checked is the file that is hashed and copied.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return error(not_found);
        return error(kReadError + system_text(errno));
    }
    struct stat before {};
    // Directories, FIFOs and devices get the same answer as a missing file.
    if (::fstat(in.get(), &before) != 0 || !S_ISREG(before.st_mode)) return error(not_found);
    const int flags = ::fcntl(in.get(), F_GETFL);
    // Non-blocking mode was wanted for the open alone; the reads that follow expect ordinary
    // blocking behaviour.
    if (flags >= 0) (void)::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (program_file(source)) return error(std::string(kReadError) + "arquivo interno do programa");

    const std::string ext = extension_of(source);
    const fs::path folder = TRY(region_videos_dir());
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return error("Erro ao criar diretório de vídeos de região: " + failed.message());

    std::vector<char> buffer(kPiece);
    const std::string name = TRY(content_name(in.get(), buffer)) + "." + ext;
    const fs::path target = folder / name;
    // Filled in before the check below, because a stored file and a fresh copy give the same
    // answer.
    SavedRegionVideo saved{name, target};

    // Taken after hashing, so several videos can be hashed at once while just one is checked and
    // copied.
    std::lock_guard turn(save_turns());
    struct stat stored {};
    // The size test catches a stored file of the wrong length: for a source of 5,000,000 bytes, a
    // stored one of 3,200,000 is written again. An empty source skips this shortcut and is always
    // copied.
    if (before.st_size != 0 && ::stat(target.c_str(), &stored) == 0 && S_ISREG(stored.st_mode) &&
        stored.st_size == before.st_size)
        return saved;

    const fs::path part = folder / (name + ".part");
    // O_TRUNC clears what an interrupted earlier copy may have left under this name.
    Descriptor out(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return error(kCopyError + system_text(errno));
    auto copied = copy_content(in.get(), out.get(), buffer);
    struct stat after {};
    // The name was computed from the earlier content, so a source that changed since then would be
    // stored under a name that does not belong to it.
    if (copied && ::fstat(in.get(), &after) == 0 && !same_file_state(before, after))
        copied = error(std::string(kCopyError) + "o arquivo mudou durante a cópia");
    // Some file systems report a failed write only at close, so its result counts. release() keeps
    // the destructor from closing the number a second time.
    if (copied && ::close(out.release()) != 0) copied = error(kCopyError + system_text(errno));
    if (!copied) {
        fs::remove(part, failed);
        return std::move(copied).error();
    }
    // Both names lie in the same folder, so the rename replaces the target in one step and readers
    // do not meet a half-written video.
    fs::rename(part, target, failed);
    if (failed) {
        // A separate code, so that removing the part file does not overwrite the rename error
        // reported below.
        std::error_code ignored;
        fs::remove(part, ignored);
        return error("Erro ao gravar vídeo da região: " + failed.message());
    }
    return saved;
}

Result<fs::path> region_video_path(std::string_view file) {
    const std::string name = trim_white_space(file);
    if (name.empty()) return error("Nome de arquivo vazio");
    // Refusing both kinds of slash keeps the name to a single path component. ".." gets past this
    // test but is a directory, so the regular-file check below turns it down.
    if (name.find_first_of("/\\") != std::string::npos) return error("Nome de arquivo inválido");
    const fs::path path = TRY(region_videos_dir()) / name;
    std::error_code failed;
    if (!fs::is_regular_file(path, failed)) return error("Vídeo de região não encontrado: " + name);
    return path;
}

}  // namespace qv::region_videos
