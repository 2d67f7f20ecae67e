// The console's DMA controller: eight channels that move bytes between the
// A bus (any 24-bit address through the system bus) and the B bus
// ($2100-$21FF), as general DMA started by MDMAEN ($420B) and as HDMA, one
// small unit per channel and scan line, started at each frame.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

struct Snes;
struct StateStream;

// The channel records are saved as raw images, so every byte below (the spare
// ones included) is part of the save-state format.
struct DmaChannel {
  uint8_t b_adr;        // $43x1
  uint8_t spare1;
  uint16_t a_adr;       // $43x2-$43x3; also the HDMA table start
  uint8_t a_bank;       // $43x4; also the HDMA table bank
  uint8_t spare5;
  uint16_t size;        // $43x5-$43x6; general DMA byte count (0 = 65536) or
                        // the current indirect HDMA address
  uint8_t ind_bank;     // $43x7
  uint8_t spare9;
  uint16_t table_adr;   // $43x8-$43x9
  uint8_t rep_count;    // $43xA, bit 7 = repeat
  uint8_t latch_b;      // $43xB / $43xF
  uint8_t dma_active;   // general DMA pending on this channel
  uint8_t hdma_active;  // HDMA enabled on this channel
  uint8_t mode;         // $43x0 bits 0-2
  uint8_t fixed;        // $43x0 bit 3
  uint8_t decrement;    // $43x0 bit 4
  uint8_t indirect;     // $43x0 bit 6
  uint8_t from_b;       // $43x0 bit 7
  uint8_t mode_bit5;    // $43x0 bit 5
  uint8_t do_transfer;  // HDMA: transfer on the next line step
  uint8_t terminated;   // HDMA: table ended for this frame
  uint8_t off_index;    // general DMA: position within the unit, 0..3
  uint8_t spare25;
};
static_assert(std::endian::native == std::endian::little, "raw channel images are little-endian");
static_assert(sizeof(DmaChannel) == 26, "channel image size is part of the save-state format");
static_assert(offsetof(DmaChannel, a_adr) == 2 && offsetof(DmaChannel, size) == 6 &&
              offsetof(DmaChannel, table_adr) == 10 && offsetof(DmaChannel, mode) == 16 &&
              offsetof(DmaChannel, off_index) == 24, "channel image offsets are part of the save-state format");

struct Dma {
  Snes *snes;
  uint8_t hdma_pending_init;  // bit n: channel n still has to load its table
  uint8_t spare;
  DmaChannel channels[8];
  uint8_t spare2[2];
  uint32_t dma_timer;         // master clocks before the next general-DMA byte
  uint8_t dma_busy;
  // Channels whose current unit the first-line preview already sent; the line
  // step that follows advances them without sending it again (not saved).
  uint8_t hdma_previewed;
};
static_assert(offsetof(Dma, channels) == sizeof(void *) + 2, "channels follow the pending-init mask");

// Bytes in the DMA block of the machine state stream, current and legacy.
enum { kDmaStateBlockSize = 222, kDmaLegacyStateBlockSize = 216 };

// The console's transfer patterns, indexed by the 3-bit transfer mode.
extern const uint8_t bAdrOffsets[8][4];
extern const uint8_t transferLength[8];
extern const uint8_t bytesPerUnit[8];

// Told before each general DMA to $2118/$2119: A bank, A address, the
// picture processor's VRAM word address, byte count (65536 for a count of 0).
typedef void (*DmaVramNotifyHook)(uint8_t a_bank, uint16_t a_adr, uint16_t vram_adr, uint32_t count);
extern DmaVramNotifyHook g_vram_notify_hook;

// The buses the controller moves bytes over. The system bus is the default;
// a bench or test may route the controller to its own bus (null restores it).
struct DmaBus {
  uint8_t (*read)(Snes *snes, uint32_t adr);
  void (*write)(Snes *snes, uint32_t adr, uint8_t val);
  uint8_t (*read_b)(Snes *snes, uint8_t b_adr);
  void (*write_b)(Snes *snes, uint8_t b_adr, uint8_t val);
};
void dma_set_bus(const DmaBus *bus);

Dma *dma_init(Snes *snes);
void dma_free(Dma *dma);
void dma_reset(Dma *dma);

uint8_t dma_read(Dma *dma, uint16_t adr);
void dma_write(Dma *dma, uint16_t adr, uint8_t val);

void dma_startDma(Dma *dma, uint8_t mask, bool hdma);

// How a general DMA runs beside HDMA. It takes 12 master clocks, then each
// enabled channel in order 8 and 8 a byte. At an HDMA event (the frame's
// HDMA start, a line step) a general DMA still running on a channel whose
// HDMA is enabled ends: the channel keeps the bytes that fit before it and
// leaves its count and address where they stopped; a channel whose turn
// comes after it moves nothing and takes no time. Only the first event
// within the run matters, since it ends every such channel at once.
struct DmaGeneralPlan {
  uint64_t clocks;    // master clocks from the MDMAEN write to the end
  uint32_t bytes[8];  // bytes each enabled channel moves (a count of 0 is 65536)
  uint8_t cut;        // channels the event ends before their count runs out
};
// Lays out a general DMA with this mask that starts `until_hdma` master
// clocks before the next HDMA event.
void dma_plan_general(const Dma *dma, uint8_t mask, uint32_t until_hdma, DmaGeneralPlan *plan);
// Starts and runs a general DMA as laid out: dma_startDma and dma_run_to_end
// for the channels and bytes the plan moves.
void dma_run_general(Dma *dma, uint8_t mask, const DmaGeneralPlan *plan);
bool dma_cycle(Dma *dma);
void dma_doDma(Dma *dma);
// Runs a started general DMA to its end in one go: the waits between bytes
// are skipped instead of counted down, since nothing sees them while the
// transfer runs through. The record ends as after dma_cycle to the end.
void dma_run_to_end(Dma *dma);
void dma_transferByte(Dma *dma, uint16_t a_adr, uint8_t a_bank, uint8_t b_adr, bool from_b, int channel);

void dma_initHdma(Dma *dma);
void dma_doHdma(Dma *dma);
void dma_hdmaLoadDescriptor(Dma *dma, int channel);
void dma_primeHdmaFirstLine(Dma *dma);
uint64_t dma_hdmaMasterEstimate(Dma *dma);

uint8_t dma_hdma_pending_init_get(const Dma *dma);
void dma_hdma_pending_init_set(Dma *dma, uint8_t mask);

bool dma_source_is_offmap(uint8_t cart_type, bool from_b, uint8_t a_bank, uint16_t a_adr);
void dma_set_vram_notify_hook(DmaVramNotifyHook hook);

// Whether a raw channel image is one this controller can run (its indices in
// range); loaders of older stream layouts check their channels with it.
bool dma_channel_image_valid(const DmaChannel *ch);

// The DMA block of the machine state stream. A load whose channels are not
// valid fails the stream and leaves the controller unchanged.
void dma_saveload(Dma *dma, StateStream *st);
