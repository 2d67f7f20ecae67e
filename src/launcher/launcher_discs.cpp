// Disc consoles' parts of the launcher model: the disc set and its chosen
// files, the firmware image ("BIOS") and its switch through a build, and the
// two memory cards.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/binds/memcard_format.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "platform/corvane_paths.h"
#include "platform/platform_file.h"

using namespace lm;

namespace {

// a unless it is null or empty, else b.
const char *Or(const char *a, const char *b) { return a && a[0] ? a : b; }

// True for an index below the clamped disc count of a model that has a disc set.
bool disc_ok(const LauncherModel *m, int i) { return m && m->disc_set && i >= 0 && i < launcher_model_disc_count(m); }

// Case-insensitive suffix test: "Game.CUE" ends with ".cue".
bool ends_with_ci(const char *s, const char *suffix) {
  size_t n = strlen(s), k = strlen(suffix);
  return n >= k && strcasecmp(s + n - k, suffix) == 0;
}

// Consoles without discs always pass; disc consoles need an accepted verdict.
bool disc_verdict_accepted(const LauncherModel *m) { return !DiscConsole(m) || DiscAccepted(m); }

// Forgets any BIOS switch still waiting on a build, along with the path that switch would return
// to.
void clear_switch(LauncherModel *m) {
  m->bios_switch_uncommitted = false;
  m->bios_pending_path[0] = 0;
  m->bios_previous_path[0] = 0;
}

// A failed or missing check: not usable, and buildable when a path was given.
bool check_bios(LauncherModel *m, const char *path, RecompLauncherCBiosStatus *st) {
  // The status is zeroed first so fields a callback leaves alone read as 0. The inspect callback
  // is preferred and also receives the chosen ROM path, or "" when no ROM is chosen.
  memset(st, 0, sizeof(*st));
  int ok;
  if (m->bios_inspect_callback)
    ok = m->bios_inspect_callback(m->bios_inspect_user, path, m->rom_chosen ? m->rom_path : "", st);
  else if (m->bios_check_callback)
    ok = m->bios_check_callback(path, st);
  else
    return false;
  // Forced termination, so the message can be copied as a C string whatever the callback wrote.
  st->message[sizeof(st->message) - 1] = 0;
  return ok != 0;
}

void absolute(const char *path, char out[512]) {
  // Only the first 511 characters are kept either way.
  if (!path || !path[0] || !corvane_abspath(path, out, 512))
    Copy(out, 512, path);
}

// The numbers of "disc"/"cd" followed (after an optional blank) by `from`
// and no further digit, replaced by `to`; empty when none was replaced.
std::string replace_disc_number(const std::string &path, const char *word, bool blank, int from, int to) {
  // Example: "Game (Disc 1).bin" with word "disc", blank true and 1 -> 2. "Disc" matches
  // case-insensitively, the space is skipped, "1" matches and ')' is no digit, giving "Game (Disc
  // 2).bin". In "Disc 10", from 1 is refused because '0' follows. With blank true the space is
  // required; with false none may be there.
  std::string num = std::to_string(from), out;
  size_t wl = strlen(word);
  bool replaced = false;
  size_t i = 0;
  while (i < path.size()) {
    if (path.size() - i >= wl && strncasecmp(path.c_str() + i, word, wl) == 0) {
      size_t j = i + wl;
      if (blank && j < path.size() && path[j] == ' ')
        j++;
      else if (blank)
        j = std::string::npos;
      if (j != std::string::npos && path.compare(j, num.size(), num) == 0 &&
          (j + num.size() >= path.size() || !isdigit((unsigned char)path[j + num.size()]))) {
        out.append(path, i, j - i);
        out += std::to_string(to);
        i = j + num.size();
        replaced = true;
        continue;
      }
    }
    out += path[i++];
  }
  // An empty result tells the caller this spelling did not apply.
  return replaced ? out : std::string();
}

}  // namespace

// ---- discs ----

int launcher_model_disc_count(const LauncherModel *m) {
  // At most 8 discs are used, whatever the set claims; no set gives 0.
  return m && m->disc_set ? Clamp(m->disc_count, 0, 8) : 0;
}

int launcher_model_disc_selected(const LauncherModel *m) {
  int n = launcher_model_disc_count(m);
  // -1 when there are no discs; otherwise the stored choice is clamped into range.
  return n == 0 ? -1 : Clamp(m->disc_selected, 0, n - 1);
}

int launcher_model_disc_number(const LauncherModel *m, int index) {
  if (!disc_ok(m, index))
    return 0;
  // A set number of 0 or below falls back to the position plus one.
  int n = m->disc_set[index].number;
  return n > 0 ? n : index + 1;
}

