// DSP-1 coprocessor: a uPD77C25 running the player's firmware image, or,
// without one, a direct implementation of the common commands that answers
// through the same two ports.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dsp1;
struct StateStream;

// The view the parameter command sets up; project and raster read it.
struct Dsp1HleState {
  int16_t SinAas, CosAas, SinAzs, CosAzs;
  int16_t Nx, Ny, Nz;
  int16_t Gx, Gy, Gz;
  int16_t C_Les, E_Les;
  uint16_t Les;
  int16_t C_Cz, E_Cz;
  int16_t Vplane;
  int16_t C_Sec, E_Sec;
  uint8_t valid;
  uint8_t reserved;
};
// Part of the firmware-free block that save states carry raw.
static_assert(sizeof(Dsp1HleState) == 38, "Dsp1HleState is part of the save-state format");

// Null when the DSP-1 cannot be created; the cartridge then refuses the board.
Dsp1 *dsp1_create();
// Null cartridge path: search only the fixed names. 1 when firmware loaded;
// otherwise the firmware-free command path takes over.
int dsp1_load_firmware(Dsp1 *dsp1, const char *cart_path);
// 1 when the file is an 8192-byte image and was loaded.
int dsp1_load_firmware_file(Dsp1 *dsp1, const char *path);
void dsp1_reset(Dsp1 *dsp1);
void dsp1_destroy(Dsp1 *dsp1);
void dsp1_sync(Dsp1 *dsp1, uint64_t master_clock);
// Where the coprocessor's time counts from after a state is loaded: the
// loaded console's clock (states are taken between frames, where the frame
// driver has brought every coprocessor up to the CPU). Without it the first
// sync after a load would count from the clock the machine had before.
void dsp1_set_clock(Dsp1 *dsp1, uint64_t master_clock);
// Port 0 data register, port 1 status register.
uint8_t dsp1_read(Dsp1 *dsp1, int port);
void dsp1_write(Dsp1 *dsp1, int port, uint8_t value);
uint8_t dsp1_read_data_ram(Dsp1 *dsp1, uint16_t address);
void dsp1_write_data_ram(Dsp1 *dsp1, uint16_t address, uint8_t value);
// A load with an out-of-range register or protocol field fails and leaves
// the DSP-1 as it was.
bool dsp1_saveload(Dsp1 *dsp1, StateStream *st);

int dsp1_firmware_loaded(Dsp1 *dsp1);
int dsp1_hle_active(Dsp1 *dsp1);
uint64_t dsp1_instructions_executed(Dsp1 *dsp1);
uint64_t dsp1_host_reads(Dsp1 *dsp1);
uint64_t dsp1_host_writes(Dsp1 *dsp1);
uint64_t dsp1_command_count(Dsp1 *dsp1, uint8_t command);
// The 16-bit status register as the firmware sees it (0 without a DSP-1).
uint16_t dsp1_status_register(Dsp1 *dsp1);

// Re-reads "CORVANE_DSP1_ROM" and "CORVANE_DSP1_TIMING_TRACE" (they are
// otherwise read once, at the first use).
void dsp1_env_refresh(void);

// [SECTION] Firmware-free command path

bool dsp1_hle_command_shape(uint8_t command, int *inputs, int *outputs);
bool dsp1_hle_execute_state(Dsp1HleState *state, uint8_t command, const int16_t *inputs, size_t input_count,
                            int16_t *outputs, size_t output_capacity, size_t *output_count);
bool dsp1_hle_execute(uint8_t command, const int16_t *inputs, size_t input_count, int16_t *outputs,
                      size_t output_capacity, size_t *output_count);
void dsp1_hle_state_reset(Dsp1HleState *state);
void dsp1_hle_fail(Dsp1 *dsp1, uint8_t command);
bool dsp1_hle_failed(Dsp1 *dsp1);
uint8_t dsp1_hle_failed_command(Dsp1 *dsp1);

// The fixed-point arithmetic of the command path.
int16_t dsp1_sin(int16_t angle);
int16_t dsp1_cos(int16_t angle);
void dsp1_normalize(int16_t value, int16_t *coefficient, int16_t *exponent);
void dsp1_normalize_double(int32_t value, int16_t *coefficient, int16_t *exponent);
void dsp1_inverse(int16_t coefficient_in, int16_t exponent_in, int16_t *coefficient, int16_t *exponent);
int16_t dsp1_distance_node(int32_t k);
