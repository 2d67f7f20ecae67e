// Package digests and the exchange of packages between machines: the digest
// of an installed version is the SHA-256 of the archive the deterministic
// writer makes of its folder, so equal files give equal digests everywhere.
// The exported entry points (export, free, install of a received archive,
// the digest query) are declared in snes_mod_runtime.h.
#pragma once
#include <string>

namespace Corvane {

struct Runtime;

// 64 lowercase hex digits of the version's package digest, remembered in
// the runtime's digest_cache (a failure is remembered too, as an empty text).
bool package_digest(Runtime &rt, const std::string &id, const std::string &version, std::string *digest);

// Forgets what digest_cache and admission_cache hold for id@version; every
// install, replacement and removal of that version calls it, so agreement
// answers never rest on the files a version had before.
void forget_package_caches(Runtime &rt, const std::string &id, const std::string &version);

}  // namespace Corvane
