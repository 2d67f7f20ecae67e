; DMA and HDMA into VRAM, CGRAM and WRAM, each read back and compared.
; General DMA: VRAM (mode 1 to $2118, read back by B-to-A DMA from $2139),
; CGRAM (mode 2 to $2122, read back by DMA from $213B), WRAM through the
; $2180 port (incrementing, a count of 0 = 65536 bytes from a fixed source,
; a decrementing source). HDMA, running over several frames: direct and
; indirect tables into the WRAM port, a mode 3 table into CGRAM ($2121 twice,
; $2122 twice) and a mode 1 table into VRAM.
; Verdict in WRAM: "PASS", or "FAIL" with the failing check number.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

nmi_count = $0010           ; frames seen by the NMI handler

; Programs general-DMA channel ch: control, B address, 24-bit A address, count.
.macro DMA_SET ch, ctrl, bdest, src, len
  lda #ctrl
  sta $4300 + ch * 16
  lda #bdest
  sta $4301 + ch * 16
  ldx #.loword(src)
  stx $4302 + ch * 16
  lda #^src
  sta $4304 + ch * 16
  ldx #len
  stx $4305 + ch * 16
.endmacro

; Compares len bytes at got (bank 0 / WRAM mirror) with want; check num fails.
.macro CHECK_BLOCK num, got, want, len
  .local loop, bad, done
  ldx #0
loop:
  lda got, x
  cmp want, x
  bne bad
  inx
  cpx #len
  bne loop
  bra done
bad:
  ldx #num
  jmp fail
done:
.endmacro

; Compares one long-addressed byte with an immediate value.
.macro CHECK_LONG num, addr, value
  lda f:addr
  cmp #value
  EXPECT_EQ num
.endmacro

.segment "CODE"
reset:
  SYS_INIT
  lda #$80
  sta $2100                 ; forced blank: video memory is free to write
  stz $420C
  stz nmi_count

; ---- Check 1: general DMA into VRAM, read back word by word by DMA
  lda #$80
  sta $2115                 ; step after the high byte
  ldx #$1000
  stx $2116
  DMA_SET 0, $01, $18, vram_src, 32
  lda #$01
  sta $420B
  DMA_SET 1, $81, $39, $7E0100, 2
  ldy #$1000
@vram_back:
  sty $2116                 ; setting the address loads the read latch
  ldx #2
  stx $4315
  lda #$02
  sta $420B                 ; the A address carries on by itself
  iny
  cpy #$1010
  bne @vram_back
  CHECK_BLOCK 1, $0100, vram_src, 32

; ---- Check 2: general DMA into CGRAM, read back by DMA from $213B
  stz $2121
  DMA_SET 2, $02, $22, cgram_src, 32
  lda #$04
  sta $420B
  stz $2121
  DMA_SET 2, $80, $3B, $7E0140, 32
  lda #$04
  sta $420B
  CHECK_BLOCK 2, $0140, cgram_src, 32

; ---- Check 3: general DMA into WRAM through the port
  stz $2181
  lda #$02
  sta $2182
  stz $2183                 ; port at $7E:0200
  DMA_SET 3, $00, $80, wram_src, 16
  lda #$08
  sta $420B
  CHECK_BLOCK 3, $0200, wram_src, 16

; ---- Check 4: a count of 0 moves 65536 bytes; a fixed source repeats
  stz $2181
  stz $2182
  lda #$01
  sta $2183                 ; port at $7F:0000
  DMA_SET 4, $08, $80, fill_byte, 0
  lda #$10
  sta $420B
  CHECK_LONG 4, $7F0000, $5A
  CHECK_LONG 4, $7F8000, $5A
  CHECK_LONG 4, $7FFFFF, $5A
  CHECK_LONG 4, $7E0200, $30  ; the port wrapped without writing again

; ---- Check 5: a decrementing source
  lda #$20
  sta $2181
  lda #$02
  sta $2182
  stz $2183                 ; port at $7E:0220
  DMA_SET 5, $10, $80, wram_src + 15, 16
  lda #$20
  sta $420B
  CHECK_BLOCK 5, $0220, wram_rev, 16

