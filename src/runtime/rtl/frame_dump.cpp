// Frame presentation and dumps.
// [SECTION] File helpers and BMP writers
// [SECTION] Presentation and picture dumps
// [SECTION] Frame dumper
// [SECTION] State dump
#include "runtime/rtl/frame_dump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/superfx.h"

// Per-frame pixel and video dumps are on only when this is set. The start and end frames below are
// inclusive and by default cover every frame number.
uint8_t g_framedump_pixels = 0;
uint32_t g_framedump_start = 0;
uint32_t g_framedump_end = 4294967295u;

namespace {

// The frame dump's folder and the presentation step's picture switches, read
// once on the first presentation.
struct FrameDumpState {
  // Empty until FrameDump_Init succeeds. The per-frame dump functions return at once while it is
  // empty.
  char dump_folder[512] = "";
  bool video = false;  // CORVANE_FRAMEDUMP_VIDEO, read with the folder
  // The picture switches are read once, on the first RtlWidescreenPresent call.
  bool bmp_read = false;
  const char *bmp_path = nullptr;
  // -1 saves to bmp_path on every 60th presentation instead of once.
  long bmp_frame = -1;
  const char *bmp_dir = nullptr;
  // The next frame number due in bmp_dir, the last one to save, and the spacing between saves.
  long dir_next = 0, dir_end = 2147483647, dir_step = 60;
  bool single_done = false;
  // Counts presentations and drives the every-60th picture.
  uint32_t calls = 0;
  // Files of the per-frame dump that could not be written whole, and the
  // first of them; the runner's exit status reports them.
  uint32_t failed_writes = 0;
  // Only the first failure's path and errno are kept; later failures are only counted.
  char first_failed[1024] = "";
  int first_errno = 0;
};
constinit FrameDumpState s_dump;

// [SECTION] File helpers and BMP writers

void put16(uint8_t *p, uint16_t v) {
  // Little-endian, as BMP headers need.
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// A 54-byte BMP file header plus 40-byte info header, with zeroed fields meaning uncompressed. The
// file size is pixel_bytes + 54, and pixels start at offset 54. A negative height_field stores
// rows top-down.
void bmp_header(uint8_t *h, int width, int32_t height_field, uint16_t bpp, uint32_t pixel_bytes) {
  memset(h, 0, 54);
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, pixel_bytes + 54);
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, (uint32_t)width);
  put32(h + 22, (uint32_t)height_field);
  put16(h + 26, 1);
  put16(h + 28, bpp);
  put32(h + 34, pixel_bytes);
}

// Joins folder, "/", prefix and suffix: "out", "f1", ".wram.bin" give "out/f1.wram.bin", and an
// empty folder adds no slash. It returns false when the name is cut short or snprintf fails.
bool file_name(char *out, size_t size, const char *folder, const char *prefix, const char *suffix) {
  bool slash = folder && *folder;
  int n = snprintf(out, size, "%s%s%s%s", slash ? folder : "", slash ? "/" : "", prefix ? prefix : "",
                   suffix ? suffix : "");
  return n >= 0 && (size_t)n < size;
}

// Dumps are only ever written.
FILE *open_dump(const char *path) {
  FILE *f = fopen(path, "wb");
  if (!f) fprintf(stderr, "state_dump: cannot open '%s'\n", path);
  return f;
}

uint32_t parse_auto(Switch name, uint32_t fallback) {
  const char *v = switch_get(name);
  if (!v || !*v) return fallback;
  // Base 0 also takes 0x hex and leading-0 octal. An unset or empty switch gives the fallback.
  return (uint32_t)strtoul(v, nullptr, 0);
}

}  // namespace

bool write_bmp32(const char *path, const uint32_t *pixels, uint32_t pitch, int width, int rows) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  uint8_t h[54];
  // Negative height, so rows are written top-down in the order they lie in memory.
  bmp_header(h, width, -rows, 32, (uint32_t)(width * rows * 4));
  bool ok = fwrite(h, 1, 54, f) == 54;
  for (int y = 0; y < rows && ok; y++) {
    const uint8_t *row = reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch;
    // Each row is taken pitch bytes after the last. The first short write stops the loop, and
    // success also needs the close to succeed.
    ok = fwrite(row, 4, (size_t)width, f) == (size_t)width;
  }
  return fclose(f) == 0 && ok;
}

