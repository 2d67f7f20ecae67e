// The single-key ini writer: one key line set inside one section, every other
// line kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "launcher/binds/ini_kv_write.h"
#include "support/test_support.h"

namespace {

// Fixture giving each test a fresh temporary folder, with path_ naming config.ini inside it. Read
// and Write go through the test support file helpers.
class IniKvWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means the temporary folder could not be made, so the test stops before
    // touching any file.
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path;
    path_ = dir_ + "/config.ini";
  }
  std::string Read() { return testsupport::read_file(path_); }
  void Write(const std::string &text) { ASSERT_TRUE(testsupport::write_file(path_, text)); }
  testsupport::TempDir tmp_{"corvane-kv"};
  std::string dir_, path_;
};

// One edit case: the text before the edit, the section, key and value to set, and the exact text
// expected afterwards. A null value is also exercised.
struct Case {
  const char *name;
  const char *before;  // null: no file
  const char *section;
  const char *key;
  const char *value;
  const char *after;
};

// Together these cases pin down the writer's rules. Key and section names match regardless of
// letter case, but the line is rewritten in the spelling given. Only "#" lines count as
// commented-out keys. CRLF becomes LF. A new key goes after the section's last non-blank line. A
// new section gets one blank line before it unless the file already ends in an empty line.
TEST_F(IniKvWriteTest, EditsOneKeyAndKeepsEverythingElse) {
  const Case cases[] = {
      {"missing file", nullptr, "GamepadMap", "Deadzone", "20", "[GamepadMap]\nDeadzone = 20\n"},
      {"empty file", "", "GamepadMap", "Deadzone", "20", "[GamepadMap]\nDeadzone = 20\n"},
      {"last line without a line end, section missing", "[General]\nAutosave = 0", "Sound", "Volume", "5",
       "[General]\nAutosave = 0\n\n[Sound]\nVolume = 5\n"},
      {"file ending in an empty line gets no second one", "[General]\n\n", "Sound", "Volume", "5",
       "[General]\n\n[Sound]\nVolume = 5\n"},
      {"only the first of two assignments", "[Sound]\nVolume = 1\nVolume = 2\n", "Sound", "Volume", "9",
       "[Sound]\nVolume = 9\nVolume = 2\n"},
      {"commented-out key becomes live", "[Graphics]\n#Shader = old.glslp\nFullscreen = 0\n", "Graphics", "Shader",
       "crt.glslp", "[Graphics]\nShader = crt.glslp\nFullscreen = 0\n"},
      {"commented-out key with blanks", "[Graphics]\n  #   shader  = old\n", "Graphics", "Shader", "x",
       "[Graphics]\nShader = x\n"},
      {"a live line wins over an earlier comment", "[Graphics]\n# Shader = a\nShader = b\n", "Graphics", "Shader",
       "c", "[Graphics]\n# Shader = a\nShader = c\n"},
      {"key in another section only", "[Sound]\nVolume = 1\n\n[General]\nAutosave = 0\n", "General", "Volume", "3",
       "[Sound]\nVolume = 1\n\n[General]\nAutosave = 0\nVolume = 3\n"},
      {"header in another letter case keeps its spelling", "[GAMEPADMAP]\ndeadzone = 5\n", "GamepadMap", "Deadzone",
       "7", "[GAMEPADMAP]\nDeadzone = 7\n"},
      {"new key after the last non-blank line", "[A]\nx = 1\n# note\n\n\n[B]\n", "A", "y", "2",
       "[A]\nx = 1\n# note\ny = 2\n\n\n[B]\n"},
      {"blank body: right after the header", "[A]\n\n\n[B]\n", "A", "y", "2", "[A]\ny = 2\n\n\n[B]\n"},
      {"crlf comes back as lf", "[A]\r\nx = 1\r\ny = 2\r\n", "A", "x", "3", "[A]\nx = 3\ny = 2\n"},
      {"lone carriage return at the very end", "[A]\r\nx = 1\r", "A", "x", "3", "[A]\nx = 3\n"},
      {"null value", "[A]\nx = 1\n", "A", "x", nullptr, "[A]\nx = \n"},
      {"a longer key is another key", "[GamepadMap]\nControlsP2 = A\n", "GamepadMap", "Controls", "B",
       "[GamepadMap]\nControlsP2 = A\nControls = B\n"},
      {"semicolon lines are no commented keys", "[A]\n;x = 1\n", "A", "x", "2", "[A]\n;x = 1\nx = 2\n"},
      {"inline comment and spacing are not kept", "[A]\n  X   =  1  # old\n", "A", "x", "2", "[A]\nx = 2\n"},
      {"a longer section name is another section", "[Controller.abc]\nDeadzone = 5\n", "Controller", "Deadzone",
       "7", "[Controller.abc]\nDeadzone = 5\n\n[Controller]\nDeadzone = 7\n"},
      {"a header without closing bracket", "[A\nx = 1\n", "A", "x", "2", "[A\nx = 2\n"},
      {"only the first header of a name counts", "[A]\ny = 1\n[A]\nx = 1\n", "A", "x", "2",
       "[A]\ny = 1\nx = 2\n[A]\nx = 1\n"},
      {"lines before any header stay", "# top\nx = 1\n[A]\n", "A", "x", "2", "# top\nx = 1\n[A]\nx = 2\n"},
  };
  // The cases run in one folder, so each one first removes the previous file. unlink failing on a
  // missing file is harmless here.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(path_.c_str());
    if (c.before)
      Write(c.before);
    // Every case must succeed, including the missing-file case, where the writer creates the file.
    EXPECT_TRUE(launcher_ini_kv_write(path_.c_str(), c.section, c.key, c.value));
    EXPECT_EQ(Read(), c.after);
  }
}

// Checks that an overlong section name and value are cut, not rejected. The header becomes "[" +
// 93 characters + "]\n", 96 characters in all. The key line becomes "k = " + 763 characters +
// "\n", 768 characters in all.
TEST_F(IniKvWriteTest, OverlongTextsAreCut) {
  std::string section(120, 's');
  std::string value(1000, 'v');
  ASSERT_TRUE(launcher_ini_kv_write(path_.c_str(), section.c_str(), "k", value.c_str()));
  std::string text = Read();
  std::string header = "[" + section.substr(0, 93) + "]\n";
  ASSERT_EQ(text.find(header), 0u);
  std::string line = text.substr(header.size());
  EXPECT_EQ(line, "k = " + value.substr(0, 763) + "\n");
}

// Checks that the file is replaced by a new file rather than rewritten in place, and that failure
// cases report false without replacing anything.
TEST_F(IniKvWriteTest, ReplacesByRenameAndRefusesUnreadableFiles) {
  Write("[A]\nx = 1\n");
  struct stat before, after;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  ASSERT_TRUE(launcher_ini_kv_write(path_.c_str(), "A", "x", "2"));
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  // A different inode after the write shows a new file took the path's place.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Exactly one entry must remain in the folder, config.ini, so no temporary file was left behind.
  EXPECT_EQ(system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0) << "a temporary file was left";

  // A path that is there but cannot be read as text is left alone rather
  // than replaced by a file holding only the one key.
  std::string folder = dir_ + "/folder.ini";
  // A directory named like an ini file exists but cannot be read as text. The writer must return
  // false and leave it a directory.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(launcher_ini_kv_write(folder.c_str(), "A", "x", "2"));
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A path whose parent folders do not exist must also fail.
  EXPECT_FALSE(launcher_ini_kv_write((dir_ + "/no/such/file.ini").c_str(), "A", "x", "2"));
}

}  // namespace
