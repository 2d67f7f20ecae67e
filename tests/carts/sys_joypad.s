; Automatic joypad read at the start of vertical blank. The NMI handler
; finds the read in progress ($4212 bit 0), waits for its end and logs the
; pad 1 word of $4218/$4219 for every frame at pad_log (one word per NMI);
; pad 2 ($421A) must stay idle.
; Run with "--press B+Up+A@4-6 --press Start+X+R@10-11" it expects B+Up+A
; alone, then no button, then Start+X+R alone, and stage ends at 3. Run with
; no buttons held it checks forty frames of zero words and stage stays 0.
; Any other sequence fails.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010           ; 16 bits
pad_now   = $0012           ; 16 bits: the last word read
not_busy  = $0014           ; NMIs that found no read in progress
stage     = $0015           ; presses seen in order (0-3)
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
  stz stage
  lda $4210
  lda #$81
  sta $4200                 ; NMI and the automatic read

; ---- Check 1: the first press, alone (or forty quiet frames).
  ldy #0
  lda #40
  jsr wait_change
  bcs quiet
  cpx #PRESS_1
  EXPECT_EQ 1
  inc stage
; ---- Check 2: then no button.
  lda #120
  jsr wait_change
  bcs timed_out
  cpx #0
  EXPECT_EQ 2
  inc stage
; ---- Check 3: the second press, alone.
  lda #120
  jsr wait_change
  bcs timed_out
  cpx #PRESS_2
  EXPECT_EQ 3
  inc stage
; ---- Checks 4-5: pad 2 idle, the read in progress whenever the NMI came.
quiet:
  ldx pad2_seen
  cpx #0
  EXPECT_EQ 4
  lda not_busy
  cmp #0
  EXPECT_EQ 5
  jmp pass
timed_out:
  ldx #6
  jmp fail

idle:
  wai
  bra idle

; Waits for pad_now to differ from Y: returns the new word in X and Y with
; carry clear, or carry set once nmi_count reaches A.
wait_change:
  sta $0020
: wai
  lda nmi_count + 1
  bne late
  lda nmi_count
  cmp $0020
  bcs late
  ldx pad_now
  stx $0022
  cpy $0022
  beq :-
  txy
  clc
  rts
late:
  sec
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
