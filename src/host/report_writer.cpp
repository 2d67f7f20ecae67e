/*
 * A small buffered writer for crash reports. Text collects in a caller-supplied buffer and goes
 * out through platform_write_all when the buffer fills or rw_flush is called; after a failed
 * write, later output is dropped. Integers, hex and JSON-escaped text are formatted by hand, and
 * safe_format covers a subset of printf into a fixed buffer, so none of it allocates.
 */
#include "host/report_writer.h"

#include <cstdarg>
#include <cstring>

#include "platform/platform_crash.h"

// The buffer belongs to the caller and must outlive the writer. rw_putn needs a cap above zero to
// make progress.
ReportWriter report_writer_make(int fd, char *buf, size_t cap) {
  ReportWriter w;
  w.fd = fd;
  w.buf = buf;
  w.cap = cap;
  w.len = 0;
  w.failed = false;
  return w;
}

void safe_write_all(int fd, const char *text, size_t n) { platform_write_all(fd, text, n); }

void safe_write_str(int fd, const char *text) {
  if (text)
    safe_write_all(fd, text, strlen(text));
}

// Once failed is set, every later flush discards the buffered bytes. len is always reset, so
// writing can continue without blocking.
void rw_flush(ReportWriter *w) {
  if (w->len == 0 || w->failed) {
    w->len = 0;
    return;
  }
  if (!platform_write_all(w->fd, w->buf, w->len))
    w->failed = true;
  w->len = 0;
}

// Text longer than the free room is split across flushes. With cap 8, len 6 and n 5: 2 bytes are
// copied, the buffer is flushed, then 3 more are copied.
void rw_putn(ReportWriter *w, const char *text, size_t n) {
  while (n > 0) {
    if (w->len == w->cap)
      rw_flush(w);
    size_t room = w->cap - w->len;
    size_t k = n < room ? n : room;
    memcpy(w->buf + w->len, text, k);
    w->len += k;
    text += k;
    n -= k;
  }
}

void rw_put(ReportWriter *w, const char *text) {
  if (text)
    rw_putn(w, text, strlen(text));
}

void rw_char(ReportWriter *w, char c) {
  rw_putn(w, &c, 1);
}

