; The main CPU starts the SA-1 and both exchange messages and interrupts: the
; SA-1 enables its I-RAM and BW-RAM, runs the math unit and a DMA from ROM,
; writes BW-RAM through both of its views and tells the main CPU by IRQ; the
; main CPU checks all of it, sends the SA-1 an NMI and an IRQ with a
; message, and waits for the answer.
; The first ROM byte picks what happens after the verdict (a benchmark
; patches it): 0 the SA-1 sleeps in WAI, 1 it keeps computing, 2 the main
; CPU holds it in reset.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number; $0010
; the last message from the SA-1, $0011 the IRQs it sent.
.include "header.inc"
.include "board_header.inc"
.include "sys_verdict.inc"
.p816
.smart

MSG    = $0010
IRQS   = $0011
; SA-1 I-RAM, as the SA-1 addresses it ($0000) and the main CPU ($3000)
S_PRODUCT  = $0040
S_QUOTIENT = $0044
S_REMAIN   = $0046
S_FROMCPU  = $0048
S_NMIS     = $004A
S_BUSY     = $004C
S_DMA      = $0100

.macro WAIT_BYTE num, addr, value
  .local loop, ok
  ldy #$0000
loop:
  lda addr
  cmp #value
  beq ok
  dey
  bne loop
  ldx #num
  jmp fail
ok:
.endmacro

.macro CHECK_BYTE num, addr, value
  lda addr
  cmp #value
  EXPECT_EQ num
.endmacro

.segment "CODE"
end_mode:
  .byte 0

reset:
  SYS_INIT
  rep #$20
  lda #sa1_reset
  sta $2203
  lda #sa1_nmi
  sta $2205
  lda #sa1_irq
  sta $2207
  sep #$20
  lda #$80
  sta $2201                      ; SA-1 IRQs reach the main CPU
  stz $2224                      ; BW-RAM window: bank 0
  stz MSG
  stz IRQS
  cli
  stz $2200                      ; start the SA-1

  WAIT_BYTE 1, MSG, 1
  CHECK_BYTE 2, IRQS, 1
  ; 1234 x -56 = -69104
  CHECK_BYTE 3, $3000 + S_PRODUCT, $10
  CHECK_BYTE 4, $3000 + S_PRODUCT + 1, $F2
  CHECK_BYTE 5, $3000 + S_PRODUCT + 2, $FE
  CHECK_BYTE 6, $3000 + S_PRODUCT + 3, $FF
  ; -1000 / 7: quotient -143, remainder 1
  CHECK_BYTE 7, $3000 + S_QUOTIENT, $71
  CHECK_BYTE 8, $3000 + S_QUOTIENT + 1, $FF
  CHECK_BYTE 9, $3000 + S_REMAIN, $01
  ; the DMA copied the table
  ldx #$0000
: lda $3000 + S_DMA, x
  cmp dma_table, x
  beq :+
  ldx #10
  jmp fail
: inx
  cpx #16
  bne :--
  ; BW-RAM written through the linear bank and the window
  CHECK_BYTE 11, $400123, $5A
  CHECK_BYTE 12, $6124, $A5
  CHECK_BYTE 13, $400124, $A5
  ; the main CPU may not write the SA-1's I-RAM without its enables
  lda #$77
  sta $3000 + S_BUSY
  CHECK_BYTE 14, $3000 + S_BUSY, $00

  lda #$10                       ; NMI to the SA-1
  sta $2200
  WAIT_BYTE 15, $3000 + S_NMIS, 1
  lda #$82                       ; IRQ to the SA-1 with message 2
  sta $2200
  WAIT_BYTE 16, MSG, 3
  CHECK_BYTE 17, IRQS, 2
  CHECK_BYTE 18, $3000 + S_FROMCPU, 2
  CHECK_BYTE 19, $3000 + S_NMIS, 1
  jmp pass

after:
  lda end_mode
  cmp #2
  bne forever
  lda #$20                       ; hold the SA-1 in reset
  sta $2200
forever:
  wai
  bra forever

  SYS_VERDICT after

irq:
  sep #$20
  pha
  lda $2300
  and #$0F
  sta MSG
  inc IRQS
  lda #$80
  sta $2202                      ; acknowledge
  pla
  rti
nmi:
  rti

dma_table:
  .byte $11, $22, $33, $44, $55, $66, $77, $88, $99, $AA, $BB, $CC, $DD, $EE, $F0, $0F

; ---- SA-1 program ----
sa1_reset:
  clc
  xce
  rep #$10
  sep #$20
  ldx #$07FF
  txs
  lda #$FF
  sta $222A                      ; I-RAM writes (the stack lives there)
  lda #$80
  sta $2227                      ; BW-RAM writes
  lda #$90
  sta $220A                      ; IRQ from the main CPU and NMI
  stz S_FROMCPU
  stz S_NMIS
  cli
  ; multiply
  stz $2250
  rep #$20
  lda #1234
  sta $2251
  lda #.loword(-56)
  sta $2253
  lda $2306
  sta S_PRODUCT
  lda $2308
  sta S_PRODUCT + 2
  ; divide
  sep #$20
  lda #$01
  sta $2250
  rep #$20
  lda #.loword(-1000)
  sta $2251
  lda #7
  sta $2253
  lda $2306
  sta S_QUOTIENT
  lda $2308
  sta S_REMAIN
  ; DMA from ROM to I-RAM
  sep #$20
  lda #$80
  sta $2230
  rep #$20
  lda #dma_table
  sta $2232
  lda #16
  sta $2238
  sep #$20
  stz $2234
  rep #$20
  lda #S_DMA
  sta $2235                      ; the middle byte starts it
  sep #$20
  ; BW-RAM, linear and through the window
  lda #$5A
  sta $400123
  stz $2225
  lda #$A5
  sta $6124
  lda #$81                       ; message 1 and an IRQ to the main CPU
  sta $2209
: lda S_FROMCPU
  beq :-
  lda #$83
  sta $2209
  lda end_mode
  cmp #1
  beq busy
sleep:
  wai
  bra sleep
busy:
  rep #$20
: inc S_BUSY
  lda S_BUSY
  sta $2251
  sta $2253
  ldx #$0000
: sta $400200, x
  inx
  inx
  cpx #$0040
  bne :-
  bra :--

sa1_irq:
  sep #$20
  pha
  lda $2301
  and #$0F
  sta S_FROMCPU
  lda #$80
  sta $220B
  pla
  rti
sa1_nmi:
  sep #$20
  pha
  inc S_NMIS
  lda #$10
  sta $220B
  pla
  rti

BOARD_HEADER "CORVANE SA1 MESSAGES", $23, $35, $05, reset, nmi, irq
