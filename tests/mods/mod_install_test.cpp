// Installing package archives into the catalogue (the launcher's install,
// replacement, refusals that leave nothing behind) and the exchange of
// packages between machines (digest, export, install of a received blob).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "mods/mod_archive.h"
#include "mods/mod_provider.h"
#include "mods/snes_mod_runtime.h"
#include "mods/zip_fixture.h"
#include "support/outside_data.h"

namespace fs = std::filesystem;
using namespace Corvane;
using modtest::feature;
using modtest::head;

namespace {

// Every file and folder under `dir` with its bytes, as one text: equal
// texts mean an untouched tree. The root's install lock file, empty and
// made by the first install, is no change.
std::string tree_text(const fs::path &dir) {
  std::vector<std::string> rows;
  std::error_code ec;
  // Passing an error code makes the walk stop quietly on its first error, so a folder that does
  // not exist yields an empty text rather than throwing.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The lock file is skipped at any depth, so a tree taken before the first install equals the
    // same tree taken afterwards.
    if (it->path().filename() == ".install.lock") continue;
    const std::string rel = fs::relative(it->path(), dir).string();
    // A link is recorded with its target and is not followed, so a link whose target is outside
    // the tree does not pull that folder into the text.
    if (it->is_symlink()) rows.push_back("L " + rel + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_directory()) rows.push_back("D " + rel);
    else rows.push_back("F " + rel + " " + testsupport::read_file(it->path().string()));
  }
  // Sorting makes the text independent of the order the file system lists entries in.
  std::sort(rows.begin(), rows.end());
  std::string text;
  for (const std::string &r : rows) text += r + "\n";
  return text;
}

// Temporary names an install may leave in the root.
std::vector<std::string> leftovers(const fs::path &root) {
  // Only the root's own entries are checked, by prefix (rfind at position 0 is a starts-with
  // test). A root that does not exist gives an empty list.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".staging-", 0) == 0 || name.rfind(".incoming-", 0) == 0 || name.rfind(".replaced-", 0) == 0 ||
        name.rfind(".removing-", 0) == 0)
      names.push_back(name);
  }
  return names;
}

std::string digest_of(const std::vector<uint8_t> &bytes) { return modtest::hex_digest(bytes); }

// A move hook that fails with an I/O error and moves nothing, so an install reaches its publishing
// step and sees that step fail.
void fail_move(const fs::path &, const fs::path &, std::error_code &ec) {
  ec = std::make_error_code(std::errc::io_error);
}

// The move and remove hooks are process-wide. They are cleared before and after every test so that
// a hook left by a failed test cannot reach the next one.
class ModInstall : public modtest::ModRoot {
 protected:
  void SetUp() override {
    ModRoot::SetUp();
    install_archive_set_move_hook(nullptr);
    install_archive_set_remove_hook(nullptr);
  }
  void TearDown() override {
    install_archive_set_move_hook(nullptr);
    install_archive_set_remove_hook(nullptr);
  }

  // A minimal manifest aimed at the fixture's image: one feature, "main", switched off.
  std::string manifest(const std::string &id, const std::string &version) {
    return head(id, version, sha) + feature("main", false);
  }

  // A package folder outside the root, ready to be packed by some tool.
  fs::path source_tree(const std::string &id, const std::string &version, const std::string &payload = "payload") {
    // The payload is part of the folder name, so two trees with the same id and version but
    // different payloads do not overwrite each other. The "empty" folder checks that folder
    // entries survive a round trip.
    const fs::path src = fs::path(dir.path) / "src" / (id + "-" + version + "-" + payload);
    fs::create_directories(src / "data" / "deep");
    fs::create_directories(src / "empty");
    EXPECT_TRUE(testsupport::write_file((src / "manifest.toml").string(), manifest(id, version)));
    // The file's text begins with the payload, which later checks read back as its first three
    // characters ("old" or "new").
    EXPECT_TRUE(testsupport::write_file((src / "data" / "deep" / "file.txt").string(), payload + std::string(3000, 'p')));
    return src;
  }

  // Archives are written under the scratch folder, outside `root`, so an install has to copy from
  // somewhere else.
  std::string write_archive(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = dir / name;
    EXPECT_TRUE(testsupport::write_file(path, bytes.data(), bytes.size()));
    return path;
  }

  // The archive writer's own packing of a tree. Exports are compared with it, and repacking an
  // installed folder is how the installed files are compared with a source.
  std::vector<uint8_t> packed(const fs::path &tree) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(zip_store_tree(tree, &bytes, &error)) << error;
    return bytes;
  }

  fs::path package_dir(const std::string &id, const std::string &version) {
    return fs::path(root) / "packages" / id / version;
  }

  // Places a source tree in the catalogue folder by hand.
  void place(const fs::path &src, const std::string &id, const std::string &version) {
    // Copies the tree straight into the catalogue folder, with no install step; the runtime only
    // sees it after the next init().
    fs::create_directories(package_dir(id, version).parent_path());
    fs::copy(src, package_dir(id, version), fs::copy_options::recursive);
  }

  // Read once, when the fixture is constructed. Every call through it passes nullptr as its first
  // argument.
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
};

// ---------------------------------------------------------------- provider install