int write_blob(const char *folder, const char *prefix, const char *suffix, const void *bytes, size_t length) {
  char path[1024];
  if (!file_name(path, sizeof(path), folder, prefix, suffix)) return -1;
  FILE *f = open_dump(path);
  if (!f) return -1;
  // A zero length still makes an empty file and counts as success.
  bool ok = length == 0 || fwrite(bytes, 1, length, f) == length;
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : -1;
}

int write_fb_named(const char *folder, const char *prefix, const char *name, const uint32_t *pixels, uint32_t pitch,
                   int x_offset, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return -1;
  // Copies width pixels from x_offset of each row into a packed buffer, written first as raw .bgrx
  // and then as a 24-bit BMP.
  std::vector<uint32_t> crop((size_t)width * height);
  for (int y = 0; y < height; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch);
    memcpy(&crop[(size_t)y * width], row + x_offset, (size_t)width * 4);
  }
  char suffix[128];
  snprintf(suffix, sizeof(suffix), ".%s.bgrx", name);
  int result = write_blob(folder, prefix, suffix, crop.data(), crop.size() * 4);
  snprintf(suffix, sizeof(suffix), ".%s.bmp", name);
  char path[1024];
  if (!file_name(path, sizeof(path), folder, prefix, suffix)) return -1;
  FILE *f = open_dump(path);
  if (!f) return -1;
  // 24-bit rows are padded to 4 bytes: width 256 gives 768, width 1 gives 6 rounded down to 4.
  uint32_t row_bytes = (uint32_t)(3 * width + 3) & ~3u;
  uint8_t h[54];
  bmp_header(h, width, height, 24, row_bytes * (uint32_t)height);
  bool ok = fwrite(h, 1, 54, f) == 54;
  std::vector<uint8_t> row(row_bytes, 0);
  // Positive height, so rows go bottom-up, last row first.
  for (int y = height - 1; y >= 0 && ok; y--) {
    // The first three bytes of each little-endian BGRX pixel are B, G and R; X is dropped.
    for (int x = 0; x < width; x++) memcpy(&row[(size_t)x * 3], &crop[(size_t)y * width + x], 3);
    ok = fwrite(row.data(), 1, row_bytes, f) == row_bytes;
  }
  ok = fclose(f) == 0 && ok;
  // A BMP failure gives -1; otherwise the raw file's result is returned.
  return ok ? result : -1;
}

// [SECTION] Presentation and picture dumps

