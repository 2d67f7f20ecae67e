; SPC700 program uploaded through the boot ROM's port protocol by the audio
; unit tests. It sums the 16-byte table at $0300 (uploaded as a second block),
; shows the sum on port 2 and $77 on port 3, computes 13 x 11 with MUL into
; $10/$11 through a subroutine, then echoes port 0 onto port 1 for ever.
.include "spc700.inc"

.segment "CODE"
start:
  spc_mov_x_imm 0
  spc_mov_a_imm 0
sum:
  spc_clrc
  spc_adc_a_absx table
  spc_inc_x
  spc_cmp_x_imm 16
  spc_bne sum
  spc_mov_dp_a $F6
  spc_mov_a_imm $77
  spc_mov_dp_a $F7
  spc_call_abs multiply
echo:
  spc_mov_a_dp $F4
  spc_mov_dp_a $F5
  spc_bra echo

multiply:
  spc_mov_a_imm 13
  spc_mov_y_imm 11
  spc_mul_ya
  spc_mov_dp_a $10
  spc_mov_dp_y $11
  spc_ret

.segment "TABLE"
table:
  .byte 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100
