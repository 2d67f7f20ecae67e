; The WRAM port: $2181-$2183 set a 17-bit address, $2180 writes and reads
; WRAM there and steps the address, wrapping from $1FFFF to 0.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.p816
.smart

.macro SET_PORT addr17
  lda #<(addr17)
  sta $2181
  lda #>(addr17)
  sta $2182
  lda #^(addr17)
  sta $2183
.endmacro

.macro CHECK_LONG num, addr, value
  .local ok
  lda f:addr
  cmp #value
  beq ok
  ldx #num
  jmp fail
ok:
.endmacro

.macro CHECK_PORT num, value
  .local ok
  lda $2180
  cmp #value
  beq ok
  ldx #num
  jmp fail
ok:
.endmacro

.segment "CODE"
reset:
  sei
  clc
  xce
  rep #$10
  sep #$20
  ldx #$1FFF
  txs
  stz $4200

  ; Three writes land on consecutive bytes.
  SET_PORT $01000
  lda #$11
  sta $2180
  lda #$22
  sta $2180
  lda #$33
  sta $2180
  CHECK_LONG 1, $7E1000, $11
  CHECK_LONG 2, $7E1001, $22
  CHECK_LONG 3, $7E1002, $33

  ; Reads step the address too.
  SET_PORT $01000
  CHECK_PORT 4, $11
  CHECK_PORT 5, $22
  CHECK_PORT 6, $33

  ; Bit 16 selects the second 64 KiB; only bit 0 of $2183 counts.
  lda #$00
  sta $2181
  lda #$20
  sta $2182
  lda #$FF
  sta $2183
  lda #$66
  sta $2180
  CHECK_LONG 7, $7F2000, $66

  ; The address wraps from $1FFFF to $00000 (the verdict bytes, rewritten
  ; at the end).
  SET_PORT $1FFFF
  lda #$44
  sta $2180
  lda #$55
  sta $2180
  CHECK_LONG 8, $7FFFFF, $44
  CHECK_LONG 9, $7E0000, $55

  ; Writing the low address byte alone keeps the upper bits.
  SET_PORT $12345
  lda #$40
  sta $2181
  lda #$77
  sta $2180
  CHECK_LONG 10, $7F2340, $77

  lda #'P'
  sta RESULT_SIG
  lda #'A'
  sta RESULT_SIG + 1
  lda #'S'
  sta RESULT_SIG + 2
  sta RESULT_SIG + 3
  ldx #0
  stx RESULT_CHECK
  bra forever

fail:
  stx RESULT_CHECK
  lda #'F'
  sta RESULT_SIG
  lda #'A'
  sta RESULT_SIG + 1
  lda #'I'
  sta RESULT_SIG + 2
  lda #'L'
  sta RESULT_SIG + 3
forever:
  wai
  bra forever

nmi:
  rti
irq:
  rti

CART_HEADER "CORVANE CORE WRAMPORT", reset, nmi, irq
