// A console running one of the project's test cartridges, for the save-state
// fuzz target and the program that writes its seeds. An input is one byte
// naming the cartridge (its low bits) followed by the state's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kFuzzCartCount = 3;

// The cartridge's file name ("sys_bench.sfc"...).
const char *fuzz_cart_name(int cart);
// Builds the console for the cartridge (once per cartridge; later calls put
// back the machine as it was after its first frames). Aborts when the
// cartridge cannot be read or built: the fuzz build is broken then.
void fuzz_machine_enter(int cart);
// Runs frames on the current machine, drawing each.
void fuzz_machine_run(int frames);
