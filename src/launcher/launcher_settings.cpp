/*
 * Maps the launcher's host config block to INI keys through one table of rows. Each row gives a
 * section, a key, the field's byte offset and size in the block, an optional seed flag that must
 * be nonzero for the row to apply, a value kind and a range. Loading parses the seed's config file
 * and then config.local.ini over it, storing only values that parse and fit. Saving writes each
 * active row that differs from a baseline through launcher_ini_kv_write. keep_untouched copies the
 * incoming values back into rows the player did not change. All three do nothing unless the seed
 * names the Super Nintendo console.
 */
#include "launcher/launcher_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/binds/ini_kv_write.h"
#include "platform/platform_file.h"
#include "runtime/rtl/text_helpers.h"

namespace {

enum Kind { kInt = 0, kBool = 1, kText = 2, kOutput = 3, kVSync = 4, kAspect = 5 };

struct SettingRow {
  const char *section;
  const char *key;
  // Byte offset of the field inside RecompLauncherCHostConfig; numeric kinds read and write it as
  // an int32_t.
  size_t offset;
  // Field size in bytes; for text rows it bounds the stored string including its terminator.
  size_t size;
  size_t gate;  // offset of the seed flag, or kAlways
  Kind kind;
  // Inclusive range used for kInt values, numeric bools, and every number that save writes; text
  // rows carry 0, 0 and ignore it.
  int minimum, maximum;
};

// All ones cannot be a real offset into the seed, so this value marks rows that have no seed flag.
constexpr size_t kAlways = (size_t)-1;

// CFG expands to two initialisers, the offset and then the size, filling both fields of a row.
#define CFG(f) offsetof(RecompLauncherCHostConfig, f), sizeof(RecompLauncherCHostConfig::f)
#define GATE(f) offsetof(RecompLauncherCSeed, f)

// Load scans these rows in order and stops at the first row whose section, key and gate all match,
// so order decides between any entries that share a key.
const SettingRow kSettings[26] = {
    {"Graphics", "WindowScale", CFG(WindowScale), kAlways, kInt, 1, 8},
    {"Graphics", "Fullscreen", CFG(Fullscreen), kAlways, kInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", CFG(IgnoreAspectRatio), kAlways, kBool, 0, 1},
    {"Graphics", "LinearFiltering", CFG(LinearFiltering), kAlways, kBool, 0, 1},
    {"Graphics", "OutputMethod", CFG(OutputMethod), kAlways, kOutput, 0, 2},
    {"Graphics", "Shader", CFG(Shader), GATE(shader_offered), kText, 0, 0},
    {"Graphics", "DisplayAspect", CFG(DisplayAspect), GATE(aspect_offered), kAspect, 0, 2},
    {"Graphics", "FrameBlend", CFG(FrameBlend), GATE(frame_blend_offered), kBool, 0, 1},
    {"Graphics", "VSync", CFG(VSync), GATE(vsync_offered), kVSync, 1, 3},
    {"Graphics", "Renderer", CFG(Renderer), GATE(renderer_offered), kText, 0, 0},
    {"Sound", "EnableAudio", CFG(EnableAudio), kAlways, kBool, 0, 1},
    {"Sound", "AudioFreq", CFG(AudioFreq), kAlways, kInt, 8000, 96000},
    {"Sound", "Volume", CFG(Volume), kAlways, kInt, 0, 100},
    {"Sound", "Msu1Enabled", CFG(Msu1Enabled), GATE(msu1_offered), kBool, 0, 1},
    {"Sound", "Msu1Dir", CFG(Msu1Dir), GATE(msu1_offered), kText, 0, 0},
    {"General", "SkipLauncher", CFG(SkipLauncher), kAlways, kBool, 0, 1},
    {"General", "RunAhead", CFG(RunAhead), GATE(run_ahead_offered), kInt, 0, 4},
    {"Rewind", "Enabled", CFG(Enabled), GATE(rewind_offered), kBool, 0, 1},
    {"Rewind", "Depth", CFG(Depth), GATE(rewind_offered), kInt, 1, 600},
    {"Rewind", "Interval", CFG(Interval), GATE(rewind_offered), kInt, 1, 60},
    {"Controller", "SourceP1", CFG(SourceP1), kAlways, kInt, 0, 2},
    {"Controller", "SourceP2", CFG(SourceP2), kAlways, kInt, 0, 2},
    {"GamepadMap", "Deadzone", CFG(Deadzone), kAlways, kInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", CFG(DeadzoneP2), kAlways, kInt, 0, 100},
    {"Controller", "GuidP1", CFG(GuidP1), kAlways, kText, 0, 0},
    {"Controller", "GuidP2", CFG(GuidP2), kAlways, kText, 0, 0},
};

#undef CFG
#undef GATE

// Words of the special kinds by value; the first of each is the one written.
struct Word {
  const char *text;
  int value;
};
const Word kOutputWords[] = {{"SDL", 0}, {"SDL-Software", 1}, {"OpenGL", 2}};
// Each value has two spellings, but ValueWord returns the first entry with that value, so save
// writes 1, 0 or adaptive; for example, value 2 is written as "0".
const Word kVSyncWords[] = {{"1", 1}, {"0", 2}, {"adaptive", 3}, {"true", 1}, {"false", 2}};
// Value 1 is read from 8:7, SquarePixels or 1, and is always written back as 8:7.
const Word kAspectWords[] = {{"4:3", 0},          {"8:7", 1},          {"1:1", 2},
                             {"CRT", 0},          {"SquarePixels", 1}, {"SquareFrame", 2},
                             {"0", 0},            {"1", 1},            {"2", 2}};

template <size_t N>
bool WordValue(const Word (&words)[N], const char *text, int *value) {
  for (const Word &w : words)
    if (equal(w.text, text)) {
      *value = w.value;
      return true;
    }
  return false;
}

template <size_t N>
const char *ValueWord(const Word (&words)[N], int value) {
  for (const Word &w : words)
    if (w.value == value)
      return w.text;
  return nullptr;
}

bool RowActive(const SettingRow &row, const RecompLauncherCSeed *seed) {
  if (row.gate == kAlways)
    return true;
  int32_t flag;
  // memcpy reads the int32_t flag at the gate offset without an aligned typed access; gated rows
  // need a non-null seed, which every caller has already checked through
  // launcher_settings_supported.
  memcpy(&flag, reinterpret_cast<const char *>(seed) + row.gate, sizeof(flag));
  return flag != 0;
}

int32_t *IntField(RecompLauncherCHostConfig *s, const SettingRow &row) {
  return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(s) + row.offset);
}
const int32_t *IntField(const RecompLauncherCHostConfig *s, const SettingRow &row) {
  return reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(s) + row.offset);
}
const char *TextField(const RecompLauncherCHostConfig *s, const SettingRow &row) {
  return reinterpret_cast<const char *>(s) + row.offset;
}

char *Trim(char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\f' || *s == '\v') s++;
  size_t n = strlen(s);
  while (n > 0 && strchr(" \t\r\n\f\v", s[n - 1])) s[--n] = 0;
  return s;
}

bool ParseDecimal(const char *text, int minimum, int maximum, int *out) {
  if (!*text)
    return false;
  char *end;
  errno = 0;
  long v = strtol(text, &end, 10);
  // This rejects trailing characters, overflow reported through errno, out-of-range values, and a
  // first character that is not a sign or a digit, because strtol would skip leading whitespace;
  // for example, "12abc" fails on end, and "9" fails for WindowScale's 1..8.
  if (*end || errno || v < minimum || v > maximum || !(*text == '-' || *text == '+' || (*text >= '0' && *text <= '9')))
    return false;
  *out = (int)v;
  return true;
}

void Store(RecompLauncherCHostConfig *settings, const SettingRow &row, char *value) {
  // Text is stored as given, comment characters included, and only when it fits with its
  // terminator; a longer value leaves the field unchanged.
  if (row.kind == kText) {
    size_t n = strlen(value);
    if (n < row.size)
      memcpy(reinterpret_cast<char *>(settings) + row.offset, value, n + 1);
    return;
  }
  // Comment characters end a value that is not text.
  value[strcspn(value, "#;")] = 0;
  value = Trim(value);
  int v;
  bool ok = false;
  switch (row.kind) {
    case kInt:
      ok = ParseDecimal(value, row.minimum, row.maximum, &v);
      break;
    case kBool:
      // A bool accepts true or false in any case, or otherwise a decimal within 0..1, so "yes" or
      // "2" leaves the field alone.
      if (equal(value, "true")) {
        v = 1;
        ok = true;
      } else if (equal(value, "false")) {
        v = 0;
        ok = true;
      } else {
        ok = ParseDecimal(value, row.minimum, row.maximum, &v);
      }
      break;
    case kOutput:
      ok = WordValue(kOutputWords, value, &v);
      break;
    case kVSync:
      ok = WordValue(kVSyncWords, value, &v);
      break;
    case kAspect:
      ok = WordValue(kAspectWords, value, &v);
      break;
    case kText:
      break;
  }
  // A value that does not parse or lies out of range falls through here without touching the
  // field.
  if (ok)
    *IntField(settings, row) = v;
}

const char kLocalConfigPath[] = "config.local.ini";

const char *ConfigPath(const RecompLauncherCSeed *seed) {
  return seed->config_path && seed->config_path[0] ? seed->config_path : "config.ini";
}

}  // namespace

