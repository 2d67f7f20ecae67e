// Peripheral editors of other consoles' hosts (multitap, stylus, transfer
// paks, audio device, solar sensor, integer scale, HD pack, light gun) and
// the password record inside a save file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

using namespace lm;

namespace {

// The password record: magic, version, twelve digits 1..8, check byte.
const char kPasswordMagic[8] = {'Q', 'V', 'T', 'P', 'A', 'S', 'S', 0};
// Record layout: bytes 0..7 magic, byte 8 version, bytes 9..20 the twelve digits, byte 21 the
// check byte, 22 bytes in total.
enum { kPasswordRecord = 22, kPasswordVersion = 1 };
// Check byte: start at this seed, xor each digit in, multiply by this after
// every digit but the last (low eight bits kept). Shared by every reader.
const uint8_t kPasswordCheckSeed = 0x5C;
const uint8_t kPasswordCheckMultiplier = 5;
// The password file is a game's save file with the record somewhere in it;
// the text file holds one line.
constexpr size_t kPasswordFileMaxBytes = 256u << 20;
// Size caps: 256 MiB for the save file and 64 KiB for the one-line text file.
constexpr size_t kPasswordTextMaxBytes = 64u << 10;

// A password file that is there but is not a regular file that opens is
// named: no password shows, and the player should know why.
void ReportUnread(const char *path, PlatformReadStatus status) {
  // errno is saved before any other call can change it. A file that simply does not exist stays
  // silent, because having no password file is normal.
  const int error_number = errno;
  if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
    fprintf(stderr, "launcher: %s %s; no password read\n", path, platform_read_status_text(status, error_number));
}

bool is_psx(const LauncherModel *m) { return ProfileIs(m, "psx"); }

// Valid ports are 0 up to launcher_model_pak_ports(m) minus one.
bool port_ok(const LauncherModel *m, int port) { return port >= 0 && port < launcher_model_pak_ports(m); }

// The old info is cleared first so it never outlives a changed path. The callback gets the ROM,
// the save or null when none is set, and a 152-byte buffer; the info counts as valid only if the
// callback returns true.
void inspect_pak(LauncherModel *m, int port) {
  memset(m->pak_info[port], 0, sizeof(m->pak_info[port]));
  m->pak_info_valid[port] = false;
  const char *rom = m->settings.PakRomPaths[port];
  if (!m->pak_inspect_callback || !rom[0])
    return;
  uint8_t info[152] = {0};
  const char *save = m->settings.PakSavePaths[port][0] ? m->settings.PakSavePaths[port] : nullptr;
  if (m->pak_inspect_callback(rom, save, info)) {
    memcpy(m->pak_info[port], info, sizeof(info));
    m->pak_info_valid[port] = true;
  }
}

// Strips leading and trailing spaces and tabs, then cuts to size-1 characters: "  90210 \t"
// becomes "90210". A null source gives an empty string. size must be at least 1.
void copy_trimmed(char *dst, size_t size, const char *src) {
  if (!src) {
    dst[0] = 0;
    return;
  }
  while (*src == ' ' || *src == '\t') src++;
  size_t n = strlen(src);
  while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\t')) n--;
  if (n > size - 1)
    n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// A zero or negative offset puts the record at the start of the file.
size_t record_offset(const LauncherModel *m) {
  return m->password_record_offset > 0 ? (size_t)m->password_record_offset : 0;
}

}  // namespace

// Example with all twelve digits 1: 0x5C xor 1 is 93, times 5 is 465, low byte 209; the steps go
// on the same way and end at 37 xor 1 = 36 (0x24), with no multiply after the last digit.
uint8_t launcher_password_check_byte(const uint8_t digits[12]) {
  uint8_t v = kPasswordCheckSeed;
  for (int i = 0; i < 12; i++) {
    v ^= digits[i];
    if (i < 11)
      v = (uint8_t)(v * kPasswordCheckMultiplier);
  }
  return v;
}

// ---- multitap ----

bool launcher_model_multitap_available(const LauncherModel *m) { return m && m->player_count > 2 && is_psx(m); }

bool launcher_model_multitap_enabled(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && m->settings.Multitap;
}

// A null model shows one player. The count is clamped to 1..8, and on PSX without multitap at most
// 2 players show.
int launcher_model_visible_player_count(const LauncherModel *m) {
  if (!m)
    return 1;
  int n = Clamp(m->player_count, 1, 8);
  if (is_psx(m) && n > 2 && !m->settings.Multitap)
    n = 2;
  return n;
}

// Keeps the edited player visible: with 4 players and edit_player 3, turning multitap off moves
// edit_player to 1.
void launcher_model_toggle_multitap(LauncherModel *m) {
  if (!launcher_model_multitap_available(m))
    return;
  m->settings.Multitap = m->settings.Multitap ? 0 : 1;
  int visible = m->settings.Multitap ? Clamp(m->player_count, 1, 8) : 2;
  if (m->edit_player >= visible)
    m->edit_player = visible - 1;
}

// Unavailable when the pad type cannot be chosen and is fixed at 2.
bool launcher_model_multitap_analog_available(const LauncherModel *m) {
  return launcher_model_multitap_available(m) && !(!m->pad_type_selectable && m->fixed_pad_type == 2);
}

bool launcher_model_multitap_analog_enabled(const LauncherModel *m) {
  return launcher_model_multitap_analog_available(m) && m->settings.MultitapAnalog;
}

void launcher_model_toggle_multitap_analog(LauncherModel *m) {
  if (launcher_model_multitap_analog_available(m))
    m->settings.MultitapAnalog = m->settings.MultitapAnalog ? 0 : 1;
}

// ---- virtual stylus ----

bool launcher_model_virtual_stylus_available(const LauncherModel *m) { return m && m->virtual_stylus_offered; }

// VirtualStylus counts as on at 0 or above; the toggle stores -1 for off or 1 for on.
bool launcher_model_virtual_stylus_enabled(const LauncherModel *m) {
  return launcher_model_virtual_stylus_available(m) && m->settings.VirtualStylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *m) {
  if (launcher_model_virtual_stylus_available(m))
    m->settings.VirtualStylus = m->settings.VirtualStylus >= 0 ? -1 : 1;
}

// ---- transfer paks ----

void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path) {
  if (!m || !port_ok(m, port))
    return;
  // Setting a ROM turns the port on; an empty path leaves PakEnabled as it was.
  Copy(m->settings.PakRomPaths[port], path);
  if (m->settings.PakRomPaths[port][0])
    m->settings.PakEnabled[port] = 1;
  inspect_pak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path) {
  if (!m || !port_ok(m, port))
    return;
  Copy(m->settings.PakSavePaths[port], path);
  inspect_pak(m, port);
}

