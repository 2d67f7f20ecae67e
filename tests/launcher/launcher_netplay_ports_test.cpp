// UDP port probes, endpoint texts and the moderation list with its file.
#include "launcher/launcher_netplay_ports.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/test_support.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

TEST(LauncherPorts, ProbeSearchAndEndpoints) {
  // A port this test holds is reported taken; once released it is free.
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, (sockaddr *)&addr, sizeof(addr)), 0);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(getsockname(fd, (sockaddr *)&addr, &len), 0);
  int held = ntohs(addr.sin_port);
  EXPECT_FALSE(launcher_udp_port_available(held));
  int next = launcher_udp_find_free_port(held, 2);
  EXPECT_TRUE(next == held + 1 || next == -1);
  close(fd);
  EXPECT_TRUE(launcher_udp_port_available(held));
  EXPECT_FALSE(launcher_udp_port_available(0));
  EXPECT_FALSE(launcher_udp_port_available(65536));
  // Near the top only the ports up to 65535 are tried.
  int top = launcher_udp_find_free_port(65534, 32);
  EXPECT_TRUE(top == 65534 || top == 65535 || top == -1) << top;
  char bind_text[32];
  EXPECT_EQ(launcher_udp_prepare_guest_bind(bind_text, 15), -1);
  if (launcher_udp_prepare_guest_bind(bind_text, sizeof(bind_text)) == 0) {
    EXPECT_EQ(std::string(bind_text).rfind("0.0.0.0:", 0), 0u);
    int p = launcher_endpoint_port(bind_text);
    EXPECT_TRUE(p >= 7778 && p <= 7809) << bind_text;
  }

  struct PortCase {
    const char *text;
    int port;
  } ports[] = {{"host:7780", 7780}, {"host:0", 7777},    {"host:70000", 7777}, {"host:", 7777},
               {"host", 7777},      {"", 7777},         {nullptr, 7777},      {"a:1:2345", 2345},
               {"[::1]:9000", 9000}};
  for (const PortCase &c : ports)
    EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");

  struct SetCase {
    const char *text;
    int size, port, result;
    const char *after;
  } sets[] = {
      {"example.net:7777", 96, 7780, 0, "example.net:7780"},
      {"", 96, 7780, 0, "0.0.0.0:7780"},
      {"example.net", 96, 1, 0, "example.net:1"},
      {"[::1]:7777", 96, 8000, 0, "[::1]:8000"},
      {"example.net:7777", 96, 0, -1, "example.net:7777"},
      {"example.net:7777", 3, 7780, -1, "example.net:7777"},
      {"example.net:7777", 10, 7780, -1, "example.n"},
  };
  for (const SetCase &c : sets) {
    char buf[96];
    snprintf(buf, sizeof(buf), "%s", c.text);
    EXPECT_EQ(launcher_endpoint_set_port(buf, c.size, c.port), c.result) << c.text;
    EXPECT_STREQ(buf, c.after) << c.text;
  }
}

class LauncherModeration : public ::testing::Test {
 protected:
  void SetUp() override { recomp_moderation_reset_for_tests(); }
  void TearDown() override {
    chmod(dir.path.c_str(), 0755);
    recomp_moderation_reset_for_tests();
  }
  std::string File() { return read_file(dir.file("moderation.ini")); }
  TempDir dir;
};

const char kHeaderStart[] = "# Players you have chosen not to hear from, or not to meet.\n";

TEST_F(LauncherModeration, LoadsOnlyTheTwoSectionsAndKeepsTheFileItsShape) {
  EXPECT_EQ(recomp_moderation_save(), -1);  // never before a load
  ASSERT_TRUE(write_file(dir.file("moderation.ini"),
                         "before = section\n[Ignored]\ncase = differs\n[ignored]\n  a1 = Alice  \r\n"
                         "b2=\nc3\n; comment\n# comment\n=nolabel\n" +
                             std::string(40, 'x') + " = too long\n[other]\nz9 = skipped\n[blocked]\nd4 = Dan\n"));
  recomp_moderation_load(dir.path.c_str());
  ASSERT_EQ(recomp_moderation_count(), 4);
  char id[40], label[64];
  int level = 0;
  struct Want {
    const char *id, *label;
    int level;
  } want[] = {{"a1", "Alice", 1}, {"b2", "", 1}, {"c3", "", 1}, {"d4", "Dan", 2}};
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(recomp_moderation_get(i, id, sizeof(id), label, sizeof(label), &level), 1);
    EXPECT_STREQ(id, want[i].id);
    EXPECT_STREQ(label, want[i].label);
    EXPECT_EQ(level, want[i].level);
  }
  EXPECT_EQ(recomp_moderation_get(4, id, sizeof(id), label, sizeof(label), &level), 0);
  EXPECT_EQ(recomp_moderation_level("case"), 0);
  EXPECT_TRUE(recomp_moderation_is_ignored("d4"));
  EXPECT_TRUE(recomp_moderation_is_blocked("d4"));
  EXPECT_FALSE(recomp_moderation_is_blocked("a1"));
  EXPECT_EQ(recomp_moderation_level(""), 0);

  // Ignored -> blocked keeps the label when none is given and moves it.
  recomp_moderation_set("a1", "", 2);
  // Removing the first of the remaining order moves the last into its place.
  recomp_moderation_set("b2", nullptr, 0);
  // A level other than 1 or 2 is kept in memory but never written.
  recomp_moderation_set("e5", "Eve", 7);
  EXPECT_TRUE(recomp_moderation_is_ignored("e5"));
  std::string text = File();
  EXPECT_EQ(text.size(), 561u + std::string("\n[ignored]\nc3 = \n\n[blocked]\na1 = Alice\nd4 = Dan\n").size());
  EXPECT_EQ(text.rfind(kHeaderStart, 0), 0u);
  EXPECT_EQ(text.substr(561), "\n[ignored]\nc3 = \n\n[blocked]\na1 = Alice\nd4 = Dan\n");
  EXPECT_FALSE(testsupport::file_exists(dir.file("moderation.ini.tmp")));
  // The file reads back as it was written.
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 3);
  EXPECT_EQ(recomp_moderation_level("a1"), 2);
}

