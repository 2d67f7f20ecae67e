// [SECTION] Toolchain: the tools the generator and the rebuild need, the
// children's environment, and the portable pack (found in a cache, installed
// from an archive whose digest is pinned).
//
// Debian's own cmake, ninja, a C compiler and python3 on PATH resolve first;
// a pack is activated only when one of them is missing. No feed address is
// configured in this edition: nothing is downloaded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "host/codegen/codegen_internal.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/platform_process.h"

using namespace cgh;
namespace fs = std::filesystem;

namespace {

struct Tools {
  // The pack archives this build accepts, by SHA-256. None is published for
  // Linux yet; tests pin their fixture.
  std::vector<std::string> pinned_digests;
};
// The pinned digests live here for the process; codegen_set_pinned_pack_digests replaces them and
// codegen_extract_zip reads them before unpacking anything.
Tools s_tools;
// The feed's addresses are build settings; empty here, so no download.
const char *const kFeedAssetUrl = "";
const char *const kFeedLatestUrl = "";

// stat follows a link, so a link to an executable regular file counts; access checks the execute
// bit for the real user.
bool IsExecutableFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Returns the first "NAME=value" entry's value, as a pointer into the vector's string, so it stays
// valid only until that vector changes. For "PATH", "PATH=/usr/bin" gives "/usr/bin", "PATH="
// gives "", and "PATHX=..." is skipped because its fifth character is not '='.
const char *EnvValue(const std::vector<std::string> &env, const char *name) {
  size_t n = strlen(name);
  for (const std::string &e : env)
    if (e.size() > n && e.compare(0, n, name) == 0 && e[n] == '=')
      return e.c_str() + n + 1;
  return nullptr;
}

std::string WhichIn(const char *path_value, const char *name) {
  // A name with a slash is a path, not a command to search for.
  if (!name || !name[0] || strchr(name, '/'))
    return "";
  std::string path = path_value ? path_value : "";
  size_t start = 0;
  // The "<=" also visits the empty entry after a trailing colon; a null PATH becomes one empty
  // entry and finds nothing.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos)
      end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry would mean the current folder: not searched.
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = Join(dir, name);
      if (IsExecutableFile(candidate))
        return candidate;
    }
    start = end + 1;
  }
  return "";
}

