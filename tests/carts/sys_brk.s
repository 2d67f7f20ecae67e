; Every interrupt entry and its RTI, from code in bank $80, in native and in
; emulation mode: BRK, COP, NMI and V-IRQ. After each the code must be back in
; bank $80 with the stack where it was and the handler run once. In
; emulation mode a BRK frame without the bank would hand RTI the byte above
; it (zeroed here) as the bank, and leave the stack one byte off.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

int_count = $0010           ; BRK, COP and IRQ entries (8 bits)
nmi_count = $0011
seen      = $0012
saved_s   = $0014           ; 16 bits
STACK     = $01F0           ; the frame lies at $01ED-$01F0
ABOVE     = STACK + 1       ; the byte a short frame would pull as the bank

; Fails with num unless the code runs in bank $80, num + 1 unless the stack
; is where it was.
.macro EXPECT_HOME num
  phk
  pla
  cmp #$80
  EXPECT_EQ num
  tsx
  cpx saved_s
  EXPECT_EQ num + 1
.endmacro

; BRK or COP with a signature byte; the handler counts it.
.macro SOFT_ROUND opcode, num
  stz ABOVE
  tsx
  stx saved_s
  lda int_count
  sta seen
  .byte opcode, $5A
  EXPECT_HOME num
  lda int_count
  sec
  sbc seen
  cmp #1
  EXPECT_EQ num + 2
.endmacro

; Waits in a loop for counter to move while NMI or V-IRQ (enable = $4200
; value) interrupts it; every pass checks the bank and the stack.
.macro HARD_ROUND counter, enable, num
  .local wait
  stz ABOVE
  tsx
  stx saved_s
  lda $4210
  lda $4211
  lda counter
  sta seen
  lda #enable
  sta $4200
  cli
wait:
  EXPECT_HOME num
  lda counter
  cmp seen
  beq wait
  sei
  stz $4200
  lda counter
  sec
  sbc seen
  cmp #1
  EXPECT_EQ num + 2
.endmacro

.segment "CODE"
reset:
  SYS_INIT
  stz int_count
  stz nmi_count
  ldx #100
  stx $4209                 ; V-IRQ at line 100
  ldx #STACK
  txs
  jml $800000 + far         ; the rest runs in bank $80

far:
; ---- Checks 1-12: native mode.
  SOFT_ROUND $00, 1         ; BRK
  SOFT_ROUND $02, 4         ; COP
  HARD_ROUND nmi_count, $80, 7
  HARD_ROUND int_count, $20, 10

; ---- Checks 13-24: emulation mode (S was set in native mode and stays in
; page 1).
  sec
  xce
  .i8
  SOFT_ROUND $00, 13        ; BRK
  SOFT_ROUND $02, 16        ; COP
  HARD_ROUND nmi_count, $80, 19
  HARD_ROUND int_count, $20, 22
  clc
  xce
  rep #$10
  .i16
  ldx #$1FFF
  txs
  jml pass

  SYS_IDLE_QUIET

  SYS_VERDICT idle

nmi:
  pha
  lda $4210
  inc nmi_count
  pla
  rti

; BRK, COP and IRQ in both modes come here.
irq:
  pha
  lda $4211
  inc int_count
  pla
  rti

CART_HEADER "CORVANE SYS BRK", reset, nmi, irq
