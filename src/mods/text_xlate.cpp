/*
 * Reads a translation table of glyph mappings, language fallbacks and ROM, RAM and VRAM patch
 * rows, then on each frame step rewrites recognised runs in cartridge ROM, work RAM and PPU VRAM
 * with the working language's bytes. All of it lives in one lazily created State that init and
 * shutdown replace. Setting a language marks ROM and VRAM for one more pass, and a VRAM write
 * marks VRAM dirty again. The frame step always runs the RAM pass but runs the ROM and VRAM passes
 * only when marked. A run is overwritten only while it holds its untranslated bytes or some
 * language's version of them, so other data at that address is left alone.
 */
#include "mods/text_xlate.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "platform/platform_file.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"

// [SECTION] State
// [SECTION] Table reader
// [SECTION] Languages and encoding
// [SECTION] Frame step
// [SECTION] Interface

namespace {

using Bytes = std::vector<uint8_t>;

// One table mapping from a character to the game's bytes for it; read_table keeps only glyphs with
// both fields set.
struct Glyph {
  std::string ch;  // one UTF-8 character
  Bytes bytes;
};

// kind is the section name and source is the untranslated run, whose size fixes the run's length;
// encoded holds raw per-language bytes from "<lang>_hex" keys, and texts holds per-language texts
// encoded through the glyphs; the guard fields are read only by the VRAM pass.
struct Patch {
  std::string kind;
  uint32_t address = 0;
  Bytes source;
  std::map<std::string, Bytes> encoded;
  std::map<std::string, std::string> texts;
  uint32_t guard_address = 0;
  Bytes guard;
};

struct State {
  std::string table_path;
  std::string default_language = "en";
  std::string selected_language = "off";
  std::map<std::string, std::string> fallbacks;
  std::string last_error;
  std::vector<Glyph> glyphs;
  std::vector<Patch> rom, ram, vram;
  bool loaded = false;
  bool rom_pending = true;
  bool vram_dirty = true;
  uint64_t rom_applies = 0, ram_applies = 0, vram_applies = 0;
};

// Caps the fallback chain at eight languages.
constexpr int kMaxChain = 8;
// Work RAM is 128 KiB; VRAM is addressed here in bytes, two per 16-bit word of ppu->vram.
constexpr uint64_t kWramSize = 0x20000;
constexpr uint64_t kVramBytes = 0x10000;

}  // namespace

// Created on first use; shutdown and init replace it with a fresh one.
static constinit State *s_state = nullptr;

static State &state() {
  if (!s_state) s_state = new State();
  return *s_state;
}

// Any State reference taken before this call no longer refers to the live state.
static void reset_state() {
  delete s_state;
  s_state = new State();
}

// [SECTION] Table reader

static bool is_blank(char c) { return isspace((unsigned char)c) != 0; }

// The table files share the manifests' reading rules: blanks, "#" comments
// outside quotes, and double-quoted texts with \" \\ \n \r \t escapes.
using Corvane::strip_comment;
using Corvane::trim;

static bool ends_with(const std::string &s, const char *suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Values must be double-quoted; a bare word fails.
static bool parse_quoted(const std::string &raw, std::string *out) { return Corvane::parse_string(trim(raw), out); }

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks, "-", ":" and "_" are dropped first, so "0A-1b ff" gives 0A 1B FF; an odd digit count or
// a non-hex digit fails and leaves out untouched.
static bool parse_hex(const std::string &raw, Bytes *out) {
  std::string text;
  if (!parse_quoted(raw, &text)) return false;
  std::string digits;
  for (char c : text)
    if (!is_blank(c) && c != '-' && c != ':' && c != '_') digits += c;
  if (digits.size() % 2 != 0) return false;
  Bytes bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = hex_digit(digits[i]), lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back((uint8_t)(hi << 4 | lo));
  }
  *out = bytes;
  return true;
}