// True when `dir` is one whole entry of the colon-separated list.
bool PathHasEntry(const std::string &list, const std::string &dir) {
  // Compares whole entries: in "/a/bin:/b", "/a" is not found, because "/a/bin" is compared
  // against "/a" as a whole, while "/b" is found.
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    if (list.compare(start, end - start, dir) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// A folder counts as a pack only when bin/cmake in it is executable.
bool HasPack(const std::string &dir) { return IsExecutableFile(Join(dir, "bin/cmake")); }

bool ResolvePackUnder(const std::string &dir, std::string *out) {
  if (dir.empty() || !IsFolder(dir.c_str()))
    return false;
  // The folder itself is tried first, then "latest", then "offline", then every non-hidden
  // subfolder in listing order. The first one holding a pack wins.
  for (const char *sub : {"", "latest", "offline"}) {
    std::string c = sub[0] ? Join(dir, sub) : dir;
    if (HasPack(c)) {
      *out = c;
      return true;
    }
  }
  std::vector<PlatformDirEntry> entries;
  if (platform_list_dir(dir.c_str(), &entries))
    for (const PlatformDirEntry &e : entries)
      if (e.is_dir && e.name[0] != '.' && HasPack(Join(dir, e.name))) {
        *out = Join(dir, e.name);
        return true;
      }
  return false;
}

// The order matters: the first base is the one installs write to (PreferredCacheRoot), and
// FindPack tries the bases in this order. Unset or empty variables are skipped, and paths of 1400
// characters or more are dropped.
std::vector<std::string> CacheBases(void) {
  std::vector<std::string> out;
  auto add = [&](const char *base, const char *tail) {
    if (!base || !base[0])
      return;
    std::string p = tail ? Join(base, tail) : std::string(base);
    if (p.size() < 1400)
      out.push_back(p);
  };
  add(switch_get(Switch::VESSEN_TOOLCHAIN_CACHE), nullptr);
  if (!g.exe_dir.empty())
    add(g.exe_dir.c_str(), "toolchain");
  add(switch_get(Switch::VESSEN_DATA_HOME), "toolchains/cmake-clang-v1");
  add(switch_get(Switch::XDG_DATA_HOME), "vessen/toolchains/cmake-clang-v1");
  add(switch_get(Switch::HOME), ".local/share/vessen/toolchains/cmake-clang-v1");
  return out;
}

bool PreferredCacheRoot(std::string *out) {
  std::vector<std::string> bases = CacheBases();
  // Only the first base is tried; if it cannot be created, no later base is used instead.
  if (bases.empty() || !platform_mkdir_p(bases[0].c_str()))
    return false;
  *out = bases[0];
  return true;
}

// Search order: VESSEN_TOOLCHAIN_DIR, the folder "toolchain" beside the executable, the one in the
// project root, then every cache base. The first pack found is used.
std::string FindPack(void) {
  std::string root;
  if (ResolvePackUnder(switch_get(Switch::VESSEN_TOOLCHAIN_DIR) ? switch_get(Switch::VESSEN_TOOLCHAIN_DIR) : "",
                       &root))
    return root;
  if (!g.exe_dir.empty() && ResolvePackUnder(Join(g.exe_dir, "toolchain"), &root))
    return root;
  if (!g.project_root.empty() && ResolvePackUnder(Join(g.project_root, "toolchain"), &root))
    return root;
  for (const std::string &base : CacheBases())
    if (ResolvePackUnder(base, &root))
      return root;
  return "";
}

// The pack's variables go into the children's environment only.
void ActivatePack(const std::string &root) {
  g.toolchain_root = root;
  std::vector<std::string> &env = g.child_env;
  const char *old = EnvValue(env, "PATH");
  std::string path = old ? old : "";
  // Each folder is put in front, so "bin" ends up behind "python/bin" and "python". "bin" is added
  // even when missing; the other two only when present. An entry already on PATH is left where it
  // is, so activating twice does not grow PATH.
  for (const std::string &dir : {Join(root, "bin"), Join(root, "python/bin"), Join(root, "python")}) {
    if (dir != Join(root, "bin") && !IsFolder(dir.c_str()))
      continue;
    if (PathHasEntry(path, dir))
      continue;
    path = path.empty() ? dir : dir + ":" + path;
  }
  platform_env_set(&env, "PATH", path.c_str());
  platform_env_set(&env, "VESSEN_TOOLCHAIN_DIR", root.c_str());
  if (IsExecutableFile(Join(root, "bin/clang")))
    platform_env_set(&env, "CC", Join(root, "bin/clang").c_str());
  if (IsExecutableFile(Join(root, "bin/clang++")))
    platform_env_set(&env, "CXX", Join(root, "bin/clang++").c_str());
  if (IsFolder(Join(root, "deps/lib/cmake/SDL3").c_str()))
    platform_env_set(&env, "SDL3_DIR", Join(root, "deps/lib/cmake/SDL3").c_str());
  if (IsRegularFile(Join(root, "deps/include/zlib.h").c_str()))
    platform_env_set(&env, "ZLIB_ROOT", Join(root, "deps").c_str());
  // Keeps the player's own site-packages out of the pack's Python.
  platform_env_set(&env, "PYTHONNOUSERSITE", "1");
}

// A tool named by the override variable is used only when it is an executable file; otherwise the
// names are searched on `path` in order.
std::string ResolveFromSystem(Switch env_switch, std::initializer_list<const char *> names, const char *path) {
  const char *v = switch_get(env_switch);
  if (v && v[0] && IsExecutableFile(v))
    return v;
  for (const char *n : names) {
    std::string found = WhichIn(path, n);
    if (!found.empty())
      return found;
  }
  return "";
}

// Removes `dest` (a folder we own under the cache root); a link there is
// removed as a link, never followed.
bool RemoveOwned(const std::string &dest) {
  // The error code keeps a failure from throwing; a missing `dest` removes nothing and still
  // counts as success.
  std::error_code ec;
  fs::remove_all(fs::path(dest), ec);
  return !ec;
}

// Entry names as the archive lists them; each must stay inside the folder.
bool EntryNameSafe(const std::string &name) {
  // Refuses absolute names, any backslash, and a drive letter such as "C:x".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\\') != std::string::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':')
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos)
      end = name.size();
    // Only a whole ".." part is refused: "a/../b" fails, while "a/..b" passes.
    if (name.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  return true;
}

// Every link below `dest` must resolve inside it.
bool LinksStayInside(const std::string &dest) {
  std::error_code ec;
  fs::path base = fs::weakly_canonical(dest, ec);
  if (ec)
    return false;
  // With directory_options::none the walk does not descend through directory links, so only links
  // inside `dest` itself are visited.
  for (auto it = fs::recursive_directory_iterator(dest, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec))
      continue;
    fs::path target = fs::read_symlink(it->path(), ec);
    if (ec)
      return false;
    // A relative target is resolved against the link's own folder, not the current folder.
    fs::path resolved = fs::weakly_canonical(target.is_absolute() ? target : it->path().parent_path() / target, ec);
    if (ec)
      return false;
    auto rel = resolved.lexically_relative(base);
    // An empty relative path means the two paths share no common base; a leading ".." means the
    // target is above `dest`. A link to `dest` itself gives "." and is accepted.
    if (rel.empty() || *rel.begin() == "..")
      return false;
  }
  // An error while walking also refuses the folder, so a partial walk never passes.
  return !ec;
}

}  // namespace

