#include "runtime/rtl/cart_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/rtl/cart_identity.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// A LoROM image whose header the loader accepts: map mode $20, checksum
// and complement adding up, reset vector at $8000 pointing at SEI.
std::string LoRom(size_t size, uint8_t chips = 0, uint8_t map = 0x20) {
  std::string rom(size, '\xEA');
  const uint8_t header[] = {map, chips, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
  memcpy(&rom[0x7FD5], header, sizeof header);
  rom[0x7FFC] = 0x00;
  rom[0x7FFD] = (char)0x80;
  rom[0] = 0x78;
  return rom;
}

// A sparse file of `size` bytes, with `head` written at `at`.
void Sparse(const std::string &path, uint64_t size, const std::string &head = "", uint64_t at = 0) {
  { std::ofstream touch(path); }
  std::filesystem::resize_file(path, size);
  if (!head.empty()) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)at);
    f.write(head.data(), (std::streamsize)head.size());
  }
}

// Every file the launcher, the wizard, the game and the headless runner may
// be handed, with the sentence the player reads; accepted ones come back
// read whole.
TEST(CartridgeCheck, RefusesWhatTheGameCannotLoadWithTheReason) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("folder.sfc").c_str(), 0755), 0);
  struct Case {
    const char *name;
    std::string bytes;
    const char *says;  // after "The cartridge file <path> "; "" accepted
  } cases[] = {
      {"empty.sfc", "", "is empty (0 bytes). Choose the cartridge image itself (a .sfc or .smc file)."},
      {"hundred.sfc", std::string(100, 'x'),
       "is too small to be a cartridge image: 100 bytes, where the smallest cartridge has 32768."},
      {"notes.txt", testsupport::plain_text(10240), "is too small to be a cartridge image: 10240 bytes, where the smallest"},
      {"long-notes.txt", testsupport::plain_text(48 * 1024), "has no valid cartridge header (none of the places a header can be"},
      {"dsp.sfc", LoRom(0x8000, 0x03, 0x21),
       "cannot be loaded: unsupported NEC DSP board (map=21, cartridge type=03)."},
      {"smallest.sfc", LoRom(0x8000), ""},
      {"copier.smc", std::string(512, '\0') + LoRom(0x10000), ""},
  };
  for (const Case &c : cases) {
    std::string path = dir.file(c.name);
    ASSERT_TRUE(testsupport::write_file(path, c.bytes));
    uint8_t *image = reinterpret_cast<uint8_t *>(1);
    size_t size = 7;
    testing::internal::CaptureStdout();
    std::string problem = CartridgeFileRead(path.c_str(), &image, &size);
    // Asked for every pick: the loader's own report lines stay quiet.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    if (!*c.says) {
      EXPECT_EQ(problem, "") << c.name;
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(size, c.bytes.size());
      EXPECT_EQ(memcmp(image, c.bytes.data(), size), 0);
      free(image);
      EXPECT_EQ(CartridgePathProblem(path.c_str()), "");
      continue;
    }
    EXPECT_EQ(problem.rfind("The cartridge file " + path + " " + c.says, 0), 0u) << problem;
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_EQ(size, 0u) << c.name;
    EXPECT_EQ(CartridgePathProblem(path.c_str()), problem);
  }
  EXPECT_EQ(CartridgePathProblem(dir.file("missing.sfc").c_str()),
            "The cartridge file " + dir.file("missing.sfc") + " cannot be opened: No such file or directory.");
  EXPECT_EQ(CartridgePathProblem(dir.file("folder.sfc").c_str()),
            "The cartridge file " + dir.file("folder.sfc") + " is a folder, not a file.");
  // What is not a regular file is refused at once: a FIFO nobody writes
  // would hold the start in the read, and a device may never end.
  const std::string fifo = dir.file("pipe.sfc");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::pair<std::string, const char *> &odd :
       {std::make_pair(fifo, "is a FIFO (named pipe), not a regular file"),
        std::make_pair(std::string("/dev/zero"), "is a device, not a regular file")}) {
    const testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          fprintf(stderr, "%s", CartridgePathProblem(odd.first.c_str()).c_str());
          return 0;
        },
        10);
    EXPECT_TRUE(run.finished) << odd.first;
    EXPECT_EQ(run.err, "The cartridge file " + odd.first + " " + odd.second + ".");
  }
  EXPECT_EQ(CartridgePathProblem(""), "No cartridge file was given.");
  EXPECT_EQ(CartridgePathProblem(nullptr), "No cartridge file was given.");
}

// One limit for every reader: what the largest board addresses (16 MiB)
// plus a copier header. The file is refused before it is read whole, and an
// image inside the file limit that the loader would still take as more than
// 16 MiB (no copier header) gets the same sentence.
TEST(CartridgeCheck, OneSizeLimitWithOneSentence) {
  TempDir dir;
  const std::string tail = " bytes, where the largest cartridge has 16777216 (16 MiB), plus a 512-byte copier header.";
  const uint64_t mib16 = 16ull << 20;
  ASSERT_EQ(kRomImageMaxBytes, mib16 + 512);
  struct Case {
    const char *name;
    uint64_t size;
    std::string head;
    uint64_t at;
    bool accepted;
  } cases[] = {
      {"at-limit.smc", mib16 + 512, LoRom(0x8000), 512, true},
      {"whole.sfc", mib16, LoRom(0x8000), 0, true},
      {"no-copier.sfc", mib16 + 100, LoRom(0x8000), 0, false},
      {"one-over.smc", mib16 + 513, LoRom(0x8000), 512, false},
      {"game-took-it.sfc", 64ull << 20, LoRom(0x8000), 0, false},
  };
  for (const Case &c : cases) {
    std::string path = dir.file(c.name);
    Sparse(path, c.size, c.head, c.at);
    std::string problem = CartridgePathProblem(path.c_str());
    if (c.accepted)
      EXPECT_EQ(problem, "") << c.name;
    else
      EXPECT_EQ(problem, "The cartridge file " + path + " is too large to be a cartridge image: " +
                             std::to_string(c.size) + tail)
          << c.name;
  }
}

// A map given from outside exists for images whose header is blank: the
// check asks the loader's own scan with it, so such an image passes with
// the map and is refused without; the sizes a board can take still hold.
TEST(CartridgeCheck, AForcedMapStandsInForABlankHeader) {
  TempDir dir;
  std::string blank(0x10000, '\0');
  blank[0] = 0x78;  // SEI
  const std::string path = dir.file("blank.sfc");
  ASSERT_TRUE(testsupport::write_file(path, blank));
  EXPECT_EQ(CartridgePathProblem(path.c_str()).rfind("The cartridge file " + path + " has no valid cartridge header", 0),
            0u);
  for (uint8_t map : {kCartLoRom, kCartHiRom}) {
    uint8_t *image = nullptr;
    size_t size = 0;
    EXPECT_EQ(CartridgeFileRead(path.c_str(), &image, &size, map), "") << int(map);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size, blank.size());
    free(image);
  }
  const std::string small = dir.file("small.sfc");
  ASSERT_TRUE(testsupport::write_file(small, std::string(1000, '\0')));
  uint8_t *image = nullptr;
  size_t size = 0;
  EXPECT_EQ(CartridgeFileRead(small.c_str(), &image, &size, kCartLoRom),
            "The cartridge file " + small + " is too small to be a cartridge image: 1000 bytes, where the smallest "
            "cartridge has 32768.");
  EXPECT_EQ(image, nullptr);
}

}  // namespace
