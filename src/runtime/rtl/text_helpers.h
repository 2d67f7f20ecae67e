// In-place text operations, whole-file reading, growable byte arrays and
// lookups in packed data blobs. The text operations write terminators into
// the caller's buffer and return pointers into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_file.h"

struct ByteArray {
  uint8_t *data;      // malloc'd, or null
  uint64_t size;
  uint64_t capacity;
};

struct MemBlk {
  const uint8_t *ptr;
  uint64_t size;
};

// White space is spaces and tabs.
char *NextDelim(char **cursor, int delim);
char *NextLineStripComments(char **cursor);
char *NextPossiblyQuotedString(char **cursor);
// Cuts the key (trailing white space removed) and returns the value, or null
// without touching the line when there is no '='.
char *SplitKeyValue(char *line);
const char *SkipPrefix(const char *text, const char *prefix);
const char *StringStartsWithNoCase(const char *text, const char *prefix);
inline char *SkipPrefix(char *text, const char *prefix) {
  return const_cast<char *>(SkipPrefix(static_cast<const char *>(text), prefix));
}
inline char *StringStartsWithNoCase(char *text, const char *prefix) {
  return const_cast<char *>(StringStartsWithNoCase(static_cast<const char *>(text), prefix));
}
bool StringEqualsNoCase(const char *a, const char *b);
// With `out`: true and stores for 1/true/yes/on and 0/false/no/off (any case),
// false without storing otherwise. With a null `out`: the parsed value.
bool ParseBool(const char *text, bool *out);
// Stores a fresh copy of text in *field, then frees the old string.
void StrSet(char **field, const char *text);
// The path's folder (through its last '/' or '\\') followed by name; free().
char *ReplaceFilenameWithNewPath(const char *path, const char *name);

// The file's bytes plus a terminating 0, length without it; null when the
// file cannot be opened, is not a regular file (a folder, a FIFO, a device),
// is larger than kReadWholeFileLimit or cannot be read whole. Release with
// free().
constexpr size_t kReadWholeFileLimit = 64u << 20;
uint8_t *ReadWholeFile(const char *path, size_t *length);
// The same with the bound of the file's kind; *status (when given) says what
// was refused, so a FIFO or a device can be named in a message.
uint8_t *ReadWholeRegularFile(const char *path, size_t *length, PlatformReadStatus *status,
                              size_t max_size = kReadWholeFileLimit);

void ByteArray_Resize(ByteArray *array, size_t new_size);
void ByteArray_AppendData(ByteArray *array, const uint8_t *data, size_t count);
void ByteArray_Destroy(ByteArray *array);

// The line rules of the programs that rewrite ini files in place (the
// host's config.ini writer and the launcher's single-key writer): a file's
// text as lines, its section headers, and the lines that set a key.
//
// A settings file (config.ini, its includes, config.local.ini) is a few
// kilobytes; one past this is not read.
constexpr size_t kIniFileMaxBytes = 1u << 20;
// The file's text, read as a regular file within kIniFileMaxBytes; a missing
// file is empty text, and false means the file is there but cannot be read
// (so a writer never replaces it with less), with *status (when given)
// saying why (a FIFO, a device, a folder, too large, ...).
bool IniReadText(const char *path, std::string *text, PlatformReadStatus *status = nullptr);
// The lines without their ends ("\n", and a "\r" before it).
std::vector<std::string> IniSplitLines(const std::string &text);
// A header is blanks, "[" and the name up to "]" or the line's end.
bool IniSectionName(const char *line, std::string *name);
// Which lines setting a key count: live ones, commented-out ones ("#" and
// blanks before the key), or both.
enum IniKeyLines { kIniLiveKey, kIniCommentedKey, kIniAnyKey };
// Blanks, the key in any case, blanks, "=" (after the comment mark where
// commented lines count).
bool IniLineSetsKey(const char *line, const char *key, IniKeyLines which);

MemBlk FindIndexInMemblk(MemBlk blob, size_t index);
const uint8_t *FindAddrInMemblk(MemBlk blob, uint32_t addr);
