/*
 * Reads the monotonic and realtime clocks, splits Unix seconds into UTC calendar fields with
 * integer arithmetic alone, writes fixed-width timestamps digit by digit, and sleeps.
 * platform_utc_now feeds platform_utc_from_unix, and both stamp formats run through stamp and
 * put_num.
 */
#include "platform/platform_time.h"

#include <cerrno>
#include <ctime>

double platform_monotonic_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

uint64_t platform_monotonic_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

PlatformUtcTime platform_utc_from_unix(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Floors toward negative days so rem stays in 0..86399; for example, -1 gives day -1 and rem
  // 86399, which is 1969-12-31 23:59:59.
  if (rem < 0) {
    rem += 86400;
    days--;
  }
  // Civil date from a day count (proleptic Gregorian, eras of 400 years).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so mp 10 and 11 are January and February; those belong to the
  // next civil year, hence the +1 on the year below.
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  PlatformUtcTime t;
  t.year = (int)(y + (m <= 2));
  t.month = (int)m;
  t.day = (int)d;
  t.hour = (int)(rem / 3600);
  t.minute = (int)(rem / 60 % 60);
  t.second = (int)(rem % 60);
  return t;
}

bool platform_utc_now(PlatformUtcTime *out) {
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
    return false;
  *out = platform_utc_from_unix((int64_t)ts.tv_sec);
  return true;
}

// Writes exactly `width` digits right to left, zero-padded; higher digits of v are dropped.
static char *put_num(char *p, int v, int width) {
  for (int i = width - 1; i >= 0; i--) {
    p[i] = (char)('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

static bool stamp(char *buf, size_t size, bool iso) {
  PlatformUtcTime t;
  // The ISO form needs 20 characters plus the terminator; the compact form needs 16 bytes. The
  // year check keeps the year to four digits.
  if (!buf || size < 21 || !platform_utc_now(&t) || t.year < 0 || t.year > 9999)
    return false;
  char *p = buf;
  p = put_num(p, t.year, 4);
  if (iso) *p++ = '-';
  p = put_num(p, t.month, 2);
  if (iso) *p++ = '-';
  p = put_num(p, t.day, 2);
  *p++ = iso ? 'T' : '_';
  p = put_num(p, t.hour, 2);
  if (iso) *p++ = ':';
  p = put_num(p, t.minute, 2);
  if (iso) *p++ = ':';
  p = put_num(p, t.second, 2);
  if (iso) *p++ = 'Z';
  *p = 0;
  return true;
}

bool platform_utc_stamp_compact(char *buf, size_t size) { return stamp(buf, size, false); }
bool platform_utc_stamp_iso(char *buf, size_t size) { return stamp(buf, size, true); }

void platform_sleep_seconds(double seconds) {
  if (!(seconds > 0))
    return;
  struct timespec ts;
  ts.tv_sec = (time_t)seconds;
  // For example, 1.5 gives tv_sec 1 and tv_nsec 500000000.
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  // nanosleep writes the unslept time back into ts, so a signal interruption resumes with only the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
