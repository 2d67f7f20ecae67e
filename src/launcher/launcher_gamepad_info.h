// One connected gamepad as the launcher's input layer lists it.
#pragma once
#include <cstdint>

struct LauncherGamepadInfo {
  uint32_t instance_id;
  char name[64];   // "Gamepad" when SDL has none
  char guid[40];   // 32 hexadecimal digits
  int32_t gyro_valid;
  float gyro_reading;
};
