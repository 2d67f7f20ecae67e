; NMI at every vertical blank, and none while it is switched off. With NMI
; off the cartridge counts three vertical-blank starts through the $4210
; flag; then it turns NMI on and checks, at each of eight vertical-blank
; starts seen through $4212, that the handler ran exactly once more. The
; handler checks that $4210 reports the NMI once and that $4212 shows
; vertical blank.
; The handler keeps counting after the verdict, so a runner that ran N frames
; must find nmi_count = N - 1 - 3: the first frame has no NMI before it.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count   = $0010         ; 16 bits: NMIs taken
off_starts  = $0012         ; vertical-blank starts seen with NMI off
nmi_bad     = $0014         ; first fault the handler saw (0 = none)
seen        = $0016         ; 16 bits: nmi_count at the last check

.segment "CODE"
reset:
  SYS_INIT
  ldx #0
  stx nmi_count
  stx nmi_bad
  stz off_starts

; ---- NMI off: the $4210 flag still rises once per frame, no handler runs.
off_loop:
  lda $4210
  bpl off_loop
  inc off_starts
  lda off_starts
  cmp #3
  bne off_loop
  ldx nmi_count
  cpx #0
  EXPECT_EQ 1

; ---- NMI on: one handler run per vertical blank.
  lda #$80
  sta $4200
  ldy #8
frame_loop:
  ldx nmi_count
  stx seen
visible:
  lda $4212
  bmi visible
wait_vblank:
  lda $4212
  bpl wait_vblank
  rep #$20
  lda nmi_count
  sec
  sbc seen
  cmp #1
  sep #$20
  EXPECT_EQ 2
  dey
  bne frame_loop
  lda nmi_bad
  cmp #0
  EXPECT_EQ 3
  jmp pass

idle:
  wai
  bra idle

  SYS_VERDICT idle

nmi:
  rep #$30
  pha
  sep #$20
  lda $4210                 ; the first read reports the NMI...
  bmi :+
  lda #1
  bra nmi_fault
: lda $4210                 ; ...and clears it
  bpl :+
  lda #2
  bra nmi_fault
: lda $4212
  bmi nmi_counted
  lda #3
nmi_fault:
  ldx nmi_bad
  bne nmi_counted
  sta nmi_bad
nmi_counted:
  rep #$20
  inc nmi_count
  pla
  rti

irq:
  rti

CART_HEADER "CORVANE SYS NMI", reset, nmi, irq
