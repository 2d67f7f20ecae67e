; Smallest whole-console cartridge: switches to native mode, writes "PASS" to
; the result signature and waits for interrupts forever.
.include "header.inc"
.p816
.smart

.segment "CODE"
reset:
  sei
  clc
  xce
  rep #$30
  ldx #$1FFF
  txs
  sep #$20
  lda #'P'
  sta RESULT_SIG
  lda #'A'
  sta RESULT_SIG+1
  lda #'S'
  sta RESULT_SIG+2
  sta RESULT_SIG+3
  stz RESULT_CHECK
  stz RESULT_CHECK+1
forever:
  wai
  bra forever
nmi:
  rti
irq:
  rti

CART_HEADER "CORVANE SMOKE", reset, nmi, irq
