/*
 * Streams a download into a file and keeps that file only when it is complete. download_to_file()
 * gives request_download() two callbacks: the first creates the destination once the answer is
 * accepted, the second writes, hashes and counts each chunk. Length, final flush and digest are
 * checked afterwards, in that order. PartialFile removes the destination on each return before
 * keep(), so a new check belongs above that call.
 */
#include "downloads/file_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace qv::downloads {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// High half of the byte first, in lower case: 0xA7 gives "a7". The digest comparison relies on
// that case.
std::string to_hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::string system_text(int code) {
    return std::strerror(code);
}

// The destination while it is being written: closed (and, unless kept, removed) on every way out.
class PartialFile {
  public:
    explicit PartialFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~PartialFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_kept && m_created) {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // O_NOFOLLOW makes the open fail when the last path element is a symbolic link. O_NONBLOCK
    // keeps a pipe without a reader from blocking the open; it fails at once instead.
    Result<void> create() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd =
            ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (m_fd < 0) return error("Erro ao criar arquivo: " + system_text(errno));
        // Only a file of our own is ever removed again; a device or pipe under that name is refused.
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
            return error("Erro ao criar arquivo: não é um arquivo comum");
        }
        // Also set for a regular file that was there before: O_TRUNC has already emptied it, so
        // after a failure it is removed like a new one.
        m_created = true;
        return {};
    }

    Result<void> write(std::string_view bytes) {
        // write() may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with
        // the other 6. An interrupted call is simply repeated.
        while (!bytes.empty()) {
            ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return error("Erro ao escrever: " + system_text(errno));
            bytes.remove_prefix(std::size_t(n));
        }
        return {};
    }

    // The last flush decides whether the bytes are really on disk.
    Result<void> finish() {
        // EINVAL means this kind of file cannot be synced, which is not a failed write.
        if (::fdatasync(m_fd) != 0 && errno != EINVAL)
            return error("Erro ao escrever: " + system_text(errno));
        const int fd = m_fd;
        // Forgotten before close(), because the descriptor is gone on Linux even when close()
        // fails; the destructor would otherwise close a number that may already belong to another
        // file.
        m_fd = -1;
        if (::close(fd) != 0) return error("Erro ao escrever: " + system_text(errno));
        return {};
    }

    void keep() { m_kept = true; }

  private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_created = false;
    bool m_kept = false;
};

}  // namespace

std::string digest_mismatch_text(std::string_view label) {
    return "O arquivo baixado de " + std::string(label) +
           " não confere com o esperado. Tente de novo; se continuar, fale com o suporte.";
}

Result<void> download_to_file(const FileDownload& download) {
    PartialFile file(download.destination);
    std::unique_ptr<EVP_MD_CTX, DigestFree> digest;
    // Prepared before the request, so a missing SHA-256 is reported without any transfer.
    if (download.sha256) {
        digest.reset(EVP_MD_CTX_new());
        if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
            return error("Erro ao criar arquivo: SHA-256 indisponível");
    }
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;

    DownloadBody body;
    body.on_start = [&](const DownloadHead& head) {
        total = head.total;
        // The destination is first touched here, so a refused status or a web page leaves an
        // existing file as it was.
        return file.create();
    };
    body.on_chunk = [&](std::string_view chunk) -> Result<void> {
        // Written first, so the digest and the progress count cover only bytes that the file has
        // taken.
        TRY(file.write(chunk));
        if (digest) EVP_DigestUpdate(digest.get(), chunk.data(), chunk.size());
        downloaded += chunk.size();
        if (download.on_progress) download.on_progress(downloaded, total);
        return {};
    };
    TRY(request_download(download.url, download.label, body, download.options));

    // A total of 0 means no usable length was announced, and then this check cannot be made.
    if (total != 0 && downloaded != total) return error(connection_dropped_text(download.label));
    TRY(file.finish());
    if (digest) {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(digest.get(), bytes, &length);
        std::string expected = *download.sha256;
        // Accepts a digest given in capitals: "AB12" is compared as "ab12".
        for (char& c : expected)
            if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (to_hex(bytes, length) != expected) return error(digest_mismatch_text(download.label));
    }
    file.keep();
    return {};
}

}  // namespace qv::downloads
