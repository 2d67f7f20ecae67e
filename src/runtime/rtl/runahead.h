// Run-ahead hides the game's own input lag: after each real frame the
// machine is saved as a rollback blob, one to four more frames run with the
// same input, the host captures the picture of the last of them, and the
// machine goes back to the end of the real frame. Speculative frames skip
// the frame-boundary APU sync and the mod frame tick, and their audio is
// dropped by moving the output ring's producer back.
#pragma once
#include <cstdint>

#include "runtime/rtl/run_frame.h"

// Phase 0: the real frame has ended, and the host draws it as it draws every
// frame after RtlRunFrame: drawing runs the frame's HDMA and sprite pass,
// which the machine carries into the next frame, so the rollback point must
// come after it. Phase 1: the host draws the frame to show (the last
// speculative one, or the real one when nothing was speculated). The
// speculative frames in between are drawn here, unseen, for the same reason.
typedef void (*SnesRunaheadCapture)(void *context, int phase);

// Clamped to 0..4; a change prints "[runahead] N frame(s)".
void snes_runahead_set_frames(int frames);
// "CORVANE_RUNAHEAD", when set and not empty, replaces the count.
void snes_runahead_configure(void);
int snes_runahead_frames(void);
// A count above 0 and a machine to run.
bool snes_runahead_active(void);
void snes_runahead_set_capture(SnesRunaheadCapture capture, void *context);
// Frees the blob buffer.
void snes_runahead_shutdown(void);
// 1 when the frame ran here, 0 when the caller must run it with RtlRunFrame.
int snes_runahead_run_frame(FrameInputs inputs);
