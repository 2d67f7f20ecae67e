; The main CPU gives the CX4 two numbers in its data RAM, starts an HG51B
; program through $7F4D-$7F4F and waits in WAI for the CX4's interrupt. The
; program stores a constant, a data ROM entry and the product of the two
; numbers back into data RAM, which the main CPU then checks.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.include "cx4.inc"
.p816
.smart

done   = $0010
status = $0011

.segment "CODE"
reset:
  SYS_INIT
  stz done
  ; While the CX4 holds the bus the main CPU's vectors come from $7F60-$7F7F.
  ldx #0
@vec:
  lda $FFE0,x
  sta $7F60,x
  inx
  cpx #32
  bne @vec
  lda #5
  sta $6100
  lda #7
  sta $6101
  stz $7F51                 ; interrupt on halt
  lda #<cx4_program
  sta $7F49
  lda #>cx4_program
  sta $7F4A
  stz $7F4B                 ; cache base $00:C000
  stz $7F4D
  stz $7F4E                 ; program bank 0
  cli
  stz $7F4F                 ; start at PC 0
wait:
  wai
  lda done
  beq wait
  sei

  lda $6000
  cmp #$12
  EXPECT_EQ 1
  lda $6003
  ora $6004
  EXPECT_EQ 2               ; data ROM entry 1 is $800000
  lda $6005
  cmp #$80
  EXPECT_EQ 3
  lda $6006
  cmp #35
  EXPECT_EQ 4               ; 5 x 7
  lda status
  and #$42
  cmp #$02
  EXPECT_EQ 5               ; interrupt flag set, halted
  jmp pass

  SYS_IDLE_QUIET
  SYS_VERDICT idle

irq:
  sep #$20
  pha
  lda $7F53
  sta status
  lda #1
  sta $7F51                 ; lowers the interrupt line
  sta done
  pla
nmi:
  rti

.segment "CX4CODE"
cx4_program:
  cx4_ld_a_imm $12
  cx4_st_a CX4_RAM
  cx4_ld_a_imm 0
  cx4_st_a CX4_DPR
  cx4_wrram 0               ; data RAM[0] = $12

  cx4_rdrom 1
  cx4_ld_a CX4_ROM
  cx4_st_a CX4_RAM
  cx4_ld_a_imm 3
  cx4_st_a CX4_DPR
  cx4_wrram_at 0, 0
  cx4_wrram_at 1, 1
  cx4_wrram_at 2, 2         ; data RAM[3..5] = entry 1, low byte first

  cx4_ld_a_imm 0
  cx4_st_a CX4_RAM
  cx4_ld_a_imm 1
  cx4_shl_imm 8
  cx4_st_a CX4_DPR          ; DPR = $100
  cx4_rdram 0
  cx4_ld_a CX4_RAM          ; A = 5
  cx4_rdram_at 0, 1         ; RAM = 7
  cx4_mul CX4_RAM
  cx4_ld_a CX4_MULL
  cx4_st_a CX4_RAM
  cx4_ld_a_imm 6
  cx4_st_a CX4_DPR
  cx4_wrram 0               ; data RAM[6] = 35
  cx4_halt

  CX4_CART_HEADER "CX4 RUN TEST", reset, nmi, irq
