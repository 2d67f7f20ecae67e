/*
 * Cuts a caller's mutable text in place by writing terminators and moving a cursor forward,
 * compares and parses ASCII words without regard to case, reads ini text and whole files (stopping
 * the program only when memory runs out), grows byte arrays, and looks up entries in two kinds of
 * packed blob: by index through an offset table with a trailing descriptor, or by address through
 * a sorted address table.
 */
#include "runtime/rtl/text_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform_file.h"
#include "runtime/snes/rtl_services.h"

// [SECTION] Text

static inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
static inline char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// Skips leading blanks and cuts at the first delim, leaving the cursor just past it; trailing
// blanks stay in the token. With no delim left, or a delim of 0, the rest is the token and the
// cursor becomes null, so the next call returns null: "a, b" with ',' gives "a", then "b", then
// null.
char *NextDelim(char **cursor, int delim) {
  char *s = *cursor;
  if (!s) return nullptr;
  while (is_blank(*s)) s++;
  char *end = strchr(s, delim);
  if (end && delim != 0) {
    *end = 0;
    *cursor = end + 1;
  } else {
    *cursor = nullptr;
  }
  return s;
}

// Returns the line without its newline, without anything from the first '#', and without outer
// blanks and '\r'; a blank or comment-only line comes back as an empty string, never null.
char *NextLineStripComments(char **cursor) {
  char *s = *cursor;
  if (!s) return nullptr;
  char *nl = strchr(s, '\n');
  if (nl) {
    *nl = 0;
    *cursor = nl + 1;
  } else {
    *cursor = nullptr;
  }
  if (char *hash = strchr(s, '#')) *hash = 0;
  size_t n = strlen(s);
  while (n > 0 && (is_blank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = 0;
  while (is_blank(*s)) s++;
  return s;
}

// The cursor must not be null. A quoted token runs to the closing quote, or to the end when
// unclosed, and may hold blanks. At the text's end the cursor stays on the terminator, so later
// calls return empty strings: "a b" c (with the quotes) gives a b, then c.
char *NextPossiblyQuotedString(char **cursor) {
  char *s = *cursor;
  while (is_blank(*s)) s++;
  char *token;
  char *end;
  if (*s == '"') {
    token = s + 1;
    end = strchr(token, '"');
    if (!end) end = token + strlen(token);
  } else {
    token = s;
    end = s;
    while (*end && !is_blank(*end)) end++;
  }
  if (*end) {
    *end = 0;
    end++;
    while (is_blank(*end)) end++;
  }
  *cursor = end;
  return token;
}

// Example: "name = x" leaves "name" in the line and returns "x"; blanks after the value are kept.
char *SplitKeyValue(char *line) {
  char *eq = strchr(line, '=');
  if (!eq) return nullptr;
  char *k = eq;
  while (k > line && is_blank(k[-1])) k--;
  *k = 0;
  *eq = 0;
  char *v = eq + 1;
  while (is_blank(*v)) v++;
  return v;
}

const char *SkipPrefix(const char *text, const char *prefix) {
  size_t n = strlen(prefix);
  return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

const char *StringStartsWithNoCase(const char *text, const char *prefix) {
  for (;; text++, prefix++) {
    if (!*prefix) return text;
    if (lower_ascii(*text) != lower_ascii(*prefix)) return nullptr;
  }
}

// The terminator test comes after the comparison, so strings of different length differ at the
// shorter one's end.
bool StringEqualsNoCase(const char *a, const char *b) {
  for (;; a++, b++) {
    if (lower_ascii(*a) != lower_ascii(*b)) return false;
    if (!*a) return true;
  }
}

// [SECTION] Ini lines

bool IniReadText(const char *path, std::string *text, PlatformReadStatus *status) {
  text->clear();
  uint8_t *bytes = nullptr;
  size_t size = 0;
  // errno is read right after the call; only ENOENT on open counts as missing and gives empty text
  // with true.
  PlatformReadStatus got = platform_read_regular_file(path, kIniFileMaxBytes, &bytes, &size);
  const bool missing = got == kPlatformReadCannotOpen && errno == ENOENT;
  if (status) *status = got;
  if (got != kPlatformReadOk) return missing;
  text->assign(reinterpret_cast<const char *>(bytes), size);
  free(bytes);
  return true;
}

std::vector<std::string> IniSplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // A final "\n" adds no empty line because pos then equals the size; "a\n\nb" gives "a", "", "b".
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

bool IniSectionName(const char *line, std::string *name) {
  while (is_blank(*line)) line++;
  if (*line != '[') return false;
  name->assign(line + 1, strcspn(line + 1, "]"));
  return true;
}

bool IniLineSetsKey(const char *line, const char *key, IniKeyLines which) {
  while (is_blank(*line)) line++;
  if (*line == '#') {
    if (which == kIniLiveKey) return false;
    line++;
    while (is_blank(*line)) line++;
  } else if (which == kIniCommentedKey) {
    return false;
  }
  const char *rest = StringStartsWithNoCase(line, key);
  if (!rest) return false;
  while (is_blank(*rest)) rest++;
  // Only blanks may come between the key and "=", so key "scale" does not match "scaled = 2".
  return *rest == '=';
}

bool ParseBool(const char *text, bool *out) {
  static const char *const kTrue[] = {"1", "true", "yes", "on"};
  static const char *const kFalse[] = {"0", "false", "no", "off"};
  for (const char *w : kTrue)
    if (StringEqualsNoCase(text, w)) {
      if (out) *out = true;
      return true;
    }
  for (const char *w : kFalse)
    if (StringEqualsNoCase(text, w)) {
      if (out) *out = false;
      // A false word succeeds only when out is given, which makes a null-out call return the
      // parsed value.
      return out != nullptr;
    }
  return false;
}

static char *dup_or_die(const char *text) {
  size_t n = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(n));
  if (!copy) Die("malloc failed");
  memcpy(copy, text, n);
  return copy;
}

void StrSet(char **field, const char *text) {
  // Copy first: `text` may point into the old string.
  char *copy = dup_or_die(text);
  char *old = *field;
  *field = copy;
  free(old);
}

char *ReplaceFilenameWithNewPath(const char *path, const char *name) {
  const char *slash = strrchr(path, '/');
  const char *bslash = strrchr(path, '\\');
  // The later of the last '/' and the last '\\' ends the folder: "a\\b/c.ini" with "d.ini" gives
  // "a\\b/d.ini".
  const char *sep = slash > bslash ? slash : bslash;
  size_t dir = sep ? (size_t)(sep - path) + 1 : 0;
  size_t nlen = strlen(name);
  char *out = static_cast<char *>(malloc(dir + nlen + 1));
  if (!out) Die("malloc failed");
  memcpy(out, path, dir);
  memcpy(out + dir, name, nlen + 1);
  return out;
}

// [SECTION] Files

// A file that cannot be opened, is a folder, is oversized or failed under us
// is not worth stopping the program for: every caller handles a missing
// file. Running out of memory is.
static uint8_t *whole_file_or_null(PlatformReadStatus status, uint8_t *buf, size_t size, size_t *length) {
  if (status == kPlatformReadNoMemory) Die("malloc failed");
  if (status != kPlatformReadOk) return nullptr;
  if (length) *length = size;
  return buf;
}

uint8_t *ReadWholeFile(const char *path, size_t *length) { return ReadWholeRegularFile(path, length, nullptr); }

uint8_t *ReadWholeRegularFile(const char *path, size_t *length, PlatformReadStatus *status, size_t max_size) {
  uint8_t *buf = nullptr;
  size_t size = 0;
  PlatformReadStatus got = platform_read_regular_file(path, max_size, &buf, &size);
  if (status) *status = got;
  return whole_file_or_null(got, buf, size, length);
}

// [SECTION] Byte arrays

void ByteArray_Resize(ByteArray *array, size_t new_size) {
  // Capacity becomes the larger of the new size and 1.5 times the old capacity plus 8: from 0,
  // size 3 gives 8, then size 9 gives 20. Shrinking keeps the capacity, and grown bytes are left
  // uninitialized.
  array->size = new_size;
  if (new_size > array->capacity) {
    uint64_t grown = array->capacity + array->capacity / 2 + 8;
    uint64_t cap = new_size > grown ? new_size : grown;
    uint8_t *data = static_cast<uint8_t *>(realloc(array->data, cap));
    if (!data) Die("memory allocation failed");
    array->data = data;
    array->capacity = cap;
  }
}

void ByteArray_AppendData(ByteArray *array, const uint8_t *data, size_t count) {
  size_t old = array->size;
  ByteArray_Resize(array, old + count);
  if (count) memcpy(array->data + old, data, count);
}

void ByteArray_Destroy(ByteArray *array) {
  free(array->data);
  array->data = nullptr;
  array->size = 0;
  array->capacity = 0;
}

// [SECTION] Blob lookups

static inline uint32_t rd16(const uint8_t *p) { return p[0] | p[1] << 8; }
static inline uint32_t rd24(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16; }
static inline uint32_t rd32(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// Layout: an offset table at the start, the entries, then a 16-bit descriptor in the last two
// bytes. Bit 15 picks 2-byte offsets (else 4), and the low 12 bits count them. Each offset ends an
// entry, counted from just past the table, so there are count+1 entries. Example: bit 15 set,
// count 2, offsets 3 and 5, and a 12-byte blob give entry 0 at bytes 4..6, entry 1 at 7..8 and
// entry 2 at byte 9.
MemBlk FindIndexInMemblk(MemBlk blob, size_t index) {
  const MemBlk empty = {nullptr, 0};
  if (blob.size <= 1) return empty;
  uint32_t desc = rd16(blob.ptr + blob.size - 2);
  uint64_t width = (desc & 0x8000) ? 2 : 4;
  uint64_t area;   // bytes of the table area
  uint64_t count;  // number of offsets
  // With bit 14, the low bits are the map's last index d, and the count is the word before the
  // descriptor. The map holds d+1 bytes when the count is under 256, else 16-bit values, which
  // gives a tail of d+5 or 2d+6 bytes. The map's value then replaces the index.
  if (desc & 0x4000) {
    uint64_t d = desc & 0xFFF;
    if (index > d || blob.size < 4) return empty;
    count = rd16(blob.ptr + blob.size - 4);
    uint64_t tail = count < 256 ? d + 5 : 2 * d + 6;
    if (blob.size < tail) return empty;
    area = blob.size - tail;
    const uint8_t *map = blob.ptr + area;
    index = count < 256 ? map[index] : rd16(map + index * 2);
  } else {
    count = desc & 0xFFF;
    area = blob.size - 2;
  }
  if (index > count || area < count * width) return empty;
  const uint8_t *offs = blob.ptr;
  auto offset_at = [&](uint64_t i) -> uint64_t {
    return width == 2 ? rd16(offs + i * 2) : rd32(offs + i * 4);
  };
  uint64_t base = count * width;
  uint64_t start = base + (index == 0 ? 0 : offset_at(index - 1));
  uint64_t end = index == count ? area : base + offset_at(index);
  if (start <= end && end <= area) return MemBlk{blob.ptr + start, end - start};
  return empty;
}

// Layout: a 16-bit count c, then c ascending 24-bit addresses, then c 24-bit offsets. The last
// address not above addr is found by binary search, and the distance past it is added to its
// offset: addresses 0x100 and 0x200 with offsets 20 and 40 send 0x205 to byte 45. An address below
// the first entry gives null.
const uint8_t *FindAddrInMemblk(MemBlk blob, uint32_t addr) {
  if (blob.size <= 1) return nullptr;
  uint64_t c = rd16(blob.ptr);
  if (blob.size < 2 + 6 * c || c == 0) return nullptr;
  const uint8_t *addrs = blob.ptr + 2;
  const uint8_t *offs = blob.ptr + 2 + 3 * c;
  // Last entry whose address is not above `addr`.
  uint64_t lo = 0, hi = c;
  while (lo < hi) {
    uint64_t mid = (lo + hi) / 2;
    if (rd24(addrs + mid * 3) <= addr) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return nullptr;
  uint64_t i = lo - 1;
  uint64_t pos = (uint64_t)rd24(offs + i * 3) + (addr - rd24(addrs + i * 3));
  return pos < blob.size ? blob.ptr + pos : nullptr;
}