// The label is built in the model's buffer for this index, so the returned pointer holds until the
// next call for the same disc.
const char *launcher_model_disc_label(LauncherModel *m, int index) {
  if (!disc_ok(m, index))
    return "";
  const char *label = m->disc_set[index].label;
  if (label && label[0])
    Copy(m->disc_labels[index], label);
  else
    snprintf(m->disc_labels[index], sizeof(m->disc_labels[index]), "Disc %d", launcher_model_disc_number(m, index));
  return m->disc_labels[index];
}

const char *launcher_model_disc_path(const LauncherModel *m, int index) {
  if (!disc_ok(m, index))
    return "";
  // A path the user picked overrides the set's default.
  if (m->disc_paths[index][0])
    return m->disc_paths[index];
  return m->disc_set[index].default_path ? m->disc_set[index].default_path : "";
}

const char *launcher_model_disc_suggested_name(const LauncherModel *m, int index) {
  if (!disc_ok(m, index) || !m->disc_set[index].default_path)
    return "";
  const char *p = m->disc_set[index].default_path;
  // The name follows the later of the last '/' and the last '\'; with neither, the whole default
  // path is used.
  const char *a = strrchr(p, '/'), *b = strrchr(p, '\\');
  const char *sep = a > b ? a : b;
  return sep ? sep + 1 : p;
}

bool launcher_model_disc_ready(const LauncherModel *m, int index) {
  // Ready means the disc's current path is a readable file.
  return disc_ok(m, index) && FileReadable(launcher_model_disc_path(m, index));
}

int launcher_model_discs_ready_count(const LauncherModel *m) {
  int n = 0;
  for (int i = 0; i < launcher_model_disc_count(m); i++) n += launcher_model_disc_ready(m, i);
  return n;
}

void launcher_model_select_disc(LauncherModel *m, int index) {
  // Choosing the disc already selected changes nothing; otherwise the ROM follows the new disc.
  if (!disc_ok(m, index) || index == launcher_model_disc_selected(m))
    return;
  m->disc_selected = index;
  launcher_model_set_rom(m, launcher_model_disc_path(m, index));
}

void launcher_model_set_disc_path(LauncherModel *m, int index, const char *path) {
  if (!disc_ok(m, index))
    return;
  // A null path is stored as empty, which falls back to the set's default path.
  if (!path)
    path = "";
  char chosen[512];
  // An ".sbi" pick is not a disc. It needs a disc already chosen for this slot, and the SBI
  // callback turns the pair into the path stored instead. On failure the reason goes to job_result
  // and the stored path stays as it was.
  if (ends_with_ci(path, ".sbi") && strlen(path) > 3) {
    const char *disc = launcher_model_disc_path(m, index);
    if (!disc[0] || !m->sbi_callback) {
      Copy(m->job_result, "Select a supported disc first, then select its matching SBI file.");
      return;
    }
    char out[512] = "", message[256] = "";
    if (!m->sbi_callback(disc, path, out, sizeof(out), message, sizeof(message))) {
      Copy(m->job_result, message);
      return;
    }
    Copy(chosen, out);
  } else {
    Copy(chosen, path);
  }
  Copy(m->disc_paths[index], chosen);
  // Only the selected disc also becomes the ROM.
  if (index == launcher_model_disc_selected(m))
    launcher_model_set_rom(m, chosen);
}

// With two or more discs, the first ready disc is the base. Each other disc that is not ready and
// has a different number tries four spellings of its number in the base's path; the first readable
// candidate is stored. For example, "Game (CD 1).cue" gives "Game (CD 2).cue" for disc 2. Returns
// how many discs were filled.
int launcher_model_autofill_sibling_discs(LauncherModel *m) {
  int n = launcher_model_disc_count(m);
  if (n < 2)
    return 0;
  int base = -1;
  for (int i = 0; i < n && base < 0; i++)
    if (launcher_model_disc_ready(m, i))
      base = i;
  if (base < 0)
    return 0;
  std::string existing = launcher_model_disc_path(m, base);
  int from = launcher_model_disc_number(m, base), filled = 0;
  static const struct {
    const char *word;
    bool blank;
  } kForms[] = {{"disc", true}, {"disc", false}, {"cd", true}, {"cd", false}};
  for (int i = 0; i < n; i++) {
    int to = launcher_model_disc_number(m, i);
    if (i == base || to == from || launcher_model_disc_ready(m, i))
      continue;
    for (auto &f : kForms) {
      std::string candidate = replace_disc_number(existing, f.word, f.blank, from, to);
      if (candidate.empty())
        continue;
      // Cut to 511 characters so the candidate fits the 512-byte path buffers.
      if (candidate.size() > 511)
        candidate.resize(511);
      if (FileReadable(candidate.c_str())) {
        launcher_model_set_disc_path(m, i, candidate.c_str());
        filled++;
        break;
      }
    }
  }
  return filled;
}

