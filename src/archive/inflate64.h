#pragma once
// A decoder for Deflate64 ("enhanced deflate", ZIP method 9), which the archive library cannot read:
// deflate with a 64 KiB window, length code 285 carrying 16 extra bits and two more distance codes.
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace qv::archive {

// Fills the buffer with up to `capacity` compressed bytes; 0 at the end of the input.
using CompressedSource = std::function<Result<std::size_t>(unsigned char* buffer, std::size_t capacity)>;
// Receives the decoded bytes in order.
using DecodedSink = std::function<Result<void>(std::string_view bytes)>;

// Decodes one stream up to its final block. A malformed stream or input that ends too early is an
// error (texts in Portuguese); errors of the source or the sink are passed on.
Result<void> inflate64(const CompressedSource& source, const DecodedSink& sink);

}  // namespace qv::archive
