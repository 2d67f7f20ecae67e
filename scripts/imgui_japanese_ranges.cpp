// Prints Dear ImGui's Japanese glyph ranges as a list for the font subsetter
// ("U+3000-30FF,U+4E00,..."), so the subset shipped beside the launcher
// holds exactly the characters the launcher asks its font atlas for.
#include <cstdio>

#include "imgui.h"

int main(int argc, char **argv) {
  FILE *out = argc > 1 ? fopen(argv[1], "w") : stdout;
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  ImFontAtlas atlas;
  const ImWchar *r = atlas.GetGlyphRangesJapanese();
  for (bool first = true; r[0]; r += 2, first = false)
    fprintf(out, r[0] == r[1] ? "%sU+%04X" : "%sU+%04X-%04X", first ? "" : ",", (unsigned)r[0], (unsigned)r[1]);
  fprintf(out, "\n");
  return out == stdout || fclose(out) == 0 ? 0 : 1;
}
