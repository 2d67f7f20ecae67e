// Random picture-processor states for the tests that check two ways of
// drawing against each other.
#pragma once
#include <random>

struct Ppu;

namespace testsupport {

struct PpuRandomOptions {
  bool forced_blank = false;  // about one state in eight has INIDISP bit 7 set
  bool mosaic = false;        // half the states get a random MOSAIC value
};

// Fills VRAM, CGRAM and OAM with random words and sets every picture
// register at random within its written bits, with BGMODE's mode `mode`.
// The same generator state gives the same picture state.
void ppu_random_state(Ppu *ppu, std::mt19937 &rng, int mode, const PpuRandomOptions &options = {});

}  // namespace testsupport
