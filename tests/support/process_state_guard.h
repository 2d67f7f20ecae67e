// A test that leaves process-wide state changed (the environment, the
// working folder, the runtime's service tables) passes alone and breaks the
// tests after it when its program runs whole. The guard looks after every
// test, so the test that leaks fails itself, even when run alone.
#pragma once

namespace testsupport {

// Appends the guard to GoogleTest's listeners; call after InitGoogleTest and
// after the program's services are installed (they are the state kept).
void install_process_state_guard();

}  // namespace testsupport