TEST_F(ModInstall, ToolArchivesInstallThroughTheProvider) {
  // Without both tools the test cannot build its archives, so it stops here as a missing
  // prerequisite.
  if (!zipfix::have_tool("zip") || !zipfix::have_tool("python3"))
    PREREQUISITE_MISSING("zip or python3 missing (scripts/setup installs them)");
  ASSERT_TRUE(init()) << state().last_error;
  std::string out;

  // zip -r: deflated entries and folder entries.
  const fs::path a = source_tree("a.mod", "1.0.0");
  const std::string zip_path = dir / "from-zip.snesmod";
  // zip runs from inside the tree, so entry names are relative to the package folder and the
  // manifest sits at the archive's root.
  ASSERT_EQ(zipfix::run("cd '" + a.string() + "' && zip -q -r -9 '" + zip_path + "' .", &out), 0) << out;

  // Python's zipfile with ZIP_DEFLATED and folder entries.
  const fs::path b = source_tree("a.mod", "1.1.0");
  const std::string py_path = dir / "from-python.snesmod";
  // The script adds every folder and file under argv[1] as a deflated entry, named by its path
  // relative to that folder.
  testsupport::write_file(dir / "mk.py",
                          "import os, sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    for base, dirs, files in os.walk(sys.argv[1]):\n"
                          "        for n in dirs + files:\n"
                          "            p = os.path.join(base, n)\n"
                          "            z.write(p, os.path.relpath(p, sys.argv[1]))\n");
  ASSERT_EQ(zipfix::run("python3 '" + dir / "mk.py" + "' '" + b.string() + "' '" + py_path + "'", &out), 0) << out;

  // Raw backslash separators, as some archivers on other systems write them.
  const std::string bs_path = write_archive(
      "backslash.snesmod", zipfix::build({{"manifest.toml", manifest("a.mod", "1.2.0")},
                                          {"data\\deep\\file.txt", "backslashed", 8},
                                          {"data\\empty\\", ""}}));

  // Each archive holds a greater version of the same id, installed in order, so after each install
  // that version is the one in use.
  struct Case {
    std::string path, version;
  } cases[] = {{zip_path, "1.0.0"}, {py_path, "1.1.0"}, {bs_path, "1.2.0"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    // The provider reports success as 1 and leaves its error text empty afterwards.
    ASSERT_EQ(p->install(nullptr, c.path.c_str()), 1) << p->error(nullptr);
    EXPECT_STREQ(p->error(nullptr), "");
    RecompLauncherCModPackage row = {};
    // The count is per package id, so it stays 1 while the versions grow to three.
    ASSERT_EQ(p->package_count(nullptr), 1);
    ASSERT_EQ(p->package_get(nullptr, 0, &row), 1);
    EXPECT_STREQ(row.id, "a.mod");
    EXPECT_STREQ(row.version, c.version.c_str()) << "the installed version is the one in use";
    EXPECT_EQ(state().selections["a.mod"].version, c.version);
    EXPECT_TRUE(fs::is_regular_file(package_dir("a.mod", c.version) / "data" / "deep" / "file.txt"));
    // A successful install removes its staging and incoming names from the root.
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
  }
  EXPECT_TRUE(fs::is_directory(package_dir("a.mod", "1.0.0") / "empty")) << "folder entries make folders";
  // The backslashed names became nested folders, including the empty "data\\empty\\" entry.
  EXPECT_TRUE(fs::is_directory(package_dir("a.mod", "1.2.0") / "data" / "empty"));
  EXPECT_EQ(testsupport::read_file((package_dir("a.mod", "1.2.0") / "data" / "deep" / "file.txt").string()),
            "backslashed");
  // Installing newer versions keeps the older ones: 1.0.0, 1.1.0 and 1.2.0 are all present.
  EXPECT_EQ(p->version_count(nullptr, "a.mod"), 3);

  // The same version again is refused and changes nothing.
  const std::string before = tree_text(root);
  // The provider's install does not replace an existing version, so the same archive again is
  // refused and leaves the root unchanged.
  EXPECT_EQ(p->install(nullptr, zip_path.c_str()), 0);
  EXPECT_STREQ(p->error(nullptr), "a.mod 1.0.0 is already installed");
  EXPECT_EQ(tree_text(root), before);
}

// ---------------------------------------------------------------- refusals

TEST_F(ModInstall, HostileArchivesLeaveNothingBehind) {
  ASSERT_TRUE(init()) << state().last_error;
  // A folder next to the scratch root that an escaping entry path could reach; its text is
  // compared before and after every case.
  const fs::path sentinel = fs::path(dir.path) / "sentinel";
  fs::create_directories(sentinel / "inner");
  testsupport::write_file((sentinel / "keep.txt").string(), "keep");
  testsupport::write_file((sentinel / "inner" / "x").string(), "x");
  const zipfix::Member good_manifest{"manifest.toml", manifest("a.mod", "1.0.0")};
  // Prepends a valid manifest, so each case is refused because of its own extra member and not
  // because the manifest is missing.
  auto with = [&](std::vector<zipfix::Member> more) {
    more.insert(more.begin(), good_manifest);
    return more;
  };

  struct Case {
    std::string what;
    std::vector<uint8_t> archive;
    std::string message;
    std::string file_name = "case.snesmod";
  };
  std::vector<Case> cases;
  // Each name is refused, and the message quotes it back: a parent step, an absolute path, a
  // drive-relative path, a path climbing out, an empty segment, and a relative path aimed at the
  // sentinel.
  for (const char *name : {"../x", "/x", "C:x", "x/../..", "dir//", "../../sentinel/keep.txt"})
    cases.push_back({name, zipfix::build(with({{name, "pwned"}})), std::string("unsafe ZIP path: ") + name});

  // One entry over the 4096 the message names; the other 4096 entries all share the name "f".
  std::vector<zipfix::Member> many(4097, zipfix::Member{"f", ""});
  many[0] = good_manifest;
  cases.push_back({"4097 entries", zipfix::build(many), "package has more than 4096 entries"});
  zipfix::Member huge{"big.bin", "z"};
  // The real data is a single byte, so only the declared 300 MiB size can exceed the limit.
  huge.uncompressed_size = 300ll << 20;
  cases.push_back({"300 MiB declared", zipfix::build(with({huge})), "expanded archive exceeds the size limit"});
  // A deflated member (method 8) whose compressed data is one byte short, so inflating it fails
  // partway.
  zipfix::Member cut{"data/text.txt", std::string(2000, 't') + "end", 8};
  cut.drop_payload_bytes = 1;
  cases.push_back({"deflate one byte short", zipfix::build(with({cut})), "cannot inflate ZIP entry: data/text.txt"});
  zipfix::Member encrypted{"secret.bin", "z"};
  // Setting bit 0 of the general-purpose flags marks the entry as encrypted.
  encrypted.flags = 1;
  cases.push_back({"encrypted", zipfix::build(with({encrypted})), "encrypted ZIP entries are not supported"});
  zipfix::Member uneven{"u.bin", "abc"};
  // A stored entry with 3 bytes of data that declares only 2.
  uneven.uncompressed_size = 2;
  cases.push_back({"stored sizes differ", zipfix::build(with({uneven})), "stored ZIP entry has inconsistent size"});
  cases.push_back({"manifest in a subfolder", zipfix::build({{"sub/manifest.toml", good_manifest.data}}),
                   "archive has no root manifest.toml"});
  std::string bad_version = manifest("a.mod", "1.0.0");
  bad_version.replace(bad_version.find("\"1.0.0\""), 7, "\"../../x\"");
  cases.push_back({"version ../../x", zipfix::build({{"manifest.toml", bad_version}}),
                   "invalid or unsupported manifest field 'version' on line 3"});
  // The built-in package id has its own refusal message, separate from the one for a bad manifest.
  cases.push_back({"built-in id", zipfix::build({{"manifest.toml", manifest(kBuiltinPackageId, "9.0.0")}}),
                   "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."});
  zipfix::Options comment;
  // An archive comment of 65536 bytes leaves the end record out of reach, while one byte less,
  // below, is accepted; the limit sits exactly at that boundary.
  comment.comment = std::string(65536, 'c');
  cases.push_back({"end record behind 65536 bytes", zipfix::build({good_manifest}, comment), "ZIP end record is missing"});
  // The extension check is case-sensitive: both ".zip" and ".SNESMOD" are refused, even though the
  // content is a valid package.
  cases.push_back({"not .snesmod", zipfix::build({good_manifest}),
                   "SNES mod archives must use the .snesmod extension", "case.zip"});
  cases.push_back({"upper-case extension", zipfix::build({good_manifest}),
                   "SNES mod archives must use the .snesmod extension", "case.SNESMOD"});
  // Four bytes, too short to be read as a ZIP archive at all.
  cases.push_back({"too short", {'P', 'K', 5, 6}, "not a ZIP archive"});

  const std::string sentinel_before = tree_text(sentinel);
  const std::string packages_before = tree_text(fs::path(root) / "packages");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_archive(c.file_name, c.archive);
    std::string id = "unchanged", version = "unchanged", error;
    // The last argument allows replacing an installed version. It is true here, so no refusal can
    // come from a version that is already there.
    EXPECT_FALSE(install_archive(state(), path, &id, &version, &error, true));
    EXPECT_EQ(error, c.message);
    // On failure the out-parameters keep their earlier values.
    EXPECT_EQ(id, "unchanged");
    EXPECT_EQ(version, "unchanged");
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
    EXPECT_EQ(tree_text(sentinel), sentinel_before);
    EXPECT_EQ(tree_text(fs::path(root) / "packages"), packages_before);
    // No stray "x" appears in the root.
    EXPECT_FALSE(fs::exists(fs::path(root) / "x"));
  }

  // One byte less of comment and the end record is found.
  comment.comment.pop_back();
  std::string id, version, error;
  // Nothing is installed yet, so this succeeds without replacement.
  EXPECT_TRUE(install_archive(state(), write_archive("ok.snesmod", zipfix::build({good_manifest}, comment)), &id,
                              &version, &error, false))
      << error;
  EXPECT_EQ(id + " " + version, "a.mod 1.0.0");
}

