// The loops that freeze the game while a player feature is open: the
// title's modal menu, the save-state browser and the rewind filmstrip. Each
// shows the last composed picture with the feature on top, pauses the sound,
// marks an overlay as modal (pad commands stay out of the host), and on
// closing restarts the audio timeline and holds back the pad buttons still
// pressed so the game does not see them. Main thread only.
#pragma once
#include <cstdint>

// Pad bits held when an overlay closed; the game does not see each of them
// until it has been released.
extern uint32_t g_overlay_release_mask;

// Clock and sleep of the overlay loops (tests replace them).
struct ModalClock {
  uint64_t (*now_ms)(void);
  void (*sleep_ms)(uint32_t ms);
};
extern ModalClock g_modal_clock;

void PresentTitleModal(void);
void PresentFrozenWithOverlay(void);
void RunSavestateMenuLoop(bool *running);
void RunRewindLoop(bool *running);
// Connection bits 30 (player 1) and 31 (player 2) of the input word.
uint32_t GetActiveControllers(void);
// Drops from a frame's input the bits still held since an overlay closed;
// bits released since leave the mask.
uint32_t OverlayReleaseFilter(uint32_t input);
// Drops what the audio stream holds and resumes or keeps it paused by the
// pause state: every overlay's way out.
void ModalAudioRestart(void);

// Held Left or Right in the rewind view: one step at once, the next after
// 350 ms, then one every 90 ms; both together scrub nothing.
struct RewindScrub {
  uint32_t prev;        // pad bits of the previous pump
  int dir;              // direction being held (0: none)
  uint64_t held_since;
  uint64_t last_step;
};
// The step (-1, 0, 1) this pump makes for the held pad bits at a time.
int RewindScrubUpdate(RewindScrub *s, uint32_t held, uint64_t now_ms);

// Tests: the title modal's buffers and the dump switches forgotten.
void ModalLoopsResetForTests(void);
