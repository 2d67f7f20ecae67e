// The raster recorder: while the guest runs a frame, every PPU register write
// (and every HDMAEN write) is recorded with its beam line; when the frame is
// drawn afterwards, the register block is rewound to the start of the field
// and the writes are replayed line by line, then the live state is put back.
// The CGRAM port's operations made on picture lines (colour changes from an
// H-IRQ) are kept apart with CGRAM as it stood before the first of them, and
// replayed the same way.
#pragma once
#include <cstddef>
#include <cstdint>

struct Ppu;

enum { kRasterFieldEntries = 4096 };

struct RasterEntry {
  uint16_t field_line;
  uint16_t address;  // $2100-$2133 or $420C
  uint8_t value;
  uint8_t reserved;
};
static_assert(sizeof(RasterEntry) == 6, "field entries are 6 bytes");

struct RasterField {
  uint8_t regs[64];  // register block snapshot at the field start
  uint8_t bg_offset_latch, bg_hofs_latch, mode7_latch;
  uint8_t hdmaen;
  uint32_t count;
  uint32_t dropped;
  RasterEntry entries[kRasterFieldEntries];
};

enum { kRasterCgramOps = 65536 };

// A field's CGRAM port operations on picture lines (beam lines 0-224): $2121
// and $2122 writes and $213B reads, which move the same address and
// flip-flop. Nothing is kept for a field whose picture leaves the port alone,
// so such frames cost nothing at draw time.
struct RasterCgramLog {
  uint16_t cgram[256];  // CGRAM before the first logged operation
  uint8_t address, second_access, low_latch;  // the port then
  uint8_t active;   // an operation was logged: cgram and the port are set
  uint8_t touched;  // the guest used the port in this field (vertical blank too)
  uint32_t count;
  uint32_t dropped;  // operations past the end of ops: the field is not replayed
  uint32_t ops[kRasterCgramOps];  // field line << 16 | port ($21, $22, $3B) << 8 | value
};

// Beam line (0..261) to field line: a field starts at line 225.
int ppu_raster_field_line(int beam_line);
// True for the registers the recorder keeps.
bool ppu_raster_is_recorded(uint16_t address);

void ppu_rasterBegin(Ppu *ppu);
void ppu_rasterFieldBoundary();
void ppu_rasterReset();
void ppu_rasterRecord(uint16_t address, int beam_line, uint8_t value);
// The port's own recording step: only for the system's PPU.
void ppu_raster_note_write(Ppu *ppu, uint8_t reg, uint8_t value);
// The CGRAM port's recording step, made before the operation takes effect:
// port $21 or $22 (a write of value) or $3B (a read).
void ppu_raster_note_cgram(Ppu *ppu, uint8_t port, uint8_t value);

void ppu_rasterRenderBegin(Ppu *ppu);
void ppu_rasterApplyLine(Ppu *ppu, int line);
int ppu_rasterTakeHdmaen(uint8_t *value_out);
// While a field is replayed: stores the HDMAEN value in force when it began
// and returns 1; else returns 0.
int ppu_rasterFieldHdmaen(uint8_t *value_out);
void ppu_rasterRenderEnd(Ppu *ppu);

size_t ppu_rasterDebugDump(char *buffer, size_t size);
size_t raster_dump_field(char *buffer, size_t size, const char *name, const RasterField *field);

// Read access for diagnostics and tests.
bool ppu_raster_armed();
const RasterField *ppu_raster_recording_field();
const RasterField *ppu_raster_completed_field();  // null until a field completed
const RasterCgramLog *ppu_raster_recording_cgram();
const RasterCgramLog *ppu_raster_completed_cgram();  // null until a field completed
