#pragma once
// A minisign key pair made with Debian's minisign at test time, and signatures made with it.
#include <filesystem>
#include <string>

namespace qv::testing {

class MinisignKey {
  public:
    explicit MinisignKey(const std::filesystem::path& dir);
    std::string public_key() const;  // the key file's text
    // The ".minisig" text for `data`, with "release {name}" as its trusted comment.
    std::string sign(const std::string& data, const std::string& name = "package") const;

  private:
    std::filesystem::path m_dir;
};

std::string base64(const std::string& data);

}  // namespace qv::testing
