// Interpreter speed on a flat RAM: a tight mix of loads, stores, arithmetic,
// branches and calls in 8- and 16-bit modes, run for a few hundred million
// cycles. Prints instructions per second and host nanoseconds per instruction.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/cpu/interp816.h"

static std::vector<uint8_t> g_mem(1u << 24);

static uint8_t busRead(void *, uint32_t adr) { return g_mem[adr]; }
static void busWrite(void *, uint32_t adr, uint8_t v) { g_mem[adr] = v; }

int main(int argc, char **argv) {
  uint64_t cycleBudget = argc > 1 ? strtoull(argv[1], nullptr, 0) : 300000000ull;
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
  for (size_t i = 0; i < sizeof(program); i++) g_mem[0x8000 + i] = program[i];
  for (size_t i = 0; i < sizeof(sub); i++) g_mem[0x8040 + i] = sub[i];
  g_mem[0x12] = 0x00;
  g_mem[0x13] = 0x40;
  g_mem[0xFFFC] = 0x00;
  g_mem[0xFFFD] = 0x80;

  Interp816 *cpu = interp816_init(nullptr, busRead, busWrite);
  interp816_reset(cpu);
  cpu->S = 0x1FFF;
  uint64_t cycles = 0, insns = 0;
  uint64_t t0 = corvane_host_now_ns();
  while (cycles < cycleBudget) {
    cycles += static_cast<uint64_t>(interp816_runOpcode(cpu));
    insns++;
  }
  uint64_t dt = corvane_host_now_ns() - t0;
  double secs = dt / 1e9;
  printf("interp816: %llu instructions, %llu cycles in %.3f s\n", static_cast<unsigned long long>(insns),
         static_cast<unsigned long long>(cycles), secs);
  printf("interp816: %.1f M instructions/s, %.2f ns/instruction, %.1f M cycles/s\n", insns / secs / 1e6,
         static_cast<double>(dt) / static_cast<double>(insns), cycles / secs / 1e6);
  interp816_free(cpu);
  return 0;
}
