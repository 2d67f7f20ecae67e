; Interrupts taken while the processor is in emulation mode (8-bit registers,
; stack in page 1): NMI and V-IRQ both interrupt a loop that checks its own
; stack pointer on every pass; each handler checks that the return address
; it finds on the stack lies inside that loop, and the loop must carry on
; after RTI with the stack where it was. Then WAI in emulation mode is woken
; by the NMI. A frame pushed or pulled with the wrong size sends RTI
; elsewhere or moves the stack, and the verdict never comes.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010
irq_count = $0011
bad_ret   = $0012           ; a handler found a return address outside the loop
saved_s   = $0013
spins     = $0014           ; 16 bits: loop passes
ret_lo    = $0016           ; last return address seen by a handler
ret_hi    = $0017
seen      = $0018

.segment "CODE"
reset:
  SYS_INIT
  stz nmi_count
  stz irq_count
  stz bad_ret
  ldx #0
  stx spins
  ldx #100
  stx $4209                 ; V-IRQ at line 100
  lda $4211
  lda $4210
  lda #$A0
  sta $4200                 ; NMI and V-IRQ on
  sec
  xce                       ; emulation mode from here
  .a8
  .i8
  ldx #$FF
  txs
  tsx
  stx saved_s
  cli

; ---- Checks 1-2: the loop the interrupts land in.
loop_start:
  inc spins
  bne :+
  inc spins + 1
: tsx
  cpx saved_s
  bne stack_moved
  lda nmi_count
  cmp #4
  bcc loop_start
  lda irq_count
  cmp #4
loop_end:
  bcc loop_start
  bra loop_done
stack_moved:
  ldx #1
  jmp fail
loop_done:
  lda bad_ret
  cmp #0
  EXPECT_EQ 2

; ---- Checks 3-5: WAI in emulation mode, woken by the NMI.
  sei
  lda #$80
  sta $4200                 ; NMI only
  lda nmi_count
  sta seen
  wai
wai_return:
  lda nmi_count
  sec
  sbc seen
  cmp #1
  EXPECT_EQ 3
  tsx
  cpx saved_s
  EXPECT_EQ 4
  lda bad_ret
  cmp #0
  EXPECT_EQ 5
  jmp pass

  SYS_IDLE_QUIET

  SYS_VERDICT idle

; Both handlers, in emulation mode: A and X pushed, then S+3 = P,
; S+4/S+5 = return address.
.macro CHECK_RETURN
  .local bad, done
  tsx
  lda $0104, x
  sta ret_lo
  lda $0105, x
  sta ret_hi
  cmp #>wai_return
  bne bad
  lda ret_lo
  cmp #<wai_return
  beq done                  ; woken from WAI: back to the instruction after it
  ; loop_start <= return address <= loop_end, in 16 bits
  lda ret_lo
  sec
  sbc #<loop_start
  lda ret_hi
  sbc #>loop_start
  bcc bad
  lda #<loop_end
  sec
  sbc ret_lo
  lda #>loop_end
  sbc ret_hi
  bcs done
bad:
  inc bad_ret
done:
.endmacro

nmi:
  pha
  phx
  lda $4210
  CHECK_RETURN
  inc nmi_count
  plx
  pla
  rti

irq:
  pha
  phx
  lda $4211
  CHECK_RETURN
  inc irq_count
  plx
  pla
  rti

CART_HEADER "CORVANE SYS EMULATION", reset, nmi, irq
