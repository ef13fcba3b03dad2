#pragma once
// Which video encoder the program's ffmpeg runs use, and whether a hardware encoder really starts on
// this machine. The choice lives only in "config.json" ("encoder": a name, or null for automatic,
// which encodes with cpu).
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "tools/encoder_kind.h"

namespace qv::tools {

inline constexpr std::chrono::milliseconds kEncoderProbeLimit{15000};

// nvidia, vaapi: amd is not offered on this platform.
std::vector<EncoderKind> platform_hw_encoders();

// The encoder jobs use, from the settings read afresh: none for automatic (encode with cpu), the stored
// kind when it is cpu or offered here, none for anything else (a stored amd).
std::optional<EncoderKind> effective_encoder();
// effective_encoder with automatic taken as cpu: what runners pass to the argument builders.
EncoderKind encoder_for_jobs();

// Encodes one black 256x256 frame with `kind` into nothing; the kind when ffmpeg exits 0 within the
// limit. A child still running at the limit is killed with its process group.
std::optional<EncoderKind> probe_encoder(const std::filesystem::path& ffmpeg, EncoderKind kind,
                                         std::chrono::milliseconds limit = kEncoderProbeLimit);

// Probes every platform encoder at the same time; the working ones in platform order.
std::vector<EncoderKind> detect_working_encoders(const std::filesystem::path& ffmpeg,
                                                 std::chrono::milliseconds limit = kEncoderProbeLimit);

}  // namespace qv::tools
