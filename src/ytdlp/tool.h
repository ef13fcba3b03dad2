#pragma once
// The yt-dlp of a tools folder and the pieces every yt-dlp command line shares.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv::ytdlp {

struct YtdlpTool {
    std::filesystem::path program;
    std::filesystem::path tools_folder;
};

// yt-dlp in the folder. When it is missing (or the folder is unknown) the dependency status goes out
// on "dependencies://status" and the not-found text (or the folder's error) is answered.
Result<YtdlpTool> locate_ytdlp(const Result<std::filesystem::path>& tools_folder);

// "--js-runtimes" "deno:PATH" when deno is installed in the folder; nothing otherwise.
void push_js_runtime_args(std::vector<std::string>& args, const std::filesystem::path& tools_folder);

// The address as the last argument, behind "--", so that no option can ever be read from it.
void push_address_arg(std::vector<std::string>& args, std::string_view url);

// Addresses handed to yt-dlp must be absolute http(s) addresses (see sites::parse_web_address).
bool is_ytdlp_address(std::string_view url);
inline constexpr std::string_view kInvalidAddressText =
    "Endereço inválido: informe um link completo, começando com http:// ou https://";

}  // namespace qv::ytdlp