// The list is replaced, not extended; an empty list makes every zip refused.
void codegen_set_pinned_pack_digests(const std::vector<std::string> &digests) { s_tools.pinned_digests = digests; }

const std::vector<std::string> &codegen_child_env(void) {
  // The environment is filled lazily on first use; codegen_resolve_tools refills it from scratch
  // each time it runs.
  if (g.child_env.empty())
    g.child_env = platform_environment();
  return g.child_env;
}
// These pointers follow the strings in `g`, which codegen_resolve_tools clears and sets again on
// each run.
const char *codegen_cmake(void) { return g.cmake.c_str(); }
const char *codegen_python(void) { return g.python.c_str(); }
const char *codegen_toolchain_root(void) { return g.toolchain_root.c_str(); }

// Searches the children's PATH, so after ActivatePack the pack's folders are included.
std::string codegen_which(const char *name) { return WhichIn(EnvValue(codegen_child_env(), "PATH"), name); }

int codegen_resolve_tools(char *message, size_t size) {
  // Starting from cleared state means a failed resolve does not keep tools found by an earlier
  // one.
  g.cmake.clear();
  g.python.clear();
  g.toolchain_root.clear();
  g.child_env = platform_environment();
  // The system tools are looked up on this process's own PATH; the pack is consulted only when at
  // least one of the four is missing, and it only fills the missing ones.
  const char *path = switch_get(Switch::PATH);
  std::string cmake = ResolveFromSystem(Switch::CMAKE, {"cmake"}, path);
  std::string python = ResolveFromSystem(Switch::PYTHON, {"python3", "python"}, path);
  std::string cc;
  for (const char *n : {"cc", "gcc", "clang"})
    if (cc.empty())
      cc = WhichIn(path, n);
  std::string ninja = WhichIn(path, "ninja");
  if (cmake.empty() || python.empty() || cc.empty() || ninja.empty()) {
    std::string pack = FindPack();
    if (!pack.empty()) {
      ActivatePack(pack);
      // This is the children's PATH after activation, which now starts with the pack's folders.
      const char *pack_path = EnvValue(g.child_env, "PATH");
      if (cmake.empty())
        cmake = Join(pack, "bin/cmake");
      if (python.empty())
        for (const char *p : {"python/bin/python3", "python/python3"})
          if (python.empty() && IsExecutableFile(Join(pack, p)))
            python = Join(pack, p);
      if (cc.empty())
        cc = IsExecutableFile(Join(pack, "bin/clang")) ? Join(pack, "bin/clang") : WhichIn(pack_path, "cc");
      if (ninja.empty())
        ninja = WhichIn(pack_path, "ninja");
    }
  }
  auto fail = [&](const char *text) {
    if (message && size)
      snprintf(message, size, "%s", text);
    return 0;
  };
  if (cmake.empty())
    return fail("cmake was not found (no toolchain pack, none on PATH).");
  // Tools are stored as they are checked, so a later failure leaves the earlier tools set in `g`.
  g.cmake = cmake;
  if (python.empty())
    return fail("python3 was not found (no toolchain pack, none on PATH).");
  g.python = python;
  if (cc.empty())
    return fail("No C compiler found (toolchain pack incomplete?).");
  if (ninja.empty())
    return fail("ninja was not found (no toolchain pack, none on PATH).");
  if (message && size)
    message[0] = 0;
  return 1;
}

