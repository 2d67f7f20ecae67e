// Runs a short Python 3 script as a child process so tests can compare the
// runtime's formats and hashes against the standard library's own
// implementations (zlib, hashlib, wave). Tests skip when python3 is missing.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/test_support.h"

inline bool python_available() {
  return system("python3 -c 'import zlib, hashlib, wave' >/dev/null 2>&1") == 0;
}

using testsupport::TempDir;
using testsupport::write_file;

// Writes the script to a file in `dir`, runs it with the given arguments and
// returns its standard output; *ok is false when it exited with an error.
inline std::string run_python(const TempDir &dir, const std::string &script,
                              const std::string &args, bool *ok) {
  std::string script_path = dir.file("oracle.py");
  FILE *f = fopen(script_path.c_str(), "w");
  if (!f) {
    *ok = false;
    return "";
  }
  fputs(script.c_str(), f);
  fclose(f);
  std::string cmd = "python3 '" + script_path + "' " + args;
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  if (!p) {
    *ok = false;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *ok = pclose(p) == 0;
  return out;
}