// Digits come out least significant first, and the do-while gives "0" for zero. 2^64−1 needs 20
// digits, which fits in 24.
static size_t u64_digits(uint64_t v, char *tmp) {
  size_t n = 0;
  do {
    tmp[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  return n;
}

void rw_u64(ReportWriter *w, uint64_t v) {
  char tmp[24], out[24];
  size_t n = u64_digits(v, tmp);
  for (size_t i = 0; i < n; i++)
    out[i] = tmp[n - 1 - i];
  rw_putn(w, out, n);
}

void rw_i64(ReportWriter *w, int64_t v) {
  if (v < 0) {
    rw_char(w, '-');
    // Negating in unsigned handles INT64_MIN as well, giving 9223372036854775808.
    rw_u64(w, (uint64_t)0 - (uint64_t)v);
  } else {
    rw_u64(w, (uint64_t)v);
  }
}

// Pads with zeros to min_digits, capped at 16. v 0x1F with min 4 writes "001F".
void rw_hex(ReportWriter *w, uint64_t v, int min_digits) {
  char out[20];
  int n = 0;
  char tmp[20];
  do {
    tmp[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v);
  while (n < min_digits && n < 16)
    tmp[n++] = '0';
  for (int i = 0; i < n; i++)
    out[i] = tmp[n - 1 - i];
  rw_putn(w, out, (size_t)n);
}

// Stops before any character whose escape (up to 6 bytes) might not fit, leaving room for the
// terminator. The result is always terminated, and its length is returned. With out_size 8, "abc"
// becomes "ab".
size_t json_escape_into(char *out, size_t out_size, const char *text) {
  if (!out || out_size == 0)
    return 0;
  size_t o = 0;
  if (!text)
    text = "";
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
    if (o + 6 >= out_size)
      break;
    unsigned char c = *p;
    switch (c) {
      case '\t': out[o++] = '\\'; out[o++] = 't'; break;
      case '\n': out[o++] = '\\'; out[o++] = 'n'; break;
      case '\r': out[o++] = '\\'; out[o++] = 'r'; break;
      case '"': out[o++] = '\\'; out[o++] = '"'; break;
      case '\\': out[o++] = '\\'; out[o++] = '\\'; break;
      default:
        if (c < 32) {
          out[o++] = '\\';
          out[o++] = 'u';
          out[o++] = '0';
          out[o++] = '0';
          out[o++] = "0123456789abcdef"[c >> 4];
          out[o++] = "0123456789abcdef"[c & 15];
        } else {
          out[o++] = (char)c;
        }
    }
  }
  out[o] = 0;
  return o;
}

// limit is the escape buffer's size including the terminator, capped at the 1024-byte local
// buffer.
void rw_json_escaped(ReportWriter *w, const char *text, size_t limit) {
  char tmp[1024];
  if (limit > sizeof(tmp))
    limit = sizeof(tmp);
  size_t n = json_escape_into(tmp, limit, text);
  rw_putn(w, tmp, n);
}

// The subset of printf the crash paths need, with no allocation.
size_t safe_format(char *out, size_t size, const char *fmt, ...) {
  if (!out || size == 0)
    return 0;
  size_t o = 0;
  // Characters past size − 1 are dropped silently, so the return value is the length written, not
  // the length wanted.
  auto put = [&](char c) {
    if (o + 1 < size)
      out[o++] = c;
  };
  auto put_str = [&](const char *s) {
    if (!s)
      s = "(null)";
    while (*s)
      put(*s++);
  };
  auto put_num = [&](uint64_t v, int base, bool upper, int width, char pad) {
    char tmp[24];
    int n = 0;
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
      tmp[n++] = digits[v % (uint64_t)base];
      v /= (uint64_t)base;
    } while (v);
    // Width is capped so digits plus padding fit in tmp.
    while (n < width && n < 23)
      tmp[n++] = pad;
    while (n)
      put(tmp[--n]);
  };
  va_list ap;
  va_start(ap, fmt);
  for (const char *p = fmt; *p; p++) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    // Parses in a fixed order: the '0' flag, the width, any 'l's, then 'z'.
    p++;
    char pad = ' ';
    int width = 0;
    if (*p == '0') {
      pad = '0';
      p++;
    }
    while (*p >= '0' && *p <= '9')
      width = width * 10 + (*p++ - '0');
    int longs = 0;
    bool size_t_arg = false;
    while (*p == 'l') {
      longs++;
      p++;
    }
    if (*p == 'z') {
      size_t_arg = true;
      p++;
    }
    switch (*p) {
      case 's': put_str(va_arg(ap, const char *)); break;
      case 'c': put((char)va_arg(ap, int)); break;
      case '%': put('%'); break;
      case 'd': {
        int64_t v = longs >= 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
        if (v < 0) {
          // The sign goes before the padded digits, so width counts digits only: "%05d" of −42
          // gives "-00042".
          put('-');
          put_num((uint64_t)0 - (uint64_t)v, 10, false, width, pad);
        } else {
          put_num((uint64_t)v, 10, false, width, pad);
        }
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint64_t v = size_t_arg ? va_arg(ap, size_t)
                     : longs >= 2 ? va_arg(ap, unsigned long long)
                     : longs == 1 ? va_arg(ap, unsigned long)
                                  : va_arg(ap, unsigned);
        put_num(v, *p == 'u' ? 10 : 16, *p == 'X', width, pad);
        break;
      }
      case 'p':
        // As the reports have always printed pointers: 16 upper-case digits.
        put_num((uint64_t)(uintptr_t)va_arg(ap, void *), 16, true, 16, '0');
        break;
      // A '%' at the end of the format steps back, so the loop's increment lands on the terminator
      // and stops.
      case 0:
        p--;
        break;
      // Unknown conversions are echoed as '%' and the character.
      default: put('%'); put(*p); break;
    }
  }
  va_end(ap);
  out[o] = 0;
  return o;
}
