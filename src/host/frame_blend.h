// Frame blending: each presented picture averaged with the one before it,
// which smooths the flicker of objects a game draws on alternate frames.
// Main thread only.
#pragma once
#include <cstdint>

struct RecompFrameBlend;

extern "C" {
// Null when memory runs out.
RecompFrameBlend *recomp_frame_blend_create(void);
void recomp_frame_blend_destroy(RecompFrameBlend *blend);
// Forgets the held picture: the next apply only stores.
void recomp_frame_blend_reset(RecompFrameBlend *blend);
// Blends the picture in place with the held one and holds the new
// (unblended) picture. True when it blended.
bool recomp_frame_blend_apply(RecompFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch);
// The same frame presented again: blends with the held picture, keeps it.
bool recomp_frame_blend_apply_holding(RecompFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch);
}
