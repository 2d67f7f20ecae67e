; The backdrop colour follows pad 1, for watching keys reach the console in
; a real window. At every vertical blank the NMI handler takes the automatic
; read's pad 1 word and writes the colour of the first held button of this
; list to CGRAM 0: Start white, A blue, B green, Right red, Left yellow,
; Up magenta, Down cyan, X grey; no button black. The colour is also kept at
; $0010 and the pad word at $0012.
; Verdict in WRAM: "PASS" once the read and the NMI run.
.include "header.inc"
.include "sys_verdict.inc"
.p816
.smart

colour  = $0010             ; 16 bits, BGR555
pad_now = $0012             ; 16 bits

.segment "CODE"
reset:
  SYS_INIT
  ldx #0
  stx colour
  stx pad_now
  stz $212C                 ; no layer: the backdrop fills the picture
  lda #$0F
  sta $2100                 ; full brightness, no forced blank
  lda $4210
  lda #$81
  sta $4200                 ; NMI and the automatic read
  jmp pass

idle:
  wai
  bra idle

  SYS_VERDICT idle

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda $4210
: lda $4212                 ; wait for the automatic read to end
  lsr a
  bcs :-
  rep #$20
  lda $4218
  sta pad_now
  ldx #0
find:
  lda masks, x
  beq found                 ; the list's end: no button, black
  and pad_now
  bne found
  inx
  inx
  bra find
found:
  lda colours, x
  sta colour
  sep #$20
  stz $2121
  lda colour
  sta $2122
  lda colour + 1
  sta $2122
  rep #$20
  plx
  pla
  rti

irq:
  rti

masks:   .word $1000, $0080, $8000, $0100, $0200, $0800, $0400, $0040, $0000
colours: .word $7FFF, $7C00, $03E0, $001F, $03FF, $7C1F, $7FE0, $4210, $0000

CART_HEADER "CORVANE PAD COLOUR", reset, nmi, irq
