/*
 * Tests the launcher's folder links. launcher_directory_path_url turns a path into a file URL by
 * fixed text rules. launcher_directory_url checks that a path names an existing folder and returns
 * either its URL or an error sentence. launcher_open_folder hands a folder to the desktop opener
 * and prefixes any failure with a sentence the screens can show.
 */
#include "launcher/launcher_imgui/launcher_folder_links.h"

#include <gtest/gtest.h>

#include "platform/switches.h"
#include "support/test_support.h"

namespace {

TEST(FolderLinks, PathUrlsFollowTheTextRules) {
  struct Case {
    const char *path, *url;
  } cases[] = {
      {"/home/x y", "file:///home/x%20y"},
      {"C:\\Games\\My Mods", "file:///C:/Games/My%20Mods"},
      {"\\\\server\\share\\mods", "file://server/share/mods"},
      {"//server/share/mods", "file://server/share/mods"},
      {"C:", "file:///C%3A"},
      {"/m\xC3\xA9s", "file:///m%C3%A9s"},
      {"/a/./b/../c", "file:///a/c"},
      {"/srv/mods#1?x=%", "file:///srv/mods%231%3Fx%3D%25"},
      {"/keep-._~ok", "file:///keep-._~ok"},
      {"/a/b:c", "file:///a/b%3Ac"},
  };
  // In these cases backslashes become slashes, a leading double separator becomes the URL host,
  // and dot segments are removed. Bytes outside letters, digits and -._~ are percent-encoded,
  // including each byte of a UTF-8 character. A drive colon survives only when a path follows it
  // ("C:\Games" versus "C:"), and any other colon is encoded.
  for (const Case &c : cases)
    EXPECT_EQ(launcher_directory_path_url(c.path), c.url) << c.path;
}

TEST(FolderLinks, FolderChecksSayWhy) {
  testsupport::TempDir dir{"folder-links"};
  ASSERT_TRUE(testsupport::write_file(dir / "file.txt", "x"));
  // Both outputs start as "stale" so the checks show every call overwrites them; on failure the
  // URL is cleared.
  std::string url = "stale", error = "stale";

  EXPECT_FALSE(launcher_directory_url("", &url, &error));
  EXPECT_EQ(error, "No folder selected.");
  EXPECT_EQ(url, "");
  EXPECT_FALSE(launcher_directory_url(nullptr, &url, &error));
  EXPECT_EQ(error, "No folder selected.");

  // A regular file is rejected with the folder sentence, not with a system error.
  EXPECT_FALSE(launcher_directory_url((dir / "file.txt").c_str(), &url, &error));
  EXPECT_EQ(error, "The selected folder does not exist.");

  // Nothing there: the system's own words, not the folder sentence.
  EXPECT_FALSE(launcher_directory_url((dir / "missing").c_str(), &url, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error, "The selected folder does not exist.");

  // On success the URL equals what the pure converter gives for the same path, and the error is
  // emptied.
  EXPECT_TRUE(launcher_directory_url(dir.path.c_str(), &url, &error));
  EXPECT_EQ(url, launcher_directory_path_url(dir.path));
  EXPECT_EQ(error, "");

  // A relative folder is taken against the working folder.
  testsupport::ScopedWorkingDir cwd(dir.path);
  // The folder name contains a space, which lets the URL check below look for its %20 encoding.
  ASSERT_EQ(system("mkdir -p 'sub dir'"), 0);
  EXPECT_TRUE(launcher_directory_url("sub dir", &url, &error));
  EXPECT_EQ(url, launcher_directory_path_url(dir.path + "/sub dir"));
  EXPECT_NE(url.find("sub%20dir"), std::string::npos);
}

// Opening goes through the desktop's opener; with none on the PATH the
// failure reads as a sentence the screens can show.
TEST(FolderLinks, OpenFolderWithoutAnOpenerFails) {
  testsupport::TempDir dir{"folder-open"};
  std::string error;
  EXPECT_FALSE(launcher_open_folder("", &error));
  EXPECT_EQ(error, "Could not open folder: No folder selected.");

  const char *old = getenv("PATH");
  std::string saved = old ? old : "";
  // PATH is pointed at the empty temporary folder so no opener can be found. It is restored
  // straight after the call, before any expectation runs.
  setenv("PATH", dir.path.c_str(), 1);
  bool ok = launcher_open_folder(dir.path.c_str(), &error);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(ok);
  // rfind with position 0 only matches at the start, so this checks that the error begins with the
  // prefix.
  EXPECT_EQ(error.rfind("Could not open folder: ", 0), 0u) << error;
}

}  // namespace
