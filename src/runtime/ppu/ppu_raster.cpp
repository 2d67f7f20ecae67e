// [SECTION] Recorder state
// [SECTION] Recording
// [SECTION] Replay
// [SECTION] JSON dump
#include "runtime/ppu/ppu_raster.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_machine.h"

// [SECTION] Recorder state
namespace {
struct LiveState {
  PpuRegisters reg;
  uint8_t bg_offset_latch, bg_hofs_latch, mode7_latch;
  uint8_t oam_port[4];
  // Only while a field's CGRAM operations are replayed.
  uint16_t cgram[256];
  uint8_t cgram_port[3];
};

struct Recorder {
  RasterField field[2];
  uint8_t armed;
  uint8_t rendering;
  uint32_t cur;
  uint8_t have_completed;
  RasterField *render;
  int32_t next;
  uint8_t hdmaen_pending;
  uint8_t hdmaen;
  uint8_t upload_cover;
  // The guest's live state at replay start. The replay restores it at the
  // end instead of re-applying the recorded writes, which would lose any
  // write dropped when a field overflowed.
  LiveState live;
  // The CGRAM operations of each field, and the replay's cursor into the
  // log being replayed (null when the replay leaves CGRAM alone).
  RasterCgramLog cgram[2];
  RasterCgramLog *cg_render;
  uint32_t cg_next;
  uint8_t cg_of_completed;  // the log replayed is the completed field's
  uint8_t cg_hdma;          // HDMA wrote the CGRAM port during the replay
};
Recorder s_rec;

void clear_cgram_log(RasterCgramLog *cg) {
  cg->active = 0;
  cg->touched = 0;
  cg->count = 0;
  cg->dropped = 0;
}

void snapshot_into(RasterField *f, const Ppu *ppu) {
  memcpy(f->regs, &ppu->reg, 64);
  f->bg_offset_latch = ppu->bg_offset_latch;
  f->bg_hofs_latch = ppu->bg_hofs_latch;
  f->mode7_latch = ppu->mode7_latch;
  f->hdmaen = ppu_machine_last_hdmaen();
  f->count = 0;
  f->dropped = 0;
}
}  // namespace

int ppu_raster_field_line(int beam_line) { return beam_line <= 224 ? beam_line + 37 : beam_line - 225; }

bool ppu_raster_is_recorded(uint16_t address) {
  if (address == 0x420C) return true;
  if (address < 0x2100 || address > 0x2133) return false;
  if (address == 0x2104 || address == 0x2121 || address == 0x2122) return false;
  return address < 0x2115 || address > 0x2119;
}

bool ppu_raster_armed() { return s_rec.armed != 0; }
const RasterField *ppu_raster_recording_field() { return s_rec.armed ? &s_rec.field[s_rec.cur] : nullptr; }
const RasterField *ppu_raster_completed_field() {
  return s_rec.armed && s_rec.have_completed ? &s_rec.field[s_rec.cur ^ 1] : nullptr;
}
const RasterCgramLog *ppu_raster_recording_cgram() { return s_rec.armed ? &s_rec.cgram[s_rec.cur] : nullptr; }
const RasterCgramLog *ppu_raster_completed_cgram() {
  return s_rec.armed && s_rec.have_completed ? &s_rec.cgram[s_rec.cur ^ 1] : nullptr;
}

void ppu_rasterBegin(Ppu *ppu) {
  s_rec.rendering = 0;
  if (s_rec.armed || !ppu) return;
  s_rec.armed = 1;
  s_rec.cur = 0;
  s_rec.have_completed = 0;
  snapshot_into(&s_rec.field[0], ppu);
  clear_cgram_log(&s_rec.cgram[0]);
}

void ppu_rasterFieldBoundary() {
  Ppu *ppu = ppu_machine_system_ppu();
  if (!s_rec.armed || !ppu) return;
  s_rec.rendering = 0;
  s_rec.cur ^= 1;
  s_rec.have_completed = 1;
  snapshot_into(&s_rec.field[s_rec.cur], ppu);
  clear_cgram_log(&s_rec.cgram[s_rec.cur]);
}

void ppu_rasterReset() {
  s_rec.armed = 0;
  s_rec.have_completed = 0;
  // Neither field holds anything of the last session (the dump shows both).
  s_rec.cur = 0;
  memset(s_rec.field, 0, sizeof(s_rec.field));
  s_rec.rendering = 0;
  s_rec.render = nullptr;
  s_rec.hdmaen_pending = 0;
  s_rec.cg_render = nullptr;
  clear_cgram_log(&s_rec.cgram[0]);
  clear_cgram_log(&s_rec.cgram[1]);
}

