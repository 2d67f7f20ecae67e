#include "runtime/rtl/savestate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <functional>
#include <random>

#include "runtime/snes/audio_lock.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"
#include "session_fixture.h"

namespace {

// "CART" and the cartridge's CRC-32 after the execution-state block.
constexpr size_t kCartMark = 8;

const char *TestIdentity() { return "corvane-test-id"; }
const char *OtherIdentity() { return "corvane-test-ix"; }  // same length

GameInfo game_with_identity(const char *(*identity)()) {
  GameInfo g = kGameInfo;
  g.snapshot_identity = identity;
  return g;
}

std::vector<uint8_t> save_to_memory() {
  uint64_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> bytes(n);
  EXPECT_EQ(RtlSaveSnapshotToMemory(bytes.data(), n), n);
  return bytes;
}

std::vector<uint8_t> save_rollback() {
  std::vector<uint8_t> blob(RtlRollbackSnapshotBound());
  uint64_t n = RtlRollbackSaveToMemory(blob.data(), blob.size());
  EXPECT_GT(n, 0u);
  blob.resize(n);
  return blob;
}

// The machine with the S-DSP output ring blanked: what a rollback puts back
// (a rollback keeps the live ring).
uint32_t blank_ring_hash() {
  std::vector<uint8_t> blob(RtlRollbackSnapshotBound());
  uint64_t n = RtlNetplaySnapshotToMemory(blob.data(), blob.size());
  return crc32_compute(blob.data(), RtlNetplaySnapshotHashedBytes(n));
}

void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

bool path_present(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string capture_stdout(const std::function<void()> &fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// A slot load of the file, through the path the player's load takes: it
// fails, says why on the terminal and "Save read error" to the player, and
// leaves the machine, the state generation and any pending block as they were.
void expect_slot_load_refused(const std::string &path, const std::string &why) {
  const uint32_t before = machine_hash();
  const uint64_t generation = RtlStateGeneration();
  testing::internal::CaptureStderr();
  const std::string out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(path.c_str())); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Save read error: " + path), std::string::npos) << out;
  EXPECT_NE(err.find(why), std::string::npos) << err;
  EXPECT_EQ(machine_hash(), before);
  EXPECT_EQ(RtlStateGeneration(), generation);
  EXPECT_FALSE(RtlExecutionStatePending());
}

// [SECTION] Determinism through every kind of saved state

enum class Via { kMemory, kFile, kGuardedMemory, kGuardedFile, kRollback };

TEST(SaveStateDeterminism, ReplayAfterLoadMatchesTheFirstRun) {
  struct Case {
    const char *cart;
    int before;  // frames before the save
  };
  const Case carts[] = {{"sys_bench", 40}, {"sys_apu", 30}, {"sys_irq", 25}, {"dma_transfer", 20},
                        {"ppu_sprites_a", 20}, {"sys_wai", 25}};
  const Via vias[] = {Via::kMemory, Via::kFile, Via::kGuardedMemory, Via::kGuardedFile, Via::kRollback};
  const int kAfter = 12;
  const GameInfo guarded = game_with_identity(TestIdentity);
  TempFolder dir;
  for (const Case &c : carts) {
    for (Via via : vias) {
      SCOPED_TRACE(std::string(c.cart) + " via " + std::to_string((int)via));
      CartSession s;
      ASSERT_TRUE(s.open(c.cart));
      if (via == Via::kGuardedMemory || via == Via::kGuardedFile) {
        RtlRegisterGame(&guarded);
      }
      s.run(c.before);
      std::vector<uint8_t> image;
      const std::string path = dir.file("slot.sav");
      if (via == Via::kFile || via == Via::kGuardedFile) {
        ASSERT_TRUE(RtlSaveSnapshot(path.c_str()));
      } else if (via == Via::kRollback) {
        image = save_rollback();
      } else {
        image = save_to_memory();
      }
      if (via == Via::kGuardedFile) {
        EXPECT_EQ(memcmp(read_bytes(path).data(), "RSGUARD\x01", 8), 0);
      }

      std::vector<FrameRecord> first = s.record(kAfter);
      const uint64_t generation = RtlStateGeneration();
      bool loaded;
      if (via == Via::kFile || via == Via::kGuardedFile) loaded = RtlLoadSnapshot(path.c_str());
      else if (via == Via::kRollback) loaded = RtlRollbackLoadFromMemory(image.data(), image.size());
      else loaded = RtlLoadSnapshotFromMemory(image.data(), image.size());
      ASSERT_TRUE(loaded);
      EXPECT_EQ(RtlStateGeneration(), generation + (via == Via::kRollback ? 0 : 1));
      EXPECT_EQ(s.record(kAfter), first);
    }
  }
}

// A CPU stopped by STP is part of the saved state: loading a state taken
// after the STP leaves it stopped (nothing moves however many frames run),
// loading one taken before lets it run up to the STP again. sys_stp stops
// after its second NMI; $10 counts NMIs, $11 counts passes after the STP.
TEST(SaveStateDeterminism, StoppedCpuStaysStoppedAcrossALoad) {
  for (Via via : {Via::kMemory, Via::kRollback}) {
    SCOPED_TRACE(via == Via::kMemory ? "memory" : "rollback");
    CartSession s;
    ASSERT_TRUE(s.open("sys_stp"));
    auto save = [via] { return via == Via::kRollback ? save_rollback() : save_to_memory(); };
    auto load = [via](const std::vector<uint8_t> &b) {
      return via == Via::kRollback ? RtlRollbackLoadFromMemory(b.data(), b.size())
                                   : RtlLoadSnapshotFromMemory(b.data(), b.size());
    };
    s.run(2);
    ASSERT_EQ(g_cpu.stopped, 0);
    std::vector<uint8_t> running = save();
    s.run(4);
    ASSERT_EQ(g_cpu.stopped, 1);
    ASSERT_EQ(g_ram[0x10], 2);
    std::vector<uint8_t> stopped = save();

    ASSERT_TRUE(load(running));
    EXPECT_EQ(g_cpu.stopped, 0);
    EXPECT_LT(g_ram[0x10], 2);
    s.run(4);
    EXPECT_EQ(g_cpu.stopped, 1) << "ran on to the STP again";
    EXPECT_EQ(g_ram[0x10], 2);

    ASSERT_TRUE(load(running));
    ASSERT_TRUE(load(stopped));
    EXPECT_EQ(g_cpu.stopped, 1);
    std::vector<FrameRecord> frames = s.record(3);
    EXPECT_EQ(frames[2].wram, frames[0].wram) << "nothing in WRAM moves";
    EXPECT_EQ(g_ram[0x10], 2) << "no NMI taken";
    EXPECT_EQ(g_ram[0x11], 0) << "the code after the STP never runs";
  }
}

// [SECTION] Slots

TEST(SaveStateSlots, PathsFollowTheGameRecord) {
  struct Case {
    const char *prefix;
    const char *id;
    const char *path;
  };
  const Case cases[] = {{"save", "thistle", "root/save7.sav"},
                        {nullptr, "thistle", "root/thistle_save7.sav"},
                        {nullptr, nullptr, "root/save7.sav"}};
  const GameInfo *saved = g_rtl_game_info;
  RtlSetSaveRoot("root/");
  for (const Case &c : cases) {
    GameInfo game = {};
    game.save_prefix = c.prefix;
    game.id = c.id;
    g_rtl_game_info = &game;
    char buf[128];
    EXPECT_EQ(RtlSaveSlotPath(7, buf, sizeof(buf)), (int)strlen(c.path));
    EXPECT_STREQ(buf, c.path);
  }
  g_rtl_game_info = nullptr;
  char small[8];
  EXPECT_EQ(RtlSaveSlotPath(7, small, sizeof(small)), (int)strlen("root/save7.sav"));  // cut, length reported
  g_rtl_game_info = saved;
  RtlSetSaveRoot(nullptr);
}

TEST(SaveStateSlots, SaveAndLoadASlot) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  TempFolder dir;
  const std::string root = dir.file("slots");
  RtlSetSaveRoot(root.c_str());
  s.run(6);
  const uint32_t saved = machine_hash();
  std::string out = capture_stdout([] { EXPECT_TRUE(RtlSaveLoad(1, 3)); });
  EXPECT_EQ(out, "*** Saving slot 3: " + root + "/save3.sav\n");
  s.run(4);
  out = capture_stdout([] { EXPECT_TRUE(RtlSaveLoad(0, 3)); });
  EXPECT_EQ(out, "*** Loading slot 3: " + root + "/save3.sav\n");
  EXPECT_EQ(machine_hash(), saved);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RtlSaveLoad(2, 4));  // an empty slot
  testing::internal::GetCapturedStdout();
  RtlSetSaveRoot(nullptr);
}

