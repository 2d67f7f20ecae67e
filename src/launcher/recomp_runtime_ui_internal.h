// The menu record, shared by the model, the standard menu and the two
// renderers (which move its cursor and count its status down per frame).
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/recomp_runtime_ui.h"

struct RecompRuntimeUi {
  RecompRuntimeUiDesc desc;
  const char **sections;  // borrowed names, one per distinct section
  uint64_t section_count;
  // Cursor.
  uint64_t section;
  uint64_t item;  // position within the current section
  int32_t open;
  int32_t in_section;
  char status[48];
  int32_t status_frames;
  const RecompRuntimeUiItem *pending;  // action waiting for its second press
  int32_t text_entry;
  char text[128];
  float dim;
  float panel_opacity;
  char toast_title[96];
  char toast_body[320];
  // Arrays the standard menu attaches; released with the menu.
  RecompRuntimeUiItem *owned_items;
  const char **owned_view_labels;
  int32_t *owned_view_values;
  const char **owned_prompts;  // one per item, null when not confirmable
};

namespace rui {

// The section an item belongs to ("Settings" for none).
const char *ItemSection(const RecompRuntimeUiItem *item);
// The item at the cursor of the item list, or null.
const RecompRuntimeUiItem *CurrentItem(const RecompRuntimeUi *menu);
// A choice's entry count (maximum - minimum + 1 when the item gives none).
int64_t ChoiceCount(const RecompRuntimeUiItem *item);
// The label of the choice entry matching a value; null when the item has no
// labels or no entry matches.
const char *ChoiceLabel(const RecompRuntimeUiItem *item, int32_t value);

}  // namespace rui