// ---- disc checks ----
//
// A disc image is either one file of sectors or a cue sheet naming the
// files of its tracks. Sectors are 2048 bytes of user data (an ISO dump) or
// 2352 raw bytes with the user data after a 16-byte (mode 1) or 24-byte
// (mode 2 form 1) header.

namespace {

// Bytes per sector on the file, and the offset of the 2048 user bytes within a sector.
struct SectorLayout {
  long size, data;
};
// Tried in this order by find_volume: plain ISO, then raw with the 24-byte header, then raw with
// the 16-byte header.
const SectorLayout kLayouts[] = {{2048, 0}, {2352, 24}, {2352, 16}};

std::string folder_of(const std::string &path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool read_sector(FILE *f, const SectorLayout &l, uint32_t lba, uint8_t out[2048]) {
  // For example, sector 16 of a 2352/24 layout is read at 16 * 2352 + 24 = 37656.
  return fseek(f, (long)lba * l.size + l.data, SEEK_SET) == 0 && fread(out, 1, 2048, f) == 2048;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// The layout whose sector 16 holds the ISO 9660 primary volume descriptor.
const SectorLayout *find_volume(FILE *f, uint8_t pvd[2048]) {
  // A layout is accepted when the 2048 bytes read as sector 16 start with type 1 and "CD001".
  for (const SectorLayout &l : kLayouts)
    if (read_sector(f, l, 16, pvd) && pvd[0] == 1 && memcmp(pvd + 1, "CD001", 5) == 0)
      return &l;
  return nullptr;
}

// The boot executable named by SYSTEM.CNF in the root folder, as a serial
// ("SLUS_012.34" becomes "SLUS-01234"); empty when there is none.
std::string boot_serial(FILE *f, const SectorLayout &l, const uint8_t pvd[2048]) {
  // The root directory record sits at byte 156 of the volume descriptor. Its extent sector is at
  // +2 and its byte length at +10, both read little-endian. At most 16 sectors of the root are
  // scanned.
  const uint32_t root = le32(pvd + 156 + 2), root_size = le32(pvd + 156 + 10);
  uint8_t dir[2048], cnf[2048];
  for (uint32_t sector = 0; sector < (root_size + 2047) / 2048 && sector < 16; sector++) {
    if (!read_sector(f, l, root + sector, dir))
      return "";
    // Each record starts with its own length and has its name length at byte 32 and its name at
    // byte 33. A zero length byte ends the records of this sector.
    for (size_t at = 0; at + 33 < sizeof(dir) && dir[at] != 0; at += dir[at]) {
      const size_t name_len = dir[at + 32];
      // A record too short to hold a name, or a name running past the sector, ends the scan of
      // this sector.
      if (dir[at] < 34 || at + 33 + name_len > sizeof(dir))
        break;
      std::string name((const char *)dir + at + 33, name_len);
      // "SYSTEM.CNF" matches with no suffix or with a ";" version suffix.
      if (strncasecmp(name.c_str(), "SYSTEM.CNF", 10) != 0 || (name.size() > 10 && name[10] != ';'))
        continue;
      if (!read_sector(f, l, le32(dir + at + 2), cnf))
        return "";
      // Only the file's first sector is read, up to its first NUL byte.
      const std::string text((const char *)cnf, strnlen((const char *)cnf, sizeof(cnf)));
      size_t boot = text.find("BOOT");
      if (boot == std::string::npos)
        return "";
      // The BOOT line runs to ';' or a line end; the executable name follows its last ':', '\' or
      // '/'. '_' becomes '-', other non-alphanumerics such as '.' are dropped, and letters are
      // upper-cased.
      size_t end = text.find_first_of(";\r\n", boot);
      std::string line = text.substr(boot, end == std::string::npos ? std::string::npos : end - boot);
      size_t start = line.find_last_of(":\\/");
      if (start == std::string::npos)
        return "";
      std::string serial;
      for (char c : line.substr(start + 1)) {
        if (c == '_')
          serial += '-';
        else if (isalnum((unsigned char)c))
          serial += (char)toupper((unsigned char)c);
      }
      // Fewer than 5 characters is no serial; longer ones are cut to 15.
      return serial.size() >= 5 ? serial.substr(0, 15) : "";
    }
  }
  return "";
}

// A cue sheet is a few lines per track (99 tracks at most); anything larger
// is not one. Its lines are short: a longer one is a damaged sheet, not one
// to read in pieces.
constexpr size_t kCueMaxBytes = 256 * 1024;
constexpr size_t kCueLineMax = 1023;

// FILE names in sheet order and the count of TRACK lines; problem is empty unless the sheet was
// refused.
struct CueSheet {
  std::vector<std::string> files;  // as named, in order
  int tracks = 0;
  std::string problem;             // why the sheet is refused; empty when it was read
};

// FILE and TRACK lines only; a name may be quoted. Only a regular file is
// read: a device (a link to /dev/zero) never ends and a FIFO waits.
CueSheet read_cue(const std::string &path) {
  CueSheet cue;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path.c_str(), kCueMaxBytes, &bytes, &size);
  if (status == kPlatformReadTooLarge) {
    cue.problem = "The cue sheet is too large to be one (over 256 KiB).";
    return cue;
  }
  if (status != kPlatformReadOk) {
    const std::string why = platform_read_status_text(status, errno);
    // The status text reads as "cannot be read: <why>" for an open failure and as "cannot be read:
    // it <why>" otherwise.
    cue.problem = "The cue sheet cannot be read: " + (status == kPlatformReadCannotOpen ? why : "it " + why) + ".";
    return cue;
  }
  const std::string text((const char *)bytes, size);
  free(bytes);
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    number++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // An overlong line refuses the whole sheet: a fresh CueSheet is returned, so the files read so
    // far are dropped.
    if (line.size() > kCueLineMax) {
      CueSheet refused;
      refused.problem = "The cue sheet's line " + std::to_string(number) + " is longer than 1023 characters.";
      return refused;
    }
    const char *p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    // Keywords are case-insensitive after leading blanks and must be followed by whitespace, so
    // "TRACKS" is no track.
    if (strncasecmp(p, "TRACK", 5) == 0 && isspace((unsigned char)p[5])) {
      cue.tracks++;
    } else if (strncasecmp(p, "FILE", 4) == 0 && isspace((unsigned char)p[4])) {
      // Skips "FILE" and the one whitespace character after it.
      p += 5;
      while (*p == ' ' || *p == '\t') p++;
      std::string name;
      // A quoted name runs to the closing quote, or to the line's end when there is none; an
      // unquoted name stops at the first blank. For example, FILE "Track 01.bin" BINARY gives
      // Track 01.bin.
      if (*p == '"') {
        const char *close = strchr(p + 1, '"');
        name.assign(p + 1, close ? (size_t)(close - p - 1) : strlen(p + 1));
      } else {
        name.assign(p, strcspn(p, " \t"));
      }
      cue.files.push_back(name);
    }
  }
  return cue;
}

// A track file lies in the cue sheet's folder or below it: an absolute name
// or a ".." step would make any file on the machine the data track.
bool inside_cue_folder(const std::string &name) {
  // Refuses empty names, names starting at a root and drive-letter forms. After that, any
  // component that is exactly ".." refuses: "a/../x.bin" is refused, "..x.bin" is allowed.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
    return false;
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find_first_of("/\\", at);
    if (end == std::string::npos)
      end = name.size();
    if (name.compare(at, end - at, "..") == 0 && end - at == 2)
      return false;
    at = end + 1;
  }
  return true;
}