// [SECTION] Header and guard

TEST(SaveStateGuard, IdentityRules) {
  struct Case {
    const char *identity;
    bool valid;
  };
  const Case cases[] = {{nullptr, false},
                        {"", false},
                        {"a", true},
                        {"0123456789012345678901234567890", true},    // 31 characters
                        {"01234567890123456789012345678901", false}};  // 32
  for (const Case &c : cases) EXPECT_EQ(snes_snapshot_guard_identity_valid(c.identity), c.valid) << c.identity;
  EXPECT_EQ(snes_snapshot_guard_finish(nullptr, 0, 100, "id"), 152u);
  EXPECT_EQ(snes_snapshot_guard_finish(nullptr, 0, UINT64_MAX - 51, "id"), 0u);  // adding 52 overflows
  uint8_t small[151];
  EXPECT_EQ(snes_snapshot_guard_finish(small, sizeof(small), 100, "id"), 0u);
}

TEST(SaveStateGuard, GuardedImagesBindTheIdentityAndTheBytes) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(8);
  const GameInfo guarded = game_with_identity(TestIdentity);
  const GameInfo other = game_with_identity(OtherIdentity);
  RtlRegisterGame(&guarded);

  const uint64_t counted = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> image = save_to_memory();
  ASSERT_EQ(counted, image.size());
  RtlRegisterGame(&kGameInfo);
  const uint64_t plain_size = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> plain = save_to_memory();
  EXPECT_EQ(counted, plain_size + 52);  // the payload is the plain state
  EXPECT_EQ(memcmp(image.data() + 48, plain.data(), 8), 0);
  RtlRegisterGame(&guarded);

  s.run(3);
  const uint32_t before = machine_hash();
  const uint64_t generation = RtlStateGeneration();
  std::vector<uint8_t> flipped = image;
  flipped[48 + 5000] ^= 0x10;
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(flipped.data(), flipped.size()));  // CRC
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(plain.data(), plain.size()));      // a guarded game wants a guard
  RtlRegisterGame(&other);
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(image.data(), image.size()));  // another identity
  RtlRegisterGame(&kGameInfo);
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(image.data(), image.size()));  // no identity, no guard
  RtlRegisterGame(&guarded);
  EXPECT_EQ(machine_hash(), before);
  EXPECT_EQ(RtlStateGeneration(), generation);

  RtlRegisterGame(&guarded);
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  EXPECT_EQ(RtlStateGeneration(), generation + 1);
  RtlRegisterGame(&kGameInfo);
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(plain.data(), plain.size()));
}

TEST(SaveStateGuard, BuffersSmallerThanTheHeaderGiveZero) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  std::vector<uint8_t> buf(64, 0xEE);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), 7), 0u);
  const GameInfo guarded = game_with_identity(TestIdentity);
  RtlRegisterGame(&guarded);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), 47), 0u);
  EXPECT_EQ(RtlSaveSnapshotToMemory(buf.data(), 55), 0u);  // the guard fits, the "SLTR" header does not
  std::vector<uint8_t> big(RtlSaveSnapshotToMemory(nullptr, 0) - 1);
  EXPECT_EQ(RtlSaveSnapshotToMemory(big.data(), big.size()), 0u);
}

