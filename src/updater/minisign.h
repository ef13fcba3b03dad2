#pragma once
// Checking minisign signatures (Ed25519, plain or over a BLAKE2b-512 prehash) of update packages.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::updater {

// `public_key` is the text of a minisign public-key file, or that text encoded in Base64 on one line;
// `signature` likewise for a ".minisig" file. The signature and the trusted comment's global signature
// must both verify over the exact bytes of `data`.
Result<void> verify_minisign(std::string_view data, std::string_view signature, std::string_view public_key);

// Base64 (standard alphabet, padding optional); nothing on a malformed text.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace qv::updater
