// A fresh temporary working folder for configuration tests, and small file
// helpers. The settings record and maps are reset around every test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/config.h"

inline std::string ReadFileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    old_cwd_ = cwd;
    char tmpl[] = "/tmp/corvane-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ConfigResetForTests();
  }
  void TearDown() override {
    ConfigResetForTests();
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Files in the folder, sorted, one name a line.
  std::string ListFolder() {
    std::string out;
    FILE *p = popen(("ls -A '" + dir_ + "'").c_str(), "r");
    char buf[512];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    pclose(p);
    return out;
  }
  std::string dir_;
  std::string old_cwd_;
};
