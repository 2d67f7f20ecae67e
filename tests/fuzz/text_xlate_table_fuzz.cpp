// The translation table reader on a file written from the input, then one
// frame step over small stand-in memories (cartridge image, work RAM, VRAM).
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/text_xlate.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"

// The engine reads these runtime globals; the fuzz program has no runtime.
Snes *g_snes = nullptr;
Ppu *g_ppu = nullptr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/corvane-xlate-fuzz-%d.toml", (int)getpid());
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  static uint8_t rom[4096], wram[0x20000];
  static Cart cart;
  static Snes snes;
  static Ppu *ppu = static_cast<Ppu *>(calloc(1, sizeof(Ppu)));
  cart.rom = rom;
  cart.rom_size = cart.rom_image_size = sizeof rom;
  snes.cart = &cart;
  snes.ram = wram;
  g_snes = &snes;
  g_ppu = ppu;
  for (const char *lang : {"es", "de", "off"}) {
    if (snes_text_xlate_init_c(path, lang)) {
      snes_text_xlate_on_frame_c();
      snes_text_xlate_on_vram_write_c(0);
      snes_text_xlate_on_frame_c();
    }
  }
  char out[256];
  snes_text_xlate_debug_json_c("stats", out, sizeof out);
  snes_text_xlate_shutdown_c();
  return 0;
}