bool codegen_download_feed_configured(void) { return kFeedAssetUrl[0] && strncmp(kFeedAssetUrl, "https://", 8) == 0; }

// The last word of a tool's first "--version" line ("cmake version 3.25.1",
// "Python 3.11.2", "cc (Debian 12.2.0-14) 12.2.0", "1.11.1").
static std::string ToolVersion(const std::string &tool) {
  std::string out, err;
  PlatformSpawnOptions opt;
  opt.env = &g.child_env;
  // The tool runs with the children's environment; a nonzero exit gives no version. When stdout is
  // empty, stderr is used instead.
  if (platform_run_capture(tool.c_str(), {tool, "--version"}, &out, &err, opt) != 0)
    return "";
  if (out.empty())
    out = err;
  std::string line = out.substr(0, out.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
    line.pop_back();
  size_t space = line.rfind(' ');
  // "cmake version 3.25.1" becomes "3.25.1", and a line without a space such as "1.11.1" is
  // returned whole.
  return space == std::string::npos ? line : line.substr(space + 1);
}

const char *host_toolchain_hint(void) {
  // The text is static and rewritten on each call, so the pointer returned is valid only until the
  // next call.
  static std::string text;
  char reason[256];
  codegen_resolve_tools(reason, sizeof(reason));
  const char *path = EnvValue(g.child_env, "PATH");
  std::string cc;
  // The compiler and ninja are not kept by codegen_resolve_tools, so they are looked up again on
  // the children's PATH.
  for (const char *n : {"cc", "gcc", "clang"})
    if (cc.empty())
      cc = WhichIn(path, n);
  struct Tool {
    const char *name;
    std::string path;
    const char *package;  // Debian's package that brings it
  } tools[] = {{"cmake", g.cmake, "cmake"},
               {"ninja", WhichIn(path, "ninja"), "ninja-build"},
               {"cc", cc, "gcc"},
               {"python3", g.python, "python3"}};
  std::string found, missing, packages;
  for (const Tool &t : tools) {
    if (t.path.empty()) {
      missing += std::string(missing.empty() ? "" : ", ") + t.name;
      packages += std::string(" ") + t.package;
      continue;
    }
    std::string version = ToolVersion(t.path);
    found += std::string(found.empty() ? "" : ", ") + t.name + (version.empty() ? "" : " " + version);
  }
  // Entries follow the table's order. For example, with ninja and cc missing, the result reads
  // "Found: cmake 3.25.1, python3 3.11.2." and then "Missing: ninja, cc. Install with: sudo
  // apt-get install ninja-build gcc".
  text = found.empty() ? "" : "Found: " + found + ".";
  if (!missing.empty())
    text += std::string(text.empty() ? "" : "\n") + "Missing: " + missing + ". Install with: sudo apt-get install" +
            packages;
  if (!g.toolchain_root.empty())
    text += "\nPortable pack: " + g.toolchain_root;
  return text.c_str();
}

int host_toolchain_is_ready(void) {
  // The failure reason is discarded; only ready or not is returned.
  char scratch[256];
  return codegen_resolve_tools(scratch, sizeof(scratch));
}

int codegen_run_wait(const std::vector<std::string> &argv, const char *cwd) {
  if (argv.empty())
    return -1;
  PlatformSpawnOptions opt;
  opt.env = &codegen_child_env();
  // An empty or null cwd means the child inherits this process's folder.
  opt.cwd = cwd && cwd[0] ? cwd : nullptr;
  pid_t pid = platform_spawn(argv[0].c_str(), argv, opt);
  if (pid < 0)
    return -1;
  int code = platform_wait(pid);
  // A failed wait counts as exit code 1, while a spawn failure gives -1.
  return code < 0 ? 1 : code;
}

int codegen_extract_zip(const char *zip, const char *dest, char *message, size_t size) {
  auto fail = [&](const std::string &text) {
    if (message && size)
      snprintf(message, size, "%s", text.c_str());
    return 0;
  };
  if (!zip || !IsRegularFile(zip))
    return fail(std::string("Toolchain zip not found: ") + (zip ? zip : ""));
  // A pack is code this program runs: only an archive whose digest is
  // pinned by this build is unpacked.
  std::string digest = FileSha256Hex(zip);
  bool pinned = false;
  // The comparison ignores hex case, and an empty digest never matches any pin.
  for (const std::string &d : s_tools.pinned_digests)
    pinned |= !digest.empty() && strcasecmp(d.c_str(), digest.c_str()) == 0;
  if (!pinned)
    return fail("The toolchain zip is not a known cmake-clang-v1 pack (its SHA-256 is not pinned by this build).");
  std::string unzip = codegen_which("unzip");
  if (unzip.empty())
    return fail("Failed to extract the toolchain zip (unzip was not found).");
  std::string names;
  // Every entry name is checked before anything is written, so one bad name stops the whole
  // install with nothing unpacked.
  if (platform_run_capture(unzip.c_str(), {unzip, "-Z1", zip}, &names, nullptr) != 0)
    return fail("Failed to extract the toolchain zip (tar/unzip).");
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find('\n', start);
    if (end == std::string::npos)
      end = names.size();
    std::string name = names.substr(start, end - start);
    if (!name.empty() && name.back() == '\r')
      name.pop_back();
    if (!name.empty() && !EntryNameSafe(name))
      return fail("The toolchain zip holds a path outside its folder: " + name);
    start = end + 1;
  }
  struct stat st;
  // lstat sees a link at `dest` itself, and RemoveOwned removes it as a link.
  if (lstat(dest, &st) == 0 && !RemoveOwned(dest))
    return fail(std::string("Failed to remove the old pack: ") + dest);
  if (!platform_mkdir_p(dest))
    return fail(std::string("Failed to create ") + dest);
  if (codegen_run_wait({unzip, "-q", "-o", zip, "-d", dest}, nullptr) != 0) {
    RemoveOwned(dest);
    return fail("Failed to extract the toolchain zip (tar/unzip).");
  }
  // Links are checked after extraction because only then can their targets be resolved.
  if (!LinksStayInside(dest)) {
    RemoveOwned(dest);
    return fail("The toolchain zip holds a link that leaves its folder.");
  }
  std::string root;
  if (!ResolvePackUnder(dest, &root))
    return fail("The zip did not contain a cmake-clang-v1 pack (no bin/cmake).");
  return 1;
}