TEST(SaveStateHeader, VersionsOutsideTheReadRangeAreRefused) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(4);
  std::vector<uint8_t> image = save_to_memory();
  TempFolder dir;
  const std::string path = dir.file("v.sav");
  const uint32_t before = machine_hash();
  for (uint32_t version : {5u, 11u}) {
    std::vector<uint8_t> bad = image;
    put32(bad.data() + 4, version);
    ASSERT_TRUE(write_bytes(path, bad));
    std::string out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(path.c_str())); });
    EXPECT_NE(out.find("bad magic/version (legacy StateRecorder format no longer supported)"), std::string::npos)
        << version;
    out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshotFromMemory(bad.data(), bad.size())); });
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(machine_hash(), before);

  // The game's minimum version is checked with the header.
  GameInfo strict = kGameInfo;
  strict.min_snapshot_version = 9;
  std::vector<uint8_t> v8 = image;
  put32(v8.data() + 4, 8);
  ASSERT_TRUE(write_bytes(path, v8));
  RtlRegisterGame(&strict);
  std::string out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(path.c_str())); });
  EXPECT_NE(out.find("bad magic/version"), std::string::npos);
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(v8.data(), v8.size()));
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  RtlRegisterGame(&kGameInfo);
  out = capture_stdout([&] { RtlLoadSnapshot(path.c_str()); });
  EXPECT_EQ(out.find("bad magic/version"), std::string::npos);
}

TEST(SaveStateHeader, GuestSizeCountsHeaderAndMachineOnly) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(2);
  g_snes->cpu->e = 1;
  snes_saveload_set_version(8);
  uint32_t version = 0;
  const uint64_t size = RtlSnapshotGuestSize(&version);
  EXPECT_EQ(version, 10u);
  EXPECT_EQ(g_snes->cpu->e, 1);
  EXPECT_EQ(snes_saveload_get_version(), 8u);
  snes_saveload_set_version(10);
  // The plain state is the same plus the execution-state block (length word
  // and block; no CX4 on this cartridge) and the cartridge mark.
  EXPECT_EQ(save_to_memory().size(), size + 4 + kExecutionStateSize + kCartMark);
}

// [SECTION] Execution-state block

int s_loaded_calls;
void counting_state_loaded(uint32_t version) {
  s_loaded_calls++;
  GameStateLoaded(version);
}

// A version 6 state: machine stream at version 6 and a block of the given
// length whose version field says `block_version`.
std::vector<uint8_t> legacy_state(uint32_t block_length, uint32_t block_version) {
  std::vector<uint8_t> out = {'S', 'L', 'T', 'R', 6, 0, 0, 0};
  RtlApuLock();
  snes_saveload_set_version(6);
  StateStream count = state_stream_memory(nullptr, 0, true);
  snes_saveload(g_snes, &count);
  std::vector<uint8_t> stream(count.position);
  StateStream save = state_stream_memory(stream.data(), stream.size(), true);
  snes_saveload(g_snes, &save);
  snes_saveload_set_version(10);
  ExecutionState es;
  rtl_execution_state_take(&es);
  RtlApuUnlock();
  es.version = block_version;
  out.insert(out.end(), stream.begin(), stream.end());
  uint8_t len[4];
  put32(len, block_length);
  out.insert(out.end(), len, len + 4);
  const uint8_t *raw = (const uint8_t *)&es;
  out.insert(out.end(), raw, raw + block_length);
  return out;
}

TEST(ExecutionStateBlock, LegacyBlockKeepsTheCurrentFrameClocks) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(10);
  const uint32_t saved_frame = snes_frame_counter;
  const uint64_t saved_clock = g_cpu.master_clock;
  std::vector<uint8_t> legacy = legacy_state(kExecutionStateLegacySize, 6);
  std::vector<uint8_t> mislabelled = legacy_state(kExecutionStateSize, 6);
  s.run(5);

  const uint64_t clocks[4] = {11, 22, 33, 44};
  memcpy(g_apu_frame_clock, clocks, sizeof(clocks));
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(legacy.data(), legacy.size()));
  EXPECT_EQ(snes_frame_counter, saved_frame);
  EXPECT_EQ(g_cpu.master_clock, saved_clock);
  EXPECT_EQ(memcmp(g_apu_frame_clock, clocks, sizeof(clocks)), 0);
  EXPECT_FALSE(RtlExecutionStatePending());

  // Full length but version 6: the block cannot be used, so the state is
  // refused and nothing of it is taken.
  s.run(5);
  const uint32_t before = machine_hash();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RtlLoadSnapshotFromMemory(mislabelled.data(), mislabelled.size()));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(machine_hash(), before);
}

