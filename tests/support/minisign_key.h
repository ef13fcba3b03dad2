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
    // The ".minisig" text of a release package, whose trusted comment is "version:{version} file:quorvanto".
    std::string sign_release(const std::string& data, const std::string& version) const;

  private:
    std::string sign_with_comment(const std::string& data, const std::string& name,
                                  const std::string& comment) const;
    std::filesystem::path m_dir;
};

std::string base64(const std::string& data);

}  // namespace qv::testing
