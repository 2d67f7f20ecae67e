// N64 bindings in the runner's "input.cfg": one keyboard device ("kb") and
// one pad device shared by all gamepads ("pad"), eighteen inputs, two slots
// each. Reading starts from the defaults and an unbound slot writes no line,
// so an unbound slot 0 reads back as its default. UI thread only.
#pragma once
#include <cstddef>

enum { kN64Inputs = 18 };

void plx_n64_binds_init(const char *path);
void plx_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *value);
void plx_n64_binds_set(const char *path, int device, int input, int slot, int kind, int value);
void plx_n64_binds_reset_device(const char *path, int device);
// The label of a binding (kinds 0 to 7), cut to the output.
void plx_n64_binds_label(int kind, int value, char *out, size_t size);
void plx_n64_binds_reset_for_tests(void);