// A block the load cannot use refuses the whole state: loaded anyway, the
// rest of the stream is read misaligned (another cartridge's state gets in)
// and the guest restarts at the reset vector with the rest restored.
TEST(ExecutionStateBlock, RefusedBlocksRefuseTheWholeLoad) {
  // Offsets inside the game's block (the length word is at 0, the block
  // itself at 4).
  struct Case {
    const char *what;
    uint32_t offset;
    uint32_t value;
    int width;  // bytes of the value written
    const char *why;
  };
  const char *kLength = "its execution block has a length this build does not know";
  const char *kDamaged = "its execution block is damaged";
  const Case cases[] = {
      {"length word 0", 0, 0, 4, kLength},
      {"length word one short", 0, kExecutionStateSize - 1, 4, kLength},
      {"length word one long", 0, kExecutionStateSize + 1, 4, kLength},
      {"length word all ones", 0, 0xFFFFFFFFu, 4, kLength},
      {"legacy length over a version 7 block", 0, kExecutionStateLegacySize, 4, kDamaged},
      {"magic", 4 + 0, 'X', 1, kDamaged},
      {"version", 4 + 4, 8, 1, kDamaged},
      {"port number in the schedule", 4 + 64 + 8, 4, 1, kDamaged},
      {"queue longer than its slots", 4 + 64 + 16388 + 3, 0x40, 1, kDamaged},
      {"WAI flag other than 0 or 1", 4 + 16557, 2, 1, kDamaged},
      {"bytes after the WAI flag", 4 + 16558, 1, 1, kDamaged},
      {"bridge magic", 4 + 16560, 'X', 1, kDamaged},
      {"bridge reserved word", 4 + 16564, 1, 1, kDamaged},
      {"bridge resume PC above 24 bits", 4 + 16560 + 59, 1, 1, kDamaged},
      {"bridge cache entry padding", 4 + 16560 + 72 + 6, 1, 1, kDamaged},
      {"bridge slot tail", 4 + 16560 + 600, 1, 1, kDamaged},
      {"bytes after the APU flag", 4 + 17587, 1, 1, kDamaged},
      {"bytes after the HDMA mask", 4 + 17609, 1, 1, kDamaged},
      {"residue reserved bytes", 4 + 17616 + 262, 1, 1, kDamaged},
      {"residue motion counter", 4 + 17616 + 792, 9, 1, kDamaged},
      {"residue last line", 4 + 17616 + 5, 0x40, 1, kDamaged},
  };
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  GameInfo counting = kGameInfo;
  counting.state_loaded = counting_state_loaded;
  RtlRegisterGame(&counting);
  s.run(10);
  std::vector<uint8_t> image = save_to_memory();
  std::vector<uint8_t> blob = save_rollback();
  const size_t game_block = image.size() - kCartMark - kExecutionStateSize - 4;
  s.run(4);
  TempFolder dir;
  const std::string path = dir.file("damaged.sav");
  s_loaded_calls = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = image;
    for (int i = 0; i < c.width; i++) bad[game_block + c.offset + i] = (uint8_t)(c.value >> (8 * i));
    ASSERT_TRUE(write_bytes(path, bad));
    const uint32_t before = machine_hash();
    expect_slot_load_refused(path, std::string("Save state refused: ") + c.why);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(bad.data(), bad.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_hash(), before);
    // A rollback blob with such a trailer is refused before anything loads
    // (the trailer has no length word).
    if (c.offset >= 4) {
      std::vector<uint8_t> bad_blob = blob;
      bad_blob[bad_blob.size() - kExecutionStateSize + c.offset - 4] = (uint8_t)c.value;
      EXPECT_FALSE(RtlRollbackLoadFromMemory(bad_blob.data(), bad_blob.size()));
      EXPECT_EQ(machine_hash(), before);
    }
  }
  EXPECT_EQ(s_loaded_calls, 0);
  // The machine runs on and the undamaged state still loads.
  s.run(2);
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  EXPECT_EQ(s_loaded_calls, 1);
}

// On a CX4 board the chip's last master clock follows the execution block.
// It is read aside and reaches the chip only with a state that loads whole:
// a refused load leaves the machine, the chip included, as it was, byte for
// byte; an accepted one gives the chip the state's clock.
TEST(ExecutionStateBlock, RefusedLoadLeavesTheCx4AsItWas) {
  CartSession s;
  ASSERT_TRUE(s.open("cx4_run"));
  ASSERT_EQ(g_snes->cart->type, kCartCx4);
  Cx4 *cx4 = g_snes->cart->cx4;
  s.run(6);
  const std::vector<uint8_t> image = save_to_memory();
  const uint64_t saved_clock = cx4->last_clock;
  // Length word, block, the CX4's clock, the cartridge mark.
  const size_t block = image.size() - kCartMark - 8 - kExecutionStateSize;
  uint64_t stored_clock;
  memcpy(&stored_clock, &image[block + kExecutionStateSize], 8);
  ASSERT_EQ(stored_clock, saved_clock);
  s.run(4);
  ASSERT_NE(cx4->last_clock, saved_clock);

  struct Case {
    const char *what;
    size_t offset;  // from the start of the block
    uint8_t value;
  };
  const Case cases[] = {
      {"WAI flag 2", offsetof(ExecutionState, wai_halted), 2},
      {"another cartridge's mark", kExecutionStateSize + 8 + 4, 0xA5},
      {"beam clock far ahead", offsetof(ExecutionState, beam_clock) + 6, 0x40},
      {"audio write due far ahead",
       offsetof(ExecutionState, port_schedule) + offsetof(ApuPortSchedule, last_due) + 7, 0x40},
  };
  machine_image();  // a save settles the Cpu image's E byte once
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = image;
    bad[block + c.offset] ^= c.value;
    const std::vector<uint8_t> machine = machine_image();
    std::vector<uint8_t> chip(sizeof(Cx4));
    memcpy(chip.data(), cx4, sizeof(Cx4));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(bad.data(), bad.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_image(), machine);
    EXPECT_EQ(memcmp(chip.data(), cx4, sizeof(Cx4)), 0);
  }
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  EXPECT_EQ(cx4->last_clock, saved_clock);
}

TEST(ExecutionStateBlock, NetplayHashedBytes) {
  EXPECT_EQ(RtlNetplaySnapshotHashedBytes(0), 0u);
  EXPECT_EQ(RtlNetplaySnapshotHashedBytes(18567), 0u);
  EXPECT_EQ(RtlNetplaySnapshotHashedBytes(18568), 0u);
  EXPECT_EQ(RtlNetplaySnapshotHashedBytes(18668), 100u);
  EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u);
}

TEST(ExecutionStateBlock, BlankRingSnapshotsAgreeWhateverTheRingHolds) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(20);
  Dsp *dsp = g_snes->apu->dsp;
  const uint32_t write = RtlAudioProducerCursor();
  blank_ring_hash();  // a save clears the Cpu image's E byte once
  const uint32_t a = blank_ring_hash();
  // Audio produced but not yet consumed changes the ring, not the hash.
  dsp->ring[5][0] ^= 0x1234;
  const int16_t modified = dsp->ring[5][0];
  RtlAudioRewindProducer(write + 100);
  EXPECT_EQ(blank_ring_hash(), a);
  EXPECT_EQ(RtlAudioProducerCursor(), write + 100);  // and the live ring is back
  EXPECT_EQ(dsp->ring[5][0], modified);
  // The producer never moves behind the reader.
  RtlAudioRewindProducer(write - 100000);
  EXPECT_EQ(RtlAudioProducerCursor(), dsp->ring_read);
}

