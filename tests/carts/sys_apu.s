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

kick    = $0010             ; next command byte of the protocol
port2   = $0012             ; port 2 and 3 answers after the start
port3   = $0013
echoes  = $0014             ; echo values confirmed

.segment "MAIN"
reset:
  SYS_INIT
  stz echoes

; ---- Check 1: the boot ROM's signature (it writes port 0, then port 1).
  ldy #0
  rep #$20
: lda $2140
  cmp #$BBAA
  beq :+
  dey
  bne :-
  sep #$20
  ldx #1
  jmp fail
: sep #$20

; ---- Checks 3-4: two blocks, then the start at $0200.
  lda #$CC
  sta kick
  ldx #__CODE_RUN__
  stx $2142
  ldx #__CODE_LOAD__
  ldy #__CODE_SIZE__
  jsr upload_block
  ldx #__TABLE_RUN__
  stx $2142
  ldx #__TABLE_LOAD__
  ldy #__TABLE_SIZE__
  jsr upload_block
  ldx #spc::start
  stx $2142
  stz $2141                 ; 0: run from the address instead of loading
  lda kick
  sta $2140
  ldy #0
: cmp $2140
  beq started
  dey
  bne :-
  ldx #3
  jmp fail
started:

; ---- Checks 5-6: the program's answers.
  ldy #0
: lda $2143
  cmp #$77
  beq :+
  dey
  bne :-
  ldx #5
  jmp fail
: sta port3
  lda $2142
  sta port2
  cmp #TABLE_SUM
  EXPECT_EQ 6

; ---- Checks 7-9: port 0 comes back on port 1.
  lda #$5A
  jsr echo
  EXPECT_EQ 7
  lda #$A5
  jsr echo
  EXPECT_EQ 8
  lda #$00
  jsr echo
  EXPECT_EQ 9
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

; Sends Y bytes from bank 0 at X to the address already in $2142/$2143.
; The command byte in kick starts the block; bytes follow with indices
; 0, 1, 2... on port 0, each echoed by the boot ROM.
upload_block:
  lda #1
  sta $2141                 ; non-zero: a block follows
  lda kick
  sta $2140
: cmp $2140
  bne :-
  sty $0020                 ; byte count
  ldy #0
send:
  lda a:$0000, x
  sta $2141
  tya
  sta $2140
: cmp $2140
  bne :-
  inx
  iny
  cpy $0020
  bne send
  ; the next command is the last index + 2, never 0
  tya
  inc a
  bne :+
  inc a
: sta kick
  rts

  SYS_VERDICT idle

nmi:
  rti
irq:
  rti

CART_HEADER "CORVANE SYS APU", reset, nmi, irq
