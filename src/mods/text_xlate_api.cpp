#include "mods/text_xlate_api.h"

// The part of the translation engine's state the VRAM hook touches. Nothing
// in this edition loads a table, so the hook stays a no-op until the engine
// that reads tables takes this record over.
static struct {
  bool table_loaded;
  bool vram_dirty;
} s_xlate;

void snes_text_xlate_on_vram_write_c(uint32_t) {
  // Any VRAM change may undo a translated tile, so the next frame step looks at
  // VRAM again; the address alone does not tell which runs it touched.
  if (s_xlate.table_loaded) s_xlate.vram_dirty = true;
}
