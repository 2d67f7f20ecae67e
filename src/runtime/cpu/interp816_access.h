// The interpreter's byte accesses (a listed page or the callbacks) and its
// paired accesses on one listed page, shared by its two source files.
// interp816.cpp includes this where the bus helpers begin: the instruction
// code compiles as if they were written there.
#pragma once
#include <cstdint>

#include "runtime/cpu/interp816.h"

static inline uint8_t rd(Interp816 *cpu, uint32_t adr) {
  adr &= 0xFFFFFF;
  if (const uint64_t *pages = cpu->direct_pages) {
    if (uint64_t page = pages[adr >> 12]; page > kInterp816PageNoWord) {
      uint8_t v = reinterpret_cast<const uint8_t *>(page & kInterp816PageBytes)[adr & 0xFFF];
      cpu->direct_reads++;
      cpu->direct_cost += page >> 56;
      *cpu->direct_value = v;
      *cpu->direct_addr = adr;
      if (page & kInterp816PageNoted) interp816_note_read(cpu->notes, adr, v);
      return v;
    }
  }
  return cpu->read(cpu->user, adr);
}
// Whether the word at lo lies on a listed page (never one the word callbacks
// handle).
static inline bool direct_word(const Interp816 *cpu, uint32_t lo) {
  return cpu->direct_pages && cpu->direct_pages[(lo & 0xFFFFFF) >> 12];
}
static inline void wr(Interp816 *cpu, uint32_t adr, uint8_t v) {
  adr &= 0xFFFFFF;
  if (const uint64_t *pages = cpu->direct_write_pages) {
    if (uint64_t page = pages[adr >> 12]) {
      reinterpret_cast<uint8_t *>(page & kInterp816PageBytes)[adr & 0xFFF] = v;
      cpu->direct_writes++;
      cpu->direct_cost += page >> 56;
      *cpu->direct_value = v;
      *cpu->direct_addr = adr;
      return;
    }
  }
  cpu->write(cpu->user, adr, v);
}

// Two accesses made as one: when both addresses lie on one listed page the
// page is looked up once, and the pair is counted, costed and noted exactly
// as the two byte accesses in the same order would be, the owner left the
// second byte and its address. Otherwise nothing is done and the caller
// goes byte by byte (a page edge, a bank wrap onto another page, a page of
// callbacks).
static inline bool direct_pair_read(Interp816 *cpu, const uint64_t *pages, uint32_t first, uint32_t second,
                                    uint16_t *out) {
  first &= 0xFFFFFF;
  second &= 0xFFFFFF;
  uint64_t page = pages[first >> 12];
  if (page <= kInterp816PageNoWord || ((first ^ second) >> 12) != 0) return false;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(page & kInterp816PageBytes);
  uint8_t v0 = bytes[first & 0xFFF];
  uint8_t v1 = bytes[second & 0xFFF];
  cpu->direct_reads += 2;
  cpu->direct_cost += (page >> 56) * 2;
  *cpu->direct_value = v1;
  *cpu->direct_addr = second;
  if (page & kInterp816PageNoted) {
    interp816_note_read(cpu->notes, first, v0);
    interp816_note_read(cpu->notes, second, v1);
  }
  *out = static_cast<uint16_t>(v0 | v1 << 8);
  return true;
}
static inline bool direct_pair_write(Interp816 *cpu, const uint64_t *pages, uint32_t first, uint8_t v0,
                                     uint32_t second, uint8_t v1) {
  first &= 0xFFFFFF;
  second &= 0xFFFFFF;
  uint64_t page = pages[first >> 12];
  if (!page || ((first ^ second) >> 12) != 0) return false;
  uint8_t *bytes = reinterpret_cast<uint8_t *>(page & kInterp816PageBytes);
  bytes[first & 0xFFF] = v0;
  bytes[second & 0xFFF] = v1;
  cpu->direct_writes += 2;
  cpu->direct_cost += (page >> 56) * 2;
  *cpu->direct_value = v1;
  *cpu->direct_addr = second;
  return true;
}

// Pushes and pulls of a word for an owner with listed pages
// (interp816_words.cpp), out of line: they are rarer than operand words.
void interp816_push_word_listed(Interp816 *cpu, const uint64_t *pages, uint16_t v);
uint16_t interp816_pull_word_listed(Interp816 *cpu, const uint64_t *pages);
