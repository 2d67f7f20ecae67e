; Hardware multiply ($4202/$4203 -> $4216/$4217) and divide ($4204-$4206 ->
; $4214/$4215 quotient, $4216/$4217 remainder), including the power-on
; multiplicand and division by zero.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

; Reads a 16-bit result register pair and compares it with value.
.macro CHECK16 num, reg, value
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  ldx reg
  cpx #value
  EXPECT_EQ num
.endmacro

.macro MUL a_val, b_val
  lda #a_val
  sta $4202
  lda #b_val
  sta $4203
.endmacro

.macro DIV dividend, divisor
  ldx #dividend
  stx $4204
  lda #divisor
  sta $4206
.endmacro

.segment "CODE"
reset:
  SYS_INIT

  ; The multiplicand is $FF until the program writes one.
  lda #7
  sta $4203
  CHECK16 1, $4216, $FF * 7

  MUL 12, 13
  CHECK16 2, $4216, 156
  MUL 255, 255
  CHECK16 3, $4216, $FE01
  MUL 0, 200
  CHECK16 4, $4216, 0
  ; A new multiplier reuses the last multiplicand.
  lda #2
  sta $4203
  CHECK16 5, $4216, 0

  DIV 1000, 7
  CHECK16 6, $4214, 142
  CHECK16 7, $4216, 6
  DIV $FFFF, 1
  CHECK16 8, $4214, $FFFF
  CHECK16 9, $4216, 0
  DIV 5, 200
  CHECK16 10, $4214, 0
  CHECK16 11, $4216, 5
  ; Division by zero: all ones, and the dividend as the remainder.
  DIV $1234, 0
  CHECK16 12, $4214, $FFFF
  CHECK16 13, $4216, $1234
  ; Byte reads of the result registers.
  DIV $0302, 1
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  lda $4215
  cmp #$03
  EXPECT_EQ 14
  lda $4214
  cmp #$02
  EXPECT_EQ 15
  jmp pass

  SYS_VERDICT_IDLE_WAI

CART_HEADER "CORVANE CORE MATH", reset, nmi, irq
