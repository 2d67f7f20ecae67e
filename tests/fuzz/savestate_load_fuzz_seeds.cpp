// Writes the save-state fuzz target's starting inputs into a folder: for each
// cartridge a state of the running machine as the program saves it (with the
// picture processor's port latches), one made early in the boot, one without
// the cartridge mark (refused: the title marks every state) and one in the
// oldest layout still read (version 6 machine stream, execution block
// without the frame clocks).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/savestate.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/state_stream.h"
#include "savestate_machine.h"

namespace {

std::vector<uint8_t> current_state() {
  std::vector<uint8_t> bytes(RtlSaveSnapshotToMemory(nullptr, 0));
  bytes.resize(RtlSaveSnapshotToMemory(bytes.data(), bytes.size()));
  return bytes;
}

std::vector<uint8_t> oldest_layout_state() {
  std::vector<uint8_t> out = {'S', 'L', 'T', 'R', 6, 0, 0, 0};
  RtlApuLock();
  snes_saveload_set_version(6);
  StateStream count = state_stream_memory(nullptr, 0, true);
  snes_saveload(g_snes, &count);
  std::vector<uint8_t> stream(count.position);
  StateStream save = state_stream_memory(stream.data(), stream.size(), true);
  snes_saveload(g_snes, &save);
  snes_saveload_set_version(kSnapshotVersion);
  ExecutionState es;
  rtl_execution_state_take(&es);
  RtlApuUnlock();
  es.version = kExecutionStateLegacyVersion;
  out.insert(out.end(), stream.begin(), stream.end());
  const uint32_t length = kExecutionStateLegacySize;
  const uint8_t length_bytes[4] = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16),
                                   (uint8_t)(length >> 24)};
  out.insert(out.end(), length_bytes, length_bytes + 4);
  const uint8_t *raw = reinterpret_cast<const uint8_t *>(&es);
  out.insert(out.end(), raw, raw + kExecutionStateLegacySize);
  return out;
}

bool write_seed(const std::string &folder, int cart, const char *kind, const std::vector<uint8_t> &state) {
  std::string name = fuzz_cart_name(cart);
  name = folder + "/" + name.substr(0, name.find('.')) + "-" + kind + ".state";
  FILE *f = fopen(name.c_str(), "wb");
  if (!f) return false;
  const uint8_t selector = (uint8_t)cart;
  bool ok = fwrite(&selector, 1, 1, f) == 1 && fwrite(state.data(), 1, state.size(), f) == state.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "cannot write %s\n", name.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  for (int cart = 0; cart < kFuzzCartCount; cart++) {
    fuzz_machine_enter(cart);
    const std::vector<uint8_t> early = current_state();
    fuzz_machine_run(20);
    const std::vector<uint8_t> running = current_state();
    ok = write_seed(folder, cart, "early", early) && ok;
    ok = write_seed(folder, cart, "running", running) && ok;
    // Without the cartridge mark: the state ends with the execution block.
    ok = write_seed(folder, cart, "unmarked", std::vector<uint8_t>(running.begin(), running.end() - 8)) && ok;
    ok = write_seed(folder, cart, "oldest", oldest_layout_state()) && ok;
  }
  return ok ? 0 : 1;
}
