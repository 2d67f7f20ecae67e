; Never-ending uploads through the picture processor's ports, so that every
; frame boundary falls in the middle of one: the guest sets the VRAM address,
; the CGRAM address and the scroll registers once and then only writes data.
; Each pass of the main loop:
;   - one VRAM word through $2118/$2119 at the running address, and one read
;     through $213A (the prefetch latch, which also moves the address), whose
;     byte is folded into WRAM;
;   - one CGRAM byte through $2122, so the low/high access alternates from
;     one pass to the next and a frame may end between the two halves;
;   - one write to BG1HOFS and one to M7A (the scroll and Mode 7 latches
;     keep the previous byte);
;   - every 32nd pass, a general DMA of 24 bytes to $2118 and 7 bytes to
;     $2122 (an odd count: the access flag flips), and a new VMAIN step
;     (1, 32, 128) that stays until the next one.
; BG1 (Mode 1) shows the tile map at word $0000 with characters at $1000,
; both rewritten all the time, so the picture shows any VRAM or CGRAM that
; went astray. It passes (WRAM verdict) once the first batch has run.
.include "header.inc"
.include "ppu_scene.inc"

COUNTER = $0010       ; 16-bit pass counter
FOLD    = $0012       ; the bytes read through $213A, folded
STEP    = $0014       ; VMAIN of the current stretch

  SCENE_START

  sep #$20
  lda #$01
  sta $2105           ; Mode 1
  stz $2107           ; BG1 tile map at word $0000, 32 x 32
  lda #$01
  sta $210B           ; BG1 characters at word $1000
  lda #$01
  sta $212C           ; BG1 on the main screen
  lda #$80
  sta $2115
  sta STEP
  ldx #$0000
  stx $2116           ; the VRAM address is never set again
  stz $2121           ; nor the CGRAM address
  stx COUNTER
  stz FOLD
  lda #$0F
  sta $2100

again:
  rep #$20
  inc COUNTER
  sep #$20
  lda COUNTER
  sta $2118
  lda COUNTER+1
  eor #$5A
  sta $2119
  lda $213A
  eor FOLD
  sta FOLD
  lda COUNTER
  asl a
  eor COUNTER+1
  sta $2122
  lda COUNTER
  sta $210D
  sta $211B
  lda COUNTER
  and #$1F
  bne again

  ; Every 32nd pass: DMA into VRAM and CGRAM from ROM, and a new step.
  ; The stream has no result to check: reaching this point is the pass.
  ldx #$4150          ; "PA"
  stx RESULT_SIG
  ldx #$5353          ; "SS"
  stx RESULT_SIG+2
  ldx #$0000
  stx RESULT_CHECK
  lda #$01
  sta $4300           ; mode 1: $2118, $2119
  lda #$18
  sta $4301
  ldx #.loword(tiles)
  stx $4302
  lda #^tiles
  sta $4304
  ldx #24
  stx $4305
  lda #$01
  sta $420B
  stz $4300           ; mode 0: $2122 only
  lda #$22
  sta $4301
  ldx #.loword(colours)
  stx $4302
  lda #^colours
  sta $4304
  ldx #7
  stx $4305
  lda #$01
  sta $420B

  lda STEP
  inc a
  cmp #$83
  bcc :+
  lda #$80
: sta STEP
  sta $2115
  jmp again

nmi:
  rti
irq:
  rti

  VERDICT_ROUTINES

tiles:
  .byte $11, $22, $33, $44, $55, $66, $77, $88, $99, $AA, $BB, $CC
  .byte $0F, $1E, $2D, $3C, $4B, $5A, $69, $78, $87, $96, $A5, $B4
colours:
  .byte $1F, $00, $E0, $03, $00, $7C, $FF

CART_HEADER "CORVANE PORT STREAM", reset, nmi, irq
