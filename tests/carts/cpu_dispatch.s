; Guest code for the compiled-replacement tests: every frame the main loop
; calls routines of the shapes compiled code has to cope with, and the tests
; run it once interpreted and once with hand-written compiled bodies for some
; of the routines, expecting the same WRAM, picture and sound every frame:
;   inl2 / inl1   a JSR with two and a JSL with one inline argument byte after it
;   jt_dispatch   a jump table (one target, jt2, has no compiled body)
;   $7E:2000      a routine copied to WRAM and called there; at frame 40 the
;                 cartridge rewrites one of its bytes
;   gp_*          gp_inner drops its own return address and returns to its
;                 grandparent
;   sk_*          sk_d drops two return addresses and returns three levels up
;   uw_*          uw_c jumps through a vector to uw_target (no compiled body)
; Callers assume nothing about registers or flags after a call.
; The routines sit at fixed addresses (the .res padding below), which the
; compiled bodies' tables name.
; No verdict: the tests compare the two runs.
.include "header.inc"
.p816
.smart

ACC      = $0010            ; 2 bytes: sums of the JSR inline bytes
LONGACC  = $0012            ; sum of the JSL inline bytes
JTSUM    = $0014            ; 2 bytes: jump-table results
WRAMCNT  = $0016            ; counter of the WRAM routine
GPCNT    = $0018            ; 2 bytes
SKCNT    = $001A            ; 2 bytes
UWCNT    = $001C            ; 2 bytes
FRAME    = $001E            ; 2 bytes: main-loop passes
NMICNT   = $0020

.segment "CODE"
.org $8000
reset:
  sei
  clc
  xce
  rep #$38
  ldx #$1FFF
  txs
  lda #$0000
  tcd
  sep #$20
  pha
  plb
  ldx #$0000
clear:
  stz $00,x
  inx
  cpx #$0040
  bne clear
  ldx #$0000
copy:
  lda wram_src,x
  sta f:$7E2000,x
  inx
  cpx #(wram_src_end - wram_src)
  bne copy
  lda #$0F
  sta $2100                 ; screen on, full brightness
  lda #$80
  sta $4200                 ; NMI on
main:
  wai
  jsr frame_work
  bra main

frame_work:
  rep #$20
  inc FRAME
  sep #$20
  jsr inl2
  .byte $03, $05
  jsl inl1
  .byte $07
  jsr inl2
  .byte $11, $00
  lda FRAME
  jsr jt_dispatch
  jsl $7E2000
  jsr gp_outer
  jsr sk_a
  jsr uw_a
  lda FRAME
  cmp #40
  bne colour
  lda #$05
  sta f:$7E2004             ; the WRAM routine now adds 5
colour:
  stz $2121
  lda ACC
  eor WRAMCNT
  sta $2122
  lda JTSUM
  eor SKCNT
  and #$7F
  sta $2122
  rts

nmi:
  bit $4210
  inc NMICNT
  rti
irq:
  rti

wram_src:                   ; runs at $7E:2000
  lda WRAMCNT
  clc
  adc #$02                  ; the operand is the byte at $7E:2004
  sta WRAMCNT
  rtl
wram_src_end:

; ---- Inline arguments.
  .res $8400 - *, $EA
inl2:                       ; $8400: JSR inl2 / .byte lo, hi
  rep #$20
  lda 1,s                   ; the JSR's last byte
  tax
  sep #$20
  lda a:1,x
  clc
  adc ACC
  sta ACC
  lda a:2,x
  clc
  adc ACC+1
  sta ACC+1
  rep #$20
  txa
  clc
  adc #$0002
  sta 1,s                   ; return past the two bytes
  sep #$20
  rts

  .res $8440 - *, $EA
inl1:                       ; $8440: JSL inl1 / .byte n
  rep #$20
  lda 1,s
  tax
  inc a
  sta 1,s                   ; return past the byte
  sep #$20
  lda a:1,x
  clc
  adc LONGACC
  sta LONGACC
  rtl

; ---- Jump table.
  .res $8480 - *, $EA
jt_dispatch:                ; $8480: A = index (low two bits)
  rep #$20
  and #$0003
  asl a
  tax
  sep #$20
  jmp (jt_table,x)          ; $8489
  .res $8490 - *, $EA
jt_table:
  .word jt0, jt1, jt2, jt3
  .res $84A0 - *, $EA
jt0:
  lda JTSUM
  clc
  adc #$01
  sta JTSUM
  rts
  .res $84B0 - *, $EA
jt1:
  lda JTSUM
  clc
  adc #$02
  sta JTSUM
  rts
  .res $84C0 - *, $EA
jt2:                        ; no compiled body
  lda JTSUM+1
  clc
  adc #$01
  sta JTSUM+1
  rts
  .res $84D0 - *, $EA
jt3:
  lda JTSUM
  eor #$FF
  sta JTSUM
  rts

; ---- A return to the grandparent.
  .res $8500 - *, $EA
gp_outer:                   ; $8500
  jsr gp_mid
  inc GPCNT                 ; gp_inner returns here
  rts
  .res $8520 - *, $EA
gp_mid:                     ; $8520
  jsr gp_inner
  lda #$EE                  ; never reached
  sta GPCNT+1
  rts
  .res $8540 - *, $EA
gp_inner:                   ; $8540, no compiled body
  pla
  pla                       ; drop the return into gp_mid
  lda GPCNT
  clc
  adc #$03
  sta GPCNT
  rts

; ---- A return three levels up.
  .res $8600 - *, $EA
sk_a:
  jsr sk_b
  inc SKCNT                 ; sk_d returns here
  rts
  .res $8620 - *, $EA
sk_b:
  jsr sk_c
  lda #$E1                  ; never reached
  sta SKCNT+1
  rts
  .res $8640 - *, $EA
sk_c:
  jsr sk_d
  lda #$E2                  ; never reached
  sta SKCNT+1
  rts
  .res $8660 - *, $EA
sk_d:
  pla
  pla                       ; the return into sk_c
  pla
  pla                       ; the return into sk_b
  lda SKCNT
  clc
  adc #$05
  sta SKCNT
  rts                       ; into sk_a

; ---- An indirect jump to a routine without a compiled body.
  .res $8700 - *, $EA
uw_a:
  jsr uw_b
  inc UWCNT
  rts
  .res $8720 - *, $EA
uw_b:
  jsr uw_c
  lda UWCNT+1
  clc
  adc #$10
  sta UWCNT+1
  rts
  .res $8740 - *, $EA
uw_c:
  ldx #$0000
  jmp (uw_vector,x)         ; $8743
  .res $8750 - *, $EA
uw_vector:
  .word uw_target
  .res $8760 - *, $EA
uw_target:                  ; no compiled body
  lda UWCNT+1
  clc
  adc #$01
  sta UWCNT+1
  rts

CART_HEADER "CORVANE DISPATCH", reset, nmi, irq
