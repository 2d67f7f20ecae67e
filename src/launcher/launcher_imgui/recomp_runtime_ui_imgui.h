/* The runtime settings menu drawn with Dear ImGui, for hosts that already
 * run a Dear ImGui frame over the game: call once per frame between the new
 * frame and the render call. Mouse, touch and keyboard focus act on it
 * directly besides recomp_runtime_ui_handle_input. Bit 0 of the layout
 * flags picks the larger touch layout. */
#ifndef CORVANE_RECOMP_RUNTIME_UI_IMGUI_H
#define CORVANE_RECOMP_RUNTIME_UI_IMGUI_H

#include <stddef.h>

#include "launcher/recomp_runtime_ui.h"

#ifdef __cplusplus
extern "C" {
#endif

void recomp_runtime_ui_render_imgui(RecompRuntimeUi *menu);

#ifdef __cplusplus
}

namespace rui {
// The value shown at the right of an item's row (tests only).
void ImGuiValueText(const RecompRuntimeUi *menu, const RecompRuntimeUiItem *item, char *out, size_t size);
}  // namespace rui
#endif

#endif
