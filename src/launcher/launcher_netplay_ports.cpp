/*
 * Probes local UDP ports by binding and releasing a socket, reads and rewrites the port of
 * "host:port" texts, and keeps the player's moderation list in one file-wide record.
 * recomp_moderation_load must run first: it sets the file path, and saving is refused before it or
 * after a read that failed for any reason other than a missing file. Every change made through
 * recomp_moderation_set rewrites the whole file through a temporary and a rename. Lookups scan the
 * in-memory entries for an exact id.
 */
#include "launcher/launcher_netplay_ports.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"

// [SECTION] Ports

bool launcher_udp_port_available(int port) {
  // Ports outside the 16-bit range, 0 included, are reported unavailable without opening a socket.
  if (port < 1 || port > 65535)
    return false;
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0)
    return false;
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons((uint16_t)port);
  // The port counts as free only when this bind succeeds. The socket is closed right after, so the
  // answer holds only at the moment of the probe and the port is not kept.
  bool ok = bind(fd, (const sockaddr *)&addr, sizeof(addr)) == 0;
  close(fd);
  return ok;
}

int launcher_udp_find_free_port(int start, int count) {
  // A start outside 1..65535 becomes 7777, and a count of zero or less becomes 32.
  if (start < 1 || start > 65535)
    start = 7777;
  if (count <= 0)
    count = 32;
  // Ports are tried upward and the walk stops at 65535. For example, start 65530 with count 32
  // probes only 65530..65535 before returning -1.
  for (int i = 0; i < count && start + i <= 65535; i++)
    if (launcher_udp_port_available(start + i))
      return start + i;
  return -1;
}

int launcher_udp_prepare_guest_bind(char *buf, int size) {
  if (!buf || size < 16)
    return -1;
  // Probes 7778 through 7809. When none is free, -1 is returned and the buffer is left untouched.
  int port = launcher_udp_find_free_port(7778, 32);
  if (port < 0)
    return -1;
  int n = snprintf(buf, (size_t)size, "0.0.0.0:%d", port);
  return n > 0 && n < size ? 0 : -1;
}

int launcher_endpoint_port(const char *endpoint) {
  // The last colon is used, so "host:7000" yields 7000. A null text, a text without a colon, or
  // nothing after the colon yields 7777.
  const char *colon = endpoint ? strrchr(endpoint, ':') : nullptr;
  if (!colon || !colon[1])
    return 7777;
  char *end = nullptr;
  // strtol reads the digits after the colon. A value outside 1..65535, such as ":0" or ":99999",
  // falls back to 7777.
  long v = strtol(colon + 1, &end, 10);
  return v >= 1 && v <= 65535 ? (int)v : 7777;
}

int launcher_endpoint_set_port(char *buf, int size, int port) {
  if (!buf || size < 4 || port < 1 || port > 65535)
    return -1;
  const char *colon = strrchr(buf, ':');
  size_t len = colon ? (size_t)(colon - buf) : strlen(buf);
  char host[64];
  snprintf(host, sizeof(host), "%.*s", (int)(len < 63 ? len : 63), buf);
  if (!host[0])
    snprintf(host, sizeof(host), "0.0.0.0");
  int n = snprintf(buf, (size_t)size, "%s:%d", host, port);
  // When the rewritten text does not fit, snprintf has already cut it to size - 1 bytes and -1 is
  // returned.
  return n >= 0 && n < size ? 0 : -1;
}

// [SECTION] Moderation list

namespace {
// id holds at most 39 characters plus the terminator, which matches the loader's length check.
// level is 1 for entries read under [ignored] and 2 for [blocked].
struct ModerationEntry {
  char id[40];
  char label[64];
  int32_t level;
};
// entries[0..count) are live, and their order is not kept when an entry is removed.
struct ModerationList {
  ModerationEntry entries[512];
  int count;
  char path[1024];
  bool loaded;
  bool unread;  // the file is there but could not be read: never replaced
};
// Entries of a few dozen bytes, 512 at most.
constexpr size_t kModerationMaxBytes = 1u << 20;
ModerationList s_mod;

// Written at the top of every save. Each of its lines starts with "#", so the loader skips all of
// them on the next read.
const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
// Pins the header's length, so any edit to its text fails the build until this count is updated.
static_assert(sizeof(kHeader) - 1 == 561, "the file's fixed header");

// Leading spaces and tabs are dropped. Trailing ones are dropped together with CR and LF, so a
// file saved with CRLF endings reads the same.
std::string Trim(const char *begin, const char *end) {
  while (begin < end && (*begin == ' ' || *begin == '\t'))
    begin++;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
    end--;
  return std::string(begin, end);
}

// Ids and names come from the lobby server and other players. A name with a
// line break would add lines of its own to the file (an entry, a section), so
// control characters in a label are written as spaces; an id that would not
// read back as itself stays in memory for this run but is not written.
bool IdReadsBack(const char *id) {
  // Rejects a first character that the loader would take as a comment or a section, or would trim
  // away. The empty test also keeps the n - 1 below from underflowing.
  if (!id[0] || id[0] == ' ' || id[0] == '\t' || id[0] == '#' || id[0] == ';' || id[0] == '[')
    return false;
  size_t n = strlen(id);
  if (id[n - 1] == ' ' || id[n - 1] == '\t')
    return false;
  for (const char *c = id; *c; c++)
    if ((unsigned char)*c < 0x20 || *c == 0x7F || *c == '=')
      return false;
  return true;
}

void CopyLabel(char *out, size_t size, const char *label) {
  // Cuts the label to size - 1 bytes, then turns control characters and DEL into spaces, so a name
  // with a line feed stays on one line.
  snprintf(out, size, "%s", label);
  for (char *c = out; *c; c++)
    if ((unsigned char)*c < 0x20 || *c == 0x7F)
      *c = ' ';
}

// Exact, case-sensitive linear search. The first match wins, and -1 means not found.
int Find(const char *id) {
  for (int i = 0; i < s_mod.count; i++)
    if (!strcmp(s_mod.entries[i].id, id))
      return i;
  return -1;
}
}  // namespace