// [SECTION] Recording
void ppu_rasterRecord(uint16_t address, int beam_line, uint8_t value) {
  if (!s_rec.armed || s_rec.rendering || !ppu_raster_is_recorded(address) || g_ppu_wlog_src == kPpuSrcReplay) return;
  RasterField &f = s_rec.field[s_rec.cur];
  if (f.count >= kRasterFieldEntries) {
    f.dropped++;
    return;
  }
  RasterEntry &e = f.entries[f.count++];
  e.field_line = static_cast<uint16_t>(ppu_raster_field_line(beam_line));
  e.address = address;
  e.value = value;
  e.reserved = 0;
}

void ppu_raster_note_write(Ppu *ppu, uint8_t reg, uint8_t value) {
  // The replay's own writes and HDMA's (the replay runs it) come here for
  // every byte: the recorder's refusals are checked before the beam is read.
  const uint16_t address = static_cast<uint16_t>(0x2100 + reg);
  if (!s_rec.armed || s_rec.rendering || !ppu_raster_is_recorded(address) || g_ppu_wlog_src == kPpuSrcReplay) return;
  if (!ppu_machine_is_system_ppu(ppu)) return;
  uint16_t h, v;
  ppu_machine_beam(&h, &v);
  ppu_rasterRecord(address, v, value);
}

void ppu_raster_note_cgram(Ppu *ppu, uint8_t port, uint8_t value) {
  if (!s_rec.armed) return;
  if (s_rec.rendering) {
    // HDMA runs only inside the replay, between the replayed operations.
    if (g_ppu_wlog_src == kPpuSrcHdma) s_rec.cg_hdma = 1;
    return;
  }
  if (g_ppu_wlog_src == kPpuSrcReplay || g_ppu_wlog_src == kPpuSrcHdma) return;
  if (!ppu_machine_is_system_ppu(ppu)) return;
  RasterCgramLog &cg = s_rec.cgram[s_rec.cur];
  cg.touched = 1;
  uint16_t h, v;
  ppu_machine_beam(&h, &v);
  // Operations of the vertical blank come before every picture line: the
  // state they leave is the one the first logged operation finds.
  if (v > 224) return;
  if (!cg.active) {
    memcpy(cg.cgram, ppu->cgram, sizeof cg.cgram);
    cg.address = ppu->cgram_address;
    cg.second_access = ppu->cgram_second_access;
    cg.low_latch = ppu->cgram_low_latch;
    cg.active = 1;
  }
  if (cg.count >= kRasterCgramOps) {
    cg.dropped++;
    return;
  }
  const uint32_t line = static_cast<uint32_t>(ppu_raster_field_line(v));
  cg.ops[cg.count++] = line << 16 | static_cast<uint32_t>(port) << 8 | value;
}

// [SECTION] Replay
static void apply_write(Ppu *ppu, uint16_t address, uint8_t value) {
  uint8_t saved = g_ppu_wlog_src;
  g_ppu_wlog_src = kPpuSrcReplay;
  ppu_write(ppu, static_cast<uint8_t>(address), value);
  g_ppu_wlog_src = saved;
}

// The operation goes through the port itself, so the address, its
// auto-increment and the low-byte latch move exactly as they did for the guest.
static void apply_cgram_op(Ppu *ppu, uint32_t op) {
  uint8_t saved = g_ppu_wlog_src;
  g_ppu_wlog_src = kPpuSrcReplay;
  const uint8_t port = static_cast<uint8_t>(op >> 8);
  if (port == 0x3B) ppu_read(ppu, port);
  else ppu_write(ppu, port, static_cast<uint8_t>(op));
  g_ppu_wlog_src = saved;
}

static void apply_cgram_ops(Ppu *ppu, uint32_t due) {
  const RasterCgramLog *cg = s_rec.cg_render;
  while (s_rec.cg_next < cg->count && (cg->ops[s_rec.cg_next] >> 16) <= due)
    apply_cgram_op(ppu, cg->ops[s_rec.cg_next++]);
}

static bool later_unblank(const RasterField *f, uint32_t from) {
  for (uint32_t i = from; i < f->count; i++)
    if (f->entries[i].address == 0x2100 && !(f->entries[i].value & 0x80)) return true;
  return false;
}

