// Reading the text of an ini file a program wrote, for the tests that check
// it without copying its explanatory comments back.
#pragma once
#include <string>

namespace testsupport {

// The text from its first section line on. `header_is_comments` tells
// whether what comes before that line is the explanation a person reads and
// every reader skips: comment lines ('#' or ';') and blank lines only, with
// at least one comment.
inline std::string ini_sections(const std::string &text, bool *header_is_comments) {
  bool comments = true, any = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] == '[') break;
    if (first != std::string::npos) {
      bool comment = line[first] == '#' || line[first] == ';';
      comments = comments && comment;
      any = any || comment;
    }
    at = end == std::string::npos ? text.size() : end + 1;
  }
  if (header_is_comments) *header_is_comments = comments && any;
  return text.substr(at);
}

}  // namespace testsupport