// Names and ids come from other players and the lobby server: a name with
// line breaks is written on its one line, and an id that would read back as
// something else (a section, a comment, another id) is kept only in memory.
TEST_F(LauncherModeration, NamesAndIdsFromOthersCannotAddLinesToTheFile) {
  recomp_moderation_load(dir.path.c_str());
  recomp_moderation_set("p1", "Mallory\n[blocked]\nfriend = x\r", 1);
  struct Case {
    const char *id;
    int level;
  } kept_in_memory[] = {{"[blocked]", 1}, {"#c", 2}, {";c", 2}, {"a=b", 2}, {"a\nb", 2},
                        {" lead", 2},     {"tail\t", 2}, {"bell\x07", 1}};
  for (const Case &c : kept_in_memory)
    recomp_moderation_set(c.id, "n", c.level);
  for (const Case &c : kept_in_memory)
    EXPECT_EQ(recomp_moderation_level(c.id), c.level) << c.id;
  EXPECT_EQ(File().substr(561), "\n[ignored]\np1 = Mallory [blocked] friend = x \n");
  char label[64];
  recomp_moderation_get(0, nullptr, 0, label, sizeof(label), nullptr);
  EXPECT_STREQ(label, "Mallory [blocked] friend = x ");
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 1);
  EXPECT_EQ(recomp_moderation_level("p1"), 1);
  EXPECT_EQ(recomp_moderation_level("friend"), 0);
}

TEST_F(LauncherModeration, RemovalOrderCapacityBlockedListAndAFailedWrite) {
  recomp_moderation_load(dir.path.c_str());  // no file: an empty list
  EXPECT_EQ(recomp_moderation_count(), 0);
  recomp_moderation_set("first", "1", 1);
  recomp_moderation_set("second", "2", 1);
  recomp_moderation_set("third", "3", 1);
  recomp_moderation_set("first", nullptr, 0);
  char id[40];
  recomp_moderation_get(0, id, sizeof(id), nullptr, 0, nullptr);
  EXPECT_STREQ(id, "third");
  recomp_moderation_get(1, id, sizeof(id), nullptr, 0, nullptr);
  EXPECT_STREQ(id, "second");
  recomp_moderation_set("second", nullptr, 0);
  recomp_moderation_set("third", nullptr, 0);

  recomp_moderation_set("ab", "x", 2);
  recomp_moderation_set("cde", "y", 2);
  recomp_moderation_set("f", "z", 2);
  char buf[7];
  EXPECT_EQ(recomp_moderation_blocked_list(buf, sizeof(buf)), 8);
  EXPECT_STREQ(buf, "ab;cde");
  EXPECT_EQ(recomp_moderation_blocked_list(nullptr, 0), 8);

  for (int i = 0; recomp_moderation_count() < 512; i++)
    recomp_moderation_set(("id" + std::to_string(i)).c_str(), "n", 1);
  recomp_moderation_set("one-too-many", "n", 1);
  EXPECT_EQ(recomp_moderation_count(), 512);
  EXPECT_EQ(recomp_moderation_level("one-too-many"), 0);
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 512);

  // The new file cannot be written (its temporary name is taken by a
  // folder): -1, and the list on disk is still whole.
  std::string before = File();
  ASSERT_EQ(mkdir(dir.file("moderation.ini.tmp").c_str(), 0755), 0);
  recomp_moderation_set("late", "n", 0);
  recomp_moderation_set("id0", nullptr, 0);
  EXPECT_EQ(recomp_moderation_count(), 511);
  EXPECT_EQ(recomp_moderation_save(), -1);
  EXPECT_EQ(File(), before);
  rmdir(dir.file("moderation.ini.tmp").c_str());
  recomp_moderation_load((dir.path + "/missing-folder").c_str());
  EXPECT_EQ(recomp_moderation_save(), -1);
}

// A list the launcher could not read (here one past its size bound, a
// player's own long file) is not used, and a change made this run is kept in
// memory only: saving the short list over it would lose every entry in it.
TEST_F(LauncherModeration, AFileThatCannotBeReadIsNeverWrittenOver) {
  std::string big = "[blocked]\n";
  while (big.size() <= (1u << 20)) big += "someone" + std::to_string(big.size()) + " = a player\n";
  ASSERT_TRUE(write_file(dir.file("moderation.ini"), big));
  recomp_moderation_load(dir.path.c_str());
  EXPECT_EQ(recomp_moderation_count(), 0);
  recomp_moderation_set("a1", "Alice", 2);
  EXPECT_TRUE(recomp_moderation_is_blocked("a1"));
  EXPECT_EQ(recomp_moderation_save(), -1);
  EXPECT_EQ(File(), big);

  // Once the file is one the launcher can read, saving works again.
  ASSERT_TRUE(write_file(dir.file("moderation.ini"), "[ignored]\nb2 = Bob\n"));
  recomp_moderation_load(dir.path.c_str());
  recomp_moderation_set("a1", "Alice", 2);
  EXPECT_EQ(recomp_moderation_save(), 0);
  EXPECT_NE(File().find("[blocked]\na1 = Alice\n"), std::string::npos);
  EXPECT_NE(File().find("[ignored]\nb2 = Bob\n"), std::string::npos);
}

}  // namespace