void launcher_model_clear_tpak(LauncherModel *m, int port) {
  if (!m || !port_ok(m, port))
    return;
  m->settings.PakRomPaths[port][0] = 0;
  m->settings.PakSavePaths[port][0] = 0;
  m->settings.PakEnabled[port] = 0;
  memset(m->pak_info[port], 0, sizeof(m->pak_info[port]));
  m->pak_info_valid[port] = false;
}

// PakEnabled has three states: above 0 means on, below 0 means off, and 0 follows whether a ROM
// path is set.
bool launcher_model_tpak_enabled(const LauncherModel *m, int port) {
  if (!m || !port_ok(m, port))
    return false;
  int e = m->settings.PakEnabled[port];
  return e > 0 || (e == 0 && m->settings.PakRomPaths[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel *m, int port) {
  if (!m || !port_ok(m, port))
    return;
  // Stores an explicit 1 or -1 so the choice holds whether or not a ROM is set.
  m->settings.PakEnabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

// ---- audio device, solar sensor, scale, HD pack ----

void launcher_model_set_audio_device(LauncherModel *m, const char *name) {
  if (m)
    Copy(m->settings.AudioDevice, name);
}

const char *launcher_model_audio_device_label(const LauncherModel *m) {
  return m && m->settings.AudioDevice[0] ? m->settings.AudioDevice : "(system default)";
}

void launcher_model_set_solar_zip(LauncherModel *m, const char *text) {
  if (m && m->solar_offered)
    copy_trimmed(m->settings.SolarZip, sizeof(m->settings.SolarZip), text);
}

void launcher_model_set_solar_country(LauncherModel *m, const char *text) {
  if (m && m->solar_offered)
    copy_trimmed(m->settings.SolarCountry, sizeof(m->settings.SolarCountry), text);
}

void launcher_model_set_solar_source(LauncherModel *m, int source) {
  if (m && m->solar_offered)
    m->settings.SolarSource = source ? 1 : 0;
}

// Manual step is clamped to 0..8 and full sun to 300..1200.
void launcher_model_set_solar_manual_step(LauncherModel *m, int step) {
  if (m && m->solar_offered)
    m->settings.SolarManualStep = Clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *m, int value) {
  if (m && m->solar_offered)
    m->settings.SolarFullSun = Clamp(value, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel *m) {
  if (m && m->integer_scale_offered)
    m->settings.IntegerScale = m->settings.IntegerScale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel *m) {
  if (m && m->hdpack_offered)
    m->settings.HdPack = m->settings.HdPack ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel *m, const char *folder) {
  if (m && m->hdpack_offered)
    Copy(m->settings.HdPackPath, folder);
}

// ---- light gun ----

static void zapper_changed(LauncherModel *m) {
  if (!m->keeps_bindings) {
    launcher_binds_set_zapper(m->zapper_mouse ? 1 : 0, m->zapper_crosshair ? 1 : 0);
  } else {
    m->settings.ZapperMouse = m->zapper_mouse ? 1 : -1;
    m->settings.ZapperCrosshair = m->zapper_crosshair ? 1 : -1;
  }
}

void launcher_model_toggle_zapper_mouse(LauncherModel *m) {
  if (!m || !m->zapper_offered)
    return;
  m->zapper_mouse = !m->zapper_mouse;
  zapper_changed(m);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *m) {
  if (!m || !m->zapper_offered)
    return;
  m->zapper_crosshair = !m->zapper_crosshair;
  zapper_changed(m);
}

// ---- password ----

bool launcher_model_password_commit(LauncherModel *m, const char *text) {
  if (!m || !text)
    return false;
  if (m->password_file[0]) {
    uint8_t digits[12];
    int n = 0;
    for (const char *p = text; *p; p++) {
      if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '-')
        continue;
      if (*p < '1' || *p > '8' || n == 12)
        return false;
      digits[n++] = (uint8_t)(*p - '0');
    }
    if (n != 12)
      return false;
    size_t offset = record_offset(m);
    // The file is made at least record_size bytes long (2048 by default) and always long enough to
    // hold the record at its offset.
    size_t need = m->password_record_size > 0 ? (size_t)m->password_record_size : 2048;
    if (need < offset + kPasswordRecord)
      need = offset + kPasswordRecord;
    // The save file is read whole and replaced in one step, so a failed
    // write never leaves it half changed.
    std::vector<uint8_t> file;
    uint8_t *bytes = nullptr;
    size_t size = 0;
    PlatformReadStatus st = platform_read_regular_file(m->password_file, kPasswordFileMaxBytes, &bytes, &size);
    if (st == kPlatformReadOk) {
      file.assign(bytes, bytes + size);
      free(bytes);
    } else if (!(st == kPlatformReadCannotOpen && !platform_file_exists(m->password_file))) {
      fprintf(stderr, "launcher: %s %s; the password is not written\n", m->password_file,
              platform_read_status_text(st, errno));
      return false;  // there but unreadable: never replace it
    }
    // Padding is zero-filled; bytes outside the record keep their old values.
    if (file.size() < need)
      file.resize(need, 0);
    uint8_t *r = file.data() + offset;
    memcpy(r, kPasswordMagic, 8);
    r[8] = kPasswordVersion;
    memcpy(r + 9, digits, 12);
    r[21] = launcher_password_check_byte(digits);
    bool ok = platform_write_file_atomic(m->password_file, file.data(), file.size());
    // Reloading makes password_text show what is now on disk, not what was typed.
    launcher_model_password_reload(m);
    return ok;
  }
  if (m->password_text_file[0]) {
    // The text is written as given, plus a newline, with no digit check.
    std::string line = std::string(text) + "\n";
    bool ok = platform_write_file_atomic(m->password_text_file, line.data(), line.size());
    launcher_model_password_reload(m);
    return ok;
  }
  return false;
}

void launcher_model_password_reload(LauncherModel *m) {
  if (!m)
    return;
  m->password_text[0] = 0;
  if (m->password_file[0]) {
    PlatformReadStatus st;
    FILE *f = platform_open_regular(m->password_file, &st);
    if (!f) {
      ReportUnread(m->password_file, st);
      return;
    }
    uint8_t r[kPasswordRecord];
    bool got = fseek(f, (long)record_offset(m), SEEK_SET) == 0 && fread(r, 1, sizeof(r), f) == sizeof(r);
    fclose(f);
    if (!got || memcmp(r, kPasswordMagic, 8) != 0 || r[8] != kPasswordVersion)
      return;
    for (int i = 0; i < 12; i++)
      if (r[9 + i] < 1 || r[9 + i] > 8)
        return;
    if (r[21] != launcher_password_check_byte(r + 9))
      return;
    const uint8_t *d = r + 9;
    snprintf(m->password_text, sizeof(m->password_text), "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
             d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return;
  }
  if (!m->password_text_file[0])
    return;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  PlatformReadStatus st = platform_read_regular_file(m->password_text_file, kPasswordTextMaxBytes, &bytes, &size);
  if (st != kPlatformReadOk) {
    ReportUnread(m->password_text_file, st);
    return;
  }
  // The first line, as much of it as the buffer holds.
  Copy(m->password_text, (const char *)bytes);
  free(bytes);
  // Cuts at the first newline and then drops trailing carriage returns, so CRLF files read the
  // same as LF files.
  m->password_text[strcspn(m->password_text, "\n")] = 0;
  size_t n = strlen(m->password_text);
  while (n > 0 && m->password_text[n - 1] == '\r') m->password_text[--n] = 0;
}
