// Every project cartridge, run through the headless runner, against digests
// recorded with the runner as it stood before the interpreter bridge's
// per-instruction work was made lazy: the per-frame WRAM CRCs, the last
// picture and the sound must stay byte for byte what they were. A change that
// is meant to alter what a cartridge does must say so here, with new digests
// (the failure message prints them in table form).
// The cartridges that copy by general DMA (dma_transfer, gsu_plot, sys_bench)
// were recorded again when the CPU's clock started to take each DMA's time:
// their timing, and with it sys_bench's moving picture, changed then.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "runtime/cpu/hashes.h"
#include "support/test_support.h"

namespace {

struct CartDigest {
  const char *cart;
  uint32_t frame_crcs;  // CRC-32 of the runner's "frame=" lines
  uint32_t png;         // CRC-32 of the last frame's PNG file
  uint32_t wav;         // CRC-32 of the WAV file
};

constexpr int kFrames = 240;

const CartDigest kDigests[] = {
    {"core_joypad", 0x1FBD9020u, 0x6EDC2088u, 0x9D22F3EAu},
    {"core_math", 0x32E2FDC4u, 0x6EDC2088u, 0x92E8DF13u},
    {"core_wram_port", 0x5371A7D3u, 0x6EDC2088u, 0x00DD3639u},
    {"cpu_dispatch", 0x33DE44B0u, 0xFC620D88u, 0x7DA40174u},
    {"cx4_run", 0xFFAE8AC7u, 0x6EDC2088u, 0xEFE01033u},
    {"dma_transfer", 0x70D7ED6Au, 0x6EDC2088u, 0xEA45D8E0u},
    {"dsp1_cmd", 0x32E2FDC4u, 0x6EDC2088u, 0xAC94899Bu},
    {"gsu_plot", 0xECA322C0u, 0x887AA365u, 0xAF0FE613u},
    {"mod_text_row", 0x06813AB1u, 0x8C4DBFAAu, 0xB971FDA3u},
    {"ppu_hdma_gradient", 0x584C9915u, 0xD98E9EE7u, 0xB971FDA3u},
    {"ppu_hdma_split", 0x601DBDD2u, 0x96FE1C1Eu, 0xB971FDA3u},
    {"ppu_hires", 0xD90A9AF0u, 0xCC4C6CDCu, 0xB971FDA3u},
    {"ppu_interlace", 0x08815056u, 0x07D04688u, 0xB971FDA3u},
    {"ppu_mode0", 0xBFF70225u, 0x20FF5E7Au, 0xB971FDA3u},
    {"ppu_mode1", 0xF8E2F3B1u, 0x18CD3FDBu, 0xB971FDA3u},
    {"ppu_mode2", 0x148351CFu, 0x0988349Fu, 0xB971FDA3u},
    {"ppu_mode3", 0x0DA29C3Cu, 0xD5187FDBu, 0xB971FDA3u},
    {"ppu_mode4", 0x76EBEBB1u, 0x11AD1E4Eu, 0xB971FDA3u},
    {"ppu_mode5", 0xA98D629Bu, 0x90F5EDE9u, 0xB971FDA3u},
    {"ppu_mode6", 0x148351CFu, 0x2B937F19u, 0xB971FDA3u},
    {"ppu_mode7", 0x29A85B3Fu, 0x6764C2E9u, 0xB971FDA3u},
    {"ppu_mosaic", 0x0F5D423Fu, 0x09072812u, 0xB971FDA3u},
    {"ppu_sprites_a", 0xB783896Au, 0x848A01F5u, 0xB971FDA3u},
    {"ppu_sprites_b", 0xB783896Au, 0x93187A1Du, 0xB971FDA3u},
    {"ppu_windows", 0xC2CBC3DFu, 0xD9C1B324u, 0xB971FDA3u},
    {"ppu_ws_scroll", 0x946ECFA1u, 0xF0712A65u, 0x90B1C340u},
    {"sa1_msg", 0x3DFB2E45u, 0x6EDC2088u, 0xE8FC2458u},
    {"smoke", 0x32E2FDC4u, 0x6EDC2088u, 0xA0BBF8B5u},
    {"sys_apu", 0xC9E53965u, 0x6EDC2088u, 0x9A25EB3Eu},
    {"sys_bench", 0xDB7BEA29u, 0xFD07BE31u, 0x9CC581ECu},
    {"sys_brk", 0x958AC7EBu, 0x6EDC2088u, 0x7D74D68Au},
    {"sys_emu", 0xB66F2A88u, 0x6EDC2088u, 0x0605F7CDu},
    {"sys_irq", 0xEE81223Bu, 0x6EDC2088u, 0xEFE2960Cu},
    {"sys_joypad", 0x101C9B25u, 0x6EDC2088u, 0xE008CB0Bu},
    {"sys_nmi", 0xFE7CCBBBu, 0x6EDC2088u, 0x1F5B7281u},
    {"sys_stp", 0x74FDB5E0u, 0x6EDC2088u, 0xD53F77C8u},
    {"sys_wai", 0x23AA4E41u, 0x6EDC2088u, 0xA3E65639u},
};

// Runs the runner without a shell; returns its exit code (-1: no start or a
// signal) and its standard output.
int run_runner(const std::vector<std::string> &args, std::string *out) {
  const proctest::RunResult r = proctest::run(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  *out += r.out;
  return r.signal ? -1 : r.code;
}

uint32_t crc_of(const std::string &bytes) { return crc32_compute(bytes.data(), bytes.size()); }

// Runs every cartridge of the table for `frames` frames and compares; on a
// failure prints the digests the runner gives now.
void check_digests(const CartDigest *table, size_t count, int frames) {
  testsupport::TempDir dir;
  std::string png = dir.file("last.png"), wav = dir.file("sound.wav");
  std::string now;
  for (size_t i = 0; i < count; i++) {
    const CartDigest &d = table[i];
    SCOPED_TRACE(d.cart);
    unlink(png.c_str());
    unlink(wav.c_str());
    std::string out;
    int rc = run_runner({std::string(CORVANE_BIN_DIR) + "/corvane-headless",
                         std::string(CORVANE_CARTS_DIR) + "/" + d.cart + ".sfc", "--frames", std::to_string(frames),
                         "--frame-crc", "--png", png, "--wav", wav},
                        &out);
    ASSERT_EQ(rc, 0) << out;
    std::string lines;
    int lines_seen = 0;
    for (size_t pos = 0; pos < out.size();) {
      size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      if (out.compare(pos, 6, "frame=") == 0) {
        lines.append(out, pos, end - pos).push_back('\n');
        lines_seen++;
      }
      pos = end + 1;
    }
    EXPECT_EQ(lines_seen, frames);
    CartDigest got = {d.cart, crc_of(lines), crc_of(testsupport::read_file(png)), crc_of(testsupport::read_file(wav))};
    EXPECT_EQ(got.frame_crcs, d.frame_crcs);
    EXPECT_EQ(got.png, d.png);
    EXPECT_EQ(got.wav, d.wav);
    char row[160];
    snprintf(row, sizeof row, "    {\"%s\", 0x%08Xu, 0x%08Xu, 0x%08Xu},\n", got.cart, got.frame_crcs, got.png, got.wav);
    now += row;
  }
  if (::testing::Test::HasFailure()) printf("digests now (%d frames):\n%s", frames, now.c_str());
}

TEST(HeadlessDigests, EveryCartridgeKeepsItsWramPictureAndSound) {
  check_digests(kDigests, sizeof kDigests / sizeof kDigests[0], kFrames);
}

// Longer runs of the cartridges that lean on what the bridge settles lazily
// (the beam's line, HDMA and IRQ events, the audio unit's ports, WAI, DMA):
// 240 frames pass few of the rarer crossings. Recorded with the runner as it
// stood before the beam and the audio unit were left behind between
// observations.
const CartDigest kLongDigests[] = {
    {"sys_bench", 0xEA81E139u, 0x5180CB4Cu, 0x223ED6BAu},
    {"sys_apu", 0x953B6D36u, 0x6EDC2088u, 0x70A7FD29u},
    {"sys_irq", 0x6742B6C8u, 0x6EDC2088u, 0xEFE2960Cu},
    {"ppu_hdma_split", 0xEC56BAB4u, 0x96FE1C1Eu, 0x7DD25374u},
    {"sys_wai", 0x0DBC25B8u, 0x6EDC2088u, 0xA3E65639u},
    {"dma_transfer", 0xD0CC3A4Cu, 0x6EDC2088u, 0xEA45D8E0u},
};

TEST(HeadlessDigests, LongRunsOfTheTimingCartridgesKeepTheirDigests) {
  check_digests(kLongDigests, sizeof kLongDigests / sizeof kLongDigests[0], 2000);
}

}  // namespace
