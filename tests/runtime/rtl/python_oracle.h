// Runs a short Python 3 script as a child process so tests can compare the
// runtime's formats and hashes against the standard library's own
// implementations (zlib, hashlib, wave). Tests skip when python3 is missing.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline bool python_available() {
  return system("python3 -c 'import zlib, hashlib, wave' >/dev/null 2>&1") == 0;
}

// A scratch folder under /tmp, removed by the destructor.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/corvane-test-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) {}
    }
  }
  std::string file(const char *name) const { return path + "/" + name; }
};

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

inline bool write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}