// "0x" or "0X" selects hex, else decimal; no sign is accepted, "0x" alone fails, and any value
// above 0xFFFFFFFF fails.
static bool parse_number(const std::string &raw, uint32_t *out) {
  std::string v = trim(raw);
  bool hex = v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  size_t start = hex ? 2 : 0;
  if (v.size() <= start) return false;
  uint64_t value = 0;
  for (size_t i = start; i < v.size(); i++) {
    int d = hex ? hex_digit(v[i]) : (v[i] >= '0' && v[i] <= '9' ? v[i] - '0' : -1);
    if (d < 0) return false;
    value = value * (hex ? 16 : 10) + (uint64_t)d;
    if (value > 0xFFFFFFFFull) return false;
  }
  *out = (uint32_t)value;
  return true;
}

enum class Section { kNone, kGlyph, kRom, kRam, kVram, kOther };

// Both "fallback_ja" and "ja_fallback" set fallbacks["ja"]; the length test needs at least one
// character beside the affix, and unknown keys are ignored.
static void top_level_key(State &st, const std::string &key, const std::string &value) {
  std::string text;
  if (key == "default_lang") {
    if (parse_quoted(value, &text)) st.default_language = text;
    return;
  }
  if (key.size() > 9 && key.compare(0, 9, "fallback_") == 0 && parse_quoted(value, &text)) {
    st.fallbacks[key.substr(9)] = text;
    return;
  }
  if (key.size() > 9 && ends_with(key, "_fallback") && parse_quoted(value, &text))
    st.fallbacks[key.substr(0, key.size() - 9)] = text;
}

static void glyph_key(Glyph &g, const std::string &key, const std::string &value) {
  if (key == "char" || key == "utf8") {
    parse_quoted(value, &g.ch);
  } else if (key == "hex" || key == "bytes_hex") {
    parse_hex(value, &g.bytes);
  }
}

// Number and byte keys whose value does not parse fall through to the later
// rows, down to a language text.
static void patch_key(Patch &p, const std::string &key, const std::string &value) {
  if ((key == "addr" || key == "address") && parse_number(value, &p.address)) return;
  if ((key == "src_hex" || key == "source_hex") && parse_hex(value, &p.source)) return;
  if (key == "guard_address" && parse_number(value, &p.guard_address)) return;
  if (key == "guard_hex" && parse_hex(value, &p.guard)) return;
  Bytes bytes;
  // "en_hex" stores bytes under "en"; the size test keeps a bare "_hex" out.
  if (key.size() >= 5 && ends_with(key, "_hex") && parse_hex(value, &bytes)) {
    p.encoded[key.substr(0, key.size() - 4)] = bytes;
    return;
  }
  std::string text;
  if (parse_quoted(value, &text)) p.texts[key] = text;
}

static bool fail(State &st, const std::string &message) {
  st.last_error = message;
  return false;
}

// Rows are appended to the state's lists without clearing them, so callers reset the state first;
// a key line before any "[[...]]" header is top-level, and keys under an unknown header are
// ignored.
static bool read_table(State &st, const char *path) {
  if (!path || !*path) return fail(st, "missing translation table path");
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path, kTextXlateTableMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    std::string message = std::string("cannot open translation table: ") + path;
    if (status != kPlatformReadCannotOpen) message += std::string(": ") + platform_read_status_text(status, 0);
    return fail(st, message);
  }
  std::string content(reinterpret_cast<const char *>(bytes), size);
  free(bytes);

  Section section = Section::kNone;
  size_t pos = 0;
  // Testing pos against the size reads a last line that lacks a newline; a trailing newline only
  // adds one empty line, which is skipped.
  for (unsigned line_no = 1; pos <= content.size(); line_no++) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    std::string line = trim(strip_comment(content.substr(pos, end - pos)));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.size() >= 4 && line.compare(0, 2, "[[") == 0 && ends_with(line, "]]")) {
      std::string name = trim(line.substr(2, line.size() - 4));
      Patch fresh;
      fresh.kind = name;
      if (name == "glyph") {
        section = Section::kGlyph;
        st.glyphs.push_back(Glyph{});
      } else if (name == "rom_patch") {
        section = Section::kRom;
        st.rom.push_back(fresh);
      } else if (name == "ram_patch" || name == "entry" || name == "glyph_label") {
        section = Section::kRam;
        st.ram.push_back(fresh);
      } else if (name == "vram_patch") {
        section = Section::kVram;
        st.vram.push_back(fresh);
      } else {
        section = Section::kOther;
      }
      continue;
    }
    size_t eq = line.find('=');
    // The first non-empty line without "=" stops the whole read; rows already appended stay in the
    // lists.
    if (eq == std::string::npos) return fail(st, "invalid translation line " + std::to_string(line_no));
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    switch (section) {
      case Section::kNone: top_level_key(st, key, value); break;
      case Section::kGlyph: glyph_key(st.glyphs.back(), key, value); break;
      case Section::kRom: patch_key(st.rom.back(), key, value); break;
      case Section::kRam: patch_key(st.ram.back(), key, value); break;
      case Section::kVram: patch_key(st.vram.back(), key, value); break;
      case Section::kOther: break;
    }
  }
  // Dropping incomplete glyphs here means encode_text never matches an empty character or emits an
  // empty mapping.
  std::vector<Glyph> kept;
  for (Glyph &g : st.glyphs)
    if (!g.ch.empty() && !g.bytes.empty()) kept.push_back(std::move(g));
  st.glyphs = std::move(kept);
  st.loaded = true;
  st.vram_dirty = true;
  return true;
}