// Where a track file really is: its path with every link resolved, empty
// when it cannot be resolved (missing). A name that stays inside the folder
// can still reach elsewhere through a link (the file itself, or a folder on
// the way), so the resolved path is what is checked and later opened.
std::string resolved(const std::string &path) {
  std::error_code ec;
  // canonical fails for a path that does not exist, which is what makes a missing file come back
  // empty.
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// `real` lies in the resolved folder `folder` or below it.
bool resolved_inside(const std::string &real, const std::string &folder) {
  // real must extend folder at a separator. With folder "/a/b", "/a/b/x" is inside but "/a/bc/x"
  // is not.
  if (folder.empty() || real.size() <= folder.size() || real.compare(0, folder.size(), folder) != 0)
    return false;
  return folder.back() == '/' || real[folder.size()] == '/';
}

// Track files are regular files: a FIFO's open would wait for a writer.
// Empty when the track can be read, else why not.
std::string track_problem(const std::string &real, const std::string &name) {
  // An empty resolved path means missing; otherwise the regular-file check decides, and not-found
  // still reads as missing.
  if (real.empty())
    return "Track file missing: " + name;
  const PlatformReadStatus status = platform_check_regular(real.c_str());
  if (status == kPlatformReadOk)
    return "";
  if (status == kPlatformReadCannotOpen && errno == ENOENT)
    return "Track file missing: " + name;
  const std::string why = platform_read_status_text(status, errno);
  return status == kPlatformReadCannotOpen ? "Track file cannot be opened (" + why + "): " + name
                                           : "Track file " + why + ": " + name;
}

// An SBI file holds a 4-byte header and 14 bytes per patched sector; one
// entry for every sector of an 80-minute disc stays below this.
constexpr size_t kSbiMaxBytes = 8u << 20;

// The subchannel file beside the image: present only when it is a regular
// file of a size an SBI file can have. Anything else in its place is said on
// the log, so a FIFO there (whose open used to hold the check) is refused by
// name.
bool sbi_present(const std::string &path) {
  // When the open fails, status holds what platform_open_regular reported. Files over kSbiMaxBytes
  // are refused, and every refusal except plain not-found is logged.
  PlatformReadStatus status;
  if (FILE *f = platform_open_regular(path.c_str(), &status)) {
    struct stat info;
    if (fstat(fileno(f), &info) != 0)
      status = kPlatformReadFailed;
    else if ((uint64_t)info.st_size > kSbiMaxBytes)
      status = kPlatformReadTooLarge;
    fclose(f);
  }
  if (status == kPlatformReadOk)
    return true;
  const int error_number = errno;
  if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
    fprintf(stderr, "launcher: the SBI file %s %s; not used\n", path.c_str(),
            platform_read_status_text(status, error_number));
  return false;
}

}  // namespace

