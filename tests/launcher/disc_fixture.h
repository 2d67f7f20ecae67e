// Small disc images for the launcher's disc checks: an ISO 9660 volume of
// 20 sectors whose root folder may hold a SYSTEM.CNF naming the boot file,
// written as plain 2048-byte sectors or as raw 2352-byte mode 2 sectors.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace discfix {

inline void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// `boot` is the SYSTEM.CNF text ("" leaves the file out).
inline std::vector<uint8_t> iso_image(const std::string &boot, bool raw) {
  std::vector<uint8_t> user(20 * 2048, 0);
  uint8_t *pvd = &user[16 * 2048];
  pvd[0] = 1;
  memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  uint8_t *root = pvd + 156;  // the root folder's directory record
  root[0] = 34;
  put32(root + 2, 18);
  put32(root + 10, 2048);
  if (!boot.empty()) {
    uint8_t *rec = &user[18 * 2048];
    const char name[] = "SYSTEM.CNF;1";
    rec[0] = 34 + 12;
    put32(rec + 2, 19);
    put32(rec + 10, (uint32_t)boot.size());
    rec[32] = 12;
    memcpy(rec + 33, name, 12);
    memcpy(&user[19 * 2048], boot.data(), boot.size());
  }
  if (!raw)
    return user;
  std::vector<uint8_t> out(20 * 2352, 0);
  for (int s = 0; s < 20; s++) {
    uint8_t *sector = &out[(size_t)s * 2352];
    memset(sector + 1, 0xFF, 10);  // sync pattern
    sector[15] = 2;                // mode 2
    memcpy(sector + 24, &user[(size_t)s * 2048], 2048);
  }
  return out;
}

}  // namespace discfix
