; A sprite and BG1 moving a few pixels every frame, for the motion
; presenter. Mode 1, BG1 and sprites on. Character 1 is a solid 8x8 block of
; colour 1: BG1's map holds it once, at map cell (0, 0) with palette 0
; (green, CGRAM 1), the rest of the 32x32 map is character 0 (transparent,
; so the blue backdrop shows). Sprite 0 is character 1 with sprite palette 0
; (red, CGRAM 129) at priority 3; sprite 1, its twin (the same character
; and attributes), stands still where WRAM says, hidden below the picture
; unless a test moves it; the other 126 sprites are hidden. Every NMI each position adds its step, then sprite 0 and the BG1
; scrolls are written. Positions and steps live in WRAM, so a test can
; change them between frames:
;   $0010 sprite x (9 bits used)   $0018 its step   (default 40, +4)
;   $0012 sprite y (8 bits used)   $001A its step   (default 120, -2)
;   $0014 BG1HOFS (10 bits used)   $001C its step   (default 0, -4)
;   $0016 BG1VOFS (10 bits used)   $001E its step   (default 0, -2)
;   $0022 twin x (9 bits used)     $0024 twin y (8 bits; default 240)
; The map cell (0, 0) thus shows at screen ((-HOFS) & 255, (-VOFS) & 255).
.include "header.inc"
.include "ppu_scene.inc"

SPR_X   = $0010
SPR_Y   = $0012
BG_H    = $0014
BG_V    = $0016
STEP_X  = $0018
STEP_Y  = $001A
STEP_H  = $001C
STEP_V  = $001E
FRAMES  = $0020
TWIN_X  = $0022
TWIN_Y  = $0024
TEMP    = $0026

  SCENE_START

  ; Character 0 transparent, character 1 solid colour 1 (plane 0 set).
  VRAM_FILL $0000, 16, $0000
  VRAM_FILL $0010, 8, $00FF
  VRAM_FILL $0018, 8, $0000
  ; BG1 map at word $1000: all character 0 but cell (0, 0).
  VRAM_FILL $1000, 1024, $0000
  VRAM_FILL $1000, 1, $0001

  CGRAM_COPY colours, 0, 4
  CGRAM_COPY sprite_colours, 128, 4

  ; Every sprite hidden (y 240, character 0), the high table cleared.
  sep #$20
  stz $2102
  stz $2103
  ldx #$0000
oam_low:
  stz $2104
  lda #240
  sta $2104
  stz $2104
  stz $2104
  inx
  cpx #128
  bne oam_low
  ldx #$0000
oam_high:
  stz $2104
  inx
  cpx #32
  bne oam_high

  sep #$20
  lda #$01
  sta $2105           ; mode 1
  lda #$10
  sta $2107           ; BG1 map at $1000, 32x32
  stz $210B           ; BG1 characters at 0
  stz $2101           ; sprites 8x8/16x16, characters at 0
  lda #$11
  sta $212C           ; BG1 and sprites on the main screen
  rep #$20
  lda #40
  sta SPR_X
  lda #120
  sta SPR_Y
  stz BG_H
  stz BG_V
  lda #4
  sta STEP_X
  lda #$FFFE
  sta STEP_Y
  lda #$FFFC
  sta STEP_H
  lda #$FFFE
  sta STEP_V
  stz FRAMES
  stz TWIN_X
  lda #240
  sta TWIN_Y
  jsr show
  SHOW_AND_RUN_ON_NMI

nmi:
  rep #$30
  pha
  sep #$20
  lda $4210
  rep #$20
  lda SPR_X
  clc
  adc STEP_X
  and #$01FF
  sta SPR_X
  lda SPR_Y
  clc
  adc STEP_Y
  and #$00FF
  sta SPR_Y
  lda BG_H
  clc
  adc STEP_H
  and #$03FF
  sta BG_H
  lda BG_V
  clc
  adc STEP_V
  and #$03FF
  sta BG_V
  jsr show
  rep #$20
  inc FRAMES
  pla
  rti
irq:
  rti

; Sprite 0 and the BG1 scrolls from WRAM (16-bit A on entry).
show:
  sep #$20
  stz $2102
  stz $2103
  lda SPR_X
  sta $2104
  lda SPR_Y
  sta $2104
  lda #$01
  sta $2104           ; character 1
  lda #$30
  sta $2104           ; priority 3, palette 0
  lda TWIN_X
  sta $2104
  lda TWIN_Y
  sta $2104
  lda #$01
  sta $2104
  lda #$30
  sta $2104
  stz $2102
  lda #$01
  sta $2103           ; the high table
  lda TWIN_X+1
  and #$01
  asl
  asl
  sta TEMP
  lda SPR_X+1
  and #$01
  ora TEMP
  sta $2104           ; x bit 8 of sprites 0 and 1, both small
  lda BG_H
  sta $210D
  lda BG_H+1
  sta $210D
  lda BG_V
  sta $210E
  lda BG_V+1
  sta $210E
  rts

colours:
  .word $7C00, $03E0   ; backdrop blue, BG green
sprite_colours:
  .word $0000, $001F   ; sprite colour 1 red

  VERDICT_ROUTINES

CART_HEADER "CORVANE PPU MOTION", reset, nmi, irq
