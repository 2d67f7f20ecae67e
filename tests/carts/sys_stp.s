; STP stops the processor until a reset: the code after it never runs and no
; interrupt is taken, however many frames go by. The cartridge counts NMIs
; until two have come, writes its verdict, then stops with NMIs still on.
; What the runner checks afterwards: the NMI count stayed at two, the marker
; after the STP stayed zero, the verdict is "PASS".
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010           ; NMIs taken (8 bits)
ran_on    = $0011           ; set by the code after the STP (must stay 0)
stopping  = $0012           ; 1 just before the STP

.segment "CODE"
reset:
  SYS_INIT
  stz nmi_count
  stz ran_on
  stz stopping
  lda $4210
  lda #$80
  sta $4200                 ; NMI on, and it stays on
  cli

; ---- Check 1: NMIs arrive before the stop.
: lda nmi_count
  cmp #2
  bcc :-
  lda nmi_count
  cmp #2
  EXPECT_EQ 1
  jmp pass

stop:
  lda #1
  sta stopping
  stp
; Reached only if STP did not stop the processor.
after_stop:
  inc ran_on
  bra after_stop

  SYS_VERDICT stop

nmi:
  pha
  lda $4210
  inc nmi_count
  pla
  rti

irq:
  rti

CART_HEADER "CORVANE SYS STP", reset, nmi, irq
