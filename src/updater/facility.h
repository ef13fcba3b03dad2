#pragma once
// The updater facility: asks the update service for a newer version, downloads its package, checks the
// package's minisign signature and installs it over the running program, then restarts.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace qv::updater {

struct UpdateOffer {
    std::string version;
    std::string url;
    std::string signature;  // the ".minisig" text, or that text in Base64
};

struct FacilityConfig {
    std::string endpoint;    // with the placeholders filled in
    std::string public_key;  // minisign public key (Base64 line of the key file)
    std::string current_version;
    std::string program;  // the installed executable that a package replaces
};

// The endpoint, key and program of this build; in automation mode QV_UPDATER_PUBKEY may replace the key.
Result<FacilityConfig> facility_config();

// "{base}/api/updates/linux-x86_64-bin/1.31.2"
std::string update_endpoint(const std::string& account_base, const std::string& current_version);

using ChunkProgress =
    std::function<void(std::uint64_t chunk_length, std::optional<std::uint64_t> content_length)>;

class UpdateFacility {
  public:
    explicit UpdateFacility(FacilityConfig config) : m_config(std::move(config)) {}

    // No newer version answers nothing. Offers of a version that is not newer than the running one
    // are ignored.
    Result<std::optional<UpdateOffer>> check(std::stop_token stop = {}) const;

    // Downloads the package, verifies it over its exact bytes and puts it in place of the program.
    Result<void> download_and_install(const UpdateOffer& offer, const ChunkProgress& progress) const;

    // Starts the installed program and ends this process.
    [[noreturn]] void restart() const;

    const FacilityConfig& config() const { return m_config; }

  private:
    FacilityConfig m_config;
};

}  // namespace qv::updater