extern "C" void recomp_moderation_load(const char *folder) {
  // The earlier list is dropped first, so a second load replaces the entries instead of adding to
  // them.
  s_mod.count = 0;
  s_mod.loaded = true;
  s_mod.unread = false;
  // A null or empty folder means the working folder, giving "./moderation.ini".
  snprintf(s_mod.path, sizeof(s_mod.path), "%s/moderation.ini", folder && *folder ? folder : ".");
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(s_mod.path, kModerationMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    // errno is taken at once, before fprintf or any other call can change it.
    const int error_number = errno;
    // A missing file is not an error: the list starts empty and unread stays false, so the first
    // save creates the file.
    if (status == kPlatformReadCannotOpen && error_number == ENOENT)
      return;
    // The list in it was not read, so writing this run's list over it would
    // lose it; the player is told why it is not used.
    s_mod.unread = true;
    fprintf(stderr, "launcher: %s %s; the moderation list is not used\n", s_mod.path,
            platform_read_status_text(status, error_number));
    return;
  }
  int section = 0;  // 0 none or another, 1 ignored, 2 blocked
  const char *text = (const char *)bytes, *text_end = text + size;
  while (text < text_end) {
    const char *nl = (const char *)memchr(text, '\n', (size_t)(text_end - text));
    const char *line_end = nl ? nl : text_end;
    // Lines are short; a longer one keeps its first 511 bytes.
    std::string t = Trim(text, line_end - text > 511 ? text + 511 : line_end);
    text = nl ? nl + 1 : text_end;
    // Cuts the line at its first NUL byte, so text after an embedded zero is ignored.
    t.resize(strnlen(t.c_str(), t.size()));
    if (t.empty() || t[0] == '#' || t[0] == ';')
      continue;
    if (t[0] == '[') {
      // An unknown heading sets section to 0, and its lines are skipped until the next known
      // heading.
      section = t == "[ignored]" ? 1 : t == "[blocked]" ? 2 : 0;
      continue;
    }
    if (!section)
      continue;
    // Entries past the 512th are dropped, and the rest of the file is not read.
    if (s_mod.count >= 512)
      break;
    size_t eq = t.find('=');
    // Without "=", the whole line is the id and the label is empty. "abc = Pat" gives id "abc" and
    // label "Pat".
    std::string id = Trim(t.c_str(), t.c_str() + (eq == std::string::npos ? t.size() : eq));
    std::string label = eq == std::string::npos ? "" : Trim(t.c_str() + eq + 1, t.c_str() + t.size());
    // An id longer than 39 characters would not fit id[40], so it is skipped rather than cut.
    if (id.empty() || id.size() > 39)
      continue;
    ModerationEntry &e = s_mod.entries[s_mod.count++];
    snprintf(e.id, sizeof(e.id), "%s", id.c_str());
    // Labels are cut to 63 bytes. A repeated id becomes a second entry, and Find returns the first
    // one.
    snprintf(e.label, sizeof(e.label), "%s", label.c_str());
    e.level = section;
  }
  free(bytes);
}

