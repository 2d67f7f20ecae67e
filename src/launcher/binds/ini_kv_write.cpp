#include "launcher/binds/ini_kv_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_paths.h"
#include "platform/platform_file.h"

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

static size_t SkipBlanks(const std::string &s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) i++;
  return i;
}

static bool EqualsNoCaseN(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb)
      return false;
  }
  return true;
}

// Reads the file into lines without their line ends. A missing file is no
// lines; false when the file is there but cannot be read.
static bool ReadLines(const char *path, std::vector<std::string> *lines) {
  FILE *f = platform_open_read(path);
  if (!f)
    return errno == ENOENT;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
    text.append(chunk, n);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok)
    return false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines->push_back(line);
    pos = next;
  }
  return true;
}

// The section name of a header line, or false when the line is no header.
static bool HeaderName(const std::string &line, std::string *name) {
  size_t i = SkipBlanks(line, 0);
  if (i >= line.size() || line[i] != '[')
    return false;
  size_t close = line.find(']', i + 1);
  *name = line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
  return true;
}

// Blanks, the key in any case, blanks, "="; with `commented`, one "#" and
// its blanks come first.
static bool LineSetsKey(const std::string &line, const char *key, bool commented) {
  size_t i = SkipBlanks(line, 0);
  if (commented) {
    if (i >= line.size() || line[i] != '#')
      return false;
    i = SkipBlanks(line, i + 1);
  } else if (i < line.size() && line[i] == '#') {
    return false;
  }
  size_t n = strlen(key);
  if (line.size() - i < n || !EqualsNoCaseN(line.c_str() + i, key, n))
    return false;
  i = SkipBlanks(line, i + n);
  return i < line.size() && line[i] == '=';
}

bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !section || !key)
    return false;
  std::vector<std::string> lines;
  // Never replace a file whose text could not be brought in: that would
  // lose every other setting in it.
  if (!ReadLines(path, &lines))
    return false;

  char kv[768];
  snprintf(kv, sizeof(kv), "%s = %s", key, value ? value : "");

  size_t section_len = strlen(section);
  size_t header = lines.size();
  std::string name;
  for (size_t i = 0; i < lines.size(); i++) {
    if (HeaderName(lines[i], &name) && name.size() == section_len && EqualsNoCaseN(name.c_str(), section, section_len)) {
      header = i;
      break;
    }
  }

  if (header == lines.size()) {
    if (!lines.empty() && !lines.back().empty())
      lines.emplace_back();
    char head[96];
    snprintf(head, sizeof(head), "[%.93s]", section);
    lines.emplace_back(head);
    lines.emplace_back(kv);
  } else {
    size_t end = header + 1;
    while (end < lines.size() && !HeaderName(lines[end], &name)) end++;
    bool done = false;
    for (int pass = 0; pass < 2 && !done; pass++) {
      for (size_t i = header + 1; i < end; i++) {
        if (LineSetsKey(lines[i], key, pass == 1)) {
          lines[i] = kv;
          done = true;
          break;
        }
      }
    }
    if (!done) {
      // After the body's last line with text, so blank lines that separate
      // it from the next section stay after the new key.
      size_t at = header + 1;
      for (size_t i = header + 1; i < end; i++)
        if (SkipBlanks(lines[i], 0) < lines[i].size())
          at = i + 1;
      lines.insert(lines.begin() + (long)at, kv);
    }
  }

  std::string out;
  for (const std::string &line : lines) {
    out += line;
    out += '\n';
  }
  return platform_write_file_atomic(path, out.data(), out.size());
}
