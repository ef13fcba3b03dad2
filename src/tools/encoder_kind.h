#pragma once
// The video encoder a job encodes with, written in JSON as its name.
#include <optional>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "records/read.h"

namespace qv::tools {

enum class EncoderKind { Cpu, Nvidia, Amd, Vaapi };

inline constexpr EncoderKind kAllEncoderKinds[] = {EncoderKind::Cpu, EncoderKind::Nvidia, EncoderKind::Amd,
                                                   EncoderKind::Vaapi};

// "cpu", "nvidia", "amd", "vaapi"
std::string_view encoder_name(EncoderKind kind);
// Exactly one of the four names, case-sensitive.
std::optional<EncoderKind> encoder_from_name(std::string_view name);

}  // namespace qv::tools

namespace qv::records {

// Refusals: "unknown variant `NVIDIA`, expected one of `cpu`, `nvidia`, `amd`, `vaapi`" for another
// text, "invalid type: null, expected enum EncoderKind" for anything that is not a text.
template <>
struct JsonRead<tools::EncoderKind> {
    static Result<tools::EncoderKind> read(const Json& value);
};

}  // namespace qv::records
