; Beam IRQs: V-IRQ at a chosen line in the picture and in vertical blank,
; H-IRQ on every line, H+V IRQ at one point of the frame, and the TIMEUP flag
; ($4211) that a masked IRQ leaves behind and that switching both IRQ enables
; off clears; a V-IRQ line set behind the beam waits for the next frame;
; $4212 shows one horizontal blank per line. The handler latches the beam
; counters ($2137, $213C/$213D) and reads $4212 first thing; the main code
; keeps time by polling $4212.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

irq_count = $0010           ; 16 bits: IRQ handler runs
irq_hvb   = $0012           ; $4212 at handler entry
irq_ack   = $0013           ; $4211 in the handler
irq_h     = $0014           ; 16 bits: latched dot
irq_v     = $0016           ; 16 bits: latched line
prev_v    = $0018           ; 16 bits: line of the IRQ before
seen      = $001A           ; 16 bits

; Enables IRQs with $4200 = mode, V line vline and H dot hdot, after
; dropping a stale TIMEUP flag.
.macro ARM mode, vline, hdot
  sei
  stz $4200
  ldx #vline
  stx $4209
  ldx #hdot
  stx $4207
  lda $4211
  lda #mode
  sta $4200
  cli
.endmacro

; Fails with num unless the 16-bit variable lies in [low, high).
.macro EXPECT_RANGE16 num, var, low, high
  ldx var
  cpx #low
  EXPECT_GE num
  cpx #high
  EXPECT_LT num
.endmacro

.segment "CODE"
reset:
  SYS_INIT
  ldx #0
  stx irq_count

; ---- Checks 1-5: V-IRQ at line 100, once per frame, outside vertical blank.
  ARM $20, 100, $1FF
  jsr next_vblank
  ldx irq_count
  stx seen
  jsr next_vblank
  jsr count_since_seen
  cmp #1
  EXPECT_EQ 1
  ldx irq_v
  cpx #100
  EXPECT_EQ 2
  lda irq_ack
  and #$80
  cmp #$80
  EXPECT_EQ 3               ; the handler saw TIMEUP set
  lda irq_hvb
  and #$80
  cmp #0
  EXPECT_EQ 4               ; not in vertical blank at line 100
  lda $4211
  and #$80
  cmp #0
  EXPECT_EQ 5               ; the handler's read cleared TIMEUP

; ---- Checks 6-8: V-IRQ at line 230, inside vertical blank.
  ARM $20, 230, $1FF
  jsr next_vblank
  ldx irq_count
  stx seen
  jsr next_vblank
  jsr count_since_seen
  cmp #1
  EXPECT_EQ 6
  ldx irq_v
  cpx #230
  EXPECT_EQ 7
  lda irq_hvb
  and #$80
  cmp #$80
  EXPECT_EQ 8

; ---- Checks 9-12: H-IRQ alone fires on every line, past the dot.
  sei
  stz $4200
  jsr next_vblank
  ldx #0
  stx irq_count
  ARM $10, $1FF, 20
wait_h:
  ldx irq_count
  cpx #12
  bcc wait_h
  sei
  stz $4200
  rep #$20
  lda irq_v
  sec
  sbc prev_v
  cmp #1
  sep #$20
  EXPECT_EQ 9               ; the last two IRQs came on consecutive lines
  EXPECT_RANGE16 10, irq_h, 20, 120
  lda irq_hvb
  and #$40
  cmp #0
  EXPECT_EQ 11              ; dot 20 is before horizontal blank
  ARM $10, $1FF, 270
  ldx irq_count
  stx seen
wait_h2:
  jsr count_since_seen
  cmp #4
  bcc wait_h2
  sei
  stz $4200
  lda irq_hvb
  and #$40
  cmp #$40
  EXPECT_EQ 12              ; dot 270 is in horizontal blank

; ---- Checks 13-15: H+V IRQ once per frame at line 150, dot 100.
  ARM $30, 150, 100
  jsr next_vblank
  ldx irq_count
  stx seen
  jsr next_vblank
  jsr count_since_seen
  cmp #1
  EXPECT_EQ 13
  ldx irq_v
  cpx #150
  EXPECT_EQ 14
  EXPECT_RANGE16 15, irq_h, 100, 200

; ---- Checks 16-19: a masked IRQ leaves TIMEUP set; $4211 reads it once;
; switching both enables off clears it.
  ARM $20, 10, $1FF
  sei
  jsr next_vblank           ; line 10 has passed
  ldx irq_count
  stx seen
  lda $4211
  and #$80
  cmp #$80
  EXPECT_EQ 16
  lda $4211
  and #$80
  cmp #0
  EXPECT_EQ 17
  jsr next_vblank           ; raised again, then both enables off
  stz $4200
  lda $4211
  and #$80
  cmp #0
  EXPECT_EQ 18
  jsr count_since_seen
  cmp #0
  EXPECT_EQ 19              ; no handler ran while masked

; ---- Checks 20-21: a V-IRQ line the beam has already passed in this frame
; fires in the next frame, not at once.
  lda $4211
  jsr next_vblank
: lda $2137                 ; wait for line 120
  lda $213D
  xba
  lda $213D
  and #$01
  xba
  rep #$20
  cmp #120
  sep #$20
  bcc :-
  ldx irq_count
  stx seen
  ARM $20, 100, $1FF
  ldy #200                  ; a few lines' worth of waiting
: dey
  bne :-
  jsr count_since_seen
  cmp #0
  EXPECT_EQ 20
: jsr count_since_seen
  cmp #0
  beq :-
  ldx irq_v
  cpx #100
  EXPECT_EQ 21
  sei
  stz $4200

; ---- Check 22: $4212 bit 6 (horizontal blank) rises once per line of the
; picture: 225 times between the end and the start of vertical blank.
: lda $4212
  bpl :-                    ; into vertical blank
: lda $4212
  bmi :-                    ; line 0
  ldx #0
hblank_count:
: lda $4212
  bmi hblank_done
  and #$40
  beq :-
  inx
: lda $4212
  and #$40
  bne :-
  bra hblank_count
hblank_done:
  cpx #225
  EXPECT_EQ 22
  jmp pass

  SYS_IDLE_QUIET

; Waits for the next start of vertical blank by polling $4212.
next_vblank:
  php
  sep #$20
: lda $4212
  bmi :-
: lda $4212
  bpl :-
  plp
  rts

; A (8-bit) = low byte of irq_count - seen.
count_since_seen:
  rep #$20
  lda irq_count
  sec
  sbc seen
  sep #$20
  rts

  SYS_VERDICT idle

irq:
  rep #$30
  pha
  phx
  sep #$20
  lda $4212
  sta irq_hvb
  lda $2137                 ; latch the counters
  lda $4211
  sta irq_ack
  ldx irq_v
  stx prev_v
  lda $213C
  sta irq_h
  lda $213C
  and #$01
  sta irq_h + 1
  lda $213D
  sta irq_v
  lda $213D
  and #$01
  sta irq_v + 1
  rep #$20
  inc irq_count
  plx
  pla
  rti

nmi:
  rti

CART_HEADER "CORVANE SYS IRQ", reset, nmi, irq
