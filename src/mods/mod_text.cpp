// The line-level text rules shared by the package manifest reader and the
// translation table reader: white space, "#" comments outside quotes and
// quoted strings with their few escapes.
#include <string>

#include "mods/mod_runtime.h"

namespace Corvane {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string trim(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) b++;
  while (e > b && is_space(text[e - 1])) e--;
  return text.substr(b, e - b);
}

std::string strip_comment(const std::string &line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    if (quoted && c == '\\') {
      i++;  // the next character is ordinary, an escaped quote included
      continue;
    }
    if (c == '"') quoted = !quoted;
    else if (c == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

bool parse_string(const std::string &value, std::string *out) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  std::string result;
  const size_t end = value.size() - 1;  // index of the closing quote
  for (size_t i = 1; i < end; i++) {
    char c = value[i];
    if (c != '\\') {
      result += c;
      continue;
    }
    if (i + 1 >= end) return false;  // a backslash right before the closing quote
    char e = value[++i];
    switch (e) {
      case '"': result += '"'; break;
      case '\\': result += '\\'; break;
      case 'n': result += '\n'; break;
      case 'r': result += '\r'; break;
      case 't': result += '\t'; break;
      default: return false;
    }
  }
  *out = std::move(result);
  return true;
}

}  // namespace Corvane
