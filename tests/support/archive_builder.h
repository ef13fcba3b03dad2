#pragma once
// Real archives made at test time: ZIP files with any compression method (each entry compressed by the
// reference library of its method), tar files through the archive library, gzip and xz streams.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

enum class ZipMethod : std::uint16_t {
    Stored = 0,
    Deflate = 8,
    Deflate64 = 9,  // only with precompressed data: no library here writes it
    Bzip2 = 12,
    Lzma = 14,
    Zstd = 93,
    Xz = 95,
};

class ZipBuilder {
  public:
    // `mode` holds the Unix type and permission bits stored in the entry; 0 stores none.
    ZipBuilder& file(std::string name, std::string data, ZipMethod method = ZipMethod::Deflate,
                     std::uint32_t mode = 0100644);
    ZipBuilder& directory(std::string name, std::uint32_t mode = 040755);
    ZipBuilder& symlink(std::string name, std::string target);
    // An entry whose compressed bytes are given as they are.
    ZipBuilder& precompressed(std::string name, std::string data, ZipMethod method, std::string compressed,
                              std::uint32_t mode = 0100644);

    std::string bytes() const;

  private:
    struct Entry {
        std::string name;
        std::string data;
        std::string compressed;
        std::uint16_t method;
        std::uint16_t flags;
        std::uint32_t mode;
    };
    std::vector<Entry> m_entries;
};

class TarBuilder {
  public:
    TarBuilder& file(std::string name, std::string data, std::uint32_t mode = 0644);
    TarBuilder& directory(std::string name, std::uint32_t mode = 0755);
    TarBuilder& symlink(std::string name, std::string target);
    TarBuilder& hardlink(std::string name, std::string target);

    std::string tar() const;  // uncompressed (pax)
    std::string tar_gz() const { return gzip(tar()); }
    std::string tar_xz() const { return xz(tar()); }

    static std::string gzip(const std::string& bytes);
    static std::string xz(const std::string& bytes);

  private:
    struct Entry {
        std::string name;
        std::string data;
        std::string link;
        char kind;  // 'f' file, 'd' folder, 's' symbolic link, 'h' hard link
        std::uint32_t mode;
    };
    std::vector<Entry> m_entries;
};

// Bytes that compress well but are not trivial, so chunked transfers and long matches happen.
std::string sample_bytes(std::size_t size, std::uint32_t seed = 1);

}  // namespace qv::testing
