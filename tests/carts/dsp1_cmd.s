; Sends commands to the DSP-1 through its data port ($6000) and polls RQM in
; its status port ($7000): $00 and $20 multiply, $80 no operation. Runs on a
; LoROM DSP-1 board (this header) and, mirrored into a 64 KiB image, on a
; HiROM one; passes against the firmware and without it.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "board_header.inc"
.include "sys_verdict.inc"
.p816
.smart

DSP_DR = $6000
DSP_SR = $7000

; Waits until the DSP-1 requests the next transfer; fails with check num
; when it never does.
.macro WAIT_RQM num
  .local loop, ok
  ldy #$4000
loop:
  bit DSP_SR
  bmi ok
  dey
  bne loop
  ldx #num
  jmp fail
ok:
.endmacro

.macro SEND_BYTE num, value
  WAIT_RQM num
  lda #value
  sta DSP_DR
.endmacro

.macro SEND_WORD num, value
  WAIT_RQM num
  lda #<(value)
  sta DSP_DR
  lda #>(value)
  sta DSP_DR
.endmacro

; Reads a 16-bit result, low byte first, and compares it.
.macro EXPECT_WORD num, value
  WAIT_RQM num
  lda DSP_DR
  cmp #<(value)
  EXPECT_EQ num + 1
  lda DSP_DR
  cmp #>(value)
  EXPECT_EQ num + 2
.endmacro

.segment "CODE"
reset:
  SYS_INIT

  ; Ready for an 8-bit command after reset.
  WAIT_RQM 1
  lda DSP_SR
  and #$04
  cmp #$04
  EXPECT_EQ 2

  SEND_BYTE 3, $00
  WAIT_RQM 4
  lda DSP_SR
  and #$04                       ; words are 16-bit transfers
  EXPECT_EQ 5
  SEND_WORD 6, $4000
  SEND_WORD 7, $4000
  EXPECT_WORD 8, $2000

  SEND_BYTE 11, $20
  SEND_WORD 12, $4000
  SEND_WORD 13, $4000
  EXPECT_WORD 14, $2001

  SEND_BYTE 17, $80
  WAIT_RQM 18
  lda DSP_SR
  and #$04
  cmp #$04
  EXPECT_EQ 19

  SEND_BYTE 20, $00
  SEND_WORD 21, $C000
  SEND_WORD 22, $4000
  EXPECT_WORD 23, $E000
  jmp pass

  SYS_VERDICT_IDLE_WAI

BOARD_HEADER "CORVANE DSP1 COMMANDS", $20, $03, $00, reset, nmi, irq