namespace lm {

// Fills disc_info only where fields are still empty or zero, so values already placed there are
// kept. A cue sheet is parsed and checked track by track, and its first acceptable FILE becomes
// the data track. .bin, .iso and .img count as one track. The data track is scanned for an ISO
// volume and a boot serial, the SBI file is looked for, and a verdict is set last.
void CheckDisc(LauncherModel *m, bool identified) {
  RecompLauncherCDiscInfo &d = m->disc_info;
  const std::string path = m->rom_path;
  std::string data_track = path;
  int tracks = 0;
  bool tracks_ok = true;
  char message[160] = "";
  if (ends_with_ci(path.c_str(), ".cue")) {
    const CueSheet cue = read_cue(path);
    tracks = cue.tracks;
    data_track.clear();
    bool outside = false;
    // A sheet given without a folder is resolved against the current directory.
    const std::string folder = resolved(folder_of(path).empty() ? "." : folder_of(path));
    for (const std::string &name : cue.files) {
      const std::string real = inside_cue_folder(name) ? resolved(folder_of(path) + name) : std::string();
      // A name is refused if it leaves the folder by its spelling, or resolves to a place outside
      // it. A name that cannot be resolved is not refused here; track_problem reports it as
      // missing.
      if (!inside_cue_folder(name) || (!real.empty() && !resolved_inside(real, folder))) {
        // Only the first refusal's text is kept in message.
        if (tracks_ok)
          snprintf(message, sizeof(message), "Track file outside the cue sheet's folder: %s", name.c_str());
        tracks_ok = false;
        outside = true;
        continue;
      }
      if (data_track.empty())
        data_track = real.empty() ? folder_of(path) + name : real;
      // Track problems are looked for only until the first one, so that message is the one kept.
      const std::string problem = tracks_ok ? track_problem(real, name) : std::string();
      if (!problem.empty()) {
        tracks_ok = false;
        Copy(message, problem.c_str());
      }
    }
    // A sheet that names a file elsewhere is not read from at all.
    if (outside)
      data_track.clear();
    // A refused sheet's reason overrides any track message.
    if (!cue.problem.empty()) {
      tracks_ok = false;
      Copy(message, cue.problem.c_str());
    } else if (tracks == 0 || cue.files.empty()) {
      tracks_ok = false;
      Copy(message, "The cue sheet lists no tracks.");
    }
  } else if (ends_with_ci(path.c_str(), ".bin") || ends_with_ci(path.c_str(), ".iso") ||
             ends_with_ci(path.c_str(), ".img")) {
    tracks = 1;
  }

  bool iso = false;
  std::string serial;
  // Opened only as a regular file; with no data track nothing is scanned and iso stays false.
  if (FILE *f = data_track.empty() ? nullptr : platform_open_regular(data_track.c_str(), nullptr)) {
    uint8_t pvd[2048];
    if (const SectorLayout *l = find_volume(f, pvd)) {
      iso = true;
      serial = boot_serial(f, *l, pvd);
    }
    fclose(f);
  }

  if (!d.iso_header_ok)
    d.iso_header_ok = iso;
  if (!d.serial[0] && !serial.empty()) {
    Copy(d.serial, serial.c_str());
    identified = true;
  }
  // A fixed placeholder when no serial came from anywhere.
  if (!d.serial[0])
    Copy(d.serial, "UNKNOWN-00000");
  if (!d.region[0])
    Copy(d.region, m->region);
  // Track results are written only when none were recorded before.
  if (d.track_count == 0 && !d.track_message[0]) {
    d.track_count = tracks;
    d.tracks_ok = tracks_ok;
    Copy(d.track_message, message);
  }
  // Looked for only when an SBI callback exists; state 2 means found, 1 means absent.
  if (d.sbi_state == 0 && m->sbi_callback) {
    // The subchannel file sits beside the image under the same name.
    const size_t slash = path.find_last_of("/\\"), dot = path.find_last_of('.');
    // The extension is cut only when the last dot follows the last separator: "/g/Game.cue" gives
    // "/g/Game", while "/g.v/Game" stays whole. ".sbi" is tried before ".SBI".
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? path.substr(0, dot)
                                 : path;
    d.sbi_state = sbi_present(base + ".sbi") || sbi_present(base + ".SBI") ? 2 : 1;
  }
  // Verdict 3 for bad tracks. Verdict 1 needs an identified disc, an ISO header, and an SBI not
  // found absent; state 0 (no callback) does not block it. Anything else gets 2.
  if (d.verdict == 0) {
    if (!d.tracks_ok)
      d.verdict = 3;
    else if (identified && d.iso_header_ok && d.sbi_state != 1)
      d.verdict = 1;
    else
      d.verdict = 2;
  }
}

}  // namespace lm