; ---- Checks 6-8: HDMA over several frames
  ldx #0
@clear:
  stz $0300, x
  inx
  cpx #16
  bne @clear
  DMA_SET 3, $00, $80, hd_wram, 0        ; direct, mode 0, WRAM port
  DMA_SET 4, $40, $80, hd_ind, 0         ; indirect, mode 0, WRAM port
  stz $4347                              ; indirect data in bank 0
  DMA_SET 5, $03, $21, hd_cgram, 0       ; mode 3: $2121, $2121, $2122, $2122
  DMA_SET 6, $01, $18, hd_vram, 0        ; mode 1: $2118, $2119
  lda #$80
  sta $2115
  lda $4210                 ; drop a stale NMI flag
  lda #$80
  sta $4200                 ; NMI on; its handler resets the port addresses
  lda #$78
  sta $420C
@frames:
  wai
  lda nmi_count
  cmp #4
  bcc @frames
  stz $420C
@one_more:
  wai
  lda nmi_count
  cmp #5
  bcc @one_more
  stz $4200
  CHECK_BLOCK 6, $0300, hd_wram_want, 4

  lda #$20
  sta $2121
  ldx #0
@cg_back:
  lda $213B
  sta $0320, x
  inx
  cpx #4
  bne @cg_back
  CHECK_BLOCK 7, $0320, hd_cgram_want, 4

  ldx #$3000
  stx $2116
  lda $2139
  sta $0330
  lda $213A
  sta $0331
  ldx #$3001
  stx $2116
  lda $2139
  sta $0332
  lda $213A
  sta $0333
  CHECK_BLOCK 8, $0330, hd_vram_want, 4

  jmp pass

forever:
  wai
  bra forever

  SYS_VERDICT forever

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda $4210
  stz $2181
  lda #$03
  sta $2182
  stz $2183                 ; HDMA into the port starts at $7E:0300 each frame
  ldx #$3000
  stx $2116                 ; and into VRAM at word $3000
  inc nmi_count
  rep #$30
  plx
  pla
  rti

irq:
  rti

.segment "RODATA"
vram_src:
  .byte $00, $11, $22, $33, $44, $55, $66, $77, $88, $99, $AA, $BB, $CC, $DD, $EE, $FF
  .byte $F0, $E1, $D2, $C3, $B4, $A5, $96, $87, $78, $69, $5A, $4B, $3C, $2D, $1E, $0F
cgram_src:                  ; high bytes keep bit 7 clear: it does not exist
  .byte $1F, $00, $E0, $03, $00, $7C, $FF, $7F, $21, $04, $42, $08, $84, $10, $08, $21
  .byte $10, $42, $20, $04, $40, $08, $80, $10, $12, $34, $56, $78, $9A, $3C, $DE, $5F
wram_src:
  .byte $30, $31, $32, $33, $34, $35, $36, $37, $38, $39, $3A, $3B, $3C, $3D, $3E, $3F
wram_rev:
  .byte $3F, $3E, $3D, $3C, $3B, $3A, $39, $38, $37, $36, $35, $34, $33, $32, $31, $30
fill_byte:
  .byte $5A

hd_wram:                    ; one line each: $11, then $12
  .byte $81, $11, $81, $12, $00
hd_ind:                     ; one byte through a pointer, held for two lines
  .byte $02
  .word ind_data
  .byte $00
ind_data:
  .byte $21
hd_wram_want:               ; line 0: channel 3 then 4; line 1: channel 3
  .byte $11, $21, $12, $00
hd_cgram:
  .byte $01, $20, $20, $34, $12
  .byte $01, $21, $21, $78, $56
  .byte $00
hd_cgram_want:
  .byte $34, $12, $78, $56
hd_vram:                    ; two lines, a word each
  .byte $82, $CD, $AB, $01, $6F
  .byte $00
hd_vram_want:
  .byte $CD, $AB, $01, $6F

CART_HEADER "CORVANE DMA", reset, nmi, irq
