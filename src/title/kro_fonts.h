// The two Inter faces of the options panel, built into the program from the
// system's font files (see CMakeLists.txt); their licence ships beside it.
#pragma once
#include <cstddef>

extern "C" {
extern const unsigned char inter_regular_ttf[];
extern const unsigned char inter_bold_ttf[];
extern const size_t inter_regular_ttf_size;
extern const size_t inter_bold_ttf_size;
}