void ppu_rasterRenderBegin(Ppu *ppu) {
  if (!s_rec.armed || !ppu) return;
  LiveState &live = s_rec.live;
  live.reg = ppu->reg;
  live.bg_offset_latch = ppu->bg_offset_latch;
  live.bg_hofs_latch = ppu->bg_hofs_latch;
  live.mode7_latch = ppu->mode7_latch;
  live.oam_port[0] = ppu->oam_address;
  live.oam_port[1] = ppu->oam_high_table;
  live.oam_port[2] = ppu->oam_second_access;
  live.oam_port[3] = ppu->oam_low_latch;
  s_rec.upload_cover = 0;

  const uint32_t index = s_rec.have_completed ? s_rec.cur ^ 1 : s_rec.cur;
  RasterField *f = &s_rec.field[index];
  memcpy(&ppu->reg, f->regs, 64);
  if (ppu->ws.ignore_forced_blank && (ppu->reg.inidisp & 0x80) && later_unblank(f, 0)) ppu->reg.inidisp &= 0x7F;
  ppu->bg_offset_latch = f->bg_offset_latch;
  ppu->bg_hofs_latch = f->bg_hofs_latch;
  ppu->mode7_latch = f->mode7_latch;
  s_rec.render = f;
  s_rec.next = 0;
  s_rec.hdmaen_pending = 0;
  s_rec.rendering = 1;

  // CGRAM goes back to where the field's picture began only when its
  // picture changed colours; a log cut short would draw wrong colours, so
  // such a field is drawn with the live ones, as if nothing were logged.
  RasterCgramLog *cg = &s_rec.cgram[index];
  s_rec.cg_render = nullptr;
  s_rec.cg_hdma = 0;
  if (cg->active && !cg->dropped) {
    memcpy(live.cgram, ppu->cgram, sizeof live.cgram);
    live.cgram_port[0] = ppu->cgram_address;
    live.cgram_port[1] = ppu->cgram_second_access;
    live.cgram_port[2] = ppu->cgram_low_latch;
    memcpy(ppu->cgram, cg->cgram, sizeof cg->cgram);
    ppu->cgram_address = cg->address;
    ppu->cgram_second_access = cg->second_access ? 1 : 0;
    ppu->cgram_low_latch = cg->low_latch;
    s_rec.cg_render = cg;
    s_rec.cg_next = 0;
    s_rec.cg_of_completed = s_rec.have_completed;
  }
}

void ppu_rasterApplyLine(Ppu *ppu, int line) {
  if (line < 0 || !s_rec.armed || !s_rec.render || !ppu) return;
  const RasterField *f = s_rec.render;
  const bool ifb = ppu->ws.ignore_forced_blank != 0;
  uint32_t due = static_cast<uint32_t>(line <= 224 ? line + 37 : line - 225);
  while (static_cast<uint32_t>(s_rec.next) < f->count && f->entries[s_rec.next].field_line <= due) {
    uint32_t i = static_cast<uint32_t>(s_rec.next++);
    const RasterEntry &e = f->entries[i];
    if (e.address == 0x420C) {
      if (!ifb) {
        s_rec.hdmaen_pending = 1;
        s_rec.hdmaen = e.value;
        continue;
      }
      if (s_rec.upload_cover) continue;
      // An HDMA start right before a forced-blank upload belongs to the upload.
      bool blanks = false;
      for (uint32_t j = i + 1, seen = 0; j < f->count && seen < 8; j++, seen++) {
        if (f->entries[j].address == 0x420C) break;
        if (f->entries[j].address == 0x2100) {
          blanks = (f->entries[j].value & 0x80) != 0;
          break;
        }
      }
      if (blanks) {
        s_rec.upload_cover = 1;
      } else {
        s_rec.hdmaen_pending = 1;
        s_rec.hdmaen = e.value;
      }
      continue;
    }
    if (e.address == 0x2100 && ifb) {
      if (e.value & 0x80) {
        if (later_unblank(f, i + 1)) {
          s_rec.upload_cover = 1;
          continue;
        }
      }
      s_rec.upload_cover = 0;
    }
    apply_write(ppu, e.address, e.value);
  }
  if (s_rec.cg_render) apply_cgram_ops(ppu, due);
}

int ppu_rasterTakeHdmaen(uint8_t *value_out) {
  if (!s_rec.hdmaen_pending) return 0;
  s_rec.hdmaen_pending = 0;
  if (value_out) *value_out = s_rec.hdmaen;
  return 1;
}