// [SECTION] Failed loads and saves leave everything as it was

TEST(SaveStateFailures, LoadFailingInTheGameBlockPutsTheMachineBack) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  GameInfo counting = kGameInfo;
  counting.state_loaded = counting_state_loaded;
  RtlRegisterGame(&counting);
  s.run(10);
  std::vector<uint8_t> image = save_to_memory();
  s.run(7);
  const uint32_t before = machine_hash();
  const uint64_t generation = RtlStateGeneration();
  s_loaded_calls = 0;
  // Cut inside the execution-state block: the machine stream itself loads.
  for (size_t cut : {(size_t)1, (size_t)100, (size_t)kExecutionStateSize}) {
    std::vector<uint8_t> truncated(image.begin(), image.end() - (long)cut);
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(truncated.data(), truncated.size())) << cut;
    EXPECT_EQ(machine_hash(), before) << cut;
  }
  EXPECT_EQ(s_loaded_calls, 0);
  EXPECT_EQ(RtlStateGeneration(), generation);
  EXPECT_FALSE(RtlExecutionStatePending());
  // The machine runs on as if nothing happened.
  std::vector<FrameRecord> after_refusals = s.record(3);
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  s.run(7);
  EXPECT_EQ(machine_hash(), before);
  EXPECT_EQ(s.record(3), after_refusals);
}

// What lies where a state is expected but is no file to read (a FIFO would
// hold the load until a writer comes, a device never ends) is refused at
// once, saying what it is, with the machine as it was.
TEST(SaveStateFailures, WhatIsNotARegularFileIsRefusedAtOnceAndNamed) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(3);
  TempFolder dir;
  const std::string fifo = dir.file("fifo.sav"), device = dir.file("zero.sav"), folder = dir.file("folder.sav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::pair<std::string, const char *> cases[] = {
      {fifo, "is a FIFO"}, {device, "is a device"}, {folder, "is a folder"}};
  for (const auto &[path, kind] : cases) {
    SCOPED_TRACE(path);
    // In a bounded child: a load that waits on the file fails the test at
    // the deadline instead of holding the suite.
    const testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          const uint32_t before = machine_hash();
          const uint64_t generation = RtlStateGeneration();
          bool loaded = true;
          const std::string out = capture_stdout([&] { loaded = RtlLoadSnapshot(path.c_str()); });
          fprintf(stderr, "%s", out.c_str());
          return !loaded && machine_hash() == before && RtlStateGeneration() == generation ? 0 : 1;
        },
        10);
    ASSERT_TRUE(run.finished) << "the load still waits on the file";
    EXPECT_EQ(run.exit_code, 0) << "loaded, or the machine changed: " << run.err;
    EXPECT_NE(run.err.find("Save file " + path + " is not loaded: it " + kind), std::string::npos) << run.err;
  }
  // A missing slot is only empty: nothing is said.
  const std::string out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(dir.file("none.sav").c_str())); });
  EXPECT_EQ(out, "");
}

TEST(SaveStateFailures, FailedSaveKeepsTheSlotFile) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(5);
  TempFolder dir;
  const GameInfo guarded = game_with_identity(TestIdentity);
  for (const GameInfo *game : {&kGameInfo, &guarded}) {
    RtlRegisterGame(game);
    const std::string path = dir.file("slot.sav"), tmp = path + ".tmp";
    ASSERT_TRUE(RtlSaveSnapshot(path.c_str()));
    const std::vector<uint8_t> old = read_bytes(path);
    s.run(2);
    // A full disk: the temporary file's flush fails.
    ASSERT_EQ(symlink("/dev/full", tmp.c_str()), 0);
    std::string out = capture_stdout([&] { EXPECT_FALSE(RtlSaveSnapshot(path.c_str())); });
    EXPECT_NE(out.find("Save write error"), std::string::npos);
    EXPECT_EQ(read_bytes(path), old);
    EXPECT_FALSE(path_present(tmp));
    // A temporary that cannot be created at all.
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_TRUE(write_bytes(tmp + "/x", {1}));
    out = capture_stdout([&] { EXPECT_FALSE(RtlSaveSnapshot(path.c_str())); });
    EXPECT_NE(out.find("Failed fopen for save"), std::string::npos);
    EXPECT_EQ(read_bytes(path), old);
    std::filesystem::remove_all(tmp);
    EXPECT_TRUE(RtlSaveSnapshot(path.c_str()));
    EXPECT_NE(read_bytes(path), old);
    unlink(path.c_str());
  }
}

TEST(SaveStateFailures, FilesLargerThanAnySnapshotAreRefusedUnread) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(3);
  TempFolder dir;
  const std::string path = dir.file("huge.sav");
  std::vector<uint8_t> huge(RtlRollbackSnapshotBound() + 53, 0);
  memcpy(huge.data(), "RSGUARD\x01", 8);
  ASSERT_TRUE(write_bytes(path, huge));
  const GameInfo guarded = game_with_identity(TestIdentity);
  RtlRegisterGame(&guarded);
  const uint32_t before = machine_hash();
  std::string out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(path.c_str())); });
  EXPECT_NE(out.find("too large"), std::string::npos);
  EXPECT_EQ(machine_hash(), before);
  // One byte less is read (and refused by the guard).
  huge.pop_back();
  ASSERT_TRUE(write_bytes(path, huge));
  out = capture_stdout([&] { EXPECT_FALSE(RtlLoadSnapshot(path.c_str())); });
  EXPECT_EQ(out.find("too large"), std::string::npos);
}

// A game without its own save-state block, whose rollback block fails to load.
uint64_t fixed_rollback_bound() { return 64; }
uint64_t fixed_rollback_save(uint8_t *dst, uint64_t room) {
  if (room < 16) return 0;
  memset(dst, 0xA5, 16);
  return 16;
}
int failing_rollback_load(const uint8_t *, uint64_t) { return 0; }

