; An interlaced hi-res picture: 512 columns by 448 rows from two fields.
; Colours: 0 black, 1 red, 2 green, 3 blue, 4 white. BG mode 5 with SETINI
; bit 0, BG1 on both screens, every map entry tile 1: 16 columns wide,
; character 1 then character 2. In the even rows of the 448 (the rows of the
; field $213F reports odd) character 1 shows red and green in turn (red in
; the even columns) and character 2 white; in the odd rows character 1 shows
; blue and character 2 nothing (the black backdrop). So row r, column c:
;   r even: c mod 16 < 8 ? (c even ? red : green) : white
;   r odd:  c mod 16 < 8 ? blue : black
.include "header.inc"
.include "ppu_scene.inc"

.segment "RODATA"
; 4bpp characters: blank, then two whose even and odd rows differ.
chars:
  .res 32, $00
  .byte $AA, $55, $FF, $FF, $AA, $55, $FF, $FF, $AA, $55, $FF, $FF, $AA, $55, $FF, $FF
  .res 16, $00
  .byte $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00, $00
  .byte $FF, $00, $00, $00, $FF, $00, $00, $00, $FF, $00, $00, $00, $FF, $00, $00, $00
chars_end:
palette:
  .word $0000, $001F, $03E0, $7C00, $7FFF
palette_end:

  SCENE_START
  VRAM_COPY chars, $1000, chars_end - chars
  VRAM_FILL $0000, 1024, $0001   ; BG1 map: tile 1 everywhere
  CGRAM_COPY palette, 0, palette_end - palette
  CHECK_VRAM $1011, $FFFF, 1     ; character 1, second row
  CHECK_VRAM $1028, $00FF, 2     ; character 2, first row, planes 2 and 3
  CHECK_CGRAM 4, $7FFF, 3
  sep #$20
  lda #$05
  sta $2105           ; BGMODE: mode 5
  stz $2107           ; BG1 map at $0000
  lda #$01
  sta $210B           ; BG1 characters at $1000
  sta $212C           ; TM: BG1
  sta $212D           ; TS: BG1
  sta $2133           ; SETINI: interlace
  SHOW_AND_PASS

  SCENE_END

CART_HEADER "CORVANE PPU INTERLACE", reset, nmi, irq