// [SECTION] Languages and encoding

static const std::string &working_language(const State &st) {
  // Both setters store "off" for a null or empty language, so the default applies only when
  // selected_language is empty by other means.
  return st.selected_language.empty() ? st.default_language : st.selected_language;
}

// With fallbacks pt-BR to pt and pt to en and none for en, "pt-BR" gives [pt-BR, pt, en]; a cycle
// stops at the first repeat, and "off" or an empty name ends the chain.
static std::vector<std::string> language_chain(const State &st, const std::string &language) {
  std::vector<std::string> chain;
  std::string candidate = language.empty() ? st.default_language : language;
  while ((int)chain.size() < kMaxChain) {
    if (candidate.empty() || candidate == "off") break;
    bool seen = false;
    for (const std::string &c : chain) seen = seen || c == candidate;
    if (seen) break;
    chain.push_back(candidate);
    auto next = st.fallbacks.find(candidate);
    if (next == st.fallbacks.end()) break;
    candidate = next->second;
  }
  return chain;
}

// The lead byte gives the UTF-8 length, and a sequence cut short by the text's end is taken one
// byte at a time; the first matching glyph wins, plain ASCII without a glyph passes through, and
// any other character fails and sets last_error.
static bool encode_text(State &st, const std::string &text, Bytes *out) {
  Bytes bytes;
  for (size_t i = 0; i < text.size();) {
    uint8_t lead = (uint8_t)text[i];
    size_t n = lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF7 ? 4 : 1;
    if (i + n > text.size()) n = 1;
    std::string ch = text.substr(i, n);
    i += n;
    const Glyph *found = nullptr;
    for (const Glyph &g : st.glyphs)
      if (g.ch == ch) {
        found = &g;
        break;
      }
    if (found) {
      bytes.insert(bytes.end(), found->bytes.begin(), found->bytes.end());
    } else if (n == 1 && lead < 0x80) {
      bytes.push_back(lead);
    } else {
      st.last_error = "missing glyph mapping for '" + ch + "'";
      return false;
    }
  }
  *out = bytes;
  return true;
}

// The bytes the working language wants for a run, through its fallbacks.
static bool patch_native_target(State &st, const Patch &p, Bytes *out) {
  // Along the chain, a language's raw bytes come before its text, and a text that cannot be
  // encoded moves on to the next language.
  const std::string &language = working_language(st);
  if (language.empty() || language == "off") return false;
  for (const std::string &lang : language_chain(st, language)) {
    auto enc = p.encoded.find(lang);
    if (enc != p.encoded.end()) {
      *out = enc->second;
      return true;
    }
    auto text = p.texts.find(lang);
    if (text != p.texts.end() && encode_text(st, text->second, out)) return true;
  }
  return false;
}

// Memory holds the untranslated run or any language's version of it.
static bool patch_matches_any_target(State &st, const Patch &p, const Bytes &memory) {
  // Also used as a recognition test, so a failed encode here sets last_error as a side effect.
  if (memory == p.source) return true;
  for (const auto &enc : p.encoded)
    if (enc.second == memory) return true;
  for (const auto &text : p.texts) {
    Bytes bytes;
    if (encode_text(st, text.second, &bytes) && bytes == memory) return true;
  }
  return false;
}