TEST(RollbackFailures, GameBlockFailureStillRestoresTheExecutionState) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  GameInfo game = kGameInfo;
  game.save_extra = nullptr;
  game.load_extra = nullptr;
  game.state_loaded = nullptr;
  game.rollback_extra_bound = fixed_rollback_bound;
  game.rollback_save_extra = fixed_rollback_save;
  game.rollback_load_extra = failing_rollback_load;
  RtlRegisterGame(&game);
  EXPECT_EQ(RtlRollbackSnapshotBound(), 1067148u + 64);
  s.run(12);
  std::vector<uint8_t> blob = save_rollback();
  const uint32_t frame = snes_frame_counter;
  const CpuState cpu = g_cpu;
  const uint32_t hash = blank_ring_hash();
  s.run(6);
  const uint64_t generation = RtlStateGeneration();
  EXPECT_FALSE(RtlRollbackLoadFromMemory(blob.data(), blob.size()));
  EXPECT_EQ(snes_frame_counter, frame);
  EXPECT_EQ(g_cpu.master_clock, cpu.master_clock);
  EXPECT_EQ(g_cpu.S, cpu.S);
  EXPECT_EQ(blank_ring_hash(), hash);
  EXPECT_EQ(RtlStateGeneration(), generation);
}

int s_stop_all_calls;
void counting_stop_all() { s_stop_all_calls++; }

TEST(RollbackAudio, RollbackKeepsTheHostAudioGoingASaveStateLoadRestartsIt) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  const RtlContentServices saved = g_rtl_content;
  RtlContentServices counting = saved;
  counting.audio_stop_all = counting_stop_all;
  RtlInstallContentServices(&counting);
  s.run(10);
  std::vector<uint8_t> image = save_to_memory();
  std::vector<uint8_t> blob = save_rollback();
  // Let the ring fill without the session draining it, and start the host's
  // audio renderer on it.
  for (int i = 0; i < 6; i++) RtlRunFrame(0);
  int16_t out[128 * 2];
  for (int i = 0; i < 4 && !rtl_audio_render_state().primed; i++) RtlRenderAudio(out, 128, 2);
  ASSERT_EQ(rtl_audio_render_state().primed, 1);
  const uint32_t fade = rtl_audio_render_state().fade_pos;
  s_stop_all_calls = 0;
  ASSERT_TRUE(RtlRollbackLoadFromMemory(blob.data(), blob.size()));
  EXPECT_EQ(rtl_audio_render_state().primed, 1);
  EXPECT_EQ(rtl_audio_render_state().fade_pos, fade);
  EXPECT_EQ(s_stop_all_calls, 0);
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  EXPECT_EQ(rtl_audio_render_state().primed, 0);
  EXPECT_EQ(s_stop_all_calls, 1);
  RtlInstallContentServices(&saved);
}

// [SECTION] Bad input: a seeded mutation loop over real saves

// A state whose clocks no running console reaches (one changed byte puts
// the beam 2^48 clocks away from the CPU) is refused whole before anything is
// restored: otherwise the first frame chases the gap for years.
TEST(SaveStateBadInput, UnreachableClocksAreRefusedBeforeAnythingIsRestored) {
  struct Case {
    const char *what;
    size_t offset;  // inside the execution-state block
    uint64_t add;
  };
  const Case cases[] = {
      {"beam clock 2^48 ahead", offsetof(ExecutionState, beam_clock), 1ull << 48},
      {"beam clock behind the CPU by 2^40", offsetof(ExecutionState, beam_clock), (uint64_t)-(int64_t)(1ull << 40)},
      {"CPU master clock 2^48 ahead", offsetof(ExecutionState, cpu) + offsetof(CpuState, master_clock), 1ull << 48},
      {"beam 9 frames ahead", offsetof(ExecutionState, beam_clock), 9 * kMasterClocksPerFrame},
  };
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(20);
  const std::vector<uint8_t> image = save_to_memory();
  const size_t block = image.size() - kCartMark - kExecutionStateSize;
  s.run(3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = image;
    uint64_t v;
    memcpy(&v, &bad[block + c.offset], 8);
    v += c.add;
    memcpy(&bad[block + c.offset], &v, 8);
    const uint32_t before = machine_hash();
    const uint64_t generation = RtlStateGeneration();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(bad.data(), bad.size()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("its clocks are not ones a running console reaches"), std::string::npos) << err;
    EXPECT_EQ(machine_hash(), before);
    EXPECT_EQ(RtlStateGeneration(), generation);
    EXPECT_FALSE(RtlExecutionStatePending());
  }
  // Clocks a few frames apart are what a console may be saved with.
  std::vector<uint8_t> near = image;
  uint64_t beam;
  memcpy(&beam, &near[block + offsetof(ExecutionState, beam_clock)], 8);
  beam += 2 * kMasterClocksPerFrame;
  memcpy(&near[block + offsetof(ExecutionState, beam_clock)], &beam, 8);
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(near.data(), near.size()));
  // The machine still runs frames.
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
  s.run(2);
}

