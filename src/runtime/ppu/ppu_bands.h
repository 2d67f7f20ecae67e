// Lookups on the widescreen band tables that the background drawers and the
// window stage apply while drawing a line.
#pragma once

struct Ppu;
struct SpanList;

// True when the layer takes extra columns of its own on the line.
bool PpuWidescreenLayerWidened(const Ppu *ppu, int layer, int line);
// World-mirror slot (0 or 1) that applies to the layer on the line, or -1.
int PpuWidescreenLayerWorldBandAt(const Ppu *ppu, int layer, int line);
// Elastic slot (0..5) that applies to the layer on the line, or -1.
int PpuWidescreenLayerElasticBandAt(const Ppu *ppu, int layer, int line);
// Pushes the layer's extension in the extra columns outward by its margin gap.
void PpuApplyMarginGap(const Ppu *ppu, int layer, SpanList *spans);
