// Program entry. The desktop host replaces this with the full start-up.
#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  fprintf(stderr, "ThistlemoorCorvane: the desktop host is not built yet\n");
  return 1;
}
