// The SPC700, the audio unit's 8-bit processor. One call runs one whole
// instruction and reports its cycle count; every memory access is a byte
// access through the owning audio unit, so its I/O window and boot ROM apply.
#pragma once
#include <cstdint>

struct Apu;
struct StateStream;

typedef uint8_t (*SpcReadFunc)(void *ctx, uint16_t adr);
typedef void (*SpcWriteFunc)(void *ctx, uint16_t adr, uint8_t val);

struct Spc {
  Apu *apu;
  uint8_t a, x, y, sp;
  uint16_t pc;
  uint8_t c, z, v, n, i, h, p, b;  // each 0 or 1; p selects direct page $0100
  uint8_t stopped;                 // SLEEP or STOP ran
  uint8_t cycles;                  // cycles of the instruction being executed
  // Optional bus in place of the audio unit (null = the audio unit).
  SpcReadFunc bus_read;
  SpcWriteFunc bus_write;
  void *bus_ctx;
};

// Base cycle count of an opcode (a taken branch adds 2 at run time).
uint8_t spc_baseCycles(uint8_t opcode);

Spc *spc_init(Apu *apu);
void spc_free(Spc *spc);
void spc_reset(Spc *spc);
int spc_runOpcode(Spc *spc);
// Runs whole instructions while they start less than `limit` cycles from
// now (at least one) and returns the cycles they took: at least `limit`
// unless the core stopped. Each instruction's cycles are added to *elapsed
// as it ends, so what it reaches through the bus can tell how far it is.
uint32_t spc_run_span(Spc *spc, uint32_t limit, uint64_t *elapsed);
// A loop of one instruction that branches to itself and changes nothing
// but Y (DBNZ Y, BRA or JMP to itself), fetched from plain RAM with no trace
// or outside bus installed: its size in bytes, else 0. Nothing outside the
// core can tell its turns apart while they run.
int spc_self_loop_size(const Spc *spc);
// Runs that loop as spc_run_span would: whole turns while they start less
// than `limit` cycles from now (at least one), the turn that leaves it (Y
// reaching 0) being the last; adds their cycles to *elapsed and returns them.
uint64_t spc_run_self_loop(Spc *spc, uint64_t limit, uint64_t *elapsed);
// A driver's wait for a timer: MOV A, X or Y from $FD-$FF (direct page 0),
// then BEQ back to it, under the same conditions as above: the timer (0-2),
// else -1.
int spc_timer_poll_at(const Spc *spc);
// Runs `turns` whole turns of that loop (7 cycles each) that each read 0,
// adds their cycles to *elapsed and returns them. The caller knows the
// timer's output stays 0 until the last of them has read it.
uint64_t spc_run_timer_poll(Spc *spc, uint64_t turns, uint64_t *elapsed);
// A wait for the main CPU: CMP on a port ($F4-$F7, direct page 0) with an
// immediate, then BNE back to it, the PC on either instruction, fetched as
// the core fetches (RAM or the boot ROM) with no trace or outside bus, and
// the port not holding the value (the loop goes on).
struct SpcPortPoll {
  uint16_t at;  // the CMP
  uint8_t port, imm;
};
bool spc_port_poll_at(const Spc *spc, SpcPortPoll *poll);
// Runs that loop as spc_run_span would, the port keeping its value: whole
// instructions while they start less than `limit` cycles from now (at least
// one); adds their cycles to *elapsed and returns them.
uint64_t spc_run_port_poll(Spc *spc, const SpcPortPoll *poll, uint64_t limit, uint64_t *elapsed);
void spc_doOpcode(Spc *spc, uint8_t opcode);
// 15 bytes: a, x, y, sp, pc (LE), c z v n i h p b, stopped.
void spc_saveload(Spc *spc, StateStream *st);
enum { kSpcBlockSize = 15 };

uint8_t spc_getFlags(const Spc *spc);
void spc_setFlags(Spc *spc, uint8_t psw);

// Addressing modes (they consume operand bytes from pc).
uint16_t spc_adrDp(Spc *spc);
uint16_t spc_adrDpx(Spc *spc);
uint16_t spc_adrDpy(Spc *spc);
uint16_t spc_adrAbs(Spc *spc);
uint16_t spc_adrAbx(Spc *spc);
uint16_t spc_adrAby(Spc *spc);
uint16_t spc_adrIdx(Spc *spc);
uint16_t spc_adrIdy(Spc *spc);
uint16_t spc_adrDpDp(Spc *spc, uint16_t *src);
uint16_t spc_adrDpImm(Spc *spc, uint8_t *imm);
uint16_t spc_adrDpWord(Spc *spc, uint16_t *high);
uint16_t spc_adrAbsBit(Spc *spc, uint8_t *bit);

uint16_t spc_readOpcodeWord(Spc *spc);
uint16_t spc_readWord(Spc *spc, uint16_t adrl, uint16_t adrh);
void spc_writeWord(Spc *spc, uint16_t adrl, uint16_t adrh, uint16_t value);
void spc_pushWord(Spc *spc, uint16_t value);
uint16_t spc_pullWord(Spc *spc);

void spc_or(Spc *spc, uint16_t adr);
void spc_and(Spc *spc, uint16_t adr);
void spc_eor(Spc *spc, uint16_t adr);
void spc_adc(Spc *spc, uint16_t adr);
void spc_sbc(Spc *spc, uint16_t adr);
void spc_cmp(Spc *spc, uint16_t adr);
void spc_cmpx(Spc *spc, uint16_t adr);
void spc_cmpy(Spc *spc, uint16_t adr);
void spc_orm(Spc *spc, uint16_t dst, uint8_t value);
void spc_andm(Spc *spc, uint16_t dst, uint8_t value);
void spc_eorm(Spc *spc, uint16_t dst, uint8_t value);
void spc_adcm(Spc *spc, uint16_t dst, uint8_t value);
void spc_sbcm(Spc *spc, uint16_t dst, uint8_t value);
void spc_cmpm(Spc *spc, uint16_t dst, uint8_t value);
void spc_asl(Spc *spc, uint16_t adr);
void spc_lsr(Spc *spc, uint16_t adr);
void spc_rol(Spc *spc, uint16_t adr);
void spc_ror(Spc *spc, uint16_t adr);
void spc_inc(Spc *spc, uint16_t adr);
void spc_dec(Spc *spc, uint16_t adr);
void spc_movs(Spc *spc, uint16_t adr);
void spc_movsx(Spc *spc, uint16_t adr);
void spc_movsy(Spc *spc, uint16_t adr);

// Memory hooks for running the core on something other than an audio unit
// (the single-step checks use a flat 64 KiB RAM). Null restores the default.
void spc_set_bus(Spc *spc, SpcReadFunc read, SpcWriteFunc write, void *ctx);
