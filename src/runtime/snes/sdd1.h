// The S-DD1 decompression board: four 1 MB bank registers for the upper ROM
// banks, and a decompressor that replaces the ROM bytes of a DMA (or of the
// main CPU's reads of an armed channel's source address) by the decoded
// stream.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

struct Sdd1DmaChannel {
  uint8_t active;
  uint32_t src_start;    // 24-bit source at the start of the stream
  uint32_t src_cur;      // where the next decompression starts reading
  uint32_t remaining;    // bytes left of the running DMA
  uint32_t last_count;   // length of the last DMA started (0 = none to go on from)
  uint8_t buf_ready;
  uint8_t *buf;          // owned
  uint32_t buf_size;
  uint32_t buf_pos;
};

// The board's copy of a channel's DMA registers and the main-CPU read path.
struct Sdd1CpuChannel {
  uint32_t a_addr;       // $43x2-$43x4
  uint16_t count;        // $43x5-$43x6
  uint8_t armed;
  uint8_t src_written;   // $43x2-$43x4 written since the last DMA start
  uint8_t *buf;          // owned
  uint32_t buf_size;
  uint32_t buf_pos;
};

struct Sdd1 {
  uint8_t r4800;         // DMA decompression enable, one bit per channel
  uint8_t r4801;         // decompression armed, one bit per channel
  uint8_t mmc[4];        // $4804-$4807, stored & $8F
  const uint8_t *rom;    // not owned
  uint32_t rom_size;
  Sdd1DmaChannel dma[8];
  Sdd1CpuChannel cpu[8];
};

// Where a decoder takes its compressed bytes from.
typedef uint8_t (*Sdd1ByteSource)(const void *ctx, uint32_t pos);
// The context of sdd1_read_from_buf: positions at or past len read 0.
struct Sdd1BufSource {
  const uint8_t *data;
  size_t len;
};

struct Sdd1Generator {
  uint8_t mps_count;
  uint8_t lps;
};
struct Sdd1Context {
  uint8_t status;        // 0..32, a state of the evolution table
  uint8_t mps;
};

// The state of one decompression run.
struct Sdd1Decoder {
  Sdd1ByteSource source;
  const void *source_ctx;
  uint32_t in_pos;       // 24-bit ROM address or buffer index
  uint8_t bit_pos;
  Sdd1Generator gen[8];
  Sdd1Context ctx[32];
  uint8_t bitplanes_type;  // header & $C0
  uint8_t context_bits;    // header & $30
  uint8_t bitplane;
  uint16_t prev_bits[8];
  uint16_t bit_number;
  uint16_t out_len;        // 0 = 65536
};

struct Sdd1EvolutionState {
  uint8_t code_num;
  uint8_t next_if_mps;
  uint8_t next_if_lps;
};
extern const Sdd1EvolutionState evolution_table[33];
extern const uint8_t (&run_count_table)[256];

Sdd1 *sdd1_create(const uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void sdd1_reset(Sdd1 *sdd1);
void sdd1_destroy(Sdd1 *sdd1);
void sdd1_sync();

uint8_t sdd1_read(Sdd1 *sdd1, uint16_t adr);
void sdd1_write(Sdd1 *sdd1, uint16_t adr, uint8_t val);

uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t addr24);
uint8_t sdd1_mmc_read_byte(Sdd1 *sdd1, uint32_t addr24);
uint32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t addr24);
uint32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t adr);

void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t adr, uint8_t val);
void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t count);
bool sdd1_dma_active(Sdd1 *sdd1, int channel);
uint32_t sdd1_dma_src_addr(Sdd1 *sdd1, int channel);
uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel);

bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t addr24, uint8_t *out);

// Decompresses length bytes (0 = 65536) from a compressed buffer of in_len
// bytes; bytes past the end of the buffer read as 0.
void sdd1_decompress(uint8_t *out, const uint8_t *in, size_t in_len, uint32_t length);
uint32_t sdd1_decompress_to_buf(Sdd1 *sdd1, uint32_t addr24, uint32_t count, uint8_t *out, uint32_t capacity);
uint32_t sdd1_test_decompress(Sdd1 *sdd1, uint32_t addr24, uint32_t count, uint8_t *out, uint32_t capacity);

// The S-DD1 block of the machine state stream. Without a board it moves
// nothing and succeeds; without a stream it fails.
bool sdd1_saveload(Sdd1 *sdd1, StateStream *st);

// The decoder's stages, shared with the byte paths above.
void sdd1_decoder_start(Sdd1Decoder *dec, Sdd1ByteSource source, const void *ctx, uint32_t in_pos);
uint8_t sdd1_cm_getBit(Sdd1Decoder *dec);
void sdd1_ol_launch(Sdd1Decoder *dec, uint8_t *out, uint32_t length);
uint8_t sdd1_read_from_stream(const void *sdd1, uint32_t pos);
uint8_t sdd1_read_from_buf(const void *buf, uint32_t pos);
