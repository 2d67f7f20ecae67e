// The options panel's placement and its two-line help text, for the layer
// hook and its tests.
#pragma once
#include "title/rp_canvas.h"

struct KroPanelGeometry {
  float s;         // scale of every size in the design
  int x, y, w, h;  // the panel in output pixels
};

KroPanelGeometry kro_panel_geometry(int output_w, int output_h);
void kro_wrap_text(RpCanvas *c, float size, float x, float y, float max_w, const char *text);
// The first connected gamepad's family for the button hints: 0 Xbox (also
// with no pad), 1 Nintendo Switch, 2 PlayStation.
int kro_gamepad_family(void);