int equal(const char *a, const char *b) {
  if (!a || !b)
    return 0;
  for (;; a++, b++) {
    int ca = (unsigned char)*a, cb = (unsigned char)*b;
    // Only ASCII A to Z are folded, by adding 32; bytes are read as unsigned so that high bytes
    // compare as themselves.
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb)
      return 0;
    // This point is reached only when both strings end together, because strings of unequal length
    // differ at the shorter one's terminator first.
    if (!ca)
      return 1;
  }
}

int launcher_settings_supported(const RecompLauncherCSeed *seed) {
  return seed && seed->console_name && equal(seed->console_name, "SUPER NINTENDO");
}

// Reads one settings file into `settings`. The file is read as a regular
// file within its bound, so a FIFO or a device in its place cannot hold the
// launcher; what was refused is said on standard error.
static void LoadFile(RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed, const char *path) {
  std::string text;
  PlatformReadStatus status = kPlatformReadOk;
  // On failure the whole file is skipped and the settings stay as they were; the status and errno
  // supply the reason that is printed.
  if (!IniReadText(path, &text, &status)) {
    fprintf(stderr, "launcher: %s %s; its settings are not read\n", path, platform_read_status_text(status, errno));
    return;
  }
  char section[64] = "";
  char line[2048];
  // Lines are split on newline by hand; a last line without a newline is still read, and a
  // trailing carriage return is removed by Trim.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    size_t n = (end == std::string::npos ? text.size() : end) - at;
    const char *start = text.data() + at;
    at = end == std::string::npos ? text.size() : end + 1;
    // Over-long line: dropped whole.
    if (n >= sizeof(line) - 1)
      continue;
    // Each line is copied into a writable buffer because Trim and the section and key parsing
    // write terminators into it.
    memcpy(line, start, n);
    line[n] = 0;
    char *trimmed = Trim(line);
    if (!*trimmed || *trimmed == '#' || *trimmed == ';')
      continue;
    if (*trimmed == '[') {
      char *close = strchr(trimmed, ']');
      // A header without a closing bracket clears the section, so the keys that follow are ignored
      // until a valid header appears.
      if (!close) {
        section[0] = 0;
        continue;
      }
      *close = 0;
      // snprintf truncates section names longer than 63 characters instead of overflowing the
      // buffer.
      snprintf(section, sizeof(section), "%s", Trim(trimmed + 1));
      continue;
    }
    char *eq = strchr(trimmed, '=');
    // Lines without '=' and keys that come before any section header are skipped.
    if (!eq || !section[0])
      continue;
    *eq = 0;
    char *key = Trim(trimmed);
    char *value = Trim(eq + 1);
    // Inactive rows are passed over, so a key the seed does not offer is never read, even when the
    // file contains it.
    for (const SettingRow &row : kSettings) {
      if (equal(row.section, section) && equal(row.key, key) && RowActive(row, seed)) {
        Store(settings, row, value);
        break;
      }
    }
  }
}

