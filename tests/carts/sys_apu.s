; The audio unit from the CPU side: the boot ROM's ready signature ($AA, $BB
; on $2140/$2141), an upload of the project's SPC700 test program in two
; blocks through the boot ROM's port protocol, and the program's own answers
; once started: the table sum on port 2, $77 on port 3, then port 0 echoed
; on port 1 for each of a few values.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

.scope spc
.include "apu_spc_upload.s"
.endscope
.import __CODE_RUN__, __CODE_LOAD__, __CODE_SIZE__
.import __TABLE_RUN__, __TABLE_LOAD__, __TABLE_SIZE__

TABLE_SUM = (1 + 15) * 15 / 2 + 100

spc_kick  = $0010           ; next command byte of the protocol
spc_count = $0020           ; 16 bits
port2     = $0012           ; port 2 and 3 answers after the start
port3     = $0013
echoes    = $0014           ; echo values confirmed

.segment "MAIN"
reset:
  SYS_INIT
  stz echoes

; ---- Check 1: the boot ROM's signature.
  jsr spc_wait_ready
  bcc :+
  ldx #1
  jmp fail
:

; ---- Check 2: two blocks, then the start at $0200.
  ldx #__CODE_RUN__
  stx $2142
  ldx #__CODE_LOAD__
  ldy #__CODE_SIZE__
  jsr spc_upload_block
  ldx #__TABLE_RUN__
  stx $2142
  ldx #__TABLE_LOAD__
  ldy #__TABLE_SIZE__
  jsr spc_upload_block
  ldx #spc::start
  stx $2142
  jsr spc_start
  bcc started
  ldx #2
  jmp fail
started:

; ---- Checks 3-4: the program's answers.
  ldy #0
: lda $2143
  cmp #$77
  beq :+
  dey
  bne :-
  ldx #3
  jmp fail
: sta port3
  lda $2142
  sta port2
  cmp #TABLE_SUM
  EXPECT_EQ 4

; ---- Checks 5-7: port 0 comes back on port 1.
  lda #$5A
  jsr echo
  EXPECT_EQ 5
  lda #$A5
  jsr echo
  EXPECT_EQ 6
  lda #$00
  jsr echo
  EXPECT_EQ 7
  jmp pass

idle:
  wai
  bra idle

; Writes A to port 0 and waits for it on port 1; Z set when it came.
echo:
  sta $2140
  ldy #0
: cmp $2141
  beq :+
  dey
  bne :-
  rep #$02                  ; Z clear: timed out
  rts
: inc echoes
  lda #0                    ; Z set: it came
  rts

.include "sys_spc_load.inc"

  SYS_VERDICT idle

nmi:
  rti
irq:
  rti

CART_HEADER "CORVANE SYS APU", reset, nmi, irq