int RtlWidescreenPresent(uint32_t *dst, uint32_t dst_pitch, const uint32_t *src, int src_width, int rows) {
  // Copies the picture into dst at dst's own pitch before any dump.
  for (int y = 0; y < rows; y++)
    memcpy(reinterpret_cast<uint8_t *>(dst) + (size_t)y * dst_pitch, src + (size_t)y * src_width, (size_t)src_width * 4);
  if (!s_dump.bmp_read) {
    s_dump.bmp_read = true;
    s_dump.bmp_path = switch_get(Switch::CORVANE_FRAME_BMP);
    const char *f = switch_get(Switch::CORVANE_FRAME_BMP_FRAME);
    s_dump.bmp_frame = f ? strtol(f, nullptr, 10) : -1;
    s_dump.bmp_dir = switch_get(Switch::CORVANE_FRAME_BMP_DIR);
    const char *s = switch_get(Switch::CORVANE_FRAME_BMP_START);
    s_dump.dir_next = s ? strtol(s, nullptr, 10) : 0;
    const char *e = switch_get(Switch::CORVANE_FRAME_BMP_END);
    s_dump.dir_end = e ? strtol(e, nullptr, 10) : 2147483647;
    const char *st = switch_get(Switch::CORVANE_FRAME_BMP_STEP);
    s_dump.dir_step = st ? strtol(st, nullptr, 10) : 60;
    // A step of 0 or less becomes 60, so the loop below always moves forward.
    if (s_dump.dir_step <= 0) s_dump.dir_step = 60;
  }
  uint32_t call = s_dump.calls++;
  if (s_dump.bmp_path && *s_dump.bmp_path) {
    if (s_dump.bmp_frame >= 0) {
      // Saves once, on the first presentation at or after that frame number.
      if (!s_dump.single_done && (long)snes_frame_counter >= s_dump.bmp_frame) {
        s_dump.single_done = true;
        write_bmp32(s_dump.bmp_path, src, (uint32_t)src_width * 4, src_width, rows);
      }
    } else if (call % 60 == 0) {
      // Every 60th presentation overwrites the same file.
      write_bmp32(s_dump.bmp_path, src, (uint32_t)src_width * 4, src_width, rows);
    }
  }
  if (!s_dump.bmp_dir || !*s_dump.bmp_dir) return 0;
  // Catches up on every due frame number with this same picture. With start 0 and step 60, a
  // counter that jumps to 150 writes frames 0, 60 and 120, and dir_next ends at 180.
  while (s_dump.dir_next >= 0 && s_dump.dir_next <= (long)snes_frame_counter && s_dump.dir_next <= s_dump.dir_end) {
    char path[1024];
    snprintf(path, sizeof(path), "%s/frame_%06d.bmp", s_dump.bmp_dir, (int)s_dump.dir_next);
    write_bmp32(path, src, (uint32_t)src_width * 4, src_width, rows);
    s_dump.dir_next += s_dump.dir_step;
  }
  // The next due frame number, or 0 when no folder is set.
  return (int)s_dump.dir_next;
}

// [SECTION] Frame dumper

bool FrameDump_Init(const char *folder) {
  if (!folder || !*folder) {
    fprintf(stderr, "framedump: no folder given\n");
    return false;
  }
  // 511 characters plus the terminator fill dump_folder.
  if (strlen(folder) > 511) {
    fprintf(stderr, "framedump: folder name longer than 511 characters\n");
    return false;
  }
  // A fresh init starts the failure count over.
  s_dump.failed_writes = 0;
  s_dump.first_failed[0] = '\0';
  // Every file of the dump is written into this folder; one that cannot be
  // made or written to would lose the whole dump without a word.
  if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "framedump: cannot create folder '%s': %s\n", folder, strerror(errno));
    return false;
  }
  struct stat info;
  // mkdir also gives EEXIST for a file of that name, so the path is checked again.
  if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
    fprintf(stderr, "framedump: '%s' is not a folder\n", folder);
    return false;
  }
  if (access(folder, W_OK | X_OK) != 0) {
    fprintf(stderr, "framedump: cannot write into '%s': %s\n", folder, strerror(errno));
    return false;
  }
  snprintf(s_dump.dump_folder, sizeof(s_dump.dump_folder), "%s", folder);
  const char *px = switch_get(Switch::CORVANE_FRAMEDUMP_PIXELS);
  // Only the exact value "1" turns these on.
  g_framedump_pixels = px && !strcmp(px, "1");
  const char *video = switch_get(Switch::CORVANE_FRAMEDUMP_VIDEO);
  s_dump.video = video && !strcmp(video, "1");
  g_framedump_start = parse_auto(Switch::CORVANE_FRAMEDUMP_START, 0);
  g_framedump_end = parse_auto(Switch::CORVANE_FRAMEDUMP_END, 4294967295u);
  // From here on, the WRAM dumps arrive through framedump_callback.
  g_framedump_callback = framedump_callback;
  fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", folder, g_framedump_start, g_framedump_end);
  return true;
}

// Both ends inclusive.
static bool in_range(uint32_t frame) { return frame >= g_framedump_start && frame <= g_framedump_end; }

namespace {

void note_write(bool ok, const char *path) {
  if (ok) return;
  if (s_dump.failed_writes++ == 0) {
    snprintf(s_dump.first_failed, sizeof(s_dump.first_failed), "%s", path);
    s_dump.first_errno = errno;
  }
}

// One dump file, whole or counted as failed (a full disk shows at the close).
template <typename Fill>
void write_dump_file(const char *path, Fill fill) {
  // fill reports whether its own writes were whole. ferror catches an error from earlier writes,
  // and a failing fclose catches data that could not be flushed.
  FILE *f = fopen(path, "wb");
  if (!f) {
    note_write(false, path);
    return;
  }
  bool ok = fill(f);
  ok = !ferror(f) && ok;
  ok = fclose(f) == 0 && ok;
  note_write(ok, path);
}

}  // namespace

