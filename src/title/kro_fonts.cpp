#include "title/kro_fonts.h"

// The build names the installed font files; the assembler copies them in
// whole, so no font file lives in the repository.
#if !defined(KRO_INTER_REGULAR_PATH) || !defined(KRO_INTER_BOLD_PATH)
#error "the build must name the Inter font files"
#endif

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".global inter_regular_ttf\n"
        "inter_regular_ttf:\n"
        ".incbin \"" KRO_INTER_REGULAR_PATH "\"\n"
        "inter_regular_ttf_end:\n"
        ".byte 0\n"
        ".balign 16\n"
        ".global inter_bold_ttf\n"
        "inter_bold_ttf:\n"
        ".incbin \"" KRO_INTER_BOLD_PATH "\"\n"
        "inter_bold_ttf_end:\n"
        ".byte 0\n"
        ".balign 8\n"
        ".global inter_regular_ttf_size\n"
        "inter_regular_ttf_size:\n"
        ".quad inter_regular_ttf_end - inter_regular_ttf\n"
        ".global inter_bold_ttf_size\n"
        "inter_bold_ttf_size:\n"
        ".quad inter_bold_ttf_end - inter_bold_ttf\n"
        ".previous\n");
