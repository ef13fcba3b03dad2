/*
 * Recognises page addresses and appends them to yt-dlp's arguments after the marker that ends its
 * options.
 */
#include "ytdlp/address.h"

#include "sites/web_address.h"

namespace qv::ytdlp {

bool is_ytdlp_address(std::string_view url) {
    return sites::parse_web_address(url).has_value();
}

void push_address_arg(std::vector<std::string>& args, std::string_view url) {
    args.insert(args.end(), {"--", std::string(url)});
}

}  // namespace qv::ytdlp
