// A mods root made in a scratch folder, a generated 1 MiB cartridge image
// whose digest is the catalogue's target, and manifests written from parts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/mod_runtime.h"
#include "runtime/cpu/hashes.h"
#include "support/test_support.h"

namespace modtest {

// Returns the SHA-256 of `bytes` as 64 lower-case hex characters, two per digest byte with the
// high nibble first, so the byte 0xa5 becomes "a5"; this is the form the manifests' rom_sha256
// field and the init call use.
inline std::string hex_digest(const std::vector<uint8_t> &bytes) {
  uint8_t d[32];
  sha256_compute(bytes.data(), bytes.size(), d);
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += k[b >> 4];
    s += k[b & 15];
  }
  return s;
}

// Fills `size` bytes from a small shift-xor generator, keeping the low 8 bits of the state after
// each step; the same size and seed always give the same bytes, so the image's digest does not
// change between runs.
inline std::vector<uint8_t> make_image(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = (uint8_t)x;
  }
  return v;
}

// Builds a manifest head with one [[target]]; `name` is derived from `id`, and `game` defaults to
// the game id that init() passes, so a head built with the fixture's `sha` targets this image.
inline std::string head(const std::string &id, const std::string &version, const std::string &sha,
                        const std::string &game = "thistlemoor") {
  return "id = \"" + id + "\"\nname = \"" + id + " name\"\nversion = \"" + version +
         "\"\nformat_version = 1\nauthor = \"someone\"\n\n[[target]]\ngame_id = \"" + game + "\"\nrom_sha256 = \"" +
         sha + "\"\n";
}

// `extra` is appended as is, so the caller must start it on a fresh line and write whole TOML
// lines.
inline std::string feature(const std::string &id, bool on, const std::string &extra = "") {
  return "\n[[feature]]\nid = \"" + id + "\"\nname = \"" + id + " feature\"\ndefault_enabled = " +
         (on ? "true" : "false") + "\n" + extra;
}

inline std::string plugin(const std::string &feature_id, const std::string &plugin_id) {
  return "\n[[plugin]]\nid = \"" + plugin_id + "\"\nfeature = \"" + feature_id + "\"\n";
}

class ModRoot : public ::testing::Test {
 protected:
  // The image is written outside `root`, and its digest `sha` is what init() gives the runtime, so
  // only manifests naming that digest match; SetUp does not create `root` itself.
  void SetUp() override {
    image = make_image(1 << 20, 7);
    sha = hex_digest(image);
    root = dir.path + "/mods";
    image_path = dir / "game.sfc";
    ASSERT_TRUE(testsupport::write_file(image_path, image.data(), image.size()));
  }

  // Writes root/packages/<id>/<version>/manifest.toml. A failed ASSERT here only returns from this
  // helper, so the calling test goes on running.
  void write_package(const std::string &id, const std::string &version, const std::string &text) {
    std::string folder = root + "/packages/" + id + "/" + version;
    ASSERT_TRUE(platform_mkdir_for_test(folder));
    ASSERT_TRUE(testsupport::write_file(folder + "/manifest.toml", text));
  }

  static bool platform_mkdir_for_test(const std::string &path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec;
  }

  bool init(std::string *error = nullptr) {
    return Corvane::mod_runtime_initialize(root, "thistlemoor", sha, error);
  }

  // The scratch folder that holds the image, `root` and everything else each test writes.
  testsupport::TempDir dir{"corvane-mods"};
  std::vector<uint8_t> image;
  std::string sha;
  std::string root;
  std::string image_path;
};

}  // namespace modtest
