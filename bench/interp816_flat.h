// The bare interpreter on a flat RAM, shared by the interpreter benchmark and
// the whole-machine benchmark (which sets its cost per instruction beside
// the machine's): a tight mix of loads, stores, arithmetic, branches and
// calls in 8- and 16-bit modes.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/cpu/interp816.h"

struct FlatRun {
  uint64_t instructions;
  uint64_t cycles;
  uint64_t ns;
};

namespace flat816 {
inline std::vector<uint8_t> g_mem(1u << 24);
inline uint8_t read(void *, uint32_t adr) { return g_mem[adr]; }
inline void write(void *, uint32_t adr, uint8_t v) { g_mem[adr] = v; }
}  // namespace flat816

// Runs the program until it has used the cycle budget.
inline FlatRun interp816_flat_run(uint64_t cycle_budget) {
  const uint8_t program[] = {
      0x18, 0xFB,              // 8000 clc; xce        native mode
      0xC2, 0x30,              // 8002 rep #$30
      0xA2, 0x00, 0x00,        // 8004 ldx #$0000
      0xA0, 0x00, 0x00,        // 8007 ldy #$0000
      // loop (800A)
      0xA5, 0x10,              // lda $10
      0x18,                    // clc
      0x69, 0x03, 0x00,        // adc #$0003
      0x85, 0x10,              // sta $10
      0x9D, 0x00, 0x02,        // sta $0200,x
      0xE2, 0x20,              // sep #$20
      0xAD, 0x00, 0x03,        // lda $0300
      0x1A,                    // inc a
      0x8D, 0x00, 0x03,        // sta $0300
      0xC2, 0x20,              // rep #$20
      0x20, 0x40, 0x80,        // jsr $8040
      0xE8, 0xE8,              // inx; inx
      0xE0, 0x00, 0x01,        // cpx #$0100
      0xD0, 0xE0,              // bne loop
      0xA2, 0x00, 0x00,        // ldx #$0000
      0x80, 0xDB,              // bra loop
  };
  const uint8_t sub[] = {
      0xB1, 0x12,              // 8040 lda ($12),y
      0x38,                    // sec
      0xE9, 0x01, 0x00,        // sbc #$0001
      0x91, 0x12,              // sta ($12),y
      0x29, 0xFF, 0x0F,        // and #$0FFF
      0xF0, 0x01,              // beq +1
      0xC8,                    // iny
      0x60,                    // rts
  };
  std::vector<uint8_t> &m = flat816::g_mem;
  for (size_t i = 0; i < sizeof(program); i++) m[0x8000 + i] = program[i];
  for (size_t i = 0; i < sizeof(sub); i++) m[0x8040 + i] = sub[i];
  m[0x12] = 0x00;
  m[0x13] = 0x40;
  m[0xFFFC] = 0x00;
  m[0xFFFD] = 0x80;
  Interp816 *cpu = interp816_init(nullptr, flat816::read, flat816::write);
  interp816_reset(cpu);
  cpu->S = 0x1FFF;
  FlatRun r{0, 0, 0};
  uint64_t t0 = corvane_host_now_ns();
  while (r.cycles < cycle_budget) {
    r.cycles += static_cast<uint64_t>(interp816_runOpcode(cpu));
    r.instructions++;
  }
  r.ns = corvane_host_now_ns() - t0;
  interp816_free(cpu);
  return r;
}
