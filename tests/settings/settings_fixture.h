#pragma once
// Every settings test runs against a data root of its own: XDG_DATA_HOME points into a fresh folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qv::settings {

class SettingsTest : public ::testing::Test {
  protected:
    qv::testing::TempDir home;
    qv::testing::ScopedEnv data_home{"XDG_DATA_HOME", (home / "data").string()};

    std::filesystem::path data_root() const { return home / "data" / "QuorVantoSoftware"; }
    std::filesystem::path config_file() const { return data_root() / "config.json"; }
    void write_config(std::string_view text) const { qv::testing::write_test_file(config_file(), text); }
};

}  // namespace qv::settings
