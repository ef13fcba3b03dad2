#pragma once
// Checking minisign signatures (Ed25519, plain or over a BLAKE2b-512 prehash) of update packages.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::updater {

// `public_key` is the text of a minisign public-key file, or that text encoded in Base64 on one line;
// `signature` likewise for a ".minisig" file. The signature and the trusted comment's global signature
// must both verify over the exact bytes of `data`. Gives the trusted comment, which only then can be
// believed.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                    std::string_view public_key);

// The "version:" field of a trusted comment ("version:1.32.0 file:quorvanto"); nothing when it has none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace qv::updater
