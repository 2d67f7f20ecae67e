// Line-level helpers shared by the other consoles' binding stores: their
// files come from outside, so lines are read through the platform reader
// with a size limit and written back whole through a temporary file.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A bindings file is a few hundred short lines; one past this is not one.
constexpr size_t kBindFileMaxBytes = 1u << 20;

// The file's lines (split at line feeds, a carriage return before one
// removed, each cut to max_len characters). False when it cannot be read
// (missing, not a regular file, larger than kBindFileMaxBytes); *lines is
// empty then, and any reason but a missing file is said on standard error.
bool bft_read_lines(const char *path, size_t max_len, std::vector<std::string> *lines);
// For rewriting a file while keeping its other lines: a missing file is no
// lines; false when the file is there but cannot be read, so the caller
// never replaces text it could not bring in.
bool bft_read_for_rewrite(const char *path, size_t max_len, std::vector<std::string> *lines);
// Writes the text through a temporary file, flush and rename.
bool bft_write(const char *path, const std::string &text);
std::string bft_trim(const std::string &s);
std::string bft_trim_left(const std::string &s);
std::string bft_lower(std::string s);
// The text of `s` from its first non-blank character starts with `prefix`
// followed by blanks and "=".
bool bft_line_has_key(const std::string &s, const std::string &key);
