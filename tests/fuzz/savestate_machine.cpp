/*
 * Keeps one headless console session and switches it between the test cartridges on demand. The
 * first time a cartridge is entered, its file is read and cached, the session is opened on it,
 * twelve frames run, and the resulting snapshot is stored as that cartridge's base. Any later
 * entry for that cartridge, whether it is already open or being reopened, reloads that base, so
 * every input starts from the same machine. Title hooks are installed once, on the first entry, so
 * snapshot save and load route the execution block and the frame driver through the callbacks
 * below.
 */
#include "savestate_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/rtl/savestate.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/rtl_services.h"

namespace {

// Indexed by cart number; callers keep it within 0 to kFuzzCartCount-1.
const char *const kCarts[kFuzzCartCount] = {"sys_bench.sfc", "gsu_frames.sfc", "sa1_msg.sfc"};

// The title's frame driver and state callbacks, without its motion
// presenter (a layer above the runtime): what a state load meets in the game.
void run_frame() { snes_beam_frame_driver_run_frame(); }
void draw_frame() { snes_beam_frame_driver_draw_ppu_frame(); }
void save_extra(StateStream *st) { RtlSaveExecutionState(st); }
void load_extra(StateStream *st, uint32_t) { RtlLoadExecutionState(st); }
// The WAI halt flag is read before the driver's load notice and set again after it, so it stays as
// the applied execution state left it; a zero resume PC falls back to 0x8000.
void state_loaded(uint32_t) {
  if (RtlExecutionStatePending()) {
    RtlApplyExecutionState();
    const uint32_t pc = interp_bridge_lle_resume_pc();
    const bool waiting = snes_beam_frame_driver_wai_halted();
    snes_beam_frame_driver_state_loaded(pc ? pc : 0x8000);
    snes_beam_frame_driver_set_wai_halted(waiting);
  } else {
    snes_beam_frame_driver_state_loaded(0x8000);
  }
}
void session_reset() { snes_beam_frame_driver_reset(); }

const GameInfo kFuzzGame = {
    "fuzz", run_frame, draw_frame, "save", save_extra, load_extra, state_loaded, session_reset,
    nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// A current of -1 means no cartridge is open yet; a rom or base entry stays empty until that
// cartridge is first entered.
struct FuzzMachine {
  int current = -1;
  std::vector<uint8_t> rom[kFuzzCartCount];
  std::vector<uint8_t> base[kFuzzCartCount];  // the machine after its first frames
  std::unique_ptr<HeadlessSession> session;
};
FuzzMachine s_fuzz;

[[noreturn]] void broken(const char *what, const char *detail) {
  fprintf(stderr, "savestate fuzz: %s: %s\n", what, detail);
  abort();
}

// Returns an empty vector both when the file cannot be opened and when it is empty; the caller
// treats either as fatal.
std::vector<uint8_t> read_file(const char *path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path, "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

}  // namespace

const char *fuzz_cart_name(int cart) { return kCarts[cart]; }

void fuzz_machine_enter(int cart) {
  FuzzMachine &m = s_fuzz;
  if (!m.session) {
    static const RtlTitleHooks kHooks = {nullptr, nullptr, nullptr, &kFuzzGame};
    RtlInstallTitleHooks(&kHooks);
    // The desktop game always counts its frames' audio targets this way,
    // and it is on before any state loads.
    RtlEnableExtendedFrameTiming();
    m.session = std::make_unique<HeadlessSession>();
    m.session->draw = true;
    m.session->wav = nullptr;
  }
  if (m.current != cart) {
    // Only one session exists, so the open cartridge is closed before another is opened.
    if (m.current >= 0) headless_session_close(m.session.get());
    std::vector<uint8_t> &rom = m.rom[cart];
    if (rom.empty()) {
      char path[512];
      snprintf(path, sizeof(path), "%s/%s", CORVANE_FUZZ_CARTS_DIR, kCarts[cart]);
      rom = read_file(path);
      if (rom.empty()) broken("cannot read the cartridge", path);
    }
    char error[160] = "";
    if (!headless_session_open(m.session.get(), rom.data(), (int)rom.size(), 0, error, sizeof(error)))
      broken(kCarts[cart], error);
    m.current = cart;
    // On first entry the machine already is the base, so it returns without loading it.
    if (m.base[cart].empty()) {
      fuzz_machine_run(12);
      std::vector<uint8_t> &base = m.base[cart];
      base.resize(RtlSaveSnapshotToMemory(nullptr, 0));
      if (base.empty() || RtlSaveSnapshotToMemory(base.data(), base.size()) != base.size())
        broken(kCarts[cart], "the running machine cannot be saved");
      return;
    }
  }
  if (!RtlLoadSnapshotFromMemory(m.base[cart].data(), m.base[cart].size()))
    broken(kCarts[cart], "the machine's own state no longer loads");
}

void fuzz_machine_run(int frames) {
  for (int i = 0; i < frames; i++) headless_session_frame(s_fuzz.session.get(), 0);
}
