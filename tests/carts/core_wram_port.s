; The WRAM port: $2181-$2183 set a 17-bit address, $2180 writes and reads
; WRAM there and steps the address, wrapping from $1FFFF to 0.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

wrapped = $0010             ; the byte the wrapping port wrote at $7E:0000

.macro SET_PORT addr17
  lda #<(addr17)
  sta $2181
  lda #>(addr17)
  sta $2182
  lda #^(addr17)
  sta $2183
.endmacro

.macro CHECK_LONG num, addr, value
  lda f:addr
  cmp #value
  EXPECT_EQ num
.endmacro

.macro CHECK_PORT num, value
  lda $2180
  cmp #value
  EXPECT_EQ num
.endmacro

.segment "CODE"
reset:
  SYS_INIT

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

  ; The address wraps from $1FFFF to $00000, the first verdict byte: kept
  ; aside and cleared at once, since the verdict routines only write over a
  ; zero signature.
  SET_PORT $1FFFF
  lda #$44
  sta $2180
  lda #$55
  sta $2180
  lda RESULT_SIG
  sta wrapped
  stz RESULT_SIG
  CHECK_LONG 8, $7FFFFF, $44
  lda wrapped
  cmp #$55
  EXPECT_EQ 9

  ; Writing the low address byte alone keeps the upper bits.
  SET_PORT $12345
  lda #$40
  sta $2181
  lda #$77
  sta $2180
  CHECK_LONG 10, $7F2340, $77

  jmp pass

  SYS_VERDICT_IDLE_WAI

CART_HEADER "CORVANE CORE WRAMPORT", reset, nmi, irq
