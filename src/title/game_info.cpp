#include "title/game_info.h"

#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/snes/rtl_services.h"
#include "title/kro_interp.h"

void GameRunOneFrame(void) { snes_beam_frame_driver_run_frame(); }

// The motion presenter captures each line as it is drawn.
void GameDrawPpuFrame(void) {
  snes_beam_frame_driver_draw_ppu_frame_observed(KroInterp_ObserveLine, nullptr);
  KroInterp_EndFrame();
}

void GameStateSaveExtra(StateStream *st) { RtlSaveExecutionState(st); }

void GameStateLoadExtra(StateStream *st, uint32_t) { RtlLoadExecutionState(st); }

// The runtime remembers whether the load read a valid execution state (and
// forgets it when a load fails after reading it), so a load without a block
// never resumes at a stale position.
void GameStateLoaded(uint32_t) {
  if (RtlExecutionStatePending()) {
    RtlApplyExecutionState();
    uint32_t pc = interp_bridge_lle_resume_pc();
    // A guest saved while waiting in WAI waits on after the load; the restart
    // at the resume position would otherwise wake it.
    const bool waiting = snes_beam_frame_driver_wai_halted();
    snes_beam_frame_driver_state_loaded(pc ? pc : 0x8000);
    snes_beam_frame_driver_set_wai_halted(waiting);
  } else {
    snes_beam_frame_driver_state_loaded(0x8000);
  }
}

void GameSessionReset(void) { snes_beam_frame_driver_reset(); }

extern const GameInfo kGameInfo = {
    "thistlemoor",       // id
    GameRunOneFrame,     // run_frame
    GameDrawPpuFrame,    // draw_ppu_frame
    "save",              // save_prefix
    GameStateSaveExtra,  // save_extra
    GameStateLoadExtra,  // load_extra
    GameStateLoaded,     // state_loaded
    GameSessionReset,    // session_reset
    nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void title_install_runtime_hooks(void) {
  // No hooks: the title watches no WRAM store and has nothing to do before an
  // instruction. An installed store hook makes every WRAM write take the
  // guest bus's full path; a block-enter hook makes the interpreter write its
  // registers back around every instruction.
  static const RtlTitleHooks kHooks = {nullptr, nullptr, nullptr, &kGameInfo};
  RtlInstallTitleHooks(&kHooks);
}
