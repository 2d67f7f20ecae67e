; Automatic joypad read at the start of vertical blank, with buttons held by
; the runner: "--press B+Up+A@4-6 --press Start+X+R@10-11". The NMI handler
; finds the read in progress ($4212 bit 0), waits for its end and logs the
; pad 1 word of $4218/$4219 for every frame at pad_log (one word per NMI).
; The cartridge passes once it has seen B+Up+A alone, then no button, then
; Start+X+R alone, with pad 2 ($421A) idle throughout.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010           ; 16 bits
pad_now   = $0012           ; 16 bits: the last word read
not_busy  = $0014           ; NMIs that found no read in progress
pad2_seen = $0016           ; 16 bits: OR of every pad 2 word
pad_log   = $0100           ; one word per NMI, 64 entries

PRESS_1 = $8880             ; B, Up, A
PRESS_2 = $1050             ; Start, X, R

.segment "CODE"
reset:
  SYS_INIT
  ldx #0
  stx nmi_count
  stx pad_now
  stx pad2_seen
  stz not_busy
  lda $4210
  lda #$81
  sta $4200                 ; NMI and the automatic read

; ---- Checks 1-2: the first press, alone.
  ldy #0
  jsr wait_change
  cpx #PRESS_1
  EXPECT_EQ 1
; ---- Check 2: then no button.
  jsr wait_change
  cpx #0
  EXPECT_EQ 2
; ---- Checks 3-5: the second press, pad 2 idle, the read always in progress
; when the NMI came.
  jsr wait_change
  cpx #PRESS_2
  EXPECT_EQ 3
  ldx pad2_seen
  cpx #0
  EXPECT_EQ 4
  lda not_busy
  cmp #0
  EXPECT_EQ 5
  jmp pass

idle:
  wai
  bra idle

; Waits for pad_now to differ from Y; returns the new word in X and Y.
wait_change:
: wai
  ldx pad_now
  stx $0020
  cpy $0020
  beq :-
  txy
  rts

  SYS_VERDICT idle

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda $4210
  lda $4212
  lsr a
  bcs busy
  inc not_busy
busy:
: lda $4212
  lsr a
  bcs :-
  rep #$20
  lda $4218
  sta pad_now
  lda nmi_count
  cmp #64
  bcs no_log
  asl a
  tax
  lda $4218
  sta pad_log, x
no_log:
  lda $421A
  ora pad2_seen
  sta pad2_seen
  inc nmi_count
  plx
  pla
  rti

irq:
  rti

CART_HEADER "CORVANE SYS JOYPAD", reset, nmi, irq
