// The test programs' entry: installs the runtime's services the way the
// desktop program does (host, title, mod content services), so every test
// sees the wiring the product runs with; a test that swaps a service installs
// its own table and puts this one back. A test that leaves the process's
// state changed fails (see process_state_guard.h).
#include <gtest/gtest.h>

#include "host/host_api.h"
#include "support/process_state_guard.h"

int main(int argc, char **argv) {
  host_install_program_services();
  testing::InitGoogleTest(&argc, argv);
  testsupport::install_process_state_guard();
  return RUN_ALL_TESTS();
}
