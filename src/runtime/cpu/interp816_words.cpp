// Word pushes and pulls for an owner with listed pages: both bytes on one
// listed page are one lookup; otherwise byte by byte as on the plain path.
#include "runtime/cpu/interp816_access.h"

namespace {

uint16_t stack_down(const Interp816 *cpu, uint16_t s) {
  return cpu->E ? static_cast<uint16_t>(0x100 | ((s - 1) & 0xFF)) : static_cast<uint16_t>(s - 1);
}
uint16_t stack_up(const Interp816 *cpu, uint16_t s) {
  return cpu->E ? static_cast<uint16_t>(0x100 | ((s + 1) & 0xFF)) : static_cast<uint16_t>(s + 1);
}

}  // namespace

// The high byte goes first, at S, then the low byte below it.
void interp816_push_word_listed(Interp816 *cpu, const uint64_t *pages, uint16_t v) {
  uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
  uint16_t s1 = stack_down(cpu, cpu->S);
  if (direct_pair_write(cpu, pages, cpu->S, hi, s1, lo)) {
    cpu->S = stack_down(cpu, s1);
    return;
  }
  wr(cpu, cpu->S, hi);
  cpu->S = stack_down(cpu, cpu->S);
  wr(cpu, cpu->S, lo);
  cpu->S = stack_down(cpu, cpu->S);
}

uint16_t interp816_pull_word_listed(Interp816 *cpu, const uint64_t *pages) {
  uint16_t s0 = stack_up(cpu, cpu->S), s1 = stack_up(cpu, s0);
  uint16_t v;
  if (direct_pair_read(cpu, pages, s0, s1, &v)) {
    cpu->S = s1;
    return v;
  }
  cpu->S = s0;
  uint8_t lo = rd(cpu, cpu->S);
  cpu->S = stack_up(cpu, cpu->S);
  return static_cast<uint16_t>(lo | rd(cpu, cpu->S) << 8);
}