// The audio unit's port schedule travels in the execution block with its
// own clock. A schedule whose writes or anchor lie far ahead of that clock
// made every audio sync of the first frame run its whole budget towards a
// cycle the unit never reaches, again and again: such a state is refused
// whole, like unreachable CPU and beam clocks.
TEST(SaveStateBadInput, PortScheduleAheadOfTheAudioUnitIsRefused) {
  constexpr size_t kSched = offsetof(ExecutionState, port_schedule);
  struct Case {
    const char *what;
    size_t offset;  // inside the execution-state block
    uint64_t value;
    bool relative;  // value is added to the schedule's own clock
  };
  const uint64_t kFrame = kApuCyclesPerFrame;
  const Case cases[] = {
      {"last due cycle 2^64-1", kSched + offsetof(ApuPortSchedule, last_due), UINT64_MAX, false},
      {"anchor 2^62", kSched + offsetof(ApuPortSchedule, anchor_apu), 1ull << 62, false},
      {"last due 9 frames ahead", kSched + offsetof(ApuPortSchedule, last_due), 9 * kFrame, true},
      {"anchor 9 frames ahead", kSched + offsetof(ApuPortSchedule, anchor_apu), 9 * kFrame, true},
      {"the unit's clock at the top of its range", kSched + offsetof(ApuPortSchedule, apu_cycles), UINT64_MAX - 5,
       false},
  };
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(12);
  const std::vector<uint8_t> image = save_to_memory();
  const size_t block = image.size() - kCartMark - kExecutionStateSize;
  ApuPortSchedule sched;
  memcpy(&sched, &image[block + kSched], sizeof(sched));
  ASSERT_TRUE(sched.anchored) << "the cartridge has written the audio ports by now";
  s.run(3);
  TempFolder dir;
  const std::string path = dir.file("ahead.sav");
  auto with = [&](size_t offset, uint64_t value) {
    std::vector<uint8_t> bytes = image;
    memcpy(&bytes[block + offset], &value, 8);
    return bytes;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_bytes(path, with(c.offset, c.relative ? sched.apu_cycles + c.value : c.value)));
    expect_slot_load_refused(path, "its clocks are not ones a running console reaches");
  }
  // A write due a frame or two ahead is what a console may be saved with:
  // it loads, and the next frames run.
  const std::vector<uint8_t> near =
      with(kSched + offsetof(ApuPortSchedule, last_due), sched.apu_cycles + 2 * kFrame);
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(near.data(), near.size()));
  s.run(2);
}

// A frame whose audio syncs cannot reach their target (whatever put the
// schedule there) ends by the watchdog instead of running on for good, and
// the jump out of the sync leaves the audio lock free for the audio thread.
TEST(SaveStateBadInput, FrameStuckInAudioSyncsEndsByTheWatchdog) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(12);  // still handing its program to the audio unit, port by port
  ASSERT_TRUE(g_snes->apu->anchored);
  g_snes->apu->last_due = UINT64_MAX;
  watchdog_set_limit_seconds(0.5);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  s.run(1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = testing::internal::GetCapturedStderr();
  watchdog_set_limit_seconds(5.0);
  EXPECT_TRUE(g_watchdog_tripped);
  EXPECT_LT(seconds, 5.0);
  EXPECT_NE(err.find("[apu] CPU-port guest-clock sync timed out"), std::string::npos);
  EXPECT_NE(err.find("=== WATCHDOG: Frame"), std::string::npos);
  EXPECT_EQ(audio_lock_depth(), 0);
  // Another thread (the audio callback's side) gets the lock.
  std::future<void> other = std::async(std::launch::async, [] {
    audio_lock_callback_enter();
    audio_lock_callback_leave();
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// A state names the cartridge it was made with; another cartridge's state,
// or one whose mark was changed or cut, is refused with the machine as it was.
TEST(SaveStateBadInput, AnotherCartridgesStateIsRefused) {
  std::vector<uint8_t> other;
  {
    CartSession a;
    ASSERT_TRUE(a.open("smoke"));
    a.run(5);
    other = save_to_memory();
  }
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(5);
  const std::vector<uint8_t> image = save_to_memory();
  std::vector<uint8_t> flipped = image;
  flipped[flipped.size() - 1] ^= 0x01;  // the mark's CRC-32
  const std::vector<uint8_t> cut(image.begin(), image.end() - 3);
  s.run(2);
  for (const std::vector<uint8_t> *bytes : std::initializer_list<const std::vector<uint8_t> *>{&other, &flipped, &cut}) {
    const uint32_t before = machine_hash();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(bytes->data(), bytes->size()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_hash(), before);
    if (bytes == &flipped) {
      EXPECT_NE(err.find("Save state refused: it was made with another cartridge"), std::string::npos) << err;
    }
  }
  // The mark of this cartridge loads.
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
}

// Every state the title makes carries its execution block and the cartridge
// mark after it. One that lacks them was cut short or made by hand: loaded,
// the guest restarted at the reset vector with the saved memory, and without
// the mark it loaded into any cartridge. Refused now, through the player's
// load and from memory, with the machine as it was and the game's
// state_loaded not called.
TEST(SaveStateBadInput, StatesWithoutTheirBlockOrMarkAreRefused) {
  std::vector<uint8_t> other;
  {
    CartSession a;
    ASSERT_TRUE(a.open("smoke"));
    a.run(5);
    other = save_to_memory();
    other.resize(other.size() - kCartMark);
  }
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  GameInfo counting = kGameInfo;
  counting.state_loaded = counting_state_loaded;
  RtlRegisterGame(&counting);
  s.run(8);
  const std::vector<uint8_t> image = save_to_memory();
  const size_t machine_end = RtlSnapshotGuestSize(nullptr);
  ASSERT_EQ(machine_end, image.size() - kCartMark - kExecutionStateSize - 4);
  std::vector<uint8_t> bad_magic = image;
  bad_magic[image.size() - kCartMark] = 'K';
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *why;
  };
  const Case cases[] = {
      {"cut at the end of the machine stream", {image.begin(), image.begin() + (long)machine_end},
       "it ends before its execution block"},
      {"without the cartridge mark", {image.begin(), image.end() - kCartMark}, "it has no cartridge mark"},
      {"another cartridge's state without the mark", other, "it has no cartridge mark"},
      {"the mark's magic changed", bad_magic, "its cartridge mark is damaged"},
  };
  s.run(3);
  TempFolder dir;
  const std::string path = dir.file("cut.sav");
  s_loaded_calls = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_bytes(path, c.bytes));
    expect_slot_load_refused(path, std::string("Save state refused: ") + c.why);
    const uint32_t before = machine_hash();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RtlLoadSnapshotFromMemory(c.bytes.data(), c.bytes.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_hash(), before);
  }
  EXPECT_EQ(s_loaded_calls, 0);

  // A game that adds no block of its own (a variant on the generic frame
  // driver) makes states that end with the machine, and they load.
  GameInfo plain = kGameInfo;
  plain.save_extra = nullptr;
  plain.load_extra = nullptr;
  plain.state_loaded = nullptr;
  RtlRegisterGame(&plain);
  const std::vector<uint8_t> blockless = save_to_memory();
  EXPECT_EQ(blockless.size(), machine_end);
  s.run(2);
  EXPECT_TRUE(RtlLoadSnapshotFromMemory(blockless.data(), blockless.size()));
}

