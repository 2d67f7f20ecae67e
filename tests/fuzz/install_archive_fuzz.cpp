// The package installer on raw bytes: each input is written as a .snesmod
// beside a fresh mods root and installed into it (with the replace flag on
// odd-sized inputs). Whatever the bytes, nothing may appear outside the root,
// nothing but the root's install lock file may stay beside its packages, and
// a success must leave a readable manifest at root/packages/<id>/<version>.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"

namespace fs = std::filesystem;

namespace {

fs::path s_base;

void remove_base() {
  std::error_code ec;
  if (!s_base.empty()) fs::remove_all(s_base, ec);
}

[[noreturn]] void broken(const char *what, const std::string &detail) {
  fprintf(stderr, "install_archive_fuzz: %s: %s\n", what, detail.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Every run writes and removes a folder tree: memory-backed /dev/shm runs
  // about a hundred times faster than a disk-backed /tmp.
  const char *tmp = getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = dir + "/corvane-install-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) broken("cannot make a scratch folder", tmpl);
  s_base = tmpl;
  atexit(remove_base);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  const fs::path root = s_base / "mods";
  const fs::path archive = s_base / "input.snesmod";
  fs::remove_all(root, ec);
  fs::create_directories(root / "packages", ec);
  FILE *f = fopen(archive.c_str(), "wb");
  if (!f) broken("cannot write the input", archive.string());
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  Corvane::Runtime &rt = Corvane::state();
  rt = Corvane::Runtime{};
  rt.root = root;
  std::string id, version, error;
  const bool ok = Corvane::install_archive(rt, archive.string(), &id, &version, &error, (size & 1) != 0);
  if (ok && !error.empty()) broken("success with an error text", error);
  if (!ok && error.empty()) broken("failure without a reason", archive.string());

  for (const auto &e : fs::directory_iterator(s_base))
    if (e.path() != root && e.path() != archive) broken("a file outside the root", e.path().string());
  // The install lock file stays by design: removing it would let a later
  // taker lock a file the holder no longer sees.
  for (const auto &e : fs::directory_iterator(root))
    if (e.path().filename() != "packages" && e.path().filename() != ".install.lock")
      broken("left in the root", e.path().string());
  if (ok) {
    Corvane::Package package;
    const fs::path manifest = root / "packages" / id / version / "manifest.toml";
    if (!Corvane::read_manifest(manifest, &package, &error)) broken("installed without a readable manifest", error);
    if (package.id != id || package.version != version) broken("installed under another name", id + " " + version);
  }
  return 0;
}
