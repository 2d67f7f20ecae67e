; HDMA switched off in the middle of the frame and on again in the vertical
; blank. Channel 0 rewrites CGRAM colour 0 (the backdrop, the whole picture)
; on every line, with the colour of line r being red r & 31, green
; (r >> 3) & 31, blue (r >> 1) & 31, as in ppu_hdma_gradient. Each frame the
; main loop writes HDMAEN = 0 on line 150 and HDMAEN = 1 on line 230, so the
; top of the picture is the gradient and from the switch down every line keeps
; the last colour sent.
.include "header.inc"
.include "ppu_scene.inc"
.include "ppu_hdma.inc"

CG_TABLE = $0400      ; 2 x (1 + 112 x 4) + 1 bytes
TEMP     = $0020

  SCENE_START

  ; Channel 0 table: CGADD 0 twice, then the colour, low byte first.
  CG_GRADIENT_TABLE CG_TABLE, TEMP

  sep #$20
  stz $212C           ; no layer on the main screen
  CG_GRADIENT_CHANNEL0 CG_TABLE
  lda #$01
  sta $420C
  SHOW_AND_PASS

frame:
  WAIT_LINE 150
  stz $420C
  WAIT_LINE 230
  lda #$01
  sta $420C
  bra frame

nmi:
  rti
irq:
  rti

  VERDICT_ROUTINES

CART_HEADER "CORVANE PPU HDMA HALF", reset, nmi, irq
