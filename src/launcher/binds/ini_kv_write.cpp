#include "launcher/binds/ini_kv_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "runtime/rtl/text_helpers.h"

static bool HasText(const std::string &line) { return line.find_first_not_of(" \t") != std::string::npos; }

bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
  if (!path || !section || !key)
    return false;
  std::string text;
  // Never replace a file whose text could not be brought in: that would
  // lose every other setting in it.
  if (!IniReadText(path, &text))
    return false;
  std::vector<std::string> lines = IniSplitLines(text);

  char kv[768];
  snprintf(kv, sizeof(kv), "%s = %s", key, value ? value : "");

  size_t header = lines.size();
  std::string name;
  for (size_t i = 0; i < lines.size(); i++) {
    if (IniSectionName(lines[i].c_str(), &name) && StringEqualsNoCase(name.c_str(), section)) {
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
    while (end < lines.size() && !IniSectionName(lines[end].c_str(), &name)) end++;
    bool done = false;
    // A live line first, else a commented-out one takes the value.
    for (IniKeyLines which : {kIniLiveKey, kIniCommentedKey}) {
      if (done)
        break;
      for (size_t i = header + 1; i < end; i++) {
        if (IniLineSetsKey(lines[i].c_str(), key, which)) {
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
        if (HasText(lines[i]))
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
