// Writes docs/switches.md from the switch registry (the build runs it; the
// SwitchRegistry test compares the checked-in copy).
#include <cstdio>
#include <string>

#include "platform/switches.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::string text = switch_markdown();
  FILE *f = fopen(argv[1], "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