// [SECTION] Frame step
// Every "address plus length" test is done in 64 bits: a table address near
// 4 GiB must not wrap past the end test into a write outside memory.

static bool fits(uint64_t address, uint64_t length, uint64_t limit) { return address + length <= limit; }

static void rom_pass(State &st) {
  Cart *cart = g_snes ? g_snes->cart : nullptr;
  if (!cart || !cart->rom) return;
  // The image size is used only when it is nonzero and no larger than the allocated ROM.
  uint64_t size = cart->rom_image_size && cart->rom_image_size <= cart->rom_size ? cart->rom_image_size : cart->rom_size;
  for (const Patch &p : st.rom) {
    if (p.source.empty() || !fits(p.address, p.source.size(), size)) continue;
    Bytes target;
    // Without a target the untranslated bytes go back (turning translation off).
    if (!patch_native_target(st, p, &target)) target = p.source;
    // A target of another length is never written, so runs never grow or shrink.
    if (target.size() != p.source.size()) continue;
    uint8_t *at = cart->rom + p.address;
    Bytes memory(at, at + p.source.size());
    if (!patch_matches_any_target(st, p, memory) || memory == target) continue;
    memcpy(at, target.data(), target.size());
    st.rom_applies++;
  }
}

// Unlike the ROM pass, language "off" restores nothing here: runs left translated stay so.
static void ram_pass(State &st) {
  uint8_t *wram = g_snes ? g_snes->ram : nullptr;
  if (!wram) return;
  for (const Patch &p : st.ram) {
    if (p.source.empty()) continue;
    // Bank addresses map into work RAM, so 0x7E2000 becomes offset 0x2000 and 0x7F0010 becomes
    // 0x10010; other addresses are used as offsets directly.
    uint32_t offset = p.address >= 0x7E0000 && p.address <= 0x7FFFFF ? p.address & 0x1FFFF : p.address;
    if (!fits(offset, p.source.size(), kWramSize)) continue;
    Bytes target;
    if (!patch_native_target(st, p, &target) || target.size() != p.source.size()) continue;
    Bytes memory(wram + offset, wram + offset + p.source.size());
    if (!patch_matches_any_target(st, p, memory) || memory == target) continue;
    memcpy(wram + offset, target.data(), target.size());
    st.ram_applies++;
  }
}

// Even addresses are a word's low byte, odd ones its high byte: 0x1235 reads the high byte of word
// 0x91A.
static uint8_t vram_byte(const Ppu *ppu, uint32_t a) {
  uint16_t w = ppu->vram[a >> 1];
  return (uint8_t)(a & 1 ? w >> 8 : w);
}

// The count rises once per byte written, not once per run.
static void vram_set(Ppu *ppu, uint32_t a, uint8_t v) {
  uint16_t &w = ppu->vram[a >> 1];
  w = a & 1 ? (uint16_t)((w & 0x00FF) | v << 8) : (uint16_t)((w & 0xFF00) | v);
  ppu->vram_change_count++;  // the renderer's caches go by the count
}

static Bytes vram_read(const Ppu *ppu, uint32_t address, size_t length) {
  Bytes out(length);
  for (size_t i = 0; i < length; i++) out[i] = vram_byte(ppu, address + (uint32_t)i);
  return out;
}

static void vram_pass(State &st) {
  Ppu *ppu = g_ppu;
  if (!ppu) return;
  for (const Patch &p : st.vram) {
    if (p.source.empty() || !fits(p.address, p.source.size(), kVramBytes)) continue;
    Bytes target;
    if (!patch_native_target(st, p, &target) || target.size() != p.source.size()) continue;
    Bytes memory = vram_read(ppu, p.address, p.source.size());
    if (!p.guard.empty()) {
      // A guard replaces recognition: the run is written whatever it holds.
      if (!fits(p.guard_address, p.guard.size(), kVramBytes)) continue;
      // A guard that does not match skips the run even when its bytes would be recognised.
      if (vram_read(ppu, p.guard_address, p.guard.size()) != p.guard) continue;
    } else if (!patch_matches_any_target(st, p, memory)) {
      continue;
    }
    // Equal bytes are not rewritten, so an already translated run neither bumps the change count
    // nor counts as applied.
    if (memory == target) continue;
    for (size_t i = 0; i < target.size(); i++) vram_set(ppu, p.address + (uint32_t)i, target[i]);
    st.vram_applies++;
  }
}