// ---- firmware ----

bool launcher_model_bios_applies(const LauncherModel *m) { return m && m->bios_needed && !m->bios_built_in; }

// Missing means the firmware applies (needed and not built in) but is not usable.
bool launcher_model_bios_missing(const LauncherModel *m) { return launcher_model_bios_applies(m) && !m->bios_ok; }

// Every flag is reset first. Without either callback, an empty path means OpenBIOS and any other
// path only has to be readable. With one, a built-in image counts as usable, and needs_build is
// taken only for a non-empty path.
void launcher_model_refresh_bios_status(LauncherModel *m) {
  if (!m)
    return;
  m->bios_ok = m->bios_verified = m->bios_needs_build = m->bios_built_in = false;
  m->bios_message[0] = 0;
  if (!m->bios_needed) {
    m->bios_ok = true;
    return;
  }
  const char *path = m->settings.BiosPath;
  if (!m->bios_inspect_callback && !m->bios_check_callback) {
    if (!path[0]) {
      m->bios_ok = true;
      Copy(m->bios_message, "Using OpenBIOS.");
    } else if (FileReadable(path)) {
      m->bios_ok = true;
    } else {
      Copy(m->bios_message, "BIOS file not found.");
    }
    return;
  }
  RecompLauncherCBiosStatus st;
  if (!check_bios(m, path, &st)) {
    Copy(m->bios_message, "BIOS verification failed.");
    return;
  }
  m->bios_built_in = st.built_in != 0;
  m->bios_ok = m->bios_built_in || st.usable != 0;
  m->bios_verified = st.known != 0;
  if (path[0])
    m->bios_needs_build = st.needs_build != 0;
  Copy(m->bios_message, st.message);
  // The OpenBIOS text is added only when the path is empty, the callback gave no message, the
  // result is usable and no firmware name is set.
  if (!path[0] && !m->bios_message[0] && m->bios_ok && !m->bios_name)
    Copy(m->bios_message, "Using OpenBIOS.");
}

// Sets the path directly, stored absolute. Any pending switch is dropped, the status is re-checked
// and the setup files are saved.
void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
  if (!m)
    return;
  absolute(path, m->settings.BiosPath);
  clear_switch(m);
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

// A path equal to the current one changes nothing. Otherwise the candidate is checked. An empty
// path, or one usable without a build, is applied at once. One that cannot be used or built is
// rejected. One that needs a build is held pending and applied as uncommitted inside setup, or
// waits for confirmation outside it.
void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
  if (!m)
    return;
  char abs[512];
  absolute(path, abs);
  // Paths are compared exactly: on Linux two spellings that differ in case
  // are two files.
  if (strcmp(abs, m->settings.BiosPath) == 0)
    return;
  m->bios_rejected = false;
  if (m->bios_inspect_callback || m->bios_check_callback) {
    RecompLauncherCBiosStatus st;
    // A failed check counts as unusable, and a non-empty path as needing a build, so a file the
    // check cannot read is offered for building rather than rejected.
    if (!check_bios(m, abs, &st)) {
      Copy(st.message, "BIOS verification failed.");
      st.usable = 0;
      if (abs[0])
        st.needs_build = 1;
    }
    if (abs[0]) {
      if (!st.usable && !st.needs_build) {
        Copy(m->bios_message, Or(st.message, "That file is not a usable BIOS."));
        m->bios_rejected = true;
        return;
      }
      if (!st.usable || st.needs_build) {
        Copy(m->bios_pending_path, abs);
        Copy(m->bios_message,
             Or(st.message, "This retail BIOS is not compiled into the current build. Generate & rebuild to add it "
                            "(or Use OpenBIOS)."));
        if (m->setup_open) {
          char message[256];
          Copy(message, m->bios_message);
          // The previous path is recorded only on the first uncommitted switch, so reverting after
          // several switches returns to the last committed path.
          if (!m->bios_switch_uncommitted)
            Copy(m->bios_previous_path, m->settings.BiosPath);
          Copy(m->settings.BiosPath, abs);
          m->bios_switch_uncommitted = true;
          launcher_model_refresh_bios_status(m);
          // The re-check clears the message; if it leaves none, the pending text is put back.
          if (!m->bios_message[0])
            Copy(m->bios_message, message);
        } else {
          m->bios_confirm_open = true;
        }
        return;
      }
    }
  }
  Copy(m->settings.BiosPath, abs);
  m->bios_switch_uncommitted = false;
  m->bios_pending_path[0] = 0;
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

