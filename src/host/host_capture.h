// The host's picture-side services around presentation: drawing the frame
// just simulated into the host picture, the console reset, the same-image
// test, the on-screen display laid over a picture, PPM pictures, the
// screenshot request and recording play as numbered BMP frames with a log of
// the input word of every frame. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

void CaptureSimulationFrame(uint32_t frame);
void ConsoleReset(void);
bool SameRomImage(const char *a, const char *b);
void ComposeOsd(uint32_t *pixels, int pitch, int width, int height, int scale);
// The same with the message box at the right edge, its top at `top`: over
// a full-height panel whose header must stay readable.
void ComposeOsdBelow(uint32_t *pixels, int pitch, int width, int height, int scale, int top);
// Binary PPM of 0x00RRGGBB pixels; with `note` a host-report note.
void WritePpm(const char *path, const uint32_t *pixels, int pitch, int width, int height, uint32_t frame, int note);
void RequestScreenshot(void);
// The OpenGL back end's screenshot request, installed with that back end.
extern void (*g_opengl_request_screenshot)(void);

// Uncompressed 24-bit top-down BMP; false when the file could not be
// written and closed cleanly.
bool RecWriteBmp(const char *path, const uint32_t *pixels, int width, int height);
// Bytes of one BMP row for a width: three per pixel, padded to 4.
uint32_t RecBmpStride(int width);

void RecToggle(void);
// While recording: the input log line and the frame picture of one
// presentation (the frozen copy, without the on-screen display).
void RecCaptureFrame(const uint32_t *frozen, int width, int height, uint32_t inputs);
// The recording folder for a moment, unique among existing folders: a
// "_2", "_3", ... suffix when one of that second exists. False when none
// fits the buffer.
bool RecFolderName(const char *root, const struct tm *when, char *out, size_t size);

extern "C" {
void HostRecordToggle(void);
bool HostRecordActive(void);
int HostRecordFrames(void);
const char *HostRecordDir(void);
}

// Tests: stops a recording without messages and forgets the screenshot time.
void CaptureResetForTests(void);
