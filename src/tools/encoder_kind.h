#pragma once
// The video encoder a job encodes with. The settings record owns the type (it stores the choice);
// the media tools give it its meaning.
#include <optional>
#include <string_view>

#include "settings/app_config.h"

namespace qv::tools {

using settings::EncoderKind;

inline constexpr EncoderKind kAllEncoderKinds[] = {EncoderKind::Cpu, EncoderKind::Nvidia, EncoderKind::Amd,
                                                   EncoderKind::Vaapi};

// "cpu", "nvidia", "amd", "vaapi"
std::string_view encoder_name(EncoderKind kind);

}  // namespace qv::tools
