; Hi-res pictures at 512 columns. Colours: 0 black, 1 red, 2 green, 3 blue.
; Lines 0-111: BG mode 5, BG1 on both screens. Every map entry is tile 1,
; which in the hi-res modes is 16 columns wide: character 1 (colours 1 and 2
; in turn, red in the even columns) then character 2 (blue). Column c of the
; 512 shows red or green by its parity when c mod 16 < 8, else blue.
; Lines 112-223 (HDMA switches BGMODE, SETINI and TS): mode 1 with pseudo
; hi-res (SETINI bit 3). The main screen shows BG1, whose 8-column tile 1 is
; character 1; the sub screen shows BG2, all character 2. Even columns show
; the sub screen (blue); odd column c shows dot c / 2 of BG1: red when that
; dot is even, else green.
.include "header.inc"
.include "ppu_scene.inc"

.segment "RODATA"
; 4bpp characters: blank, red/green in turn, blue.
chars:
  .res 32, $00
  .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55, $AA, $55, $AA, $55, $AA, $55, $AA, $55
  .res 16, $00
  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
  .res 16, $00
chars_end:
palette:
  .word $0000, $001F, $03E0, $7C00
palette_end:
; HDMA: the first value for lines 0-111, the second from line 112 on.
bgmode_table:
  .byte 112, $05, 1, $01, 0
setini_table:
  .byte 112, $00, 1, $08, 0
ts_table:
  .byte 112, $01, 1, $02, 0

  SCENE_START
  VRAM_COPY chars, $1000, chars_end - chars
  VRAM_FILL $0000, 1024, $0001   ; BG1 map: tile 1 everywhere
  VRAM_FILL $0400, 1024, $0002   ; BG2 map: tile 2 everywhere
  CGRAM_COPY palette, 0, palette_end - palette
  CHECK_VRAM $0010, $0001, 1     ; a map entry
  CHECK_VRAM $1010, $55AA, 2     ; character 1, first row
  CHECK_CGRAM 3, $7C00, 3
  sep #$20
  lda #$05
  sta $2105           ; BGMODE: mode 5 (HDMA takes over from the first line)
  stz $2107           ; BG1 map at $0000
  lda #$04
  sta $2108           ; BG2 map at $0400
  lda #$11
  sta $210B           ; BG1 and BG2 characters at $1000
  lda #$01
  sta $212C           ; TM: BG1
  sta $212D           ; TS: BG1

  ; HDMA channels 0-2, one register each, tables in ROM bank $00.
  stz $4300
  lda #$05
  sta $4301
  ldx #bgmode_table
  stx $4302
  stz $4304
  stz $4310
  lda #$33
  sta $4311
  ldx #setini_table
  stx $4312
  stz $4314
  stz $4320
  lda #$2D
  sta $4321
  ldx #ts_table
  stx $4322
  stz $4324
  lda #$07
  sta $420C

  SHOW_AND_PASS

  SCENE_END

CART_HEADER "CORVANE PPU HIRES", reset, nmi, irq