// The audio unit's next frame-end target is counted from the execution
// block's frame clock under extended timing (which the game always runs),
// else from the frame counter. A state whose count for the run lies far
// ahead of the unit made every frame time out its audio syncs (6 frames a
// second for good); the other count is never used and was enough to let it
// in. Each way of counting is checked when it is the run's.
TEST(SaveStateBadInput, FrameClockOfTheRunFarAheadIsRefused) {
  // Put back for the tests after this one, also when a case stops it.
  struct KeepTiming {
    uint8_t was = g_extended_frame_timing;
    ~KeepTiming() { g_extended_frame_timing = was; }
  } keep;
  constexpr size_t kFrameEnd = offsetof(ExecutionState, frame_clock) + 2 * 8;
  constexpr size_t kFrameCounter = offsetof(ExecutionState, frame_counter);
  struct Case {
    const char *what;
    bool extended;
    size_t offset;  // inside the execution-state block
    uint64_t add;
    int width;
  };
  const Case cases[] = {
      {"extended timing, frame-end clock 2^40 ahead", true, kFrameEnd, 1ull << 40, 8},
      {"extended timing, frame-end clock 9 frames ahead", true, kFrameEnd, 9 * kApuCyclesPerFrame, 8},
      {"frame timing, frame counter 2^24 ahead", false, kFrameCounter, 1u << 24, 4},
  };
  TempFolder dir;
  const std::string path = dir.file("ahead.sav");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CartSession s;
    ASSERT_TRUE(s.open("sys_bench"));
    g_extended_frame_timing = c.extended ? 1 : 0;
    s.run(12);
    const std::vector<uint8_t> image = save_to_memory();
    const size_t block = image.size() - kCartMark - kExecutionStateSize;
    ApuPortSchedule sched;
    memcpy(&sched, &image[block + offsetof(ExecutionState, port_schedule)], sizeof(sched));
    ASSERT_TRUE(sched.anchored) << "the cartridge has written the audio ports by now";
    std::vector<uint8_t> bad = image;
    uint64_t v = 0;
    memcpy(&v, &bad[block + c.offset], c.width);
    v += c.add;
    memcpy(&bad[block + c.offset], &v, c.width);
    s.run(2);
    ASSERT_TRUE(write_bytes(path, bad));
    expect_slot_load_refused(path, "its clocks are not ones a running console reaches");
    // The state as it was saved loads, and its frames reach their audio
    // targets.
    ASSERT_TRUE(RtlLoadSnapshotFromMemory(image.data(), image.size()));
    testing::internal::CaptureStderr();
    s.run(3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("sync timed out"), std::string::npos) << err;
  }
}

TEST(SaveStateBadInput, MutatedSavesAndBlobsAreRefusedOrLoadWhole) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(30);
  TempFolder dir;
  const GameInfo guarded = game_with_identity(TestIdentity);
  const std::vector<uint8_t> plain = save_to_memory();
  const std::vector<uint8_t> blob = save_rollback();
  RtlRegisterGame(&guarded);
  const std::vector<uint8_t> guard = save_to_memory();
  RtlRegisterGame(&kGameInfo);
  s.run(3);

  std::mt19937 rng(20261214);
  auto pick = [&](size_t n) { return (size_t)(rng() % n); };
  enum Kind { kTruncate, kAppend, kFlip, kRandom, kKinds };
  const int kRounds = 60;
  int refused = 0, accepted = 0;
  for (int round = 0; round < kRounds; round++) {
    for (int source = 0; source < 3; source++) {
      const std::vector<uint8_t> &base = source == 0 ? plain : source == 1 ? blob : guard;
      std::vector<uint8_t> bytes = base;
      const Kind kind = (Kind)pick(kKinds);
      switch (kind) {
      case kTruncate: bytes.resize(pick(bytes.size())); break;
      case kAppend: bytes.resize(bytes.size() + 1 + pick(64), (uint8_t)rng()); break;
      case kFlip:
        for (int i = 0, n = 1 + (int)pick(8); i < n; i++) bytes[pick(bytes.size())] ^= (uint8_t)(1u << pick(8));
        break;
      default:
        bytes.resize(pick(4096));
        for (uint8_t &b : bytes) b = (uint8_t)rng();
        break;
      }
      if (bytes == base) continue;
      SCOPED_TRACE("round " + std::to_string(round) + " source " + std::to_string(source) + " kind " +
                   std::to_string((int)kind));
      RtlRegisterGame(source == 2 ? &guarded : &kGameInfo);
      const uint32_t before = machine_hash();
      bool ok;
      if (source == 1) {
        ok = RtlRollbackLoadFromMemory(bytes.data(), bytes.size());
      } else {
        const std::string path = dir.file("m.sav");
        ASSERT_TRUE(write_bytes(path, bytes));
        testing::internal::CaptureStdout();
        ok = RtlLoadSnapshot(path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_bytes(path), bytes);
        if (!ok) {
          EXPECT_EQ(machine_hash(), before);
          ok = RtlLoadSnapshotFromMemory(bytes.data(), bytes.size());
        }
      }
      if (ok) {
        accepted++;
        // A plain state (also the one inside a blob) has no checksum: a flip
        // in its content is a different valid state. Bytes after a plain
        // state's cartridge mark are not read.
        const bool content_flip = kind == kFlip && source != 2;
        const bool plain_tail = source == 0 && kind == kAppend;
        EXPECT_TRUE(content_flip || plain_tail);
        ASSERT_TRUE(RtlLoadSnapshotFromMemory(plain.data(), plain.size()));
      } else {
        refused++;
        EXPECT_EQ(machine_hash(), before);
      }
    }
  }
  EXPECT_GT(refused, kRounds);
  RtlRegisterGame(&kGameInfo);
}

}  // namespace
