// A recording bus for the DMA controller: a sparse 24-bit A bus and a log of
// every B-bus access, so tests can compare address sequences.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/snes/dma.h"

namespace dma_test {

struct BAccess {
  uint8_t adr;
  uint8_t val;
  uint8_t source;  // the PPU write-source tag while the write happened
  bool operator==(const BAccess &o) const = default;
};

struct Recorder {
  std::unordered_map<uint32_t, uint8_t> a_mem;  // sparse 24-bit A bus, 0 where unwritten
  std::vector<uint32_t> a_reads;
  std::vector<uint32_t> a_writes;
  std::vector<BAccess> b_writes;
  std::vector<uint8_t> b_reads;
  uint8_t b_counter = 0;
};

inline Recorder *&recorder() {
  static Recorder *r = nullptr;
  return r;
}

inline const DmaBus kRecordingBus = {
    [](Snes *, uint32_t adr) -> uint8_t {
      recorder()->a_reads.push_back(adr);
      return recorder()->a_mem[adr];
    },
    [](Snes *, uint32_t adr, uint8_t val) {
      recorder()->a_writes.push_back(adr);
      recorder()->a_mem[adr] = val;
    },
    [](Snes *, uint8_t adr) -> uint8_t {
      recorder()->b_reads.push_back(adr);
      return (uint8_t)(0x40 + recorder()->b_counter++);
    },
    [](Snes *, uint8_t adr, uint8_t val) { recorder()->b_writes.push_back({adr, val, g_ppu_wlog_src}); },
};

struct DmaFixture : testing::Test {
  Recorder rec;
  Dma *dma = nullptr;
  Snes *snes = nullptr;

  void SetUp() override {
    recorder() = &rec;
    dma_set_bus(&kRecordingBus);
    dma = dma_init(snes);
    ASSERT_NE(nullptr, dma);
    dma_reset(dma);
  }
  void TearDown() override {
    dma_free(dma);
    dma_set_bus(nullptr);
    recorder() = nullptr;
  }

  // Programs a channel through its registers.
  void setup(int ch, uint8_t ctrl, uint8_t b_adr, uint32_t a24, uint16_t size) {
    uint16_t base = (uint16_t)(0x4300 + ch * 0x10);
    dma_write(dma, base + 0, ctrl);
    dma_write(dma, base + 1, b_adr);
    dma_write(dma, base + 2, a24 & 0xFF);
    dma_write(dma, base + 3, (a24 >> 8) & 0xFF);
    dma_write(dma, base + 4, (a24 >> 16) & 0xFF);
    dma_write(dma, base + 5, size & 0xFF);
    dma_write(dma, base + 6, size >> 8);
  }

  // Runs a general DMA the way the $420B handler does; returns the number of
  // steps that found the controller busy.
  uint64_t run_general(uint8_t mask) {
    dma_startDma(dma, mask, false);
    uint64_t steps = 0;
    while (dma_cycle(dma)) steps++;
    return steps;
  }

  std::vector<uint8_t> b_addresses() const {
    std::vector<uint8_t> out;
    for (const BAccess &w : rec.b_writes) out.push_back(w.adr);
    return out;
  }

  void poke(uint32_t a24, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) rec.a_mem[a24++ & 0xFFFFFF] = b;
  }
};

}  // namespace dma_test