int host_ensure_toolchain_with_progress(int mode, const char *zip, char *message, int size,
                                        RecompLauncherProgressFn progress, void *job) {
  char reason[256];
  // Mode 2 installs even when the tools already resolve; any other mode returns at once if they
  // do.
  if (mode != 2 && codegen_resolve_tools(reason, sizeof(reason)))
    return 1;
  std::string cache;
  if (!PreferredCacheRoot(&cache)) {
    Put(message, size, "No writable toolchain cache (set VESSEN_TOOLCHAIN_CACHE).");
    return 0;
  }
  if (zip && zip[0]) {
    Report(progress, job, 0.05f, "Installing toolchain from zip…");
    char text[512] = "";
    // The pack is unpacked into "offline" under the first cache base, which ResolvePackUnder tries
    // for that base, so the check below finds it.
    if (!codegen_extract_zip(zip, Join(cache, "offline").c_str(), text, sizeof(text))) {
      Put(message, size, text);
      return 0;
    }
  } else if (mode == 0) {
    codegen_resolve_tools(reason, sizeof(reason));
    // Without a feed the system's tools are the way: say which are missing.
    if (!codegen_download_feed_configured())
      Put(message, size, std::string(reason) + "\n" + host_toolchain_hint());
    else
      Put(message, size,
          std::string("No portable toolchain found. Pick a cmake-clang-v1 zip, or set VESSEN_TOOLCHAIN_DIR. (") +
              reason + ")");
    return 0;
  } else {
    // Downloads need a feed address with HTTPS; this edition has none.
    if (!kFeedAssetUrl[0] || strncmp(kFeedAssetUrl, "https://", 8) != 0) {
      Put(message, size, "No toolchain download feed is configured in this build. Pick a cmake-clang-v1 zip.");
      return 0;
    }
  }
  Report(progress, job, 0.95f, "Checking toolchain…");
  // This final resolve confirms that FindPack now finds the installed pack, or it reports why the
  // tools are still unusable.
  if (codegen_resolve_tools(reason, sizeof(reason))) {
    Report(progress, job, 1.0f, "Toolchain ready");
    return 1;
  }
  Put(message, size, std::string("Toolchain installed but unusable: ") + reason);
  return 0;
}

