// A headless session on one of the project's test cartridges, with what the
// state tests compare frame by frame: WRAM, the picture and the S-DSP output.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/rtl/savestate.h"
#include "runtime/test_carts.h"
#include "support/test_support.h"
#include "title/game_info.h"

struct FrameRecord {
  uint32_t wram;
  uint32_t picture;
  uint32_t audio;
  uint64_t audio_frames;
  bool operator==(const FrameRecord &o) const {
    return wram == o.wram && picture == o.picture && audio == o.audio && audio_frames == o.audio_frames;
  }
};

inline void PrintTo(const FrameRecord &r, std::ostream *os) {
  *os << "{wram " << std::hex << r.wram << " picture " << r.picture << " audio " << r.audio << std::dec << " x"
      << r.audio_frames << "}";
}

class CartSession {
 public:
  // Opens the cartridge (e.g. "sys_bench") with the title's record; the test
  // may register its own record afterwards. `patch` may change the image
  // first (a cartridge's configuration bytes).
  bool open(const std::string &cart, const std::function<void(std::vector<uint8_t> &)> &patch = {}) {
    rom_ = read_test_cart(cart + ".sfc");
    if (rom_.empty()) return false;
    if (patch) patch(rom_);
    session_ = std::make_unique<HeadlessSession>();
    session_->draw = true;
    session_->wav = open_memstream(&audio_, &audio_size_);
    char error[128];
    return headless_session_open(session_.get(), rom_.data(), (int)rom_.size(), 0, error, sizeof(error));
  }
  ~CartSession() {
    if (session_) {
      headless_session_close(session_.get());
      if (session_->wav) fclose(session_->wav);
    }
    free(audio_);
    RtlRegisterGame(&kGameInfo);
  }

  void run(int frames, uint32_t inputs = 0) {
    for (int i = 0; i < frames; i++) headless_session_frame(session_.get(), inputs);
  }

  // One frame with its WRAM, picture and the S-DSP output it produced.
  FrameRecord frame(uint32_t inputs = 0) {
    fflush(session_->wav);
    size_t before = audio_size_;
    headless_session_frame(session_.get(), inputs);
    fflush(session_->wav);
    FrameRecord r;
    r.wram = crc32_compute(g_ram, sizeof(g_ram));
    r.picture = crc32_compute(session_->pixels, sizeof(session_->pixels));
    r.audio = crc32_compute(audio_ + before, audio_size_ - before);
    r.audio_frames = (audio_size_ - before) / 4;
    return r;
  }

  std::vector<FrameRecord> record(int frames, uint32_t inputs = 0) {
    std::vector<FrameRecord> out;
    for (int i = 0; i < frames; i++) out.push_back(frame(inputs));
    return out;
  }

  HeadlessSession *session() { return session_.get(); }

 private:
  std::vector<uint8_t> rom_;
  std::unique_ptr<HeadlessSession> session_;
  char *audio_ = nullptr;
  size_t audio_size_ = 0;
};

// The running machine as a save state's bytes (plain), for "unchanged" checks.
inline std::vector<uint8_t> machine_image() {
  uint64_t n = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> bytes(n);
  if (n) bytes.resize(RtlSaveSnapshotToMemory(bytes.data(), n));
  return bytes;
}

inline uint32_t machine_hash() {
  std::vector<uint8_t> bytes = machine_image();
  return crc32_compute(bytes.data(), bytes.size());
}

using TempFolder = testsupport::TempDir;

inline std::vector<uint8_t> read_bytes(const std::string &path) { return testsupport::read_file_bytes(path); }

inline bool write_bytes(const std::string &path, const std::vector<uint8_t> &data) {
  return testsupport::write_file(path, data.data(), data.size());
}