// [SECTION] Interface

int snes_text_xlate_init_c(const char *table_path, const char *language) {
  // Resetting first keeps rows of an earlier table from piling up in the lists.
  reset_state();
  State &st = state();
  st.table_path = table_path ? table_path : "";
  st.selected_language = language && *language ? language : "off";
  if (read_table(st, table_path)) return 1;
  st.loaded = false;  // what was read before the error stays unused
  return 0;
}

// The table is not read again; the next frame step reruns the ROM and VRAM passes for the new
// language.
void snes_text_xlate_set_language_c(const char *language) {
  State &st = state();
  st.selected_language = language && *language ? language : "off";
  st.rom_pending = true;
  st.vram_dirty = true;
}

// Reports "off" until a table has loaded, cut to size by snprintf.
void snes_text_xlate_identity_c(char *out, int size) {
  if (!out || size < 1) return;
  const State &st = state();
  const std::string &id = !st.loaded || st.selected_language.empty() ? std::string("off") : st.selected_language;
  snprintf(out, (size_t)size, "%s", id.c_str());
}

void snes_text_xlate_shutdown_c(void) { reset_state(); }

// The order is ROM, then RAM, then VRAM; each pending flag clears after its pass, whatever that
// pass wrote.
void snes_text_xlate_on_frame_c(void) {
  State &st = state();
  if (!st.loaded) return;
  if (st.rom_pending) {
    rom_pass(st);
    st.rom_pending = false;
  }
  ram_pass(st);
  if (st.vram_dirty) {
    vram_pass(st);
    st.vram_dirty = false;
  }
}

// Reads s_state directly so a VRAM write before any init creates no state.
void snes_text_xlate_on_vram_write_c(uint32_t) {
  // Any VRAM change may undo a translated tile; the address alone does not
  // tell which runs it touched, so the next frame step looks at all of them.
  if (s_state && s_state->loaded) s_state->vram_dirty = true;
}

// Tells the caller whether VRAM writes need reporting; like the write hook, it never creates the
// state.
int snes_text_xlate_follows_vram_c(void) { return s_state && s_state->loaded ? 1 : 0; }

// The text stays valid until last_error changes or the state is replaced.
const char *snes_text_xlate_last_error_c(void) { return state().last_error.c_str(); }

static std::string json_escape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// A null command means "stats"; the result is snprintf's, the full length even when the text was
// cut. effective_language is the chain's last entry, so [pt-BR, pt, en] reports "en", and "off"
// with an empty chain reports "off".
int snes_text_xlate_debug_json_c(const char *command, char *out, unsigned size) {
  if (!out || size < 1) return 0;
  State &st = state();
  if (command && strcmp(command, "stats") != 0)
    return snprintf(out, size, "{\"ok\":false,\"error\":\"unsupported xlate command\"}");
  std::vector<std::string> chain = language_chain(st, st.selected_language);
  std::string effective = !chain.empty() ? chain.back()
                          : !st.selected_language.empty() ? st.selected_language
                                                          : st.default_language;
  return snprintf(out, size,
                  "{\"ok\":true,\"language\":\"%s\",\"effective_language\":\"%s\",\"table\":\"%s\","
                  "\"rom_patches\":%zu,\"ram_patches\":%zu,\"vram_patches\":%zu,\"glyphs\":%zu,"
                  "\"language_fallbacks\":%zu,\"rom_applies\":%llu,\"ram_applies\":%llu,\"vram_applies\":%llu}",
                  json_escape(st.selected_language).c_str(), json_escape(effective).c_str(),
                  json_escape(st.table_path).c_str(), st.rom.size(), st.ram.size(), st.vram.size(),
                  st.glyphs.size(), st.fallbacks.size(), (unsigned long long)st.rom_applies,
                  (unsigned long long)st.ram_applies, (unsigned long long)st.vram_applies);
}
