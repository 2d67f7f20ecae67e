// A small text writer for the reports that may be written inside a crash
// handler: no allocation, no stdio, only write(2) from a buffer the caller
// owns. JSON strings are escaped the way every report of the host escapes
// them.
#pragma once
#include <cstddef>
#include <cstdint>

struct ReportWriter {
  int fd;
  char *buf;
  size_t cap;
  size_t len;
  bool failed;   // a write(2) failed; later output is dropped
};

ReportWriter report_writer_make(int fd, char *buf, size_t cap);
void rw_flush(ReportWriter *w);
void rw_put(ReportWriter *w, const char *text);
void rw_putn(ReportWriter *w, const char *text, size_t n);
void rw_char(ReportWriter *w, char c);
void rw_u64(ReportWriter *w, uint64_t v);
void rw_i64(ReportWriter *w, int64_t v);
// Upper-case hexadecimal, at least `min_digits` digits.
void rw_hex(ReportWriter *w, uint64_t v, int min_digits);
// The escaped form of `text` as it fits in a buffer of `limit` bytes (the
// escaping stops before a sequence could come within 6 bytes of the end).
void rw_json_escaped(ReportWriter *w, const char *text, size_t limit);

// Escapes into `out` (terminated); returns the length written.
size_t json_escape_into(char *out, size_t out_size, const char *text);

// Formats into a fixed buffer without the C library's printf (which may
// allocate); the subset "%s %d %u %ld %lu %lld %llu %zu %x %X %02X %04X %p %c %%"; %p prints 16 upper-case hexadecimal digits without a prefix.
// Returns the length written (always terminated when size > 0).
size_t safe_format(char *out, size_t size, const char *fmt, ...);
// write(2) of a whole text to a descriptor, retrying on EINTR.
void safe_write_all(int fd, const char *text, size_t n);
void safe_write_str(int fd, const char *text);
