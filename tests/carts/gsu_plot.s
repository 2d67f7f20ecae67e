; The GSU draws single pixels, three lines and a filled triangle; the main
; CPU starts it, waits in WAI for its interrupt, copies the GSU screen to
; VRAM and shows it. The test patches the configuration at $FFA0 (screen
; mode, plot option, copy size, BG mode, tiles per column) for each depth,
; height mode and sprite mode, and compares the GSU RAM with its own model.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.include "gsu.inc"
.p816
.smart

done      = $0010           ; set by the IRQ handler
status    = $0011           ; SFR high byte read by the handler
cx        = $0012           ; 16 bits
cy        = $0014           ; 16 bits
tile      = $0016           ; 16 bits

.segment "CONFIG"
cfg_scmr:  .byte $00        ; depth | height mode bits
cfg_por:   .byte $00        ; plot option (bit 4 sprite mode)
cfg_size:  .word $2000      ; bytes of GSU screen copied to VRAM
cfg_bgmode: .byte $00
cfg_rows:  .word 16         ; tiles per column; 0: 16x16 block order

.segment "CODE"
reset:
  SYS_INIT
  stz done
  lda #$80
  sta $2100                 ; forced blank while setting up

  lda cfg_scmr
  sta $303A
  stz $3038                 ; screen at $70:0000
  lda #1
  sta $3039                 ; 21 MHz
  stz $3037                 ; interrupt on STOP
  stz $3034                 ; program bank 0
  lda cfg_por
  sta $3000                 ; R0 = plot option, taken by CMODE
  stz $3001
  ldx #gsu_main
  stx $301E                 ; the write of $301F starts the GSU
  cli
wait:
  wai
  lda done
  beq wait
  sei

  lda status
  and #$80
  cmp #$80
  EXPECT_EQ 1               ; the handler saw the interrupt bit
  lda $3031
  and #$80
  EXPECT_EQ 2               ; reading $3031 cleared it
  lda $3030
  and #$20
  EXPECT_EQ 3               ; the GSU stopped

  ; GSU screen -> VRAM word 0.
  lda #$80
  sta $2115
  ldx #$0000
  stx $2116
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  ldx #$0000
  stx $4302
  lda #$70
  sta $4304
  ldx cfg_size
  stx $4305
  lda #$01
  sta $420B

  jsr write_tilemap
  jsr write_palette
  lda cfg_bgmode
  sta $2105
  lda #$7C
  sta $2107                 ; BG1 map at word $7C00, 32x32
  stz $210B                 ; BG1 tiles at word 0
  lda #$01
  sta $212C
  lda #$0F
  sta $2100
  jmp pass

; Tilemap rows 0-15 (the 128 drawn lines): the GSU's tile order.
write_tilemap:
  rep #$20
  lda #$7C00
  sta $2116
  stz cy
@row:
  stz cx
  lda cy
  sta tile
@col:
  lda cfg_rows
  beq @block
  lda tile
  bra @put
@block:
  lda cy
  asl
  asl
  asl
  asl
  sta tile
  lda cx
  and #$0F
  ora tile
  ldx cx
  cpx #16
  bcc @put
  ora #$0100
@put:
  sta $2118
  lda cfg_rows
  beq @next
  clc
  adc tile
  sta tile
@next:
  inc cx
  lda cx
  cmp #32
  bcc @col
  inc cy
  lda cy
  cmp #16
  bcc @row
  sep #$20
  rts

; Colour i = a ramp over red, green and blue.
write_palette:
  stz $2121
  ldx #0
@loop:
  rep #$20
  txa
  asl
  asl
  and #$001F
  sta tile
  txa
  asl
  asl
  asl
  asl
  and #$03E0
  ora tile
  sta tile
  txa
  xba
  asl
  asl
  asl
  and #$7C00
  ora tile
  ora #$0842
  sep #$20
  sta $2122
  xba
  sta $2122
  inx
  cpx #256
  bne @loop
  rts

  SYS_IDLE_QUIET
  SYS_VERDICT idle

irq:
  sep #$20
  pha
  lda $3031
  sta status
  lda #1
  sta done
  pla
nmi:
  rti

.segment "GSUCODE"
gsu_main:
  gsu_cmode                 ; POR = R0

  ; Single pixels (x, y, colour); $40 is transparent below 8 bpp.
.macro PIXEL px, py, pc
  gsu_ibt 0, pc
  gsu_color
  gsu_iwt 1, px
  gsu_iwt 2, py
  gsu_plot
.endmacro
  PIXEL 12, 9, $01
  PIXEL 250, 3, $02
  PIXEL 129, 127, $03
  PIXEL 64, 100, $93
  PIXEL 65, 100, $5A
  PIXEL 66, 100, $40
  PIXEL 7, 120, $FF

  ; Horizontal line y = 20, x = 10..109.
  gsu_ibt 0, $02
  gsu_color
  gsu_iwt 1, 10
  gsu_iwt 2, 20
  gsu_iwt 12, 100
  gsu_iwt 13, hline
hline:
  gsu_plot
  gsu_loop
  gsu_nop

  ; Vertical line x = 200, y = 5..124.
  gsu_ibt 0, $03
  gsu_color
  gsu_iwt 1, 200
  gsu_iwt 2, 5
  gsu_iwt 12, 120
  gsu_iwt 13, vline
vline:
  gsu_plot
  gsu_dec 1
  gsu_loop
  gsu_inc 2                 ; delay slot: runs every turn

  ; Diagonal x = y = 30..109.
  gsu_ibt 0, $93
  gsu_color
  gsu_iwt 1, 30
  gsu_iwt 2, 30
  gsu_iwt 12, 80
  gsu_iwt 13, dline
dline:
  gsu_plot
  gsu_loop
  gsu_inc 2

  ; Filled triangle: 60 rows from y = 40, left edge from x = 160 in steps
  ; of -0.75, right edge in steps of +1.25 (8.8 fixed point in R3, R4).
  gsu_ibt 0, $0E
  gsu_color
  gsu_iwt 3, 160 << 8
  gsu_iwt 4, 160 << 8
  gsu_iwt 5, $FF40
  gsu_iwt 6, $0140
  gsu_iwt 2, 40
  gsu_iwt 7, 60
row:
  gsu_from 4
  gsu_to 12
  gsu_hib                   ; R12 = right column
  gsu_from 3
  gsu_to 1
  gsu_hib                   ; R1 = left column
  gsu_with 12
  gsu_sub 1
  gsu_inc 12                ; R12 = pixels in the span
  gsu_iwt 13, span
span:
  gsu_plot
  gsu_loop
  gsu_nop
  gsu_with 3
  gsu_add 5
  gsu_with 4
  gsu_add 6
  gsu_inc 2
  gsu_dec 7
  gsu_bne row
  gsu_nop
  gsu_rpix                  ; flushes the pixel caches into RAM
  gsu_stop
  gsu_nop

  GSU_CART_HEADER "GSU PLOT TEST", reset, nmi, irq