void launcher_settings_load(RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed) {
  if (!settings || !launcher_settings_supported(seed))
    return;
  LoadFile(settings, seed, ConfigPath(seed));
  // The game reads this machine's overrides on top (from the working folder,
  // whichever file the seed names), so the rows show what the run will use
  // and a row the player leaves alone is not taken for a change.
  LoadFile(settings, seed, kLocalConfigPath);
}

void launcher_settings_save(const RecompLauncherCHostConfig *settings, const RecompLauncherCHostConfig *baseline,
                            const RecompLauncherCSeed *seed) {
  if (!settings || !baseline || !launcher_settings_supported(seed))
    return;
  const char *path = ConfigPath(seed);
  for (const SettingRow &row : kSettings) {
    if (!RowActive(row, seed))
      continue;
    if (row.kind == kText) {
      const char *now = TextField(settings, row), *was = TextField(baseline, row);
      // A text row is written only when both copies are terminated within the field, they differ,
      // and the new text holds no line break that would split the INI line.
      if (!memchr(now, 0, row.size) || !memchr(was, 0, row.size) || strcmp(now, was) == 0 ||
          strpbrk(now, "\r\n"))
        continue;
      launcher_ini_kv_write(path, row.section, row.key, now);
      continue;
    }
    int now = *IntField(settings, row);
    // Unchanged and out-of-range numbers are skipped, so save never writes a number that load
    // would reject.
    if (now == *IntField(baseline, row) || now < row.minimum || now > row.maximum)
      continue;
    char number[16];
    const char *word = nullptr;
    if (row.kind == kOutput)
      word = ValueWord(kOutputWords, now);
    else if (row.kind == kVSync)
      word = ValueWord(kVSyncWords, now);
    else if (row.kind == kAspect)
      word = ValueWord(kAspectWords, now);
    // Plain ints and bools, and word kinds with no word for the value, are written as decimal; for
    // example, Volume 75 becomes "75".
    if (!word) {
      snprintf(number, sizeof(number), "%d", now);
      word = number;
    }
    launcher_ini_kv_write(path, row.section, row.key, word);
  }
  // The gamepad enable keys follow the player sources, and only source 2 turns a gamepad on; for
  // example, SourceP1 changing from 0 to 2 writes EnableGamepad1=true.
  if (settings->SourceP1 != baseline->SourceP1)
    launcher_ini_kv_write(path, "GamepadMap", "EnableGamepad1", settings->SourceP1 == 2 ? "true" : "false");
  if (settings->SourceP2 != baseline->SourceP2)
    launcher_ini_kv_write(path, "GamepadMap", "EnableGamepad2", settings->SourceP2 == 2 ? "true" : "false");
}

void launcher_settings_keep_untouched(RecompLauncherCHostConfig *settings, const RecompLauncherCHostConfig *given,
                                      const RecompLauncherCHostConfig *baseline, const RecompLauncherCSeed *seed) {
  if (!settings || !given || !baseline || !launcher_settings_supported(seed))
    return;
  for (const SettingRow &row : kSettings) {
    if (!RowActive(row, seed))
      continue;
    // now points into settings and is overwritten in place when the row still equals the baseline.
    char *now = reinterpret_cast<char *>(settings) + row.offset;
    const char *was = TextField(baseline, row);
    // Text is compared only up to a terminator within the field, so bytes after it do not count;
    // numbers compare all of their bytes.
    bool same = row.kind == kText ? strncmp(now, was, row.size) == 0 : memcmp(now, was, row.size) == 0;
    if (same)
      memcpy(now, TextField(given, row), row.size);
  }
}
