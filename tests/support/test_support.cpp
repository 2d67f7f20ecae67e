#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  const char *o = ::getenv(name);
  had_ = o != nullptr;
  if (o)
    old_ = o;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

TempDir::TempDir(const char *prefix) {
  const char *base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()))
    path = buf.data();
  else
    ADD_FAILURE() << "cannot make a scratch folder from " << tmpl;
}

TempDir::~TempDir() {
  if (path.empty())
    return;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Folders made read-only by a test must become writable to be emptied.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

ScopedWorkingDir::ScopedWorkingDir(const std::string &dir) {
  std::error_code ec;
  old_ = std::filesystem::current_path(ec).string();
  if (ec || chdir(dir.c_str()) != 0)
    ADD_FAILURE() << "cannot enter " << dir;
}

ScopedWorkingDir::~ScopedWorkingDir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0)
    ADD_FAILURE() << "cannot return to " << old_;
}

std::string read_file(const std::string &path) {
  std::string data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    data.append(buf, n);
  fclose(f);
  return data;
}

std::vector<uint8_t> read_file_bytes(const std::string &path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

bool write_file(const std::string &path, const std::string &bytes) {
  return write_file(path, bytes.data(), bytes.size());
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string python_check(const std::string &script, const std::string &path) {
  std::string cmd = "python3 -c '" + script + "' '" + path + "' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run python3";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return pclose(p) == 0 ? std::string() : (out.empty() ? "python3 failed" : out);
}

}  // namespace testsupport
