// A fresh temporary working folder for configuration tests. The settings
// record and maps are reset around every test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/config.h"
#include "support/test_support.h"

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path;
    cwd_ = std::make_unique<testsupport::ScopedWorkingDir>(dir_);
    ConfigResetForTests();
  }
  void TearDown() override {
    ConfigResetForTests();
    cwd_.reset();
  }
  // Files in the folder, sorted, one name a line.
  std::string ListFolder() {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names) out += n + "\n";
    return out;
  }
  testsupport::TempDir tmp_{"corvane-config"};
  std::string dir_;
  std::unique_ptr<testsupport::ScopedWorkingDir> cwd_;
};
