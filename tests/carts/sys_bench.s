; A busy cartridge for speed measurements. The main loop recomputes 4 KiB of
; 2-bit tile graphics in WRAM over and over (shifts, adds and the hardware
; multiplier, two to three frames of CPU time a pass, so the CPU never
; idles), and at every frame the NMI handler copies them to
; VRAM by DMA and scrolls the layer: a moving pattern on BG1 in mode 0. The
; audio unit plays a looping square wave from an uploaded program that sweeps
; its pitch. WRAM $0010 counts finished passes of the main loop, $0012 NMIs.
; Verdict in WRAM: "PASS" after the first pass once the audio program runs,
; "FAIL" check 1 when the audio boot ROM never answered, 2 when it did not
; start the program; the work goes on either way.
.include "header.inc"
.include "sys_verdict.inc"
.include "spc700.inc"
.p816
.smart

.import __SPCCODE_RUN__, __SPCCODE_LOAD__, __SPCCODE_SIZE__
.import __SPCDATA_RUN__, __SPCDATA_LOAD__, __SPCDATA_SIZE__

passes    = $0010           ; 16 bits: main-loop passes finished
nmi_count = $0012           ; 16 bits
seed      = $0014           ; 16 bits
mixed     = $0016           ; 16 bits
spc_kick  = $0018
spc_count = $001A           ; 16 bits
fault     = $001C           ; 16 bits: check that failed while setting up
tiles     = $0800           ; 4 KiB of tile graphics, copied every frame
TILES_SIZE = $1000

VRAM_MAP   = $0400          ; BG1 map (word address)
VRAM_TILES = $1000          ; BG1 graphics (word address)

; SPC700 instructions the shared macro file does not have.
.macro spc_and_a_imm v
  .byte $28, v
.endmacro

.segment "MAIN"
reset:
  SYS_INIT
  lda #$80
  sta $2100                 ; forced blank while setting up
  ldx #0
  stx passes
  stx nmi_count
  stx seed
  stx fault

; ---- Picture: mode 0, BG1 only, map at VRAM_MAP, graphics at VRAM_TILES.
  stz $2105
  lda #(VRAM_MAP >> 8) & $FC
  sta $2107
  lda #(VRAM_TILES >> 12)
  sta $210B
  lda #$01
  sta $212C
  lda #$80
  sta $2115                 ; step after the high byte
  ldx #VRAM_MAP
  stx $2116
  ldx #0
map_loop:                   ; 32 x 32 entries: tile (row * 32 + column) & 255
  txa
  sta $2118
  lda #0
  sta $2119
  inx
  cpx #1024
  bne map_loop
  stz $2121                 ; palette 0: four colours
  ldx #0
pal_loop:
  lda palette, x
  sta $2122
  inx
  cpx #8
  bne pal_loop

; ---- Sound: upload the program and its sample, then start it.
  lda #1
  sta fault
  jsr spc_wait_ready
  bcs no_sound
  ldx #__SPCCODE_RUN__
  stx $2142
  ldx #__SPCCODE_LOAD__
  ldy #__SPCCODE_SIZE__
  jsr spc_upload_block
  ldx #__SPCDATA_RUN__
  stx $2142
  ldx #__SPCDATA_LOAD__
  ldy #__SPCDATA_SIZE__
  jsr spc_upload_block
  ldx #spc_main
  stx $2142
  lda #2
  sta fault
  jsr spc_start
  bcs no_sound
  stz fault
no_sound:

  lda #$0F
  sta $2100
  lda $4210
  lda #$81
  sta $4200                 ; NMI and the automatic joypad read
  cli

; ---- The work: recompute the graphics, for ever.
work:
  rep #$30
  lda nmi_count
  sta seed
  ldx #0
pixel_loop:
  txa
  lsr a
  lsr a
  lsr a
  eor seed
  sta mixed
  txa
  asl a
  adc mixed
  sta tiles, x
  txa
  and #$001F
  bne no_mul
  sep #$20                  ; once per 32 bytes: the hardware multiplier
  lda mixed
  sta $4202
  lda seed
  sta $4203
  rep #$20
  lda $4216
  eor tiles, x
  sta tiles, x
no_mul:
  inx
  inx
  cpx #TILES_SIZE
  bne pixel_loop
  inc passes
  sep #$20
  lda RESULT_SIG
  bne work
  ldx fault                 ; the verdict waits for the first pass
  beq :+
  jmp fail
: jmp pass

  SYS_VERDICT work

.include "sys_spc_load.inc"

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda $4210
  ldx #VRAM_TILES
  stx $2116
  lda #$01                  ; two registers, $2118/$2119
  sta $4300
  lda #$18
  sta $4301
  ldx #tiles
  stx $4302
  stz $4304
  ldx #TILES_SIZE
  stx $4305
  lda #$01
  sta $420B
  lda nmi_count
  sta $210D                 ; BG1 horizontal scroll follows the frame
  stz $210D
  lsr a
  sta $210E
  stz $210E
  rep #$20
  inc nmi_count
  plx
  pla
  rti

irq:
  rti

.segment "RODATA"
palette:
  .word $0000, $7C00, $03E0, $7FFF

; ---- The sound program, run by the audio unit at $0200.
DSP_ADDR = $F2
DSP_DATA = $F3
.macro DSP reg, value
  spc_mov_dp_imm DSP_ADDR, reg
  spc_mov_dp_imm DSP_DATA, value
.endmacro

.segment "SPCCODE"
spc_main:
  DSP $6C, $20              ; FLG: no reset, not muted, echo writes off
  DSP $5D, >spc_dir         ; sample directory page
  DSP $0C, $50              ; main volume
  DSP $1C, $50
  DSP $2C, $00              ; echo volume off
  DSP $3C, $00
  DSP $00, $40              ; voice 0 volume
  DSP $01, $40
  DSP $02, $00              ; voice 0 pitch $0800
  DSP $03, $08
  DSP $04, $00              ; sample 0
  DSP $05, $8F              ; ADSR on: fastest attack
  DSP $06, $E0              ; sustain at full level for ever
  DSP $4C, $01              ; key on voice 0
spc_sweep:
  spc_mov_y_imm 0
spc_delay:
  spc_dbnz_y spc_delay
  spc_inc_x
  spc_mov_a_x
  spc_and_a_imm $07
  spc_adc_a_imm $04
  spc_mov_dp_imm DSP_ADDR, $03
  spc_mov_dp_a DSP_DATA     ; pitch high byte 4..11
  spc_bra spc_sweep

.segment "SPCDATA"
spc_dir:                    ; sample 0: start and loop point
  .word spc_square, spc_square
spc_square:                 ; one block of a square wave, looping
  .byte $B3                 ; range 11, filter 0, loop, end
  .byte $77, $77, $77, $77, $99, $99, $99, $99

CART_HEADER "CORVANE SYS BENCH", reset, nmi, irq
