#pragma once
// The page address on a yt-dlp command line: only an absolute http(s) address is ever handed over,
// and always last, behind "--", so that no option can be read from it.
#include <string>
#include <string_view>
#include <vector>

namespace qv::ytdlp {

// See sites::parse_web_address: a text that starts with "-" never is one.
bool is_ytdlp_address(std::string_view url);
inline constexpr std::string_view kInvalidAddressText =
    "Endereço inválido: informe um link completo, começando com http:// ou https://";

// Appends "--" and the address.
void push_address_arg(std::vector<std::string>& args, std::string_view url);

}  // namespace qv::ytdlp
