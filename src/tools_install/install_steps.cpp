/*
 * Holds the cleanup and failure handling that installers wrap around their work. Removal ignores
 * errors, so it can be repeated and can run in a destructor.
 */
#include "tools_install/install_steps.h"

#include <exception>
#include <string>
#include <system_error>

namespace qv::tools_install {

namespace fs = std::filesystem;

void TemporaryFiles::remove_now() {
    for (const auto& path : m_paths) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

Result<void> fresh_folder(const fs::path& folder) {
    std::error_code failed;
    fs::remove_all(folder, failed);
    // A failed removal does not count by itself; only the creation decides the result.
    failed.clear();
    fs::create_directories(folder, failed);
    if (failed) return error("Erro ao criar temp: " + failed.message());
    return {};
}

Result<void> run_install_task(std::string_view failure_prefix, const std::function<Result<void>()>& work) {
    try {
        // An error that the work returns passes through without the prefix; only exceptions get
        // it.
        return work();
    } catch (const std::exception& failure) {
        return error(std::string(failure_prefix) + failure.what());
    }
}

}  // namespace qv::tools_install
