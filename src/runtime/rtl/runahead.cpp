// Run-ahead.
#include "runtime/rtl/runahead.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/switches.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/snes/snes.h"

namespace {

// kMaxFrames caps the speculative frames per real frame. kRefusalsBeforeOff is how many
// consecutive refusals switch run-ahead off.
enum { kMaxFrames = 4, kRefusalsBeforeOff = 120 };

// The module's only state. A frames value of 0 means run-ahead is off.
struct Runahead {
  int frames;
  SnesRunaheadCapture capture;
  void *capture_context;
  std::vector<uint8_t> blob;  // grown to the rollback bound, kept until shutdown
  int unrewindable;           // consecutive frames the game refused rollback
  bool warned;                // shared by the two once-only lines
};
Runahead s_ra;

// Every change of the count goes through here, so the APU pacing flag always matches whether
// speculation is on.
void store_frames(int frames) {
  s_ra.frames = frames;
  // The APU pacing reads a plain flag on its path.
  rtl_apu_set_runahead_active(frames > 0);
}

void capture(int phase) { s_ra.capture(s_ra.capture_context, phase); }

}  // namespace

// Out-of-range requests are clamped before comparing: 7 becomes 4 and -3 becomes 0. An unchanged
// count prints nothing.
void snes_runahead_set_frames(int frames) {
  if (frames < 0) frames = 0;
  if (frames > kMaxFrames) frames = kMaxFrames;
  if (frames == s_ra.frames) return;
  store_frames(frames);
  fprintf(stderr, "[runahead] %d frame(s)%s\n", frames, frames == 0 ? " (off)" : "");
}

void snes_runahead_configure(void) {
  const char *v = switch_get(Switch::CORVANE_RUNAHEAD);
  if (!v || !*v) return;
  long n = strtol(v, nullptr, 10);
  // strtol gives 0 for non-numeric text, which turns run-ahead off. "9" clamps to 4.
  snes_runahead_set_frames(n < 1 ? 0 : n > kMaxFrames ? kMaxFrames : (int)n);
}

int snes_runahead_frames(void) { return s_ra.frames; }
bool snes_runahead_active(void) { return s_ra.frames > 0 && g_snes; }

void snes_runahead_set_capture(SnesRunaheadCapture fn, void *context) {
  s_ra.capture = fn;
  s_ra.capture_context = context;
}

void snes_runahead_shutdown(void) {
  // Swapping with an empty vector releases the memory itself, which clear() would keep.
  std::vector<uint8_t>().swap(s_ra.blob);
}

int snes_runahead_run_frame(FrameInputs inputs) {
  if (s_ra.frames == 0 || !g_snes) return 0;
  if (!s_ra.capture) {
    if (!s_ra.warned) fprintf(stderr, "[runahead] host provided no frame capture; disabling run-ahead\n");
    s_ra.warned = true;
    store_frames(0);
    return 0;
  }
  // The real frame always runs first. From here on, every path returns 1, so the caller must not
  // run it again.
  RtlRunFrame(inputs);

  const GameInfo *game = g_rtl_game_info;
  // A game whose extra bound is 0 cannot be rolled back. This frame is shown as is. After 120 such
  // frames in a row, run-ahead turns off.
  if (game && game->rollback_extra_bound && game->rollback_extra_bound() == 0) {
    if (++s_ra.unrewindable >= kRefusalsBeforeOff) {
      s_ra.unrewindable = 0;
      fprintf(stderr, "[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n");
      store_frames(0);
    }
    capture(1);
    return 1;
  }
  s_ra.unrewindable = 0;
  const uint64_t bound = RtlRollbackSnapshotBound();
  // The buffer only grows. If allocation fails it is emptied, so the check below falls back to a
  // plain frame.
  if (bound && s_ra.blob.size() < bound) {
    try {
      s_ra.blob.resize(bound);
      fprintf(stderr, "[runahead] snapshot buffer is %zu bytes\n", s_ra.blob.size());
    } catch (const std::bad_alloc &) {
      std::vector<uint8_t>().swap(s_ra.blob);
    }
  }
  if (!bound || s_ra.blob.size() < bound) {
    if (!s_ra.warned) fprintf(stderr, "[runahead] no snapshot buffer; running normally\n");
    s_ra.warned = true;
    capture(1);
    return 1;
  }

  // Phase 0 draws the real frame before saving, so its HDMA and sprite results are part of the
  // rollback point.
  capture(0);
  const uint64_t length = RtlRollbackSaveToMemory(s_ra.blob.data(), s_ra.blob.size());
  if (length == 0) {
    capture(1);
    return 1;
  }

  // The render flag, frame counter and audio cursor are kept so they can be put back after the
  // rollback.
  const uint8_t skip_render = g_snes->skip_render;
  const uint32_t frame_counter = snes_frame_counter;
  const uint32_t cursor = RtlAudioProducerCursor();
  RtlSetSpeculativeFrame(true);
  for (int i = 1; i <= s_ra.frames; i++) {
    // Only the last speculative frame is meant to be presented.
    g_snes->skip_render = i < s_ra.frames ? 1 : 0;
    RtlRunFrame(inputs);
    // The frames before it are still drawn: the frame after one picks up the
    // HDMA writes and sprite flags of its drawing, as in a plain run.
    if (i < s_ra.frames && game && game->draw_ppu_frame) game->draw_ppu_frame();
  }
  // The count is copied before a failed load can zero it, so the failure message reports the
  // frames actually run.
  const int ran = s_ra.frames;
  g_snes->skip_render = skip_render;
  capture(1);
  RtlSetSpeculativeFrame(false);
  // Moving the producer back drops the speculative frames' audio.
  RtlAudioRewindProducer(cursor);

  // If the load fails, the machine stays those frames ahead, and run-ahead is turned off.
  if (!RtlRollbackLoadFromMemory(s_ra.blob.data(), length)) {
    fprintf(stderr, "[runahead] rollback load FAILED; disabling run-ahead (the guest has advanced %d extra frame(s))\n",
            ran);
    store_frames(0);
  }
  snes_frame_counter = frame_counter;
  g_snes->skip_render = skip_render;
  return 1;
}