void launcher_model_bios_confirm_accept(LauncherModel *m) {
  // Ignored while a job runs or when no confirmation is open. The switch is applied uncommitted
  // before generation starts.
  if (!m || m->job_running || !m->bios_confirm_open)
    return;
  m->bios_confirm_open = false;
  if (!m->bios_switch_uncommitted)
    Copy(m->bios_previous_path, m->settings.BiosPath);
  Copy(m->settings.BiosPath, m->bios_pending_path);
  m->bios_switch_uncommitted = true;
  launcher_model_refresh_bios_status(m);
  lm_bios_kick_generate(m);
}

void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (!m)
    return;
  m->bios_confirm_open = false;
  m->bios_pending_path[0] = 0;
  // A cancel returns to setup when the job was started from there.
  if (m->job_from_setup) {
    m->job_from_setup = false;
    m->setup_open = true;
  }
  launcher_model_refresh_bios_status(m);
}

// Keeps the current path as final and saves it; does nothing when no switch is pending.
void lm_bios_commit_switch(LauncherModel *m) {
  if (!m || !m->bios_switch_uncommitted)
    return;
  clear_switch(m);
  lm_persist_setup_sidecars(m);
}

// Restores the path recorded before the first uncommitted switch, then re-checks and saves.
void lm_bios_revert_uncommitted(LauncherModel *m) {
  if (!m || !m->bios_switch_uncommitted)
    return;
  Copy(m->settings.BiosPath, m->bios_previous_path);
  clear_switch(m);
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

// Tried in order: outside a setup flow the switch is reverted. With a prepare callback and a path,
// the BIOS prepare job runs. A toolchain that is not ready sends setup back to step 0, or reverts.
// A chosen ROM with a prepare callback starts disc preparation. Otherwise the switch is reverted
// and setup reopens.
void lm_bios_kick_generate(LauncherModel *m) {
  if (!m || m->job_running)
    return;
  if (!m->setup_flow) {
    lm_bios_revert_uncommitted(m);
    m->job_from_setup = false;
    return;
  }
  m->setup_open = false;
  m->bios_confirm_open = false;
  m->bios_play_prompt_open = false;
  if (m->bios_prepare_callback && m->settings.BiosPath[0]) {
    launcher_model_begin_bios_prepare(m);
    return;
  }
  if (m->toolchain_step) {
    if (m->toolchain_ready_callback && m->toolchain_ready_callback())
      m->toolchain_ready = true;
    if (!m->toolchain_ready) {
      if (m->job_from_setup || m->setup_required) {
        m->setup_open = true;
        m->setup_step = 0;
        m->job_from_setup = false;
      } else if (!m->setup_open) {
        lm_bios_revert_uncommitted(m);
      }
      return;
    }
  }
  if (m->rom_chosen && m->rom_path[0] && m->prepare_callback) {
    lm_persist_setup_sidecars(m);
    launcher_model_start_prepare_disc(m, m->rom_path);
    return;
  }
  lm_bios_revert_uncommitted(m);
  // The current setup step is kept only when setup is already open and neither a setup job nor
  // required setup brought us here; otherwise setup opens at step 1.
  bool keep_step = !m->job_from_setup && !m->setup_required && m->setup_open;
  m->setup_open = true;
  if (!keep_step)
    m->setup_step = 1;
  m->job_from_setup = false;
}

bool launcher_model_bios_blocks_play(const LauncherModel *m) {
  // Play is blocked only with a needed firmware path, no job running, a chosen ROM with a known
  // size (not "--") and an accepted disc. Then it blocks if a build is needed, or if there is no
  // firmware name and the firmware is not usable.
  if (!m || !m->bios_needed || m->job_running || !m->rom_chosen || strcmp(m->rom_size_text, "--") == 0 ||
      !disc_verdict_accepted(m) || !m->settings.BiosPath[0])
    return false;
  return m->bios_needs_build || (!m->bios_name && !m->bios_ok);
}

void launcher_model_bios_play_prompt(LauncherModel *m) {
  if (m)
    m->bios_play_prompt_open = true;
}

void launcher_model_bios_play_use_openbios(LauncherModel *m) {
  if (!m)
    return;
  m->bios_play_prompt_open = false;
  // Asking for "" switches to OpenBIOS through the usual request path, which applies it at once.
  launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel *m) {
  if (!m || m->job_running)
    return;
  m->bios_play_prompt_open = false;
  lm_bios_kick_generate(m);
}

void launcher_model_bios_play_cancel(LauncherModel *m) {
  if (m)
    m->bios_play_prompt_open = false;
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel *m) {
  return m && m->setup_flow && m->bios_needed && m->bios_needs_build;
}

bool launcher_model_bios_prepare_available(const LauncherModel *m) {
  return m && m->setup_flow && m->bios_prepare_callback;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
  // Each of these three texts falls back to a fixed default when the model gives none or an empty
  // one.
  return Or(m ? m->bios_prepare_title : nullptr, "Prepare this BIOS");
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
  return Or(m ? m->bios_prepare_note : nullptr,
            "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
            "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.");
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
  return Or(m ? m->bios_prepare_button : nullptr, "Prepare BIOS");
}

// Regeneration applies only in a setup flow where the firmware is needed, a path is set and a
// build is needed.
static bool regen_applies(const LauncherModel *m) {
  return m && m->setup_flow && m->bios_needed && m->settings.BiosPath[0] && m->bios_needs_build;
}

// nullptr means regeneration does not apply or nothing blocks it. The checks run in order, and a
// BIOS prepare callback skips the project and disc checks.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
  if (!regen_applies(m))
    return nullptr;
  if (m->job_running)
    return "Wait for the current job to finish";
  if (m->bios_prepare_callback)
    return nullptr;
  if (!m->prepare_callback)
    return "Generate is unavailable (project/SDK not found)";
  if (!m->rom_chosen || !FileReadable(m->rom_path))
    return "Select a disc image first";
  int n = launcher_model_disc_count(m);
  // A set of two or more discs needs every disc ready.
  if (n >= 2 && launcher_model_discs_ready_count(m) < n)
    return "Locate every disc of the set first";
  if (!disc_verdict_accepted(m))
    return "Disc image not accepted";
  return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel *m) {
  return regen_applies(m) && !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel *m) {
  if (!launcher_model_can_start_bios_regen(m))
    return;
  // Marked as coming from setup so a cancel or a toolchain stop returns there.
  if (m->setup_open)
    m->job_from_setup = true;
  lm_bios_kick_generate(m);
}

