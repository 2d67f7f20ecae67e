/*
 * Checks each buffer the host hands in against the rows and pitch the renderer writes, then stores
 * it in the Ppu. The buffers are the render target, the full-resolution surface and five overlay
 * slots, each slot with a capture rectangle and slot 4 also with an OAM range. A null pointer
 * unbinds, and a refused call keeps the old binding. The debug layer mask is read from its switch
 * on the first PpuBeginDrawing only.
 */
#include "runtime/ppu/ppu_bindings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_sprites.h"

namespace {
struct BindingsSwitches {
  bool layer_mask_read = false;
};
constinit BindingsSwitches s_bind_switches;
}  // namespace

static void read_layer_mask_once() {
  if (s_bind_switches.layer_mask_read) return;
  s_bind_switches.layer_mask_read = true;
  const char *v = switch_get(Switch::CORVANE_LAYER_MASK);
  // An empty value leaves the mask as it is. strtoul with base 0 reads "0x1F", "037" and "31" all
  // as 31, and the result is cut to 8 bits.
  if (v && *v) g_snes_ppu_dbg_layer_mask = static_cast<uint8_t>(strtoul(v, nullptr, 0));
}

// A surface must hold the rows the frame drivers draw at its pitch.
static bool surface_fits(uint64_t size, uint32_t pitch) {
  // A pitch of 1024 bytes needs a size of at least 229376 bytes, which is 224 rows.
  return pitch % 4 == 0 && size / pitch >= kPpuBindMinRows;
}

bool PpuBeginDrawing(Ppu *ppu, uint32_t *pixels, uint64_t size, uint32_t pitch, uint32_t flags) {
  if (!ppu) return false;
  read_layer_mask_once();
  if (pixels && (pitch < 1024 || !surface_fits(size, pitch))) return false;
  ppu->render_pixels = pixels;
  ppu->render_size = pixels ? size : 0;
  ppu->render_pitch = pitch;
  ppu->render_flags = flags;
  return true;
}

bool PpuBindHiresSurface(Ppu *ppu, uint32_t *pixels, uint64_t size, uint32_t pitch) {
  if (!ppu) return false;
  if (!pixels) {
    ppu->hires_surface = PpuSurface{};
    return true;
  }
  if (pitch < 512 * 4 || pitch % 4 != 0 || size / pitch < 2 * kPpuBindMinRows) return false;
  ppu->hires_surface = PpuSurface{pixels, size, pitch};
  return true;
}

void PpuFramePictureSize(const Ppu *ppu, int *width, int *height) {
  *width = ppu && ppu->frame_hires ? 512 : 256;
  *height = ppu && ppu->frame_interlace ? 2 * kPpuBindMinRows : kPpuBindMinRows;
}

bool PpuBindOverlaySurface(Ppu *ppu, int index, uint32_t *pixels, uint64_t size, uint32_t pitch) {
  if (!ppu || index < 0 || index > 4) return false;
  if (!pixels) {
    ppu->overlay_surface[index] = PpuSurface{};
    ppu->overlay_capture[index] = PpuOverlayCapture{};
    return true;
  }
  // Overlay pitches run from 1024 to 3200 bytes, that is 256 to 800 four-byte pixels.
  if (pitch < 1024 || pitch > 3200 || !surface_fits(size, pitch)) return false;
  ppu->overlay_surface[index] = PpuSurface{pixels, size, pitch};
  return true;
}

bool PpuSetOverlayCapture(Ppu *ppu, int index, int x, int y, int w, int h, int flags) {
  if (!ppu || index < 0 || index > 4 || w <= 0 || h <= 0) return false;
  // x = -300 with w = 50 keeps columns -272 to -250. x = 600 clamps to an empty range and is
  // refused.
  int x0 = std::max(x, -272), x1 = std::min(x + w, 528);
  int y0 = std::max(y, 0), y1 = std::min(y + h, 240);
  if (x0 >= x1 || y0 >= y1) return false;
  PpuOverlayCapture &c = ppu->overlay_capture[index];
  c.x0 = static_cast<int16_t>(x0);
  c.x1 = static_cast<int16_t>(x1);
  c.y0 = static_cast<int16_t>(y0);
  c.y1 = static_cast<int16_t>(y1);
  c.exclusive = flags & 1;
  c.oam_first = 0;
  // Slot 4 captures all 128 OAM entries until PpuSetOverlayOamRange narrows it; the other slots
  // capture none.
  c.oam_count = index == 4 ? 128 : 0;
  return true;
}

bool PpuSetOverlayOamRange(Ppu *ppu, uint8_t first, uint8_t count) {
  if (!ppu || first >= 128 || count == 0 || count > 128 - first) return false;
  PpuOverlayCapture &c = ppu->overlay_capture[4];
  // Slot 4 must already have a rectangle. first = 120 with count = 9 was refused above, since it
  // runs past entry 127.
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return false;
  c.oam_first = first;
  c.oam_count = count;
  return true;
}

void PpuClearOverlayCaptures(Ppu *ppu) {
  if (ppu) memset(ppu->overlay_capture, 0, sizeof(ppu->overlay_capture));
}

void PpuClearOverlayBindings(Ppu *ppu) {
  if (!ppu) return;
  memset(ppu->overlay_surface, 0, sizeof(ppu->overlay_surface));
  memset(ppu->overlay_capture, 0, sizeof(ppu->overlay_capture));
}