// ---------------------------------------------------------------- replacing

TEST_F(ModInstall, ReplacingKeepsTheOldVersionUntilTheNewOneIsInPlace) {
  ASSERT_TRUE(init()) << state().last_error;
  // The same id and version with different payloads, so only the data file's text tells the two
  // apart.
  const std::string old_path = write_archive("old.snesmod", packed(source_tree("a.mod", "1.0.0", "old")));
  const std::string new_path = write_archive("new.snesmod", packed(source_tree("a.mod", "1.0.0", "new")));
  const fs::path file = package_dir("a.mod", "1.0.0") / "data" / "deep" / "file.txt";
  std::string id, version, error;
  ASSERT_TRUE(install_archive(state(), old_path, &id, &version, &error, false)) << error;
  const std::string old_text = testsupport::read_file(file.string());

  // Every move now fails, including the move of the new folder into its place.
  install_archive_set_move_hook(fail_move);
  EXPECT_FALSE(install_archive(state(), new_path, &id, &version, &error, true));
  // The message is the publishing prefix followed by the system's text for io_error.
  EXPECT_EQ(error, "cannot publish installed package: " + std::make_error_code(std::errc::io_error).message());
  // The installed folder was moved aside before the failing move, and it has been put back.
  EXPECT_EQ(testsupport::read_file(file.string()), old_text) << "the old version is back in place";
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});

  install_archive_set_move_hook(nullptr);
  // Without the replace flag the same version is refused before any move takes place.
  EXPECT_FALSE(install_archive(state(), new_path, &id, &version, &error, false));
  EXPECT_EQ(error, "a.mod 1.0.0 is already installed");
  ASSERT_TRUE(install_archive(state(), new_path, &id, &version, &error, true)) << error;
  // With moves working again, the replacement goes through and the new payload is in place.
  EXPECT_EQ(testsupport::read_file(file.string()).substr(0, 3), "new");
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

