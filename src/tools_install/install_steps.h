#pragma once
// Steps every installer shares: temporary files removed on every way out, a fresh unpack folder, and
// unpack work whose unexpected failures still end as a text.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::tools_install {

// The downloaded file and unpack folder of one install, removed on every way out: a failed install
// leaves neither a partial download nor half an unpacked tree behind.
class TemporaryFiles {
  public:
    TemporaryFiles(std::initializer_list<std::filesystem::path> paths) : m_paths(paths) {}
    ~TemporaryFiles() { remove_now(); }
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    void remove_now();

  private:
    std::vector<std::filesystem::path> m_paths;
};

// Removes the folder with its content (errors ignored) and creates it anew with its parents.
// "Erro ao criar temp: {}".
Result<void> fresh_folder(const std::filesystem::path& folder);

// Runs unpack and replace work; an exception thrown inside (memory, the standard library) becomes
// `failure_prefix` followed by its message.
Result<void> run_install_task(std::string_view failure_prefix, const std::function<Result<void>()>& work);

}  // namespace qv::tools_install
