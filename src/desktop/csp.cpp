/*
 * Builds the Content-Security-Policy value for one HTML page from its text and the origins it may
 * reach. The page is scanned for inline scripts, each is hashed into a source, and the origins are
 * joined into lists that widen from one directive to the next. The hashes belong to the exact page
 * text, so the policy has to be made from the bytes that are sent.
 */
#include "desktop/csp.h"

#include <openssl/evp.h>

#include <vector>

#include "base/base64.h"

namespace qv::desktop {

namespace {

std::string sha256_source(std::string_view script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
    // The browser hashes the text between the tags exactly, so a single changed blank gives
    // another source and the script is blocked.
    return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest), length)) + "'";
}

// The text of every <script> without a src attribute.
std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t at = 0;
    while ((at = html.find("<script", at)) != std::string_view::npos) {
        const std::size_t tag_end = html.find('>', at);
        if (tag_end == std::string_view::npos) break;
        const std::string_view attributes = html.substr(at, tag_end - at);
        const std::size_t close = html.find("</script>", tag_end);
        if (close == std::string_view::npos) break;
        if (attributes.find(" src=") == std::string_view::npos)
            scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        // The search goes on at the closing tag, which cannot match "<script" because of its
        // slash.
        at = close;
    }
    return scripts;
}

}  // namespace

std::string origin_of(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::size_t path = url.find('/', scheme + 3);
    return std::string(url.substr(0, path));
}

std::string content_security_policy(std::string_view html, std::string_view media_origin,
                                    std::string_view embed_origin,
                                    const std::vector<std::string>& platform_media,
                                    const std::vector<std::string>& connect_only) {
    std::string loopback;
    // Each added source brings its own leading blank, so an empty list leaves the directive well
    // formed. Loopback is contained in media, and media in connect.
    for (std::string_view origin : {media_origin, embed_origin})
        if (!origin.empty()) loopback += " " + std::string(origin);
    std::string media = loopback;
    for (const auto& source : platform_media) media += " " + source;
    std::string connect = media;
    for (const auto& source : connect_only) connect += " " + source;
    std::string scripts = "'self'";
    for (std::string_view script : inline_scripts(html)) scripts += " " + sha256_source(script);
    std::string frames = embed_origin.empty() ? "'none'" : std::string(embed_origin);
    return "default-src 'self'; script-src " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:" + loopback +
           "; media-src 'self' blob:" + media + "; font-src 'self' data:" + loopback +
           "; connect-src 'self'" + connect + "; worker-src 'self' blob:; frame-src " + frames +
           "; object-src 'none'; base-uri 'self'; form-action 'none'";
}

}  // namespace qv::desktop