uint32_t FrameDump_FailedWrites(char *first, size_t size, int *error_number) {
  // The first failed path, cut to size, and its errno.
  if (first && size) snprintf(first, size, "%s", s_dump.first_failed);
  if (error_number) *error_number = s_dump.first_errno;
  return s_dump.failed_writes;
}

void FrameDump_Present(uint32_t frame, const uint32_t *pixels, uint32_t pitch, int width, int height) {
  // Sizes must be 1 to 16384, and each row's pitch must hold at least width*4 bytes.
  if (!g_framedump_pixels || !in_range(frame) || !pixels || width < 1 || width > 16384 || height < 1 ||
      height > 16384 || pitch < (uint32_t)width * 4 || !s_dump.dump_folder[0])
    return;
  char path[1024];
  snprintf(path, sizeof(path), "%s/frame_%06u.bmp", s_dump.dump_folder, frame);
  note_write(write_bmp32(path, pixels, pitch, width, height), path);
}

void FrameDump_Ppu(uint32_t frame, const Ppu *ppu) {
  // Also needs the video switch.
  if (!g_framedump_pixels || !in_range(frame) || !ppu || !s_dump.video || !s_dump.dump_folder[0]) return;
  char path[1024];
  snprintf(path, sizeof(path), "%s/frame_%06u_vram.bin", s_dump.dump_folder, frame);
  write_dump_file(path, [&](FILE *f) { return fwrite(ppu->vram, 1, 65536, f) == 65536; });
  snprintf(path, sizeof(path), "%s/frame_%06u_cgram.bin", s_dump.dump_folder, frame);
  write_dump_file(path, [&](FILE *f) { return fwrite(ppu->cgram, 1, 512, f) == 512; });
  snprintf(path, sizeof(path), "%s/frame_%06u_ppu.json", s_dump.dump_folder, frame);
  // Raw register bytes read at fixed offsets, the same offsets regs.json uses below.
  const uint8_t *r = reinterpret_cast<const uint8_t *>(&ppu->reg);
  auto w16 = [r](int o) { return (unsigned)(r[o] | r[o + 1] << 8); };
  // The top byte is widened first so the shift by 24 stays unsigned.
  auto w32 = [r](int o) { return (unsigned)(r[o] | r[o + 1] << 8 | r[o + 2] << 16 | (uint32_t)r[o + 3] << 24); };
  write_dump_file(path, [&](FILE *f) {
    // Checks only that something was printed.
    return fprintf(f,
                   "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],\"hscroll\":[%u,%u,%u,"
                   "%u],\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],\"screen_windowed\":[%u,%u],\"cgadsub\":"
                   "%u,\"cgwsel\":%u,\"fixed_color\":%u,\"windowsel\":%u,\"window_positions\":[%u,%u,%u,%u]}\n",
                   frame, r[4], w16(10), r[6], r[7], r[8], r[9], w16(14), w16(16), w16(18), w16(20), w16(22), w16(24),
                   w16(26), w16(28), r[58], r[59], r[60], r[61], r[62], r[63], w16(46), w32(48), r[52], r[53], r[54],
                   r[55]) > 0;
  });
}

void framedump_callback(uint32_t frame, const uint8_t *wram) {
  // Writes a JSON file with the CRC32 of the 128 KiB WRAM, then the raw WRAM beside it.
  if (!in_range(frame) || !wram || !s_dump.dump_folder[0]) return;
  char path[1024];
  snprintf(path, sizeof(path), "%s/frame_%06u.json", s_dump.dump_folder, frame);
  write_dump_file(path, [&](FILE *f) {
    return fprintf(f, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n", frame, 131072u,
                   crc32_compute(wram, 131072)) > 0;
  });
  snprintf(path, sizeof(path), "%s/frame_%06u_wram.bin", s_dump.dump_folder, frame);
  write_dump_file(path, [&](FILE *f) { return fwrite(wram, 1, 131072, f) == 131072; });
}

