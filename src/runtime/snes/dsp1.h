// DSP-1 coprocessor: the operations the cartridge calls.
#pragma once
#include <cstdint>

struct Dsp1;
struct StateStream;

// Null when the DSP-1 cannot be created; the cartridge then refuses the board.
Dsp1 *dsp1_create();
// Null cartridge path: search only the fixed names. 1 when firmware loaded.
int dsp1_load_firmware(Dsp1 *dsp1, const char *cart_path);
void dsp1_reset(Dsp1 *dsp1);
void dsp1_destroy(Dsp1 *dsp1);
void dsp1_sync(Dsp1 *dsp1, uint64_t master_clock);
// Port 0 data register, port 1 status register.
uint8_t dsp1_read(Dsp1 *dsp1, int port);
void dsp1_write(Dsp1 *dsp1, int port, uint8_t value);
bool dsp1_saveload(Dsp1 *dsp1, StateStream *st);