TEST_F(ModInstall, TargetMustResolveBelowThePackageFolder) {
  ASSERT_TRUE(init()) << state().last_error;
  // A version folder that is a link to a folder elsewhere.
  const fs::path sentinel = fs::path(dir.path) / "sentinel";
  fs::create_directories(sentinel);
  testsupport::write_file((sentinel / "keep.txt").string(), "keep");
  fs::create_directories(fs::path(root) / "packages" / "a.mod");
  // The version folder is a link to a folder outside the catalogue.
  fs::create_directory_symlink(sentinel, package_dir("a.mod", "1.0.0"));

  const std::string path = write_archive("a.snesmod", packed(source_tree("a.mod", "1.0.0")));
  // Taken after the archive is written, so this text covers the sources, the archive, the root and
  // the sentinel.
  const std::string after_source = tree_text(dir.path);
  std::string id, version, error;
  // Replacement is allowed, so the install reaches the point where it publishes and checks where
  // the target resolves.
  EXPECT_FALSE(install_archive(state(), path, &id, &version, &error, true));
  EXPECT_EQ(error, "cannot publish installed package: the target lies outside the package's folder");
  EXPECT_EQ(tree_text(dir.path), after_source);
  // The link itself is left in place.
  EXPECT_TRUE(fs::is_symlink(package_dir("a.mod", "1.0.0")));
}

// ---------------------------------------------------------------- digest, export, blobs

struct Export {
  int ok = 0;
  std::vector<uint8_t> bytes;
  std::string digest, error;
  // Stays true only when the call leaves the blob pointer null.
  bool blob_was_null = true;
};

// The blob and size start as non-null and 77, and both buffers start filled with 'z', so the
// checks can tell what the call wrote. A digest_size of 65 fits 64 hex characters plus the NUL; 0
// passes no digest buffer at all.
Export export_package(const char *id, const char *version, uint32_t digest_size = 65) {
  Export e;
  void *blob = (void *)1;
  uint32_t size = 77;
  char digest[80];
  char error[256];
  memset(digest, 'z', sizeof digest);
  memset(error, 'z', sizeof error);
  e.ok = snes_mod_runtime_export_package_c(id, version, &blob, &size, digest_size ? digest : nullptr, digest_size,
                                           error, sizeof error);
  e.blob_was_null = blob == nullptr;
  // The bytes are copied before the blob is freed. When no blob is returned, the size must have
  // been set to 0.
  if (blob) e.bytes.assign((uint8_t *)blob, (uint8_t *)blob + size);
  else EXPECT_EQ(size, 0u);
  // Called even when the blob is null.
  snes_mod_runtime_free_blob_c(blob);
  // Read as a C string, so this relies on the call writing a terminated text, which is an empty
  // one on refusals.
  if (digest_size) e.digest = digest;
  e.error = error;
  return e;
}

struct Received {
  int ok = 0;
  std::string id, version, error;
};

// The id, version and error buffers are read back as C strings after every call, on failure as
// well, where the checks expect them empty.
Received install_blob(const std::vector<uint8_t> &bytes, const std::string &digest) {
  Received r;
  char id[96], version[32], error[256];
  r.ok = snes_mod_runtime_install_blob_c(bytes.data(), (uint32_t)bytes.size(), digest.c_str(), id, sizeof id, version,
                                         sizeof version, error, sizeof error);
  r.id = id;
  r.version = version;
  r.error = error;
  return r;
}

// The buffer holds 80 bytes, but `size` tells the call how much it may use, so a smaller size
// checks the short-buffer case. The 'z' fill shows whether anything was written.
std::string digest_query(const char *id, const char *version, uint32_t size = 65, int *result = nullptr) {
  char buf[80];
  memset(buf, 'z', sizeof buf);
  const int ok = snes_mod_runtime_package_digest_c(id, version, buf, size);
  if (result) *result = ok;
  return buf;
}

TEST_F(ModInstall, DigestAndExportAgree) {
  const fs::path src = source_tree("a.mod", "1.0.0");
  // Both versions are in place before init(), so the scan finds 1.0.0, placed by hand with its
  // files, and 0.9.0, which has only a manifest.
  place(src, "a.mod", "1.0.0");
  write_package("a.mod", "0.9.0", manifest("a.mod", "0.9.0"));
  ASSERT_TRUE(init()) << state().last_error;

  const Export e = export_package("a.mod", "1.0.0");
  ASSERT_EQ(e.ok, 1) << e.error;
  EXPECT_EQ(e.error, "");
  // The folder placed by hand is a copy of `src`, so exporting it gives the same bytes as packing
  // `src` directly.
  EXPECT_EQ(e.bytes, packed(src)) << "the export is the writer's archive of the installed folder";
  EXPECT_EQ(e.digest, digest_of(e.bytes));
  int ok = 0;
  EXPECT_EQ(digest_query("a.mod", "1.0.0", 65, &ok), e.digest);
  EXPECT_EQ(ok, 1);
  // With no version given, the digest is that of the version in use, which is 1.0.0, the greater
  // of 1.0.0 and 0.9.0.
  EXPECT_EQ(digest_query("a.mod", nullptr), e.digest) << "no version: the version in use (greatest)";
  EXPECT_EQ(digest_query("a.mod", ""), e.digest);
  // With no buffer and a size of 0, the call only reports whether the package can be digested.
  EXPECT_EQ(snes_mod_runtime_package_digest_c("a.mod", "1.0.0", nullptr, 0), 1);
  if (zipfix::have_tool("sha256sum")) {
    const std::string file = write_archive("exported.snesmod", e.bytes);
    std::string out;
    ASSERT_EQ(zipfix::run("sha256sum '" + file + "'", &out), 0);
    // sha256sum prints the 64 hex characters first, so its digest of the exported file must match
    // the export's own digest.
    EXPECT_EQ(out.substr(0, 64), e.digest);
  }

  // A buffer one byte short of the digest and its NUL.
  EXPECT_EQ(digest_query("a.mod", "1.0.0", 64, &ok), "");
  EXPECT_EQ(ok, 0);
  // A digest buffer that is too small fails the whole export: no blob is returned either.
  const Export small = export_package("a.mod", "1.0.0", 64);
  EXPECT_EQ(small.ok, 0);
  EXPECT_EQ(small.error, "digest buffer too small");
  EXPECT_TRUE(small.blob_was_null);
  EXPECT_EQ(export_package("a.mod", "1.0.0", 0).ok, 1) << "no digest buffer: none wanted";

  // The export refuses a null version with "bad arguments", though a digest query accepts one. The
  // built-in id has no files to export.
  struct Refusal {
    const char *id, *version, *message;
  } refusals[] = {{"b.mod", "1.0.0", "not installed: b.mod"},
                  {"a.mod", "2.0.0", "a.mod is not installed at version 2.0.0"},
                  {"a.mod", nullptr, "bad arguments"},
                  {nullptr, "1.0.0", "bad arguments"},
                  {kBuiltinPackageId, "1.0.0", "package directory is empty"}};
  for (const Refusal &r : refusals) {
    const Export x = export_package(r.id, r.version);
    EXPECT_EQ(x.ok, 0);
    EXPECT_EQ(x.error, r.message);
    EXPECT_TRUE(x.blob_was_null);
    EXPECT_EQ(x.digest, "");
  }
  EXPECT_EQ(digest_query("b.mod", "1.0.0", 65, &ok), "");
  EXPECT_EQ(ok, 0);
  // A null id fails even when no buffer is given.
  EXPECT_EQ(snes_mod_runtime_package_digest_c(nullptr, "1.0.0", nullptr, 0), 0);
}

