/*
 * Tests the runtime's plugin hook lists while no mod runtime is loaded. APU-write filters are
 * asked in registration order until one claims the write, and frame callbacks run in registration
 * order once per tick. Registering null is refused, and registering the same function again
 * returns 1 but adds no second copy. The fixture clears activation hooks before and after each
 * test, which also resets the synthetic SRAM grant.
 */
#include "mods/mod_runtime_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_calls;
// Records each call and claims only writes to port $2140.
int swallow_first(uint16_t addr, uint8_t) {
  g_calls += 'a';
  return addr == 0x2140;
}
int never_swallow(uint16_t, uint8_t) {
  g_calls += 'b';
  return 0;
}
void tick_one() { g_calls += '1'; }
void tick_two() { g_calls += '2'; }

class ModRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    mod_runtime_clear_activation_hooks();
    g_calls.clear();
  }
  void TearDown() override { mod_runtime_clear_activation_hooks(); }
};

TEST_F(ModRuntime, ApuWriteFiltersInOrder) {
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 0);  // nothing registered
  EXPECT_EQ(snes_mod_register_apu_write_callback(swallow_first), 1);
  EXPECT_EQ(snes_mod_register_apu_write_callback(never_swallow), 1);
  EXPECT_EQ(snes_mod_register_apu_write_callback(swallow_first), 1);  // no second copy
  EXPECT_EQ(snes_mod_register_apu_write_callback(nullptr), 0);
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 1);
  EXPECT_EQ(g_calls, "a");  // the second is not asked once the first claims
  g_calls.clear();
  EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2141, 1), 0);
  EXPECT_EQ(g_calls, "ab");
}

TEST_F(ModRuntime, FrameTickAndActivationClear) {
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(snes_mod_register_frame_callback(tick_one), 1);
  EXPECT_EQ(snes_mod_register_frame_callback(tick_two), 1);
  EXPECT_EQ(snes_mod_register_frame_callback(tick_one), 1);
  EXPECT_EQ(snes_mod_register_frame_callback(nullptr), 0);
  snes_mod_runtime_frame_tick_c();
  snes_mod_runtime_frame_tick_c();
  // The repeated tick_one is not added again, so each of the two ticks calls 1 then 2.
  EXPECT_EQ(g_calls, "1212");
  mod_runtime_clear_activation_hooks();
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_calls, "1212");
}

TEST_F(ModRuntime, SyntheticSramRequests) {
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u);
  struct Case {
    uint32_t size;
    int result;
  };
  // Sizes refused: zero, 512, 3000, 262144 and 1536; the sizes granted later are 2048 and 131072.
  const Case refused[] = {{0, 0}, {512, 0}, {3000, 0}, {262144, 0}, {1536, 0}};
  for (const Case &c : refused) EXPECT_EQ(snes_mod_request_synthetic_sram_c(c.size), c.result);
  EXPECT_EQ(snes_mod_request_synthetic_sram_c(2048), 1);
  // Once a size is granted, a different size is refused, and the same size again returns 1.
  EXPECT_EQ(snes_mod_request_synthetic_sram_c(8192), 0);  // the first request wins
  EXPECT_EQ(snes_mod_request_synthetic_sram_c(2048), 1);
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 2048u);
  // Clearing hooks drops the grant, so a new size can be granted.
  mod_runtime_clear_activation_hooks();
  EXPECT_EQ(snes_mod_request_synthetic_sram_c(131072), 1);
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 131072u);
}

TEST_F(ModRuntime, PackageQueriesAnswerNothingWithoutARuntime) {
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("pkg", "feature"), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c(nullptr, nullptr), 0);
  // On failure the buffer is emptied, not left holding its old text; a null buffer also returns 0.
  char buf[16] = "stale";
  EXPECT_EQ(snes_mod_runtime_resource_path_c("pkg", "f", "r", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(snes_mod_runtime_resource_path_c("pkg", "f", "r", nullptr, 10), 0);
}

}  // namespace