bool codegen_version_is_newer(const char *current, const char *latest) {
  // Returns true when `latest` is greater than `current`. Null counts as an empty string and a
  // leading "v" is dropped.
  const char *a = current ? current : "", *b = latest ? latest : "";
  if (*a == 'v' || *a == 'V')
    a++;
  if (*b == 'v' || *b == 'V')
    b++;
  if (!*a && !*b)
    return false;
  for (;;) {
    // Anything but digits and dots ends the comparison (a suffix such as
    // "-rc1" counts as the end of that version).
    bool a_end = !*a || !(isdigit((unsigned char)*a) || *a == '.');
    bool b_end = !*b || !(isdigit((unsigned char)*b) || *b == '.');
    // For example, "1.2" against "1.2.1": "1.2" ends while the latest still has digits, so the
    // latest is newer. "1.2-rc1" against "1.2" gives false, because both end at the same point.
    if (a_end)
      return !b_end;
    if (b_end)
      return false;
    unsigned long long x = 0, y = 0;
    while (isdigit((unsigned char)*a)) x = x * 10 + (unsigned)(*a++ - '0');
    while (isdigit((unsigned char)*b)) y = y * 10 + (unsigned)(*b++ - '0');
    // Numbers are compared, not text: "1.2" against "1.10" reads 2 < 10, so "1.10" is newer.
    if (x != y)
      return x < y;
    if (*a == '.')
      a++;
    if (*b == '.')
      b++;
  }
}

int host_toolchain_update_available(char *current, int current_size, char *latest, int latest_size) {
  // Both outputs are cleared first, so every early return leaves them empty.
  Put(current, current_size, "");
  Put(latest, latest_size, "");
  char scratch[256];
  codegen_resolve_tools(scratch, sizeof(scratch));
  // Only an activated pack has a description file; tools found on the system give no current
  // version.
  if (g.toolchain_root.empty())
    return 0;
  // The pack's small description file.
  uint8_t *buf = nullptr;
  size_t size = 0;
  // The description file is read only if it is a regular file of at most 64 KiB.
  if (platform_read_regular_file(Join(g.toolchain_root, "vessen-toolchain.json").c_str(), 65536, &buf, &size) !=
      kPlatformReadOk)
    return 0;
  char version[64];
  bool found = codegen_json_get_string((const char *)buf, "version", version, sizeof(version));
  free(buf);
  if (!found)
    return 0;
  Put(current, current_size, version);
  // The latest version comes from the release feed, which is not
  // configured in this edition: no update is ever offered.
  if (!kFeedLatestUrl[0])
    return 0;
  return 0;
}
