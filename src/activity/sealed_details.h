#pragma once
// Sealed activity details: the details document of a closed event, encrypted right away for the report
// service's public key into "logs/<id>.bin" (mode 0600). Only that service can open it; the program
// never reads a sealed file back except to send it unchanged.
//
// Format "r1.<ephemeral X25519 key>.<nonce>.<tag>.<ciphertext>", base64url without padding: X25519
// agreement with the service key, HKDF-SHA256 (empty salt, info = the label), AES-256-GCM with the
// label as associated data.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "activity/activity_state.h"
#include "activity/running_details.h"
#include "base/json.h"
#include "base/result.h"

namespace qv::activity {

inline constexpr std::string_view kSealLabel =
    "quorvanto-activity-report-v1";  // 28 bytes, shared with the service

using X25519Key = std::array<std::uint8_t, 32>;

struct ActivityPerformance {
    std::string priority{};
    std::optional<std::uint32_t> cores{};
    std::uint32_t total_cores = 1;
    std::optional<std::string> readrate{};
};

struct ActivityEnv {
    std::string app_version{};
    std::string os{};
    std::string arch{};
    std::uint32_t cpu_cores = 1;
    std::optional<std::string> ffmpeg{};
    std::optional<std::string> ytdlp{};
    std::optional<std::string> gpu{};
    std::optional<std::string> encoder_pref{};
    std::optional<std::string> encoder_used{};
    std::optional<ActivityPerformance> performance{};
    std::optional<std::string> output{};
};

struct ActivityDetails {
    std::optional<std::string> title{};
    std::optional<ActivityEnv> env{};
    std::optional<std::string> command{};
    std::optional<std::string> log{};
};

Json activity_details_json(const ActivityDetails& details);

// "logs" in the data root, or the data root's error text.
Result<std::filesystem::path> activity_logs_dir();
// "Identificador inválido" unless the id is non-empty ASCII letters, digits, "-" and "_".
Result<std::filesystem::path> activity_details_path(std::string_view id);

ActivityEnv snapshot_environment(ActivityKind kind, const std::optional<std::string>& encoder_pref,
                                 const RunningDetails& details);

Result<void> write_activity_details(std::string_view id, const ActivityDetails& details);
Result<void> seal_activity_details(std::string_view id, std::string_view plaintext);
// Removes the event's file; an invalid id or a missing file is no failure.
void delete_activity_details(std::string_view id);

// The built-in service key (a build setting), checked against its stored digest.
Result<X25519Key> report_service_key();
// The sealed text of `plaintext` for `service_key`; "Não foi possível cifrar o relatório." on failure.
Result<std::string> seal_text(const X25519Key& service_key, std::string_view plaintext);

std::string base64url(std::string_view bytes);

}  // namespace qv::activity
