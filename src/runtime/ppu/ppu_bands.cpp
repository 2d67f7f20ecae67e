/*
 * Answers, for one layer on one line, whether the layer has extra columns of its own and which
 * world-mirror or elastic band slot covers it (-1 unless widened). It also pushes a layer's span
 * list outward by its margin gap, first splitting spans at columns 0 and 256 so that only the
 * parts wholly inside the extra columns are shifted.
 */
#include "runtime/ppu/ppu_bands.h"

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_windows.h"

bool PpuWidescreenLayerWidened(const Ppu *ppu, int layer, int line) {
  if (layer < 0 || layer > 3) return false;
  if (!ppu->ws.ws_extra_left && !ppu->ws.ws_extra_right) return false;
  int l, r;
  ppu_layer_extra_columns(ppu, layer, line, 1, 1, &l, &r);
  return l != 0;
}

int PpuWidescreenLayerWorldBandAt(const Ppu *ppu, int layer, int line) {
  if (!PpuWidescreenLayerWidened(ppu, layer, line)) return -1;
  const auto &b = ppu->ws.ws_world_mirror_band;
  // The first matching slot wins. A slot counts only when its row range is non-empty and holds the
  // line, and its world x range is non-empty.
  for (int s = 0; s < 2; s++) {
    if (b.row0[s][layer] < b.row1[s][layer] && b.row0[s][layer] <= line && line < b.row1[s][layer] &&
        b.world_x0[s][layer] < b.world_x1[s][layer])
      return s;
  }
  return -1;
}

int PpuWidescreenLayerElasticBandAt(const Ppu *ppu, int layer, int line) {
  if (!PpuWidescreenLayerWidened(ppu, layer, line)) return -1;
  const auto &b = ppu->ws.ws_elastic_band;
  for (int s = 0; s < 6; s++) {
    if (b.count[s][layer] && b.row0[s][layer] <= line && line < b.row1[s][layer]) return s;
  }
  return -1;
}

static void split_at(SpanList *spans, int k, int at) {
  for (int j = spans->count; j > k; j--) {
    spans->x[j + 1] = spans->x[j];
    spans->shift[j] = spans->shift[j - 1];
  }
  spans->x[k + 1] = static_cast<int16_t>(at);
  // Both halves keep the span's disabled bit: bits above k move up by one.
  uint8_t m = spans->masked;
  // Bit k is copied into bit k + 1: masked 0b0101 split at k = 1 gives low 0b01 and high 0b1000,
  // so 0b1001.
  uint8_t low = static_cast<uint8_t>(m & ((1u << (k + 1)) - 1));
  uint8_t high = static_cast<uint8_t>((m >> k) << (k + 1));
  spans->masked = static_cast<uint8_t>(low | high);
  spans->count++;
}

void PpuApplyMarginGap(const Ppu *ppu, int layer, SpanList *spans) {
  if (layer < 0 || layer > 3) return;
  int gap_l = ppu->ws.ws_margin_gap.left[layer], gap_r = ppu->ws.ws_margin_gap.right[layer];
  if ((!gap_l && !gap_r) || (!ppu->ws.ws_extra_left && !ppu->ws.ws_extra_right)) return;
  for (int k = 0; k < spans->count; k++) {
    if (spans->x[k] < 0 && spans->x[k + 1] > 0) {
      split_at(spans, k, 0);
      break;
    }
  }
  for (int k = 0; k < spans->count; k++) {
    if (spans->x[k] <= 255 && spans->x[k + 1] > 256) {
      split_at(spans, k, 256);
      break;
    }
  }
  for (int k = 0; k < spans->count; k++) {
    // One span [-16, 272) with shift 0 and gaps of 4 and 4 becomes [-16, 0), [0, 256), [256, 272)
    // with shifts -4, 0 and +4.
    if (spans->x[k + 1] <= 0) spans->shift[k] = static_cast<int16_t>(spans->shift[k] - gap_l);
    if (spans->x[k] >= 256) spans->shift[k] = static_cast<int16_t>(spans->shift[k] + gap_r);
  }
}
