; Controller ports with no button held: the serial read after a strobe
; ($4016/$4017) gives 16 zero bits and then ones; the automatic read at
; vertical blank raises $4212 bit 0 for its duration, leaves zeros in
; $4218-$421F and a finished shift register behind.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

; Reads port reg 16 times expecting data bit 0 clear, then once expecting it set.
.macro CHECK_SERIAL num, reg
  .local loop, bad, ok
  ldy #16
loop:
  lda reg
  and #$01
  bne bad
  dey
  bne loop
  lda reg
  and #$01
  bne ok
bad:
  ldx #num
  jmp fail
ok:
.endmacro

.macro CHECK_ZERO16 num, reg
  ldx reg
  EXPECT_EQ num
.endmacro

.segment "CODE"
reset:
  SYS_INIT

  ; Serial reads after a strobe pulse.
  lda #$01
  sta $4016
  stz $4016
  CHECK_SERIAL 1, $4016
  CHECK_SERIAL 2, $4017

  ; While the strobe is held, reads keep returning the B button (released).
  lda #$01
  sta $4016
  ldy #20
: lda $4016
  and #$01
  EXPECT_EQ 3
  dey
  bne :-
  stz $4016

  ; The automatic read: wait for the visible field, then for vertical blank.
  lda #$01
  sta $4200
: lda $4212
  bmi :-
: lda $4212
  bpl :-
  ; Bit 0 must rise during vertical blank and fall again.
  ldy #$4000
: lda $4212
  lsr a
  bcs seen
  dey
  bne :-
  ldx #4
  jmp fail
seen:
  ldy #$4000
: lda $4212
  lsr a
  bcc done
  dey
  bne :-
  ldx #5
  jmp fail
done:
  CHECK_ZERO16 6, $4218
  CHECK_ZERO16 7, $421A
  CHECK_ZERO16 8, $421C
  CHECK_ZERO16 9, $421E
  ; The automatic read shifted all 16 bits out: serial reads now give 1.
  lda $4016
  and #$01
  cmp #$01
  EXPECT_EQ 10
  stz $4200

  jmp pass

  SYS_VERDICT_IDLE_WAI

CART_HEADER "CORVANE CORE JOYPAD", reset, nmi, irq
