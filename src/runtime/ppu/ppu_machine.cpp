/*
 * Thin accessors over the machine's global state for the picture processor. With no system record,
 * the PPU reads as null and the beam as 0, 0. Each VRAM write goes to the text translation service
 * and then to the widescreen shadow.
 */
#include "runtime/ppu/ppu_machine.h"

#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ws_shadow.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/snes.h"

uint32_t ppu_machine_frame_counter() { return snes_frame_counter; }

Ppu *ppu_machine_system_ppu() { return g_snes ? g_snes->ppu : nullptr; }

bool ppu_machine_is_system_ppu(const Ppu *ppu) { return ppu && g_snes && g_snes->ppu == ppu; }

void ppu_machine_beam(uint16_t *h_pos, uint16_t *v_pos) {
  *h_pos = g_snes ? g_snes->h_pos : 0;
  *v_pos = g_snes ? g_snes->v_pos : 0;
}

uint8_t ppu_machine_last_hdmaen() { return g_corvane_last_hdmaen; }

void ppu_machine_vram_written(uint16_t word_address, uint16_t new_word) {
  g_rtl_content.text_xlate_on_vram_write(word_address);
  WsShadowOnVramWrite(word_address, new_word);
}

bool ppu_machine_vram_followed() {
  const RtlContentServices &c = g_rtl_content;
  // A service without a follows hook counts as always following, so writes must then be reported.
  return !c.text_xlate_follows_vram || c.text_xlate_follows_vram() || WsShadowFollowsVram();
}

bool ppu_machine_vram_followed_in(uint16_t first, uint32_t words) {
  const RtlContentServices &c = g_rtl_content;
  return !c.text_xlate_follows_vram || c.text_xlate_follows_vram() || WsShadowFollowsVramWords(first, words);
}
