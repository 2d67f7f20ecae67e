; WAI ends on an interrupt: an NMI (its handler runs once per WAI and the
; code resumes after WAI in vertical blank), a V-IRQ (its handler runs and
; the code resumes on the IRQ's line), and a V-IRQ while IRQs are masked
; (no handler runs, the code resumes with TIMEUP set).
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010           ; 16 bits
irq_count = $0012           ; 16 bits
seen_nmi  = $0014           ; 16 bits
seen_irq  = $0016           ; 16 bits
woke_v    = $0018           ; 16 bits: line right after WAI
rounds    = $001A

; Latches the beam counters and stores the line in woke_v.
.macro LATCH_LINE
  lda $2137
  lda $213D
  sta woke_v
  lda $213D
  and #$01
  sta woke_v + 1
.endmacro

.macro SNAPSHOT
  ldx nmi_count
  stx seen_nmi
  ldx irq_count
  stx seen_irq
.endmacro

; Fails with num unless the 16-bit counter moved by exactly delta.
.macro EXPECT_DELTA num, counter, seen_var, delta
  rep #$20
  lda counter
  sec
  sbc seen_var
  cmp #delta
  sep #$20
  EXPECT_EQ num
.endmacro

.segment "CODE"
reset:
  SYS_INIT
  ldx #0
  stx nmi_count
  stx irq_count

; ---- Checks 1-3: WAI woken by NMI, three times.
  lda #$80
  sta $4200
  lda #3
  sta rounds
nmi_round:
  SNAPSHOT
  wai
  lda $4212
  sta woke_v
  EXPECT_DELTA 1, nmi_count, seen_nmi, 1
  EXPECT_DELTA 2, irq_count, seen_irq, 0
  lda woke_v
  and #$80
  cmp #$80
  EXPECT_EQ 3               ; resumed in vertical blank
  dec rounds
  bne nmi_round

; ---- Checks 4-6: WAI woken by V-IRQ at line 80 with IRQs enabled. The
; second and third rounds start waiting after line 80, so the wait runs
; through the next frame's start and its lines at clock 0; the handler must
; still come on line 80.
  stz $4200
  ldx #80
  stx $4209
  lda $4211
  lda #$20
  sta $4200
  cli
  jsr next_vblank
  lda #3
  sta rounds
irq_round:
  SNAPSHOT
  wai
  LATCH_LINE
  EXPECT_DELTA 4, irq_count, seen_irq, 1
  EXPECT_DELTA 5, nmi_count, seen_nmi, 0
  ldx woke_v
  cpx #80
  EXPECT_EQ 6
  dec rounds
  bne irq_round

; ---- Checks 7-10: WAI with IRQs masked ends on the pending V-IRQ at line
; 120, no handler runs, TIMEUP stays set for the code to read.
  sei
  stz $4200
  ldx #120
  stx $4209
  lda $4211
  lda #$20
  sta $4200
  jsr next_vblank
  lda $4211                 ; drop the TIMEUP raised while waiting
  SNAPSHOT
  wai
  LATCH_LINE
  EXPECT_DELTA 7, irq_count, seen_irq, 0
  ldx woke_v
  cpx #120
  EXPECT_EQ 8
  lda $4211
  and #$80
  cmp #$80
  EXPECT_EQ 9
  EXPECT_DELTA 10, nmi_count, seen_nmi, 0
  stz $4200
  jmp pass

  SYS_IDLE_QUIET

next_vblank:
: lda $4212
  bmi :-
: lda $4212
  bpl :-
  rts

  SYS_VERDICT idle

nmi:
  rep #$30
  pha
  sep #$20
  lda $4210
  rep #$20
  inc nmi_count
  pla
  rti

irq:
  rep #$30
  pha
  sep #$20
  lda $4211
  rep #$20
  inc irq_count
  pla
  rti

CART_HEADER "CORVANE SYS WAI", reset, nmi, irq
