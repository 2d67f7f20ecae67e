// The bindings façade's routes for the other consoles' stores, and the
// PlayStation and N64 pad operations over their "input.ini" profiles.
#include "launcher/launcher_binds_other.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/binds/gb_binds_store.h"
#include "launcher/binds/genesis_binds_store.h"
#include "launcher/binds/n64_binds_store.h"
#include "launcher/binds/nes_binds_store.h"
#include "launcher/binds/pad_binds_store.h"
#include "launcher/binds/psx_binds_store.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model_internal.h"

using namespace lm;

namespace {

// Values of settings.SourceP: the device a player reads input from.
enum { kSourceKeyboard = 1, kSourceGamepad = 2 };

// The "input.ini" paths, rebuilt before each use beside the binding file.
struct {
  // Buffers behind psx_ini and n64_ini. Each call rewrites its buffer from the current binding
  // path, so the returned pointer always holds the latest path.
  char psx_input_ini_path[1024];
  char n64_input_ini_path[1024];
} s_other;

bool is_gb(const LauncherModel *m) { return ProfileIs(m, "gb") || ProfileIs(m, "gbc"); }

const char *psx_ini(const LauncherModel *m) {
  char *path = s_other.psx_input_ini_path;
  plx_pad_binds_sibling_path(lbo_binding_path(m), "input.ini", path, sizeof(s_other.psx_input_ini_path));
  return path;
}
const char *n64_ini(const LauncherModel *m) {
  char *path = s_other.n64_input_ini_path;
  plx_n64_pad_binds_path(lbo_binding_path(m), path, sizeof(s_other.n64_input_ini_path));
  return path;
}

// A name counts only if it is not empty and is not the generic "Gamepad".
bool usable_name(const char *name) { return name && name[0] && strcmp(name, "Gamepad") != 0; }

// "Controller" and the GUID (its last eight characters after an ellipsis
// when longer), for pads without a usable name.
void fallback_name(const char *guid, char out[64]) {
  // A 32-character GUID gives "Controller …" followed by its last 8 characters. A GUID of 8 or
  // fewer characters is shown whole, and a null or empty one gives "Controller".
  size_t n = guid ? strlen(guid) : 0;
  if (n == 0)
    snprintf(out, 64, "Controller");
  else if (n <= 8)
    snprintf(out, 64, "Controller %s", guid);
  else
    snprintf(out, 64, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

bool on_gamepad(const LauncherModel *m, int p) { return m->settings.SourceP[p] == kSourceGamepad; }
const char *guid_of(const LauncherModel *m, int p) { return m->settings.GuidP[p]; }
// The deadzone saved into profiles is held to 0..100: 150 gives 100 and -5 gives 0.
int deadzone_of(const LauncherModel *m, int p) { return Clamp(m->settings.DeadzoneP[p], 0, 100); }

// Used where one change reaches every player's labels, as with the N64 file, whose keyboard rows
// are shared.
void rebuild_all(LauncherModel *m) {
  for (int p = 1; p <= 8; p++) lbo_reload_player(m, p);
}

void n64_label(int kind, int value, char out[32]) { plx_n64_binds_label(kind, value, out, 32); }

}  // namespace

// These six profile keys use this file's stores; every other key uses the Super Nintendo route of
// launcher_binds.cpp.
bool lbo_owns(const LauncherModel *m) {
  static const char *const kOwn[] = {"psx", "n64", "nes", "genesis", "gb", "gbc"};
  for (const char *k : kOwn)
    if (ProfileIs(m, k))
      return true;
  return false;
}

// Opens the store of the current console. For "psx" the pad profiles are opened before pad names
// are filled from them.
void lbo_load(LauncherModel *m) {
  const char *path = lbo_binding_path(m);
  if (ProfileIs(m, "psx")) {
    plx_psx_binds_init(path);
    plx_psx_pad_binds_init(psx_ini(m));
    launcher_binds_hydrate_psx_pad_names(m);
  } else if (ProfileIs(m, "n64")) {
    plx_n64_binds_init(path);
    plx_n64_pad_binds_init(n64_ini(m));
  } else if (ProfileIs(m, "nes")) {
    // With keeps_bindings set, the NES file is not opened: the zapper flags come from settings,
    // where any value of 0 or more means on.
    if (m->keeps_bindings) {
      m->zapper_mouse = m->settings.ZapperMouse >= 0;
      m->zapper_crosshair = m->settings.ZapperCrosshair >= 0;
    } else {
      int mouse = 1, cross = 1;
      plx_nes_binds_init(path);
      plx_nes_zapper_get(path, &mouse, &cross);
      m->zapper_mouse = mouse != 0;
      m->zapper_crosshair = cross != 0;
    }
  } else if (ProfileIs(m, "genesis")) {
    plx_genesis_binds_init(path);
  } else if (is_gb(m)) {
    plx_gb_binds_init(path);
  }
}

// Refills one player's labels; players count 1..8 and the stores get the zero-based p. Each
// console fills only its own rows and leaves the rest as they were.
void lbo_reload_player(LauncherModel *m, int player) {
  if (player < 1 || player > 8)
    return;
  int p = player - 1;
  const char *path = lbo_binding_path(m);
  if (ProfileIs(m, "psx")) {
    for (int r = 0; r < 24; r++) {
      // Slot 0 fills key_labels and slot 1 fills alt_key_labels; the pad label comes from the
      // player's GUID profile in input.ini.
      Copy(m->key_labels[p][r], launcher_binds_scancode_label((int)plx_psx_binds_get_slot(path, p, r, 0)));
      Copy(m->alt_key_labels[p][r], launcher_binds_scancode_label((int)plx_psx_binds_get_slot(path, p, r, 1)));
      plx_psx_pad_binds_label(psx_ini(m), guid_of(m, p), r, m->pad_labels[p][r], sizeof(m->pad_labels[p][r]));
    }
  } else if (ProfileIs(m, "nes")) {
    // Labels are left alone while keeps_bindings is set, as the NES file is not opened then.
    if (m->keeps_bindings)
      return;
    for (int r = 0; r < 8; r++)
      Copy(m->key_labels[p][r], launcher_binds_scancode_label((int)plx_nes_binds_get(path, p, r)));
  } else if (ProfileIs(m, "genesis")) {
    for (int r = 0; r < 12; r++) {
      Copy(m->key_labels[p][r], launcher_binds_scancode_label((int)plx_genesis_binds_get_key(path, p, r)));
      int kind, index, dir;
      plx_genesis_binds_get_pad(path, p, r, &kind, &index, &dir);
      genesis_pad_label(kind, index, dir, m->pad_labels[p][r]);
    }
  } else if (is_gb(m)) {
    // The Game Boy file has one player, always shown in the row set of player 1.
    if (player != 1)
      return;
    for (int r = 0; r < 8; r++) {
      Copy(m->key_labels[0][r], launcher_binds_scancode_label((int)plx_gb_binds_get_slot(path, r, 0)));
      Copy(m->alt_key_labels[0][r], launcher_binds_scancode_label((int)plx_gb_binds_get_slot(path, r, 1)));
    }
  } else if (ProfileIs(m, "n64")) {
    for (int r = 0; r < kN64Inputs; r++) {
      int kind, value;
      // Keyboard labels come from device 0, slot 0 of input.cfg, the same for every player; only
      // the pad labels depend on the player's GUID.
      plx_n64_binds_get(path, 0, r, 0, &kind, &value);
      n64_label(kind, value, m->key_labels[p][r]);
      plx_n64_pad_binds_source(n64_ini(m), guid_of(m, p), r, m->pad_labels[p][r], sizeof(m->pad_labels[p][r]));
    }
  }
}

void lbo_set_button(LauncherModel *m, int player, int row, int code) {
  const char *path = lbo_binding_path(m);
  if (ProfileIs(m, "n64")) {
    // Code 0 unbinds as kind 0 with value -1; any other code is a key of kind 1, so code 44 writes
    // kind 1, value 44.
    launcher_binds_set_field(m, player, row, 0, code ? 1 : 0, code ? code : -1);
  } else if (ProfileIs(m, "psx")) {
    launcher_binds_set_button_slot(m, player, row, 0, code);
  } else if (ProfileIs(m, "nes")) {
    if (player < 1 || player > 8 || row < 0 || row > 7)
      return;
    plx_nes_binds_set(path, player - 1, row, (uint32_t)code);
    Copy(m->key_labels[player - 1][row], launcher_binds_scancode_label(code));
  } else if (player == 1 || player == 2) {
    if (ProfileIs(m, "genesis") && row >= 0 && row < 12) {
      plx_genesis_binds_set_key(path, player - 1, row, (uint32_t)code);
      Copy(m->key_labels[player - 1][row], launcher_binds_scancode_label(code));
    } else if (is_gb(m)) {
      launcher_binds_set_button_slot(m, player, row, 0, code);
    }
  }
}

// PlayStation and N64 need the player's GUID, because their pad bindings live in that pad's
// profile.
void lbo_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction) {
  if (player < 1 || player > 8)
    return;
  int p = player - 1;
  const char *guid = guid_of(m, p);
  if (ProfileIs(m, "psx") && row >= 0 && row < 24 && guid[0]) {
    const char *ini = psx_ini(m);
    plx_psx_pad_binds_set(ini, guid, row, kind, index, direction);
    // The pad's current name is stored in the profile along with the change.
    plx_psx_pad_binds_remember(ini, guid, m->pad_name[p], -1);
    plx_psx_pad_binds_label(ini, guid, row, m->pad_labels[p][row], sizeof(m->pad_labels[p][row]));
  } else if (ProfileIs(m, "n64") && row >= 0 && row < kN64Inputs && guid[0]) {
    const char *ini = n64_ini(m);
    plx_n64_pad_binds_set(ini, guid, row, kind, index, direction);
    plx_n64_pad_binds_remember(ini, guid, m->pad_name[p], -1);
    // The pad choice is also copied into device 1, slot 0 of input.cfg. Kind 1 becomes field kind
    // 2; kind 2 becomes 4 for a negative direction and 3 otherwise; anything else clears the
    // field. So kind 2, index 1, direction -1 writes kind 4, value 1.
    if (kind == 1)
      plx_n64_binds_set(lbo_binding_path(m), 1, row, 0, 2, index);
    else if (kind == 2)
      plx_n64_binds_set(lbo_binding_path(m), 1, row, 0, direction < 0 ? 4 : 3, index);
    else
      plx_n64_binds_set(lbo_binding_path(m), 1, row, 0, 0, -1);
    plx_n64_pad_binds_source(ini, guid, row, m->pad_labels[p][row], sizeof(m->pad_labels[p][row]));
  } else if (ProfileIs(m, "genesis") && player <= 2 && row >= 0 && row < 12) {
    plx_genesis_binds_set_pad(lbo_binding_path(m), p, row, kind, index, direction);
    // Read back so the label shows what the store kept.
    int k, i, d;
    plx_genesis_binds_get_pad(lbo_binding_path(m), p, row, &k, &i, &d);
    genesis_pad_label(k, i, d, m->pad_labels[p][row]);
  }
}

void lbo_reset_player(LauncherModel *m, int player) {
  if (player < 1 || player > 8)
    return;
  int p = player - 1;
  const char *path = lbo_binding_path(m);
  if (ProfileIs(m, "n64")) {
    // A pad player resets its profile and device 1; any other player resets the keyboard device 0.
    // The devices are shared, so every player is rebuilt.
    if (on_gamepad(m, p) && guid_of(m, p)[0]) {
      plx_n64_pad_binds_reset(n64_ini(m), guid_of(m, p));
      plx_n64_binds_reset_device(path, 1);
    } else {
      plx_n64_binds_reset_device(path, 0);
    }
    rebuild_all(m);
  } else if (ProfileIs(m, "psx")) {
    // With a GUID only the pad profile is reset, so the player's keyboard keys stay.
    if (guid_of(m, p)[0])
      plx_psx_pad_binds_reset(psx_ini(m), guid_of(m, p));
    else
      plx_psx_binds_reset(path, p);
    lbo_reload_player(m, player);
  } else if (ProfileIs(m, "nes")) {
    plx_nes_binds_reset(path, p);
    lbo_reload_player(m, player);
  } else if (player <= 2) {
    if (ProfileIs(m, "genesis")) {
      plx_genesis_binds_reset(path, p);
    } else if (is_gb(m)) {
      if (player != 1)
        return;
      plx_gb_binds_reset(path);
    }
    lbo_reload_player(m, player);
  }
}

// ---- entry points of launcher_binds.h for the other consoles ----

void launcher_binds_set_button_slot(LauncherModel *m, int player, int row, int slot, int code) {
  // Slot 0 is the first key and slot 1 the second; other slots do nothing. The reload afterwards
  // refreshes both labels of the player.
  if (slot < 0 || slot > 1)
    return;
  const char *path = lbo_binding_path(m);
  if (is_gb(m) && player == 1 && row >= 0 && row < 8) {
    plx_gb_binds_set_slot(path, row, slot, (uint32_t)code);
    lbo_reload_player(m, 1);
  } else if (ProfileIs(m, "psx") && player >= 1 && player <= 8 && row >= 0 && row < 24) {
    plx_psx_binds_set_slot(path, player - 1, row, slot, (uint32_t)code);
    lbo_reload_player(m, player);
  }
}

void launcher_binds_set_field(LauncherModel *m, int player, int row, int slot, int kind, int value) {
  // The player is only range-checked; the field written is the same for all players.
  if (!ProfileIs(m, "n64") || player < 1 || player > 8 || row < 0 || row >= kN64Inputs || slot < 0 || slot > 1)
    return;
  // Keys and unbinding from the keyboard page go to the keyboard device,
  // pad fields to the pad device.
  int device = kind == 0 || kind == 1 ? 0 : 1;
  // Kind 0 always writes -1, whatever value was passed; kind 2 with value 5 goes to device 1 as
  // kind 2, value 5.
  plx_n64_binds_set(lbo_binding_path(m), device, row, slot, kind, kind == 0 ? -1 : value);
  rebuild_all(m);
}

// There are twelve NES camera keys; nothing is read while keeps_bindings is set.
void launcher_binds_refresh_camera(LauncherModel *m) {
  if (!ProfileIs(m, "nes") || m->keeps_bindings)
    return;
  for (int c = 0; c < 12; c++)
    Copy(m->camera_labels[c], launcher_binds_scancode_label((int)plx_nes_camera_bind_get(lbo_binding_path(m), c)));
}

void launcher_binds_set_camera(LauncherModel *m, int camera_key, int code) {
  if (!ProfileIs(m, "nes") || m->keeps_bindings || camera_key < 0 || camera_key > 11)
    return;
  plx_nes_camera_bind_set(lbo_binding_path(m), camera_key, (uint32_t)code);
  Copy(m->camera_labels[camera_key], launcher_binds_scancode_label(code));
}

void launcher_binds_reset_camera(LauncherModel *m) {
  if (!ProfileIs(m, "nes") || m->keeps_bindings)
    return;
  plx_nes_camera_bind_reset(lbo_binding_path(m));
  launcher_binds_refresh_camera(m);
}

void launcher_binds_set_zapper(int mouse, int crosshair) {
  // No profile check is made here.
  plx_nes_zapper_set(lbo_binding_path(nullptr), mouse, crosshair);
}

// ---- PlayStation pads ----

int psx_guid_claimed_by_other(const LauncherModel *m, int player_index, const char *guid) {
  // An empty GUID is never claimed; only other players set to gamepad with the same GUID count.
  if (!guid || !guid[0])
    return 0;
  for (int p = 0; p < 8; p++)
    if (p != player_index && on_gamepad(m, p) && strcmp(guid_of(m, p), guid) == 0)
      return 1;
  return 0;
}

// Names each gamepad player that has a GUID but no usable name, using the stored profile name or
// else the fallback.
void launcher_binds_hydrate_psx_pad_names(LauncherModel *m) {
  if (!ProfileIs(m, "psx"))
    return;
  const char *ini = psx_ini(m);
  for (int p = 0; p < 8; p++) {
    if (!on_gamepad(m, p) || !guid_of(m, p)[0] || usable_name(m->pad_name[p]))
      continue;
    char stored[64];
    plx_psx_pad_binds_name(ini, guid_of(m, p), stored, sizeof(stored));
    if (stored[0])
      Copy(m->pad_name[p], stored);
    else
      fallback_name(guid_of(m, p), m->pad_name[p]);
  }
}

// Only visible gamepad players are handled. A player without a GUID gets a connected pad or, when
// none is connected, a stored profile; a player with a GUID takes its connected pad's instance and
// name.
void launcher_binds_sync_psx_pad_sources(LauncherModel *m, const LauncherGamepadInfo *pads, int count) {
  if (!ProfileIs(m, "psx"))
    return;
  if (!pads)
    count = 0;
  const char *ini = psx_ini(m);
  int visible = launcher_model_visible_player_count(m);
  for (int p = 0; p < visible; p++) {
    if (!on_gamepad(m, p))
      continue;
    const char *guid = guid_of(m, p);
    if (!guid[0]) {
      if (count > 0) {
        const LauncherGamepadInfo *pick = nullptr;
        // Takes the first connected pad whose GUID no other player holds. If all are held, the
        // first pad is taken even though another player has it.
        for (int i = 0; i < count && !pick; i++)
          if (pads[i].guid[0] && !psx_guid_claimed_by_other(m, p, pads[i].guid))
            pick = &pads[i];
        if (!pick)
          pick = &pads[0];
        launcher_model_set_source(m, p, kSourceGamepad, (int)pick->instance_id, pick->name, pick->guid);
      } else {
        // With no pad connected, the first stored profile no other player holds is assigned with
        // instance 0; if every profile is held, the player keeps no GUID.
        int known = plx_psx_pad_binds_known_count(ini);
        for (int k = 0; k < known; k++) {
          char g[40], stored[64];
          if (!plx_psx_pad_binds_known_at(ini, k, g, sizeof(g), stored, sizeof(stored)) ||
              psx_guid_claimed_by_other(m, p, g))
            continue;
          launcher_model_set_source(m, p, kSourceGamepad, 0, stored, g);
          break;
        }
      }
      // A player assigned here is not matched again in this pass.
      continue;
    }
    const LauncherGamepadInfo *pad = nullptr;
    for (int i = 0; i < count && !pad; i++)
      if (strcmp(pads[i].guid, guid) == 0)
        pad = &pads[i];
    char stored[64];
    plx_psx_pad_binds_name(ini, guid, stored, sizeof(stored));
    if (pad) {
      m->pad_instance[p] = (int32_t)pad->instance_id;
      // Without a custom name, the device's name replaces the shown one and is remembered in the
      // profile; a custom name in the file wins over the device's name.
      if (!plx_psx_pad_binds_name_is_custom(ini, guid)) {
        if (usable_name(pad->name) && strcmp(m->pad_name[p], pad->name) != 0) {
          Copy(m->pad_name[p], pad->name);
          plx_psx_pad_binds_remember(ini, guid, pad->name, -1);
        }
      } else if (stored[0]) {
        Copy(m->pad_name[p], stored);
      }
    } else {
      // The pad is not connected: the instance becomes 0, and the name comes from the profile if
      // usable, else stays as it is if usable, else becomes the fallback.
      if (usable_name(stored))
        Copy(m->pad_name[p], stored);
      else if (!usable_name(m->pad_name[p]))
        fallback_name(guid, m->pad_name[p]);
      m->pad_instance[p] = 0;
    }
  }
}

void launcher_binds_apply_psx_pad_profile(LauncherModel *m, int player_index) {
  if (!ProfileIs(m, "psx"))
    return;
  // The index is held to 0..7, so 9 acts on player index 7.
  int p = Clamp(player_index, 0, 7);
  if (!on_gamepad(m, p) || !guid_of(m, p)[0])
    return;
  const char *ini = psx_ini(m);
  char stored[64];
  plx_psx_pad_binds_name(ini, guid_of(m, p), stored, sizeof(stored));
  if (usable_name(stored))
    Copy(m->pad_name[p], stored);
  // The profile's deadzone replaces the player's setting before the labels are reloaded.
  m->settings.DeadzoneP[p] = plx_psx_pad_binds_deadzone(ini, guid_of(m, p));
  lbo_reload_player(m, p + 1);
}

void launcher_binds_save_psx_gamepad(LauncherModel *m, int player) {
  if (!ProfileIs(m, "psx") || player < 1 || player > 8)
    return;
  int p = player - 1;
  if (!on_gamepad(m, p) || !guid_of(m, p)[0])
    return;
  const char *ini = psx_ini(m);
  char name[64];
  // The saved name is the shown one when usable, else the fallback; the custom flag is kept as the
  // file has it.
  if (usable_name(m->pad_name[p]))
    Copy(name, m->pad_name[p]);
  else
    fallback_name(guid_of(m, p), name);
  plx_psx_pad_binds_save_profile(ini, guid_of(m, p), name, plx_psx_pad_binds_name_is_custom(ini, guid_of(m, p)),
                                 deadzone_of(m, p));
  Copy(m->pad_name[p], name);
  lbo_reload_player(m, player);
}

void launcher_binds_save_psx_keyboard(LauncherModel *m, int player) {
  if (!ProfileIs(m, "psx") || player < 1 || player > 8)
    return;
  // The keyboard bindings of all players are written together, since the store keeps one file.
  plx_psx_binds_save(lbo_binding_path(m));
  lbo_reload_player(m, player);
}

void launcher_binds_rename_psx_gamepad(LauncherModel *m, int player, const char *name) {
  if (!ProfileIs(m, "psx") || player < 1 || player > 8 || !name || !name[0])
    return;
  int p = player - 1;
  // Only the profile's name and the shown name change; the player's source is not checked.
  if (!guid_of(m, p)[0])
    return;
  plx_psx_pad_binds_rename(psx_ini(m), guid_of(m, p), name);
  Copy(m->pad_name[p], name);
}

// Deletes a pad's profile and moves every gamepad player using that GUID back to the keyboard. The
// copied GUID keeps the comparison fixed while the loop switches sources.
static void delete_pad(LauncherModel *m, int player, bool psx) {
  if (player < 1 || player > 8)
    return;
  char guid[40];
  Copy(guid, guid_of(m, player - 1));  // taken before any change
  if (!guid[0])
    return;
  if (psx)
    plx_psx_pad_binds_delete(psx_ini(m), guid);
  else
    plx_n64_pad_binds_delete(n64_ini(m), guid);
  for (int p = 0; p < 8; p++)
    if (on_gamepad(m, p) && strcmp(guid_of(m, p), guid) == 0)
      launcher_model_set_source(m, p, kSourceKeyboard, 0, nullptr, nullptr);
  // Rebuilding every player refreshes the labels of all who lost the pad.
  rebuild_all(m);
}

void launcher_binds_delete_psx_gamepad(LauncherModel *m, int player) {
  if (ProfileIs(m, "psx"))
    delete_pad(m, player, true);
}

// Before launch, walks all eight gamepad players in order, gives each one without a GUID a pad,
// then saves each profile with its starting name and deadzone.
void launcher_binds_prepare_psx_launch(LauncherModel *m, const LauncherGamepadInfo *pads, int count) {
  if (!ProfileIs(m, "psx"))
    return;
  if (!pads)
    count = 0;
  const char *ini = psx_ini(m);
  for (int p = 0; p < 8; p++) {
    if (!on_gamepad(m, p))
      continue;
    if (!guid_of(m, p)[0] && count > 0) {
      const LauncherGamepadInfo *pick = nullptr;
      for (int i = 0; i < count && !pick; i++) {
        bool held = false;
        // Only earlier players count as holding a pad, so players are served in order. Once player
        // 0 holds pads[0]'s GUID, player 1 skips it and takes pads[1].
        for (int q = 0; q < p; q++) held |= on_gamepad(m, q) && strcmp(guid_of(m, q), pads[i].guid) == 0;
        if (!held)
          pick = &pads[i];
      }
      if (!pick)
        pick = &pads[0];
      launcher_model_set_source(m, p, kSourceGamepad, (int)pick->instance_id, pick->name, pick->guid);
    }
    const char *guid = guid_of(m, p);
    if (!guid[0])
      continue;
    // Without a custom name, a connected pad with a name supplies both name and instance; with a
    // custom name, the stored name is kept, or the fallback if it is empty.
    int custom = plx_psx_pad_binds_name_is_custom(ini, guid);
    char name[64];
    if (!custom) {
      if (usable_name(m->pad_name[p]))
        Copy(name, m->pad_name[p]);
      else
        fallback_name(guid, name);
      for (int i = 0; i < count; i++)
        if (strcmp(pads[i].guid, guid) == 0 && pads[i].name[0]) {
          Copy(name, pads[i].name);
          Copy(m->pad_name[p], pads[i].name);
          m->pad_instance[p] = (int32_t)pads[i].instance_id;
          break;
        }
    } else {
      plx_psx_pad_binds_name(ini, guid, name, sizeof(name));
      if (!name[0])
        fallback_name(guid, name);
    }
    // Saved for every gamepad player with a GUID, even when nothing changed.
    plx_psx_pad_binds_save_profile(ini, guid, name, custom, deadzone_of(m, p));
  }
}

// These three read input.ini through a path built locally rather than in the shared buffer, and
// they take no model.
int launcher_binds_psx_known_count(void) {
  char ini[1024];
  plx_pad_binds_sibling_path(lbo_binding_path(nullptr), "input.ini", ini, sizeof(ini));
  return plx_psx_pad_binds_known_count(ini);
}

int launcher_binds_psx_known_at(int index, char *guid_out, size_t guid_size, char *name_out, size_t name_size) {
  char ini[1024];
  plx_pad_binds_sibling_path(lbo_binding_path(nullptr), "input.ini", ini, sizeof(ini));
  return plx_psx_pad_binds_known_at(ini, index, guid_out, guid_size, name_out, name_size);
}

int launcher_binds_psx_name_is_custom(const char *guid) {
  // A null or empty GUID is never custom.
  if (!guid || !guid[0])
    return 0;
  char ini[1024];
  plx_pad_binds_sibling_path(lbo_binding_path(nullptr), "input.ini", ini, sizeof(ini));
  return plx_psx_pad_binds_name_is_custom(ini, guid);
}

// ---- N64 pads ----

void launcher_binds_save_n64_gamepad(LauncherModel *m, int player) {
  // Follows launcher_binds_save_psx_gamepad for the N64 profile file, but rebuilds every player
  // because input.cfg's labels are shared.
  if (!ProfileIs(m, "n64") || player < 1 || player > 8)
    return;
  int p = player - 1;
  if (!on_gamepad(m, p) || !guid_of(m, p)[0])
    return;
  const char *ini = n64_ini(m);
  char name[64];
  if (usable_name(m->pad_name[p]))
    Copy(name, m->pad_name[p]);
  else
    fallback_name(guid_of(m, p), name);
  plx_n64_pad_binds_save_profile(ini, guid_of(m, p), name, plx_n64_pad_binds_name_is_custom(ini, guid_of(m, p)),
                                 deadzone_of(m, p));
  Copy(m->pad_name[p], name);
  rebuild_all(m);
}

void launcher_binds_rename_n64_gamepad(LauncherModel *m, int player, const char *name) {
  // The profile, the player, a non-empty name and the player's GUID are all checked before
  // renaming.
  if (!ProfileIs(m, "n64") || player < 1 || player > 8 || !name || !name[0] || !guid_of(m, player - 1)[0])
    return;
  plx_n64_pad_binds_rename(n64_ini(m), guid_of(m, player - 1), name);
  Copy(m->pad_name[player - 1], name);
}

// The same deletion as the PlayStation one, against the N64 profile file.
void launcher_binds_delete_n64_gamepad(LauncherModel *m, int player) {
  if (ProfileIs(m, "n64"))
    delete_pad(m, player, false);
}
