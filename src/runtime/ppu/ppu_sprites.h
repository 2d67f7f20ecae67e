// Sprites of the scanline renderer: the widescreen sprite history, sprite
// evaluation with the range and time limits, sprite drawing into the sprite
// line, extra objects, and the merge of the sprite line into a screen line.
#pragma once
#include <cstdint>

struct Ppu;
struct PpuExtraObject;

// Square sprite sizes by OBSEL bits 5-7: [size mode][0 small, 1 large].
extern const uint8_t kPpuSpriteSizes[8][2];

// Snapshots the sprite history at the first line of a frame.
void ppu_sprites_update_history(Ppu *ppu, int line);
// Evaluates and draws the sprites of the line into the sprite line; returns
// true when a sliver was drawn or the time limit struck. With `draw` false
// the line is left as it is (unless an overlay captures the sprites or extra
// objects are ranked against them) while the range and time flags and the
// result come out the same: for a line where nothing reads the sprite line.
bool ppu_evaluateSprites(Ppu *ppu, int line, bool draw = true);
// Puts kPpuBackdrop back into every obj_line entry a writer may have changed
// since the last call (the whole line the first time after a reset).
void ppu_sprites_clear_line(Ppu *ppu);
// Notes that obj_line entries [lo, hi) may have been changed.
void ppu_sprites_note_drawn(Ppu *ppu, int lo, int hi);

void PpuDrawSprites(Ppu *ppu, int line, int screen, int copy);
void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, int count);
bool PpuComposeExtraObjects(const PpuExtraObject *objects, int count, int line, int first_column, int columns,
                            int first_sprite, uint16_t *pixel_line, uint16_t *colour_line, uint64_t *keys);
// The first sprite of evaluation (priority rotation).
int ppu_first_sprite(const Ppu *ppu);
// True on lines where the HUD sprite ranges are moved into the extra columns.
bool ppu_hud_sprite_line(const Ppu *ppu, int line);
// The debug layer mask: bits 0-3 BG1-BG4, bit 4 sprites (all on by default).
extern uint8_t g_snes_ppu_dbg_layer_mask;
