// The runtime settings menu model: sections, cursor, values changed through
// the host's callbacks, two-press confirmations, status line and toast.
#include "launcher/recomp_runtime_ui.h"

#include <cstdlib>
#include <cstring>

#include "launcher/recomp_runtime_ui_internal.h"

// [SECTION] Helpers
// [SECTION] Life cycle and queries
// [SECTION] Values, texts, status
// [SECTION] Input

namespace {

// Section name for items whose section is null or empty; its address is stored in the section
// table for them.
const char kSettings[] = "Settings";
// Lifetimes stored in status_frames: 90 for "Saved" and "Done", 180 for prompts and host status
// text. A confirmation counts only while status_frames is above zero.
const int32_t kSavedFrames = 90;
const int32_t kPromptFrames = 180;

// size must be at least 1 (all callers pass array sizes). strnlen reads at most size - 1 bytes, so
// the copy is cut there and always terminated.
void CopyText(char *dst, size_t size, const char *src) {
  if (!src)
    src = "";
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// An empty text stores 0 frames, which also makes any pending confirmation stop counting.
void SetStatus(RecompRuntimeUi *m, const char *text, int32_t frames) {
  CopyText(m->status, sizeof(m->status), text);
  m->status_frames = m->status[0] ? frames : 0;
}

// An applied value or committed text.
void Saved(RecompRuntimeUi *m) {
  // Clearing pending means a later press on an action with a prompt starts a new confirmation
  // instead of completing an old one.
  SetStatus(m, "Saved", kSavedFrames);
  m->pending = nullptr;
  if (m->desc.changed)
    m->desc.changed(m->desc.user_data);
}

// A confirmation is recognised by the item's id, so a host that rebuilds
// its item array keeps a pending press.
bool SameItem(const RecompRuntimeUiItem *a, const RecompRuntimeUiItem *b) {
  // Address equality is tried first, so items without an id still match themselves; two different
  // items match only when both have equal, non-null ids.
  if (a == b)
    return true;
  return a && b && a->id && b->id && strcmp(a->id, b->id) == 0;
}

bool ConfirmPending(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item) {
  return m->pending && SameItem(m->pending, item) && m->status_frames > 0;
}

// owned_prompts runs parallel to desc.items; an item outside that array, or a menu with no owned
// prompts, gets no prompt and its action runs on the first press.
const char *PromptFor(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item) {
  if (!m->owned_prompts || item < m->desc.items || item >= m->desc.items + m->desc.item_count)
    return nullptr;
  return m->owned_prompts[item - m->desc.items];
}

// Safe to call when already closed. Status is cleared only when a confirmation was pending, so a
// "Saved" or host message survives closing; open_changed fires only on a real transition.
void Close(RecompRuntimeUi *m) {
  m->text_entry = 0;
  if (m->pending) {
    m->pending = nullptr;
    SetStatus(m, "", 0);
  }
  if (m->open) {
    m->open = 0;
    m->in_section = 0;
    if (m->desc.open_changed)
      m->desc.open_changed(m->desc.user_data, 0);
  }
}

// Always returns to the section list with item 0, even when already open, but keeps the section
// cursor; open_changed fires only when the menu was closed.
void Open(RecompRuntimeUi *m) {
  m->in_section = 0;
  m->item = 0;
  if (!m->open) {
    m->open = 1;
    if (m->desc.open_changed)
      m->desc.open_changed(m->desc.user_data, 1);
  }
}

// Previous or next entry of a list of `count`, wrapping at both ends.
uint64_t Step(uint64_t cursor, uint64_t count, bool down) {
  if (count == 0)
    return 0;
  if (cursor >= count)
    cursor = count - 1;
  if (down)
    return cursor + 1 == count ? 0 : cursor + 1;
  return cursor == 0 ? count - 1 : cursor - 1;
}

// % truncates toward zero, so -1 % 4 is -1 and adding n gives 3. n must be non-zero; callers pass
// n of at least 1.
int64_t Mod(int64_t a, int64_t n) {
  int64_t r = a % n;
  return r < 0 ? r + n : r;
}

// Returns false when no change should be tried. Toggles flip only on a fresh press, whatever the
// direction. Range and choice values are computed in 64 bits so the step cannot overflow int32.
bool NewValue(const RecompRuntimeUiItem *item, int32_t value, int32_t direction, int repeat, int32_t *out) {
  switch (item->kind) {
    case kRecompRuntimeUiToggle:
      if (repeat)
        return false;
      *out = value == 0 ? 1 : 0;
      return true;
    case kRecompRuntimeUiRange: {
      // Example: minimum 0, maximum 100, step 5, value 98, moving right gives 103, which is
      // clamped to 100.
      int64_t step = item->step < 2 ? 1 : item->step;
      int64_t v = (int64_t)value + (direction > 0 ? step : -step);
      if (v > item->maximum)
        v = item->maximum;
      if (v < item->minimum)
        v = item->minimum;
      *out = (int32_t)v;
      return true;
    }
    case kRecompRuntimeUiChoice: {
      int64_t n = rui::ChoiceCount(item);
      if (n < 1)
        return false;
      int64_t d = direction > 0 ? 1 : -1;
      // A value missing from choice_values counts as entry 0, so moving right lands on entry 1.
      if (item->choice_values) {
        int64_t entry = 0;
        for (int64_t i = 0; i < n; i++)
          if (item->choice_values[i] == value) {
            entry = i;
            break;
          }
        *out = item->choice_values[Mod(entry + d, n)];
      } else {
        *out = (int32_t)(item->minimum + Mod((int64_t)value - item->minimum + d, n));
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace rui {

const char *ItemSection(const RecompRuntimeUiItem *item) {
  return item->section && item->section[0] ? item->section : kSettings;
}

// Null when the section index is out of range or the item cursor is past the section's items.
const RecompRuntimeUiItem *CurrentItem(const RecompRuntimeUi *m) {
  return recomp_runtime_ui_section_item(m, m->section, m->item);
}

// An explicit choice_count is capped at INT32_MAX. Otherwise the count is maximum - minimum + 1 in
// 64 bits (0..3 gives 4), and minimum above maximum gives 0 or less, which NewValue refuses.
int64_t ChoiceCount(const RecompRuntimeUiItem *item) {
  if (item->choice_count)
    return item->choice_count > (uint64_t)INT32_MAX ? INT32_MAX : (int64_t)item->choice_count;
  return (int64_t)item->maximum - item->minimum + 1;
}

// Null when the item has no labels, the value is not listed, or it falls outside 0..n-1 of the
// range; choice_labels is read as holding n entries.
const char *ChoiceLabel(const RecompRuntimeUiItem *item, int32_t value) {
  if (!item->choice_labels)
    return nullptr;
  int64_t n = ChoiceCount(item);
  if (item->choice_values) {
    for (int64_t i = 0; i < n; i++)
      if (item->choice_values[i] == value)
        return item->choice_labels[i];
    return nullptr;
  }
  int64_t entry = (int64_t)value - item->minimum;
  return entry >= 0 && entry < n ? item->choice_labels[entry] : nullptr;
}

}  // namespace rui

extern "C" {

// [SECTION] Life cycle and queries

RecompRuntimeUi *recomp_runtime_ui_create(const RecompRuntimeUiDesc *desc) {
  // Refuses a null descriptor, an empty item list and counts whose section table size would
  // overflow size_t.
  if (!desc || !desc->items || desc->item_count == 0 || desc->item_count > SIZE_MAX / sizeof(const char *))
    return nullptr;
  RecompRuntimeUi *m = (RecompRuntimeUi *)calloc(1, sizeof(RecompRuntimeUi));
  if (!m)
    return nullptr;
  // Sized for the worst case of one section per item; section_count is how much of it is used.
  m->sections = (const char **)calloc((size_t)desc->item_count, sizeof(const char *));
  if (!m->sections) {
    free(m);
    return nullptr;
  }
  // The descriptor is copied, but its items, strings and callbacks are only referenced.
  m->desc = *desc;
  // 150/255 is about 0.588.
  m->dim = 150.0f / 255.0f;
  m->panel_opacity = 1.0f;
  // Sections are kept in order of first appearance and compared by content, so equal names at
  // different addresses share one section.
  for (uint64_t i = 0; i < desc->item_count; i++) {
    const char *name = rui::ItemSection(&desc->items[i]);
    bool known = false;
    for (uint64_t s = 0; s < m->section_count && !known; s++)
      known = strcmp(m->sections[s], name) == 0;
    if (!known)
      m->sections[m->section_count++] = name;
  }
  return m;
}

void recomp_runtime_ui_destroy(RecompRuntimeUi *m) {
  if (!m)
    return;
  // A host is told the menu closed when it is destroyed while open; the owned arrays are calloc'ed
  // null by plain create, and free of null does nothing.
  if (m->open && m->desc.open_changed)
    m->desc.open_changed(m->desc.user_data, 0);
  free(m->sections);
  free(m->owned_items);
  free(m->owned_view_labels);
  free(m->owned_view_values);
  free(m->owned_prompts);
  free(m);
}

int recomp_runtime_ui_is_open(const RecompRuntimeUi *m) { return m && m->open ? 1 : 0; }

void recomp_runtime_ui_open(RecompRuntimeUi *m) {
  if (m)
    Open(m);
}

void recomp_runtime_ui_close(RecompRuntimeUi *m) {
  if (m)
    Close(m);
}

uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi *m, uint64_t section) {
  if (!m || section >= m->section_count)
    return 0;
  // Counts by name comparison over all items on every call, with no cached counts.
  uint64_t n = 0;
  for (uint64_t i = 0; i < m->desc.item_count; i++)
    if (strcmp(rui::ItemSection(&m->desc.items[i]), m->sections[section]) == 0)
      n++;
  return n;
}

const RecompRuntimeUiItem *recomp_runtime_ui_section_item(const RecompRuntimeUi *m, uint64_t section,
                                                          uint64_t position) {
  if (!m || section >= m->section_count)
    return nullptr;
  // position is counted down only on matching items, so the result is the position-th item of the
  // section in array order.
  for (uint64_t i = 0; i < m->desc.item_count; i++)
    if (strcmp(rui::ItemSection(&m->desc.items[i]), m->sections[section]) == 0 && position-- == 0)
      return &m->desc.items[i];
  return nullptr;
}

int recomp_runtime_ui_item_enabled(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item) {
  if (!m || !item)
    return 0;
  // With no is_enabled callback every item is enabled.
  return !m->desc.is_enabled || m->desc.is_enabled(m->desc.user_data, item) ? 1 : 0;
}

// [SECTION] Values, texts, status

int recomp_runtime_ui_current_value(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item, int32_t *value) {
  if (!m || !item || !value || !m->desc.get_value)
    return 0;
  return m->desc.get_value(m->desc.user_data, item, value) ? 1 : 0;
}

void recomp_runtime_ui_current_text(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item, char *buffer,
                                    uint64_t size) {
  // The buffer is emptied first and terminated last, so a failing callback leaves "" and one that
  // fills the buffer without a terminator still leaves a string.
  if (!buffer || size == 0)
    return;
  buffer[0] = '\0';
  if (!m || !item || !m->desc.get_text)
    return;
  if (!m->desc.get_text(m->desc.user_data, item, buffer, size))
    buffer[0] = '\0';
  buffer[size - 1] = '\0';
}

int recomp_runtime_ui_commit_text(RecompRuntimeUi *m, const RecompRuntimeUiItem *item, const char *text) {
  if (!m || !item || !text || !m->desc.commit_text)
    return 0;
  // Only an accepted commit reports "Saved" and notifies the host.
  if (!m->desc.commit_text(m->desc.user_data, item, text))
    return 0;
  Saved(m);
  return 1;
}

int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi *m) { return m && m->open && m->text_entry ? 1 : 0; }

int recomp_runtime_ui_confirm(RecompRuntimeUi *m, const RecompRuntimeUiItem *item, const char *prompt) {
  if (!m)
    return 0;
  // A second call for the same item (by id) while the prompt is still live returns 1; otherwise
  // the prompt is shown, the item becomes pending and 0 is returned. A null item never confirms.
  if (item && ConfirmPending(m, item)) {
    m->pending = nullptr;
    return 1;
  }
  SetStatus(m, prompt ? prompt : "Press again to confirm", kPromptFrames);
  m->pending = item;
  return 0;
}

void recomp_runtime_ui_set_status(RecompRuntimeUi *m, const char *text) {
  if (!m)
    return;
  SetStatus(m, text, kPromptFrames);
  // A host message cancels any pending confirmation.
  m->pending = nullptr;
}

void recomp_runtime_ui_set_toast(RecompRuntimeUi *m, const char *title, const char *body) {
  if (!m)
    return;
  // Setting both texts empty hides the toast.
  CopyText(m->toast_title, sizeof(m->toast_title), title);
  CopyText(m->toast_body, sizeof(m->toast_body), body);
}

int recomp_runtime_ui_toast_visible(const RecompRuntimeUi *m) {
  return m && (m->toast_title[0] || m->toast_body[0]) ? 1 : 0;
}

void recomp_runtime_ui_set_backdrop(RecompRuntimeUi *m, float dim, float panel_opacity) {
  if (!m)
    return;
  // NaN fails both comparisons and lands on 0: the renderers turn these
  // into integers.
  m->dim = dim > 1.0f ? 1.0f : dim > 0.0f ? dim : 0.0f;
  m->panel_opacity = panel_opacity > 1.0f ? 1.0f : panel_opacity > 0.0f ? panel_opacity : 0.0f;
}

void recomp_runtime_ui_enter_section(RecompRuntimeUi *m, uint64_t section) {
  // An out-of-range section is ignored and the cursor stays as it was.
  if (!m || section >= m->section_count)
    return;
  m->section = section;
  m->item = 0;
  m->in_section = 1;
}

void recomp_runtime_ui_leave_section(RecompRuntimeUi *m) {
  if (!m)
    return;
  m->in_section = 0;
  m->item = 0;
}

// [SECTION] Input

void recomp_runtime_ui_adjust_current(RecompRuntimeUi *m, int32_t direction, int activate, int repeat) {
  // Acts on the item under the cursor and does nothing when it is missing or disabled. direction
  // matters only for ranges and choices, and activate only for text and actions.
  if (!m)
    return;
  const RecompRuntimeUiItem *item = rui::CurrentItem(m);
  if (!item || !recomp_runtime_ui_item_enabled(m, item))
    return;
  const RecompRuntimeUiDesc &d = m->desc;
  switch (item->kind) {
    case kRecompRuntimeUiText:
      if (!activate || repeat)
        return;
      // Activation loads the current text into m->text and switches to text entry; the text is
      // applied later through recomp_runtime_ui_commit_text.
      m->text[0] = '\0';
      if (d.get_text) {
        if (!d.get_text(d.user_data, item, m->text, sizeof(m->text)))
          m->text[0] = '\0';
        m->text[sizeof(m->text) - 1] = '\0';
      }
      m->text_entry = 1;
      return;
    case kRecompRuntimeUiAction: {
      if (!activate || repeat || !d.activate)
        return;
      // With a prompt, the first activation shows it and marks the item pending; a second
      // activation while it is live runs the action. "Done" is shown only when the host reports
      // success.
      const char *prompt = PromptFor(m, item);
      if (prompt) {
        if (!ConfirmPending(m, item)) {
          SetStatus(m, prompt, kPromptFrames);
          m->pending = item;
          return;
        }
        m->pending = nullptr;
      }
      if (d.activate(d.user_data, item)) {
        SetStatus(m, "Done", kSavedFrames);
        m->pending = nullptr;
      }
      return;
    }
    case kRecompRuntimeUiToggle:
    case kRecompRuntimeUiRange:
    case kRecompRuntimeUiChoice: {
      // Values need both getter and setter.
      if (!d.set_value || !d.get_value)
        return;
      int32_t value = 0;
      if (!d.get_value(d.user_data, item, &value))
        return;
      int32_t next = value;
      // An unchanged value skips set_value, so pressing right on a range already at its maximum
      // shows no "Saved".
      if (!NewValue(item, value, direction, repeat, &next) || next == value)
        return;
      if (d.set_value(d.user_data, item, next))
        Saved(m);
      return;
    }
    default:
      return;
  }
}

// Returns 1 when the menu used the input. While closed it opens only on a fresh Menu press, the
// same as Open; while open every input, releases included, is used.
int recomp_runtime_ui_handle_input(RecompRuntimeUi *m, uint32_t action, int pressed, int repeat) {
  if (!m)
    return 0;
  if (!m->open) {
    if (action != kRecompRuntimeUiInputMenu || !pressed || repeat)
      return 0;
    m->item = 0;
    m->in_section = 0;
    m->open = 1;
    if (m->desc.open_changed)
      m->desc.open_changed(m->desc.user_data, 1);
    return 1;
  }
  if (!pressed)
    return 1;
  switch (action) {
    // A fresh Menu press while open closes the menu.
    case kRecompRuntimeUiInputMenu:
      if (!repeat)
        Close(m);
      break;
    case kRecompRuntimeUiInputBack:
      if (repeat)
        break;
      // Back leaves a section first and closes only from the section list.
      if (m->in_section) {
        m->in_section = 0;
        m->item = 0;
      } else {
        Close(m);
      }
      break;
    case kRecompRuntimeUiInputUp:
    case kRecompRuntimeUiInputDown: {
      bool down = action == kRecompRuntimeUiInputDown;
      if (m->in_section) {
        // A section index past the end leaves the item cursor at 0 instead of stepping.
        if (m->section >= m->section_count)
          m->item = 0;
        else
          m->item = Step(m->item, recomp_runtime_ui_section_item_count(m, m->section), down);
      } else {
        m->section = Step(m->section, m->section_count, down);
      }
      break;
    }
    case kRecompRuntimeUiInputLeft:
    case kRecompRuntimeUiInputRight:
      // Left and right change the current item's value without activating it, and do nothing on
      // the section list.
      if (m->in_section)
        recomp_runtime_ui_adjust_current(m, action == kRecompRuntimeUiInputLeft ? -1 : 1, 0, repeat);
      break;
    case kRecompRuntimeUiInputConfirm:
      // Inside a section Confirm activates the current item; on the section list a fresh press
      // enters the highlighted section.
      if (m->in_section)
        recomp_runtime_ui_adjust_current(m, 1, 1, repeat);
      else if (!repeat && m->section < m->section_count)
        recomp_runtime_ui_enter_section(m, m->section);
      break;
    default:
      break;
  }
  return 1;
}

}  // extern "C"
