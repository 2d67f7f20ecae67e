// Interpreter speed on a flat RAM: a tight mix of loads, stores, arithmetic,
// branches and calls in 8- and 16-bit modes, run for a few hundred million
// cycles. Prints instructions per second and host nanoseconds per instruction.
#include <cstdio>
#include <cstdlib>

#include "interp816_flat.h"

int main(int argc, char **argv) {
  uint64_t cycleBudget = argc > 1 ? strtoull(argv[1], nullptr, 0) : 300000000ull;
  FlatRun r = interp816_flat_run(cycleBudget);
  double secs = r.ns / 1e9;
  printf("interp816: %llu instructions, %llu cycles in %.3f s\n", static_cast<unsigned long long>(r.instructions),
         static_cast<unsigned long long>(r.cycles), secs);
  printf("interp816: %.1f M instructions/s, %.2f ns/instruction, %.1f M cycles/s\n", r.instructions / secs / 1e6,
         static_cast<double>(r.ns) / static_cast<double>(r.instructions), r.cycles / secs / 1e6);
  return 0;
}
