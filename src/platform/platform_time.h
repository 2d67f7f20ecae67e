// Clocks. Everything here is async-signal-safe (clock_gettime and our own
// calendar arithmetic; the C library's gmtime may take a lock).
#pragma once
#include <cstddef>
#include <cstdint>

// Seconds of the monotonic clock.
double platform_monotonic_seconds(void);
// Nanoseconds of the monotonic clock.
uint64_t platform_monotonic_ns(void);

struct PlatformUtcTime {
  int year, month, day, hour, minute, second;
};
// Splits seconds since 1970-01-01 UTC into the calendar.
PlatformUtcTime platform_utc_from_unix(int64_t seconds);
// The current UTC time; false when the clock cannot be read.
bool platform_utc_now(PlatformUtcTime *out);
// "YYYYmmdd_HHMMSS" (compact) or "YYYY-mm-ddTHH:MM:SSZ" (iso) into `buf`
// (at least 21 bytes); false when the clock cannot be read.
bool platform_utc_stamp_compact(char *buf, size_t size);
bool platform_utc_stamp_iso(char *buf, size_t size);

// Sleeps at least `seconds`.
void platform_sleep_seconds(double seconds);