int ppu_rasterFieldHdmaen(uint8_t *value_out) {
  if (!s_rec.armed || !s_rec.rendering || !s_rec.render) return 0;
  if (value_out) *value_out = s_rec.render->hdmaen;
  return 1;
}

void ppu_rasterRenderEnd(Ppu *ppu) {
  if (!s_rec.armed || !s_rec.rendering || !ppu) return;
  s_rec.rendering = 0;
  s_rec.render = nullptr;
  const LiveState &live = s_rec.live;
  ppu->reg = live.reg;
  ppu->bg_offset_latch = live.bg_offset_latch;
  ppu->bg_hofs_latch = live.bg_hofs_latch;
  ppu->mode7_latch = live.mode7_latch;
  ppu->oam_address = live.oam_port[0];
  ppu->oam_high_table = live.oam_port[1] ? 1 : 0;
  ppu->oam_second_access = live.oam_port[2] ? 1 : 0;
  ppu->oam_low_latch = live.oam_port[3];
  if (!s_rec.cg_render) return;
  // The operations after the last drawn line complete the field. When HDMA
  // wrote the port in between, the result is the console's order of both,
  // which the live CGRAM (the guest's operations alone) lacks; it is kept
  // unless the guest has used the port again since the field ended, which
  // only the live CGRAM holds.
  apply_cgram_ops(ppu, ~0u);
  s_rec.cg_render = nullptr;
  const bool keep = s_rec.cg_hdma && !(s_rec.cg_of_completed && s_rec.cgram[s_rec.cur].touched);
  if (keep) return;
  memcpy(ppu->cgram, live.cgram, sizeof live.cgram);
  ppu->cgram_address = live.cgram_port[0];
  ppu->cgram_second_access = live.cgram_port[1] ? 1 : 0;
  ppu->cgram_low_latch = live.cgram_port[2];
}

// [SECTION] JSON dump
namespace {
struct Out {
  char *buf;
  size_t size;
  size_t pos;
  size_t remaining() const { return pos < size ? size - pos : 0; }
  // Appends formatted text; text that does not fit is cut, never overrun.
  void put(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (remaining() <= 1) return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf + pos, remaining(), fmt, ap);
    va_end(ap);
    if (n < 0) return;
    size_t wrote = static_cast<size_t>(n) < remaining() ? static_cast<size_t>(n) : remaining() - 1;
    pos += wrote;
  }
};
}  // namespace

size_t raster_dump_field(char *buffer, size_t size, const char *name, const RasterField *field) {
  if (!buffer || size == 0 || !field) return 0;
  Out o{buffer, size, 0};
  buffer[0] = 0;
  const PpuRegisters *r = reinterpret_cast<const PpuRegisters *>(field->regs);
  o.put("\"%s\":{\"count\":%d,\"dropped\":%u,\"base\":{\"inidisp\":\"0x%02X\",\"tm\":\"0x%02X\",\"tmw\":\"0x%02X\","
        "\"cgadsub\":\"0x%02X\",\"bg1h\":%u,\"bg1v\":%u},\"entries\":[",
        name ? name : "", static_cast<int>(field->count), field->dropped, r->inidisp, r->tm, r->tmw, r->cgadsub,
        r->bg_hofs[0], r->bg_vofs[0]);
  uint32_t count = std::min<uint32_t>(field->count, kRasterFieldEntries);
  for (uint32_t i = 0; i < count && o.remaining() >= 64; i++) {
    const RasterEntry &e = field->entries[i];
    unsigned l = e.field_line < 37 ? e.field_line + 225u : e.field_line - 37u;
    o.put("%s{\"l\":%u,\"r\":\"0x%04X\",\"v\":\"0x%02X\"}", i ? "," : "", l, e.address, e.value);
  }
  o.put("]}");
  return o.pos;
}

size_t ppu_rasterDebugDump(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  Out o{buffer, size, 0};
  buffer[0] = 0;
  o.put("{\"armed\":%d,\"have_completed\":%d,", s_rec.armed, s_rec.have_completed);
  if (o.remaining() < 264) return o.pos;
  size_t half = o.remaining() / 2 - 8;
  o.pos += raster_dump_field(buffer + o.pos, half, "completed", &s_rec.field[s_rec.cur ^ 1]);
  o.put(",");
  o.pos += raster_dump_field(buffer + o.pos, o.remaining(), "recording", &s_rec.field[s_rec.cur]);
  o.put("}");
  return o.pos;
}