// ---- memory cards ----

void lm_inspect_memcard(LauncherModel *m, int card) {
  // The callback fills a 24-byte record: a 32-bit formatted flag at byte 0 (read in native order)
  // and 15 block bytes from byte 8. Block k sets bit k, so nonzero bytes 8 and 10 give mask 5. The
  // card counts as inspected only when the callback succeeds.
  if (!m || card < 0 || card > 1)
    return;
  m->memcard_inspected[card] = false;
  m->memcard_formatted[card] = false;
  if (!m->memcard_callback || !m->settings.MemcardPaths[card][0])
    return;
  // formatted (32-bit), four bytes, fifteen block bytes, one spare.
  uint8_t record[24] = {0};
  if (!m->memcard_callback(m->settings.MemcardPaths[card], record))
    return;
  uint16_t mask = 0;
  for (int k = 0; k < 15; k++)
    if (record[8 + k])
      mask |= (uint16_t)(1u << k);
  int32_t formatted;
  memcpy(&formatted, record, 4);
  m->memcard_mask[card] = mask;
  m->memcard_formatted[card] = formatted != 0;
  m->memcard_inspected[card] = true;
}

int launcher_model_memcard_blocks_used(const LauncherModel *m, int card) {
  if (!m || card < 0 || card > 1)
    return 0;
  // Returns the stored mask from the last inspection; a new card, or a profile with a card
  // callback but no inspection yet, gives 0.
  if (m->memcard_inspected[card])
    return m->memcard_mask[card];
  if (m->memcard_new[card] || m->memcard_callback)
    return 0;
  // No profile supplies its own card hook; the screens show a sample.
  return card == 0 ? 37 : 9;
}

void launcher_model_set_memcard_path(LauncherModel *m, int card, const char *path) {
  if (!m || card < 0 || card > 1)
    return;
  // A picked path clears the new flag and is inspected at once.
  Copy(m->settings.MemcardPaths[card], path);
  m->memcard_new[card] = false;
  lm_inspect_memcard(m, card);
}

void launcher_model_toggle_memcard(LauncherModel *m, int card) {
  if (m && card >= 0 && card <= 1)
    m->settings.MemcardEnabled[card] = m->settings.MemcardEnabled[card] ? 0 : 1;
}

// The file is formatted first. A nonzero result is returned as it is and the settings stay
// unchanged; on success the card takes the path, is inspected and is marked new.
int launcher_model_new_memcard(LauncherModel *m, int card, const char *path) {
  if (!m || card < 0 || card > 1 || !path || !path[0])
    return 0;
  int r = pallix_memcard_format_file(path);
  if (r != 0)
    return r;
  Copy(m->settings.MemcardPaths[card], path);
  lm_inspect_memcard(m, card);
  m->memcard_new[card] = true;
  return 0;
}
