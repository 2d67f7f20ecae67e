/* The main CPU's register record, in a form C and C++ both read: compiled
   replacements (generated C) take it as their only argument. */
#ifndef CORVANE_CPU_REGS_H
#define CORVANE_CPU_REGS_H
#include <stdint.h>

/* The first 56 bytes (through synced_master) are the first item of the
   execution state, so their layout (including the pointer slot that a
   restore keeps) is a file format. The stop flag after them is carried by
   the machine state instead (the spare byte of its CPU image), so images
   written before it existed still load. */
typedef struct CpuState {
  uint16_t A, X, Y, S, D;
  uint8_t DB, PB;
  uint8_t entry_frame; /* 2 or 3 = size of the caller's return address */
  uint8_t P;
  uint8_t m_flag, x_flag, emulation;
  uint8_t flag_n, flag_v, flag_z, flag_c, flag_i, flag_d;
  uint8_t open_bus;
  uint8_t *ram;
  uint64_t cycles;
  uint64_t master_clock;
  uint64_t synced_master;
  /* An STP was executed: nothing runs, no interrupt is taken, until a reset
     or a state load. Lives here so it outlasts the bridge run that saw it. */
  uint8_t stopped;
  uint8_t reserved[7];
} CpuState;

#endif