TEST_F(ModInstall, ReceivedBlobsAreCheckedAndReplaceTheLocalCopy) {
  // The sending machine.
  const fs::path src = source_tree("a.mod", "1.0.0");
  place(src, "a.mod", "1.0.0");
  ASSERT_TRUE(init()) << state().last_error;
  const Export sent = export_package("a.mod", "1.0.0");
  ASSERT_EQ(sent.ok, 1) << sent.error;
  // Changes only the sender's copy, after the export was taken, so the bytes that were sent do not
  // include this file.
  ASSERT_TRUE(testsupport::write_file((package_dir("a.mod", "1.0.0") / "data" / "local.txt").string(), "mine"));

  // The receiving machine: another root.
  root = dir.path + "/other-mods";
  ASSERT_TRUE(init()) << state().last_error;
  const fs::path packages = fs::path(root) / "packages";
  // The receiving catalogue as it is before any install; every refusal below must leave it exactly
  // like this.
  const std::string empty = tree_text(packages);

  std::string wrong = sent.digest;
  // Changes character 10 to a different hex digit whatever it was, so the digest is wrong in
  // exactly one place.
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  struct Refusal {
    std::vector<uint8_t> bytes;
    std::string digest, message;
  } refusals[] = {
      {sent.bytes, wrong,
       "the package that arrived is not the one the host sent (digest mismatch); nothing was installed"},
      {sent.bytes, sent.digest.substr(0, 63),
       "the package that arrived is not the one the host sent (digest mismatch); nothing was installed"},
      {sent.bytes, "", "refusing to install without a digest to check against"},
      {{}, sent.digest, "nothing was received"},
  };
  for (const Refusal &r : refusals) {
    const Received got = install_blob(r.bytes, r.digest);
    EXPECT_EQ(got.ok, 0);
    EXPECT_EQ(got.error, r.message);
    // On failure both the id and the version come back empty.
    EXPECT_EQ(got.id + got.version, "");
    EXPECT_EQ(tree_text(packages), empty);
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
  }

  // Upper-case hex is accepted; the version becomes the selected one.
  std::string upper = sent.digest;
  // An upper-case version of the digest, to check that hex case does not matter.
  for (char &c : upper) c = (char)toupper((unsigned char)c);
  const Received got = install_blob(sent.bytes, upper);
  ASSERT_EQ(got.ok, 1) << got.error;
  EXPECT_EQ(got.id + " " + got.version, "a.mod 1.0.0");
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(state().selections["a.mod"].version, "1.0.0");
  // The received copy hashes to the sender's digest, so the export is reproducible from the
  // installed files.
  EXPECT_EQ(digest_query("a.mod", "1.0.0"), sent.digest) << "same files, same digest on both machines";
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});

  // The same package again: kept as it is (not rewritten) and selected.
  const fs::path file = package_dir("a.mod", "1.0.0") / "data" / "deep" / "file.txt";
  struct stat before_stat;
  ASSERT_EQ(stat(file.c_str(), &before_stat), 0);
  // The selection is set to a value that was never installed, so the next install has to set it
  // again.
  state().selections["a.mod"].version = "0.1";
  const Received again = install_blob(sent.bytes, sent.digest);
  ASSERT_EQ(again.ok, 1) << again.error;
  EXPECT_EQ(state().selections["a.mod"].version, "1.0.0");
  struct stat after_stat;
  ASSERT_EQ(stat(file.c_str(), &after_stat), 0);
  // The inode is unchanged, so the file was kept in place and not written again.
  EXPECT_EQ(after_stat.st_ino, before_stat.st_ino) << "the installed file was not rewritten";

  // The same id and version with other local files: the host's files
  // replace them and that version is selected, so both machines hold one set.
  const std::string host_text = testsupport::read_file(file.string());
  ASSERT_TRUE(testsupport::write_file(file.string(), "changed here"));
  const fs::path extra = package_dir("a.mod", "1.0.0") / "data" / "only-here.txt";
  ASSERT_TRUE(testsupport::write_file(extra.string(), "local"));
  // init() again, so the digest query below sees the changed local files.
  ASSERT_TRUE(init()) << state().last_error;
  const std::string local_digest = digest_query("a.mod", "1.0.0");
  ASSERT_NE(local_digest, "");
  // The local copy now differs from the host's, so the next received blob has to replace it.
  ASSERT_NE(local_digest, sent.digest);
  const std::string changed = tree_text(packages);

  // When the new folder cannot be put in place the local copy stays whole.
  state().selections["a.mod"].version = "0.1";
  install_archive_set_move_hook(fail_move);
  const Received blocked = install_blob(sent.bytes, sent.digest);
  install_archive_set_move_hook(nullptr);
  EXPECT_EQ(blocked.ok, 0);
  EXPECT_EQ(blocked.error, "cannot publish installed package: " + std::make_error_code(std::errc::io_error).message());
  // The changed local tree is exactly as it was: the move-aside was undone.
  EXPECT_EQ(tree_text(packages), changed);
  EXPECT_EQ(state().selections["a.mod"].version, "0.1");
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});

  const Received replaced = install_blob(sent.bytes, sent.digest);
  ASSERT_EQ(replaced.ok, 1) << replaced.error;
  EXPECT_EQ(replaced.id + " " + replaced.version, "a.mod 1.0.0");
  EXPECT_EQ(state().selections["a.mod"].version, "1.0.0");
  EXPECT_EQ(testsupport::read_file(file.string()), host_text);
  // The replacement takes the host's whole folder, so files only the local copy had are gone.
  EXPECT_FALSE(fs::exists(extra)) << "files only the local copy had are gone";
  EXPECT_EQ(digest_query("a.mod", "1.0.0"), sent.digest) << "the digest of the replaced files is not kept";
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});

  // A blob that is no package installs nothing.
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
  // The digest matches the junk bytes, so the check passes, and the refusal comes from the archive
  // format instead.
  const Received bad = install_blob(junk, digest_of(junk));
  EXPECT_EQ(bad.ok, 0);
  EXPECT_EQ(bad.error, "not a ZIP archive");
  EXPECT_EQ(leftovers(root), std::vector<std::string>{});
}

