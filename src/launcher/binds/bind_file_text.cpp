/*
 * Reads a bindings file line by line through the platform reader with a size cap, writes text back
 * in one piece through platform_write_file_atomic, and provides the trimming, lower-casing and
 * key-matching helpers the console stores parse with. bft_read_for_rewrite builds on
 * bft_read_lines, so a rewrite always starts from the file's current lines or from none. bft_write
 * then replaces the whole file.
 */
#include "launcher/binds/bind_file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"

// *lines is cleared before anything else, so every false return leaves it empty. errno is copied
// right after the failed read, before fprintf can change it.
bool bft_read_lines(const char *path, size_t max_len, std::vector<std::string> *lines) {
  lines->clear();
  if (!path || !path[0])
    return false;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path, kBindFileMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    // A missing file is the usual first start; anything else in its place
    // is named, since the store then keeps its defaults.
    const int error_number = errno;
    if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
      fprintf(stderr, "[Bindings] %s %s; not read\n", path, platform_read_status_text(status, error_number));
    return false;
  }
  const char *p = (const char *)bytes, *end = p + size;
  // Example: "a\r\nb\n" gives "a" and "b". A final line feed adds no empty line, because p then
  // equals end and the loop stops. A carriage return is only removed before a line feed, so one at
  // the very end stays.
  while (p < end) {
    const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
    const char *stop = nl ? nl : end;
    size_t n = (size_t)(stop - p);
    if (nl && n > 0 && p[n - 1] == '\r')
      n--;
    std::string line(p, n);
    // A NUL inside a line ends it, as the C readers of these files do.
    line.resize(strnlen(line.c_str(), line.size()));
    if (line.size() > max_len)
      line.resize(max_len);
    lines->push_back(line);
    p = nl ? nl + 1 : end;
  }
  free(bytes);
  return true;
}

bool bft_read_for_rewrite(const char *path, size_t max_len, std::vector<std::string> *lines) {
  if (bft_read_lines(path, max_len, lines))
    return true;
  // A failed read still counts as success when a path is given and no file exists there; *lines is
  // already empty then.
  return path && path[0] && !platform_file_exists(path);
}

bool bft_write(const char *path, const std::string &text) {
  return path && path[0] && platform_write_file_atomic(path, text.data(), text.size());
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string bft_trim_left(const std::string &s) {
  size_t a = 0;
  while (a < s.size() && is_space(s[a])) a++;
  return s.substr(a);
}

std::string bft_trim(const std::string &s) {
  std::string t = bft_trim_left(s);
  while (!t.empty() && is_space(t.back())) t.pop_back();
  return t;
}

std::string bft_lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
  return s;
}

// Only spaces and tabs are skipped, and the match is case-sensitive. With key "up", "  up = 1"
// matches, while "upper=1" fails because 'p' follows the key instead of '='.
bool bft_line_has_key(const std::string &s, const std::string &key) {
  size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) a++;
  if (s.compare(a, key.size(), key) != 0)
    return false;
  a += key.size();
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) a++;
  return a < s.size() && s[a] == '=';
}
