// A small LoROM image made in the test (code at $00:8000 + offset, header
// and vectors) and a console model built from it, for the tests of the
// dispatcher, the interpreter tier, tier-2 capture and the interpreter bridge.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/run_frame.h"

namespace synth {

struct Cart {
  std::vector<uint8_t> rom;
  explicit Cart(size_t size = 0x8000) : rom(size, 0xEA) {
    const char *title = "DISPATCH TEST        ";
    memcpy(&rom[0x7FC0], title, 21);
    rom[0x7FD5] = 0x20;
    rom[0x7FD7] = 0x08;
    rom[0x7FDC] = 0xFF;
    rom[0x7FDD] = 0xFF;
    vector(0xFFFC, 0x8000);
    vector(0xFFEA, 0x9000);
    vector(0xFFEE, 0x9100);
    put(0x9000, {0x40});  // NMI: RTI
    put(0x9100, {0x40});  // IRQ: RTI
  }
  void put(uint16_t addr, std::initializer_list<uint8_t> bytes) {
    size_t o = addr - 0x8000u;
    for (uint8_t b : bytes) rom[o++] = b;
  }
  void vector(uint16_t at, uint16_t target) {
    rom[at - 0x8000u] = (uint8_t)target;
    rom[at - 0x7FFFu] = (uint8_t)(target >> 8);
  }
};

struct Machine {
  explicit Machine(const Cart &cart, uint8_t forced_type = 0) {
    char error[128];
    testing::internal::CaptureStdout();
    ok = snes_machine_build_mapped(cart.rom.data(), (int)cart.rom.size(), forced_type, error, sizeof(error));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << error;
    cpu_select_interpreted_program();
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    interp_bridge_set_master_deadline(0);
    interp_bridge_reset_nesting();
    interp_bridge_lle_took_wai();
    g_cpu.emulation = 0;
    g_cpu.m_flag = g_cpu.x_flag = 1;
    g_cpu.flag_i = 1;
    g_cpu.S = 0x01FF;
    g_cpu.PB = 0;
    g_cpu.master_clock = 1000;
  }
  ~Machine() {
    cpu_select_interpreted_program();
    snes_machine_free();
  }
  bool ok = false;
};

}  // namespace synth