// [SECTION] State dump

int snes_state_dump(const char *folder, const char *prefix, const uint32_t *pixels, uint32_t pitch, int x_offset,
                    int height, uint32_t frame) {
  // -1 once any picture or binary file fails. The regs, tsv and info files do not change it.
  int result = 0;
  if (pixels && height > 0) {
    // A 256-pixel-wide crop starting at x_offset.
    if (write_fb_named(folder, prefix, "fb", pixels, pitch, x_offset, 256, height) != 0) result = -1;
    const char *full = switch_get(Switch::CORVANE_DUMP_FULL_FB);
    // Needs a set switch not starting with '0', and a pitch over 1027 bytes, so at least 257
    // pixels. The width is pitch/4: pitch 1536 gives 384.
    if (full && full[0] && full[0] != '0' && pitch > 1027)
      if (write_fb_named(folder, prefix, "fbwide", pixels, pitch, 0, (int)(pitch / 4), height) != 0) result = -1;
  }
  if (write_blob(folder, prefix, ".wram.bin", g_ram, sizeof(g_ram)) != 0) result = -1;
  Ppu *ppu = g_snes ? g_snes->ppu : nullptr;
  if (ppu) {
    if (write_blob(folder, prefix, ".vram.bin", ppu->vram, 65536) != 0) result = -1;
    if (write_blob(folder, prefix, ".cgram.bin", ppu->cgram, 512) != 0) result = -1;
    // 512 bytes of low OAM plus 32 of high OAM.
    uint8_t oam[544];
    memcpy(oam, ppu->oam, 512);
    memcpy(oam + 512, ppu->high_oam, 32);
    if (write_blob(folder, prefix, ".oam.bin", oam, sizeof(oam)) != 0) result = -1;
  }
  if (g_sram && g_sram_size)
    if (write_blob(folder, prefix, ".sram.bin", g_sram, g_sram_size) != 0) result = -1;

  char path[1024];
  if (file_name(path, sizeof(path), folder, prefix, ".regs.json")) {
    if (FILE *f = open_dump(path)) {
      if (ppu) {
        const uint8_t *r = reinterpret_cast<const uint8_t *>(&ppu->reg);
        auto w16 = [r](int o) { return (unsigned)(r[o] | r[o + 1] << 8); };
        // Signed, for the mode 7 matrix.
        auto s16 = [r](int o) { return (int)(int16_t)(r[o] | r[o + 1] << 8); };
        auto w32 = [r](int o) { return (unsigned)(r[o] | r[o + 1] << 8 | r[o + 2] << 16 | (uint32_t)r[o + 3] << 24); };
        fprintf(f, "{\n  \"frame\": %u,\n", frame);
        fprintf(f, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", r[0], r[1], r[4], r[5]);
        fprintf(f, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", r[6], r[7], r[8], r[9], w16(10));
        fprintf(f, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", w16(14), w16(16), w16(18),
                w16(20), w16(22), w16(24), w16(26), w16(28));
        fprintf(f, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n", r[12], r[13],
                s16(30), s16(32), s16(34), s16(36), s16(38), s16(40), s16(42), s16(44));
        fprintf(f, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", w16(46), w32(48), w32(56));
        fprintf(f, "  \"window\": [%u, %u, %u, %u],\n", r[52], r[53], r[54], r[55]);
        fprintf(f, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", r[58], r[59], r[60], r[61]);
        // cgwsel is byte 63 and cgadsub byte 62, printed in that order.
        fprintf(f, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", r[63], r[62]);
        fprintf(f, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", ppu_machine_last_hdmaen());
        for (int ch = 0; ch < 8; ch++) {
          const DmaChannel *c = g_snes->dma ? &g_snes->dma->channels[ch] : nullptr;
          DmaChannel zero = {};
          // A zero channel stands in when there is no DMA unit, so all eight entries still print.
          if (!c) c = &zero;
          fprintf(f,
                  "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, "
                  "\"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
                  ch, c->mode, c->indirect ? 1 : 0, c->from_b ? 1 : 0, c->b_adr, c->a_bank, c->a_adr, c->ind_bank,
                  c->size, c->hdma_active ? 1 : 0, ch < 7 ? "," : "");
        }
        fprintf(f, "  ]\n}\n");
      }
      fclose(f);
    }
  }

  static const char *const kSources[4] = {"cpu", "dma", "hdma", "replay"};
  if (file_name(path, sizeof(path), folder, prefix, ".ppuw.tsv")) {
    if (FILE *f = open_dump(path)) {
      // At most 65536 entries. The header notes when the ring dropped part of the frame.
      std::vector<PpuWlogEntry> items(65536);
      int truncated = 0;
      int n = ppu_wlog_collect(frame, items.data(), 65536, &truncated);
      fprintf(f, "# frame\tline\taddr\tvalue\tsource%s\n", truncated ? "\t(ring evicted part of this frame)" : "");
      for (int i = 0; i < n; i++) {
        const PpuWlogEntry &e = items[(size_t)i];
        fprintf(f, "%u\t%d\t%04X\t%02X\t%s\n", e.frame, e.line, e.address, e.value,
                e.source < 4 ? kSources[e.source] : "?");
      }
      fclose(f);
    }
  }
  if (file_name(path, sizeof(path), folder, prefix, ".dma.tsv")) {
    if (FILE *f = open_dump(path)) {
      int evicted = 0;
      std::vector<PpuDmaEvent> ev(4096);
      uint32_t n = ppudma_dma_collect(frame, ev.data(), 4096, &evicted);
      fprintf(f, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n",
              evicted ? "\t(ring evicted part of this frame)" : "");
      (void)n;  // the recorder keeps no events
      fclose(f);
    }
  }
  // Only for a cartridge with a SuperFX.
  if (g_snes && g_snes->cart && g_snes->cart->superfx && file_name(path, sizeof(path), folder, prefix, ".gsu.tsv")) {
    if (FILE *f = open_dump(path)) {
      std::vector<SuperFxJob> jobs(4096);
      int n = superfx_job_log(jobs.data(), 4096);
      fprintf(f, "# start_master\tstop_master\tclocks\tpc24\n");
      for (int i = 0; i < n; i++) {
        const SuperFxJob &j = jobs[(size_t)i];
        // A stop of 0 prints -1 clocks.
        long long clocks = j.stop ? (long long)(j.stop - j.start) : -1;
        fprintf(f, "%llu\t%llu\t%lld\t%06X\n", (unsigned long long)j.start, (unsigned long long)j.stop, clocks,
                j.address & 0xFFFFFF);
      }
      fclose(f);
    }
  }
  if (file_name(path, sizeof(path), folder, prefix, ".apu.tsv")) {
    if (FILE *f = open_dump(path)) {
      static const char *const kEvents[5] = {"cpu_wr", "spc_rd", "spc_wr", "cpu_rd", "cpu_ap"};
      std::vector<AudioPortEvent> ev(65536);
      uint32_t n = audio_trace_copy_port_events(0, 65536, ev.data(), nullptr, nullptr);
      fprintf(f, "# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n");
      for (uint32_t i = 0; i < n; i++) {
        const AudioPortEvent &e = ev[i];
        // Only kinds 4 to 8 have names; any other prints as "?".
        const char *name = (e.kind >= 4 && e.kind <= 8) ? kEvents[e.kind - 4] : "?";
        fprintf(f, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", e.frame, e.scanline, e.hclock, name, e.port, e.value,
                (unsigned long long)e.sample);
      }
      fclose(f);
    }
  }
  if (file_name(path, sizeof(path), folder, prefix, ".info.json")) {
    if (FILE *f = open_dump(path)) {
      // fb_height is 0 when no pixels were given.
      fprintf(f,
              "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
              "\"corvane\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": "
              "%u}\n",
              frame, pixels ? height : 0, g_snes_ppu_dbg_layer_mask, g_sram ? g_sram_size : 0,
              (unsigned long long)g_cpu.master_clock, g_snes ? g_snes->v_pos : 0, g_snes ? g_snes->h_pos : 0);
      fclose(f);
    }
  }
  return result;
}