// A replacement moves the installed folder aside, then the new one in, then
// removes the old copy. A kill between the two renames left no package at
// all, and no later start repaired it; a kill while the old copy was removed
// (its manifest already gone) left it in the root for good. Each case kills
// a child install at one of these points; the next start must find the
// version whole in the catalogue and nothing left over in the root.
void kill_before_move(const fs::path &, const fs::path &, std::error_code &) { raise(SIGKILL); }
// The new folder is in place before the kill, so only the moved-aside old copy remains to be dealt
// with.
void kill_after_move(const fs::path &from, const fs::path &to, std::error_code &ec) {
  fs::rename(from, to, ec);
  raise(SIGKILL);
}
// The removal has taken the manifest and one more file, then the program dies.
void kill_while_removing(const fs::path &dir, std::error_code &ec) {
  // Errors are ignored; the manifest goes first, so the moved-aside copy no longer has a manifest
  // when the program dies.
  fs::remove(dir / "manifest.toml", ec);
  fs::remove(dir / "data" / "deep" / "file.txt", ec);
  raise(SIGKILL);
}

TEST_F(ModInstall, AReplacementKilledMidwayIsSettledAtTheNextStart) {
  const std::string old_path = write_archive("old.snesmod", packed(source_tree("a.mod", "1.0.0", "old")));
  const std::vector<uint8_t> new_bytes = packed(source_tree("a.mod", "1.0.0", "new"));
  const std::string new_path = write_archive("new.snesmod", new_bytes);
  const fs::path file = package_dir("a.mod", "1.0.0") / "data" / "deep" / "file.txt";
  struct Case {
    const char *what;
    ArchiveMoveFn hook;
    ArchiveRemoveFn remove_hook;
    bool blob;           // through the received-package install, else the launcher's
    const char *kept;    // which version the next start finds
    const char *message;
  } cases[] = {
      {"killed between the renames", kill_before_move, nullptr, false, "old",
       "mods: rolled back an interrupted replacement of a.mod 1.0.0: the installed version is back from "},
      {"received package killed between the renames", kill_before_move, nullptr, true, "old",
       "mods: rolled back an interrupted replacement of a.mod 1.0.0: the installed version is back from "},
      {"killed after the second rename", kill_after_move, nullptr, false, "new",
       "mods: finished an interrupted replacement of a.mod 1.0.0: removed the old copy "},
      {"killed while the old copy is removed", nullptr, kill_while_removing, false, "new",
       ", an old copy left by an interrupted replacement"},
      {"received package killed while the old copy is removed", nullptr, kill_while_removing, true, "new",
       ", an old copy left by an interrupted replacement"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Each case starts from an empty root, so what one case leaves behind cannot settle or mislead
    // the next.
    fs::remove_all(root, ec);
    ASSERT_TRUE(init()) << state().last_error;
    std::string id, version, error;
    // The old version is installed in this process, before the killed run starts.
    ASSERT_TRUE(install_archive(state(), old_path, &id, &version, &error, false)) << error;
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          // The hooks are set inside the run, so the init() calls below work without them.
          install_archive_set_move_hook(c.hook);
          install_archive_set_remove_hook(c.remove_hook);
          if (c.blob) {
            install_blob(new_bytes, digest_of(new_bytes));
          } else {
            std::string i, v, e;
            install_archive(state(), new_path, &i, &v, &e, true);
          }
          return 0;
        },
        30);
    // The run must end within 30 seconds.
    ASSERT_TRUE(run.finished);
    // An exit code of 128 + SIGKILL means the hook fired; a normal return of 0 would mean it was
    // never reached.
    ASSERT_EQ(run.exit_code, 128 + SIGKILL) << "the install was not stopped at the hook";
    // This checks the broken state the recovery must repair: between the two renames there is no
    // package at all.
    if (c.hook == kill_before_move) {
      ASSERT_FALSE(fs::exists(package_dir("a.mod", "1.0.0"))) << "the kill left the package missing";
    }
    // The killed install left at least one temporary name in the root for the next start to find.
    EXPECT_FALSE(leftovers(root).empty());

    // The next start.
    testing::internal::CaptureStderr();
    const bool started = init();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << state().last_error;
    // Only a fragment of each message is matched, since the rest names a temporary folder.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    ASSERT_EQ(state().catalog["a.mod"].count("1.0.0"), 1u) << "the package is in the catalogue";
    // The first three characters of the data file show which payload survived: "old" after a
    // rollback, "new" after finishing.
    EXPECT_EQ(testsupport::read_file(file.string()).substr(0, 3), c.kept);
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
    // Settled: a start after that has nothing to say.
    testing::internal::CaptureStderr();
    // A second start has nothing left to settle, so it prints nothing.
    ASSERT_TRUE(init());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// Another program on the same mods root: child processes, as two running
// programs would be.
pid_t start_program(const std::function<int()> &fn) {
  // Flushing before the fork stops output buffered in the parent from being written a second time
  // by the child. _exit ends the child without running the parent's exit handlers.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

// The program's exit code, or -1 when it did not end within `seconds` (it
// is killed then).
int wait_program(pid_t pid, int seconds) {
  // Polls every 5 ms, so 60 seconds is at most 12000 checks. A child ended by a signal reports 128
  // plus the signal number.
  for (int waited_ms = 0; waited_ms < seconds * 1000; waited_ms += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(5000);
  }
  // A child that is still running is killed and then waited for, so no zombie remains.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Program A installs a package whose first entries are large; program B
// starts on the same root while A is still expanding them. B's start-up
// recovery took A's staging folder (and incoming file) as leftovers of a
// dead install and removed them; A made the folder anew for the entries that
// remained and reported success without the first ones. A's install must now
// be whole, or fail; never succeed with files missing.
TEST_F(ModInstall, AStartInAnotherProgramNeverLeavesAnInstallReportedWholeWithFilesMissing) {
  ASSERT_TRUE(init()) << state().last_error;
  const fs::path src = fs::path(dir.path) / "src" / "big";
  fs::create_directories(src / "data");
  ASSERT_TRUE(testsupport::write_file((src / "manifest.toml").string(), manifest("big.mod", "1.0.0")));
  // Path order puts these before the manifest: the longest part of the
  // install comes first.
  for (const char *name : {"a1.bin", "a2.bin", "a3.bin"}) {
    // Three 8 MiB files with distinct seeds ('1', '2' and '3'), which keeps the install busy long
    // enough for the other program to start during it.
    const std::vector<uint8_t> bulk = modtest::make_image(8u << 20, (uint32_t)name[1]);
    ASSERT_TRUE(testsupport::write_file((src / "data" / name).string(), bulk.data(), bulk.size()));
  }
  const std::vector<uint8_t> bytes = packed(src);
  const std::string digest = digest_of(bytes);
  const std::string path = write_archive("big.snesmod", bytes);

  // Both install paths are tried, one after the other, on the same root.
  for (const bool blob : {true, false}) {
    SCOPED_TRACE(blob ? "a received package" : "the launcher's install");
    std::error_code ec;
    // The first pass leaves the package installed, and the installs here do not replace, so it is
    // removed before each pass.
    fs::remove_all(package_dir("big.mod", "1.0.0"), ec);
    const pid_t installer = start_program([&] {
      if (blob) {
        const Received got = install_blob(bytes, digest);
        // A failure is printed in the child, since the parent only sees the exit code.
        if (!got.ok) fprintf(stderr, "install: %s\n", got.error.c_str());
        return got.ok ? 0 : 1;
      }
      std::string id, version, error;
      const bool ok = install_archive(state(), path, &id, &version, &error, false);
      if (!ok) fprintf(stderr, "install: %s\n", error.c_str());
      return ok ? 0 : 1;
    });
    // B starts once A's staging folder holds its first entry.
    bool staging_seen = false;
    // Waits up to about 10 seconds (20000 × 0.5 ms) for a staging folder that already has its data
    // folder.
    for (int i = 0; i < 20000 && !staging_seen; i++) {
      for (const std::string &name : leftovers(root))
        if (name.rfind(".staging-", 0) == 0 && fs::exists(fs::path(root) / name / "data", ec)) staging_seen = true;
      if (!staging_seen) usleep(500);
    }
    const pid_t starter = start_program([&] { return init() ? 0 : 1; });
    EXPECT_EQ(wait_program(starter, 60), 0) << "the other program's start failed";
    const int installed = wait_program(installer, 60);
    // Checked only after both children have been waited for, so a failed assertion leaves no child
    // running.
    ASSERT_TRUE(staging_seen) << "the install ended before the other program started; nothing was tested";
    // 0 or 1 means the installer ended normally; -1 would mean it timed out and a signal value
    // that it crashed.
    ASSERT_TRUE(installed == 0 || installed == 1) << installed;

    if (installed == 0) {
      ASSERT_TRUE(fs::is_directory(package_dir("big.mod", "1.0.0"))) << "reported installed, but it is not there";
      // Repacking the installed folder must give the archive's exact digest, so no entry can be
      // missing or different.
      EXPECT_EQ(digest_of(packed(package_dir("big.mod", "1.0.0"))), digest)
          << "reported installed, but files are missing or differ";
    } else {
      EXPECT_FALSE(fs::exists(package_dir("big.mod", "1.0.0"))) << "a failed install left a package";
    }
    EXPECT_EQ(leftovers(root), std::vector<std::string>{});
  }
}

// While another program holds the root's install lock its install is live:
// a start leaves every leftover alone (it may be that install's) and goes
// on; the next start after the install settles them. A lock file that is no
// file does not stop a start either.
TEST_F(ModInstall, AStartSettlesNothingWhileAnotherProgramHoldsTheInstallLock) {
  const fs::path r(root);
  // Leftovers made by hand, with the names an interrupted install would leave.
  fs::create_directories(r / ".staging-42" / "data");
  ASSERT_TRUE(testsupport::write_file((r / ".incoming-9.snesmod").string(), "partial"));
  const std::vector<std::string> left = leftovers(root);
  PlatformFileLock other;
  // This process holds the root's install lock through `other` while init() runs.
  ASSERT_EQ(platform_lock_file((r / ".install.lock").c_str(), 0, &other, nullptr), kPlatformLockHeld);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(init()) << state().last_error;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("another program is installing into " + root), std::string::npos) << err;
  EXPECT_EQ(leftovers(root), left);

  // Once the lock is released, the next start removes both leftovers.
  platform_unlock_file(&other);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(init()) << state().last_error;
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(leftovers(root), std::vector<std::string>{}) << err;

  fs::remove(r / ".install.lock");
  // A FIFO in place of the lock file: the start reports that it cannot lock and leaves .staging-43
  // alone.
  ASSERT_EQ(mkfifo((r / ".install.lock").c_str(), 0600), 0);
  fs::create_directories(r / ".staging-43");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(init()) << state().last_error;
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("interrupted installs are not settled: cannot lock the mods folder: " + root +
                     "/.install.lock: is a FIFO"),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(r / ".staging-43"));
}

// Only what an install names itself is touched: a folder a person named
// like one, or a moved-aside copy that cannot say where it belongs, stays.
TEST_F(ModInstall, RecoveryLeavesWhatItCannotPlace) {
  const fs::path r(root);
  // After the start, .staging-notes and .replaced-7 (whose manifest has an unterminated string)
  // are kept, while .staging-42 and .incoming-9.snesmod are removed, each with a message.
  fs::create_directories(r / ".staging-notes");
  fs::create_directories(r / ".staging-42" / "data");
  fs::create_directories(r / ".replaced-7");
  ASSERT_TRUE(testsupport::write_file((r / ".replaced-7" / "manifest.toml").string(), "id = \"broken"));
  ASSERT_TRUE(testsupport::write_file((r / ".incoming-9.snesmod").string(), "partial"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(init()) << state().last_error;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(r / ".staging-notes"));
  EXPECT_TRUE(fs::exists(r / ".replaced-7" / "manifest.toml"));
  EXPECT_FALSE(fs::exists(r / ".staging-42"));
  EXPECT_FALSE(fs::exists(r / ".incoming-9.snesmod"));
  EXPECT_NE(err.find(".replaced-7 was left by an interrupted replacement, but its manifest cannot be read"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(".staging-42, left by an interrupted install"), std::string::npos) << err;
}

TEST_F(ModInstall, CachesForgetAVersionThatChanged) {
  ASSERT_TRUE(init()) << state().last_error;
  // Starts at 1, so a 0 afterwards proves the call wrote it.
  int ok = 1;
  EXPECT_EQ(digest_query("a.mod", "1.0.0", 65, &ok), "");
  EXPECT_EQ(ok, 0) << "not installed yet";
  // Cache keys take the form id@version; the b.mod entry has to survive an install of a.mod.
  state().admission_cache["a.mod@1.0.0"] = false;
  state().admission_cache["b.mod@1.0.0"] = true;

  const std::string first = write_archive("a1.snesmod", packed(source_tree("a.mod", "1.0.0", "first")));
  ASSERT_EQ(p->install(nullptr, first.c_str()), 1) << p->error(nullptr);
  const std::string d1 = digest_query("a.mod", "1.0.0", 65, &ok);
  EXPECT_EQ(ok, 1) << "installing answers at once, without initialising again";
  // Installing a.mod 1.0.0 drops only that version's cached answer.
  EXPECT_EQ(state().admission_cache.count("a.mod@1.0.0"), 0u);
  EXPECT_EQ(state().admission_cache.count("b.mod@1.0.0"), 1u) << "other versions keep their answers";

  // Replaced with other files: a new digest.
  const std::string second = write_archive("a2.snesmod", packed(source_tree("a.mod", "1.0.0", "second")));
  std::string id, version, error;
  // This path rescans explicitly before the digest query, where the provider's install above
  // needed no rescan.
  ASSERT_TRUE(install_archive(state(), second, &id, &version, &error, true)) << error;
  ASSERT_TRUE(scan(state(), &error)) << error;
  const std::string d2 = digest_query("a.mod", "1.0.0", 65, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_NE(d2, d1);

  // Removed: no digest any more.
  ASSERT_EQ(p->remove(nullptr, "a.mod", "1.0.0"), 1) << p->error(nullptr);
  EXPECT_EQ(digest_query("a.mod", "1.0.0", 65, &ok), "");
  EXPECT_EQ(ok, 0);
}

TEST_F(ModInstall, NothingWorksBeforeInitialisation) {
  // Resets the shared state to a default Runtime, so no root is set and every call must refuse.
  state() = Runtime{};
  const std::vector<uint8_t> bytes = {1, 2, 3};
  const Received got = install_blob(bytes, digest_of(bytes));
  EXPECT_EQ(got.ok, 0);
  EXPECT_EQ(got.error, "mod runtime is not initialized");
  EXPECT_EQ(export_package("a.mod", "1.0.0").error, "mod runtime is not initialized");
  EXPECT_EQ(snes_mod_runtime_package_digest_c("a.mod", "1.0.0", nullptr, 0), 0);
}

}  // namespace