// The whole file is written beside the old one and renamed over it, so a
// failed write never leaves the player's list cut short.
extern "C" int recomp_moderation_save(void) {
  // Nothing is written before a load, or when the file on disk could not be read.
  if (!s_mod.loaded || s_mod.unread)
    return -1;
  std::string out = kHeader;
  // Ignored entries are written first, then blocked ones. A heading is written only for a section
  // with at least one entry, and entries with any other level are not written.
  for (int level = 1; level <= 2; level++) {
    bool header = false;
    for (int i = 0; i < s_mod.count; i++) {
      const ModerationEntry &e = s_mod.entries[i];
      // Entries whose id would not read back as itself are left out of the file but stay in
      // memory.
      if (e.level != level || !IdReadsBack(e.id))
        continue;
      if (!header) {
        out += level == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
        header = true;
      }
      out += std::string(e.id) + " = " + e.label + "\n";
    }
  }
  // The temporary is opened without waiting and without following a link:
  // a FIFO or a link left at its name fails the save instead of holding it.
  const std::string tmp = std::string(s_mod.path) + ".tmp";
  // O_TRUNC clears whatever an earlier failed save left at this name. The file is created with
  // mode 0644, less the umask.
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0)
    return -1;
  struct stat info;
  // Only a regular file is written to, so a device or other special file at the temporary name
  // fails the save.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // write may take fewer bytes than asked. The loop resumes from done, retries on EINTR, and stops
  // on any other error or a zero count.
  for (size_t done = 0; ok && done < out.size();) {
    const ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    done += ok ? (size_t)n : 0;
  }
  // The flush and the close run before ok is consulted, so both happen even after a failed write.
  ok = platform_flush_file(fd) && ok;
  ok = close(fd) == 0 && ok;
  // The old file is replaced in one rename, and only after every byte is flushed. On any failure
  // the temporary is removed and the old file stays as it was.
  if (!ok || rename(tmp.c_str(), s_mod.path) != 0) {
    remove(tmp.c_str());
    return -1;
  }
  return 0;
}

extern "C" int recomp_moderation_level(const char *id) {
  // Null, empty and unknown ids all read as level 0.
  if (!id || !*id)
    return 0;
  int i = Find(id);
  return i < 0 ? 0 : s_mod.entries[i].level;
}

// Any nonzero level, blocked included, counts as ignored.
extern "C" bool recomp_moderation_is_ignored(const char *id) { return recomp_moderation_level(id) != 0; }

extern "C" bool recomp_moderation_is_blocked(const char *id) { return recomp_moderation_level(id) == 2; }

extern "C" void recomp_moderation_set(const char *id, const char *label, int level) {
  if (!id || !*id)
    return;
  int i = Find(id);
  if (level != 0) {
    if (i < 0) {
      // A full list silently takes no new ids.
      if (s_mod.count >= 512)
        return;
      i = s_mod.count++;
      ModerationEntry &e = s_mod.entries[i];
      snprintf(e.id, sizeof(e.id), "%s", id);
      e.label[0] = '\0';
    }
    ModerationEntry &e = s_mod.entries[i];
    // A null or empty label keeps the entry's current label, which is empty for a new entry.
    if (label && *label)
      CopyLabel(e.label, sizeof(e.label), label);
    e.level = level;
  } else {
    // Removing an id that is not listed changes nothing and skips the save.
    if (i < 0)
      return;
    // The last entry moves into the freed slot, so the indexes recomp_moderation_get uses can
    // change after a removal.
    s_mod.entries[i] = s_mod.entries[s_mod.count - 1];
    s_mod.count--;
  }
  // Each change is saved at once. Before a load the save returns -1 and the change stays in memory
  // only.
  recomp_moderation_save();
}

extern "C" int recomp_moderation_count(void) { return s_mod.count; }

extern "C" int recomp_moderation_get(int index, char *id, int id_size, char *label, int label_size, int *level) {
  // Returns 0 for an index outside 0..count-1. Otherwise it returns 1 and fills whichever outputs
  // were given, cut to their sizes.
  if (index < 0 || index >= s_mod.count)
    return 0;
  const ModerationEntry &e = s_mod.entries[index];
  if (id && id_size > 0)
    snprintf(id, (size_t)id_size, "%s", e.id);
  if (label && label_size > 0)
    snprintf(label, (size_t)label_size, "%s", e.label);
  if (level)
    *level = e.level;
  return 1;
}

extern "C" int recomp_moderation_blocked_list(char *buf, int size) {
  if (buf && size > 0)
    buf[0] = '\0';
  // length counts every blocked id and separator, whether or not it fit. written counts the bytes
  // placed in buf.
  int length = 0, written = 0;
  bool writing = buf && size > 0, first = true;
  for (int i = 0; i < s_mod.count; i++) {
    const ModerationEntry &e = s_mod.entries[i];
    if (e.level != 2)
      continue;
    int n = (int)strlen(e.id), sep = first ? 0 : 1;
    length += n + sep;
    // Each id needs its separator, its bytes and room for the terminator. Once one does not fit,
    // no later id is written, so buf holds only whole ids. With "ab", "cde" and size 6, only "ab"
    // is written and 6 is returned; size 7 (length plus one) holds both.
    if (writing && written + sep + n + 1 <= size) {
      if (sep)
        buf[written++] = ';';
      memcpy(buf + written, e.id, (size_t)n + 1);
      written += n;
    } else {
      writing = false;
    }
    first = false;
  }
  return length;
}

// Value-initializes the list: no entries, no path, and loaded false, so saves fail until the next
// load.
void recomp_moderation_reset_for_tests(void) { s_mod = ModerationList{}; }
