/*
 * Checks the filesystem, environment and clock helpers against a private temporary folder: folders
 * created with parents, sorted listings, whole-file replacement, XDG base folders and UTC calendar
 * conversion. Each test makes its own `TempDir`, so no test depends on another's files. The XDG
 * test changes process-wide variables and puts HOME back at the end.
 */
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_paths.h"
#include "platform/platform_time.h"
#include "support/test_support.h"

namespace {

using Tmp = testsupport::TempDir;
using testsupport::read_file;

TEST(PlatformPaths, MkdirPCreatesEveryMissingFolder) {
  Tmp t;
  // Doubled and trailing slashes must not stop the path from resolving to a/b/c.
  std::string deep = t.path + "/a/b//c/";
  EXPECT_TRUE(platform_mkdir_p(deep.c_str()));
  EXPECT_TRUE(platform_is_dir((t.path + "/a/b/c").c_str()));
  EXPECT_TRUE(platform_mkdir_p(deep.c_str()));  // existing is fine
  std::ofstream(t.path + "/file") << "x";
  // Creation fails when a part of the path is an ordinary file rather than a folder.
  EXPECT_FALSE(platform_mkdir_p((t.path + "/file/sub").c_str()));
  EXPECT_FALSE(platform_mkdir_p(""));
  // Unlike `platform_mkdir_p`, `platform_mkdir` reports a folder that already exists as -1.
  EXPECT_EQ(platform_mkdir((t.path + "/one").c_str()), 0);
  EXPECT_EQ(platform_mkdir((t.path + "/one").c_str()), -1);
}

TEST(PlatformPaths, ListingIsSortedAndMarksFolders) {
  Tmp t;
  platform_mkdir_p((t.path + "/zdir").c_str());
  platform_mkdir_p((t.path + "/adir").c_str());
  std::ofstream(t.path + "/m.txt") << "";
  // The link points at a folder, so the listing marks it as a folder and sorts it by its own name,
  // between adir and m.txt.
  symlink((t.path + "/adir").c_str(), (t.path + "/link").c_str());
  std::vector<PlatformDirEntry> entries;
  ASSERT_TRUE(platform_list_dir(t.path.c_str(), &entries));
  ASSERT_EQ(entries.size(), 4u);
  struct Want {
    const char *name;
    bool is_dir;
  };
  const Want want[] = {{"adir", true}, {"link", true}, {"m.txt", false}, {"zdir", true}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].is_dir, want[i].is_dir) << want[i].name;
  }
  EXPECT_FALSE(platform_list_dir((t.path + "/missing").c_str(), &entries));
}

TEST(PlatformPaths, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
  Tmp t;
  std::string p = t.path + "/save.srm";
  ASSERT_TRUE(platform_write_file_atomic(p.c_str(), "first", 5));
  ASSERT_TRUE(platform_write_file_atomic(p.c_str(), "second!", 7));
  EXPECT_EQ(read_file(p), "second!");
  std::vector<PlatformDirEntry> entries;
  platform_list_dir(t.path.c_str(), &entries);
  // A single entry means the two writes left no temporary file beside save.srm.
  EXPECT_EQ(entries.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to zero and put straight back.
  mode_t mask = umask(0);
  umask(mask);
  // The file gets 0666 minus the umask, so a umask of 022 gives 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  // A folder that does not exist: failure, nothing created.
  EXPECT_FALSE(platform_write_file_atomic((t.path + "/no/such").c_str(), "x", 1));
  // Replace by rename.
  std::ofstream(t.path + "/new") << "N";
  EXPECT_TRUE(platform_replace_file((t.path + "/new").c_str(), p.c_str()));
  EXPECT_EQ(read_file(p), "N");
  EXPECT_FALSE(platform_replace_file((t.path + "/gone").c_str(), p.c_str()));
}

TEST(PlatformPaths, XdgFoldersFollowTheVariablesWithHomeDefaults) {
  const char *saved_home = getenv("HOME");
  std::string home = saved_home ? saved_home : "";
  setenv("HOME", "/home/tester", 1);
  unsetenv("XDG_CONFIG_HOME");
  // A relative XDG value is not used, so the data folder falls back to the HOME default.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(platform_config_home(), "/home/tester/.config");
  EXPECT_EQ(platform_data_home(), "/home/tester/.local/share");
  EXPECT_EQ(platform_cache_home(), "/var/cache/me");
  EXPECT_EQ(platform_state_home(), "/home/tester/.local/state");
  unsetenv("HOME");
  // With HOME and XDG_CONFIG_HOME both unset there is nothing to build from, and the result is
  // empty.
  EXPECT_EQ(platform_config_home(), "");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  if (saved_home)
    setenv("HOME", home.c_str(), 1);
}

TEST(PlatformTime, UtcCalendarFromUnixSeconds) {
  struct Case {
    int64_t secs;
    int y, mo, d, h, mi, s;
  };
  // The -1 case shows that negative seconds count back from the epoch into 1969.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {951782400, 2000, 2, 29, 0, 0, 0},       // leap day of a century leap year
      {4107542399, 2100, 2, 28, 23, 59, 59},   // 2100 is not a leap year
      {4107542400, 2100, 3, 1, 0, 0, 0},
      {1797216725, 2026, 12, 14, 2, 52, 5},
      {-1, 1969, 12, 31, 23, 59, 59},
  };
  for (const Case &c : cases) {
    PlatformUtcTime t = platform_utc_from_unix(c.secs);
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s}))
        << c.secs;
  }
  char compact[32], iso[32];
  ASSERT_TRUE(platform_utc_stamp_compact(compact, sizeof(compact)));
  ASSERT_TRUE(platform_utc_stamp_iso(iso, sizeof(iso)));
  // The compact stamp has 15 characters: eight, an underscore, then six.
  EXPECT_EQ(strlen(compact), 15u);
  EXPECT_EQ(compact[8], '_');
  // The ISO stamp has 20 characters, with T after the date and Z at the end.
  EXPECT_EQ(strlen(iso), 20u);
  EXPECT_EQ(iso[10], 'T');
  EXPECT_EQ(iso[19], 'Z');
  // A 20-byte buffer holds the 20 characters but not the terminating zero, so the call fails.
  EXPECT_FALSE(platform_utc_stamp_iso(iso, 20));
}

}  // namespace
