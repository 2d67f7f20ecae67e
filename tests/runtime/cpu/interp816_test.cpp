// The interpreter against outside reference vectors (single-step cases and
// addressing-mode cases) on a flat 16 MiB RAM, plus the behaviours where this
// interpreter departs from the published processor on purpose.
#include "runtime/cpu/interp816.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

// ---------------------------------------------------------------------------
// Flat bus with a log of every access.

struct Access {
  // Address as the interpreter passed it to the callback, before any masking.
  uint32_t adr;
  int value;  // -1 for reads
};

// A 16 MiB RAM indexed by 24-bit address. Every write address goes into dirty, so clear() zeroes
// only touched bytes instead of the whole array. While logging is true, every callback read and
// write is also appended to log in order.
struct FlatBus {
  // 1 << 24 bytes, which is 16,777,216, so any address masked with 0xFFFFFF indexes inside the
  // vector.
  std::vector<uint8_t> ram = std::vector<uint8_t>(1u << 24, 0);
  // May hold the same address many times; clear() just zeroes it again.
  std::vector<uint32_t> dirty;
  std::vector<Access> log;
  bool logging = true;

  // Set-up writes from the test: they go into dirty so the next clear() resets them, but they are
  // not logged as interpreter accesses.
  void poke(uint32_t adr, uint8_t v) {
    ram[adr & 0xFFFFFF] = v;
    dirty.push_back(adr & 0xFFFFFF);
  }
  // Must run before each case, or bytes poked or written by the previous case would still be in
  // RAM. Its cost is proportional to the writes made, not to the 16 MiB.
  void clear() {
    for (uint32_t a : dirty) ram[a] = 0;
    dirty.clear();
    log.clear();
  }
  // Static so it fits the callback signature; u is the FlatBus given to interp816_init. The EXPECT
  // flags any address wider than 24 bits, while the mask still keeps the index in range.
  static uint8_t read(void *u, uint32_t adr) {
    FlatBus *b = static_cast<FlatBus *>(u);
    EXPECT_LE(adr, 0xFFFFFFu);
    if (b->logging) b->log.push_back({adr, -1});
    return b->ram[adr & 0xFFFFFF];
  }
  // Logs the byte as 0..255, so a value >= 0 in the log marks a write and -1 marks a read.
  static void write(void *u, uint32_t adr, uint8_t v) {
    FlatBus *b = static_cast<FlatBus *>(u);
    EXPECT_LE(adr, 0xFFFFFFu);
    if (b->logging) b->log.push_back({adr, v});
    b->ram[adr & 0xFFFFFF] = v;
    b->dirty.push_back(adr & 0xFFFFFF);
  }
};

// Owns the bus and the interpreter handle. Members are destroyed after the destructor body, so
// interp816_free runs while bus still exists.
struct CpuFixture {
  FlatBus bus;
  Interp816 *cpu;
  // The bus address is the user pointer handed back to both static callbacks.
  CpuFixture() { cpu = interp816_init(&bus, FlatBus::read, FlatBus::write); }
  ~CpuFixture() { interp816_free(cpu); }
  // Loads registers the way a real chip could hold them: E first, then the
  // status byte through the interpreter's own rule.
  void load(uint16_t pc, uint16_t s, uint8_t p, uint16_t a, uint16_t x, uint16_t y, uint8_t dbr, uint16_t d,
            uint8_t pbr, int e) {
    cpu->PC = pc;
    cpu->S = s;
    cpu->A = a;
    cpu->X = x;
    cpu->Y = y;
    cpu->DB = dbr;
    cpu->D = d;
    cpu->PB = pbr;
    cpu->E = static_cast<uint8_t>(e);
    // Clears waiting, stopped and pending interrupt requests so a WAI, STP or interrupt from the
    // previous case does not carry into the next one.
    cpu->waiting = cpu->stopped = cpu->irq_wanted = cpu->nmi_wanted = 0;
    interp816_setFlags(cpu, p);
  }
};

// ---------------------------------------------------------------------------
// Minimal JSON reader for the single-step files.

struct Json {
  // Only the member that matches kind is filled. Objects keep their fields in file order in a
  // vector.
  enum Kind { Null, Number, String, Array, Object } kind = Null;
  double num = 0;
  std::string str;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;
  // Linear search that returns the first field with this key. A missing key, or a lookup on a
  // non-object, returns a shared Null value with no items and num 0. Chained lookups such as
  // in["ram"].items then loop zero times and i() gives 0.
  const Json &operator[](const char *key) const {
    static const Json none;
    for (const auto &f : fields)
      if (f.first == key) return f.second;
    return none;
  }
  // Truncates toward zero; the vector values are integers, so they are exact in a double.
  long i() const { return static_cast<long>(num); }
};

// Recursive descent over [p, end). ok turns false only when a value is missing at the end of input
// or a number cannot be read; the caller also checks the top-level kind. Punctuation such as ':'
// is stepped over without checking which character it is.
struct JsonParser {
  const char *p;
  const char *end;
  bool ok = true;
  void ws() {
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
  }
  // Expects p on the opening quote and leaves it just past the closing quote. The character after
  // a backslash is copied as it stands.
  std::string parseString() {
    std::string s;
    p++;  // opening quote
    while (p < end && *p != '"') {
      if (*p == '\\' && p + 1 < end) p++;
      s += *p++;
    }
    p++;
    return s;
  }
  // Chooses the value type by its first non-space character. 'n' is taken as null and skips four
  // characters; anything not matched before that is read as a number.
  Json parse() {
    Json j;
    ws();
    if (p >= end) {
      ok = false;
      return j;
    }
    if (*p == '{') {
      j.kind = Json::Object;
      p++;
      ws();
      while (p < end && *p != '}') {
        ws();
        std::string key = parseString();
        ws();
        p++;  // ':'
        // The value is parsed recursively, so nested objects and arrays are built depth first.
        j.fields.emplace_back(key, parse());
        ws();
        // A comma is optional between members; the loop stops only at the closing brace or at the
        // end of input.
        if (p < end && *p == ',') p++;
        ws();
      }
      p++;
    } else if (*p == '[') {
      j.kind = Json::Array;
      p++;
      ws();
      while (p < end && *p != ']') {
        j.items.push_back(parse());
        ws();
        if (p < end && *p == ',') p++;
        ws();
      }
      p++;
    } else if (*p == '"') {
      j.kind = Json::String;
      j.str = parseString();
    } else if (*p == 'n') {
      p += 4;
    } else {
      j.kind = Json::Number;
      char *e = nullptr;
      // strtod takes as much number text as it can; for example "-12.5e1" gives -125 and leaves p
      // on the next character.
      j.num = strtod(p, &e);
      if (e == p) ok = false;
      p = e;
    }
    return j;
  }
};

// Decompresses by running gzip through a shell pipe and collecting all of its standard output. It
// returns an empty string when the pipe cannot be opened. The single quotes keep a path with
// spaces as one argument.
std::string ReadGzip(const std::string &path) {
  std::string cmd = "gzip -dc '" + path + "'";
  FILE *f = popen(cmd.c_str(), "r");
  std::string out;
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// Joins the data directory fixed at build time with a relative path.
std::string TestData(const char *rel) { return std::string(CORVANE_TESTDATA_DIR) + "/" + rel; }

// ---------------------------------------------------------------------------
// Single-step vectors.

// Vector files where this interpreter differs from the real chip by design;
// each entry names the rule it follows. Nothing else may fail.
struct Exclusion {
  const char *file;  // "9a.e" = opcode $9A in emulation mode
  const char *rule;
};
// Keys have the same form as the tags the test builds: two lowercase hex digits, a dot, then 'e'
// or 'n'.
const Exclusion kSstExclusions[] = {
    {"1b.e", "TCS copies all 16 bits into S in emulation mode too (no forcing into page 1)"},
    {"9a.e", "TXS copies all 16 bits into S in emulation mode too (no forcing into page 1)"},
};

// Exact string match; nullptr means the file must pass in full.
const char *ExcludedRule(const std::string &file) {
  for (const Exclusion &e : kSstExclusions)
    if (file == e.file) return e.rule;
  return nullptr;
}

// For each opcode and mode file, loads each case's initial registers and RAM, runs one opcode,
// then compares all registers and every RAM byte listed in the final state. The whole sweep runs
// twice: first through the bus callbacks, then with the direct page tables. File, case and cycle
// figures come from the first pass only, so each case is counted once.
TEST(Interp816Vectors, SingleStepCasesMatchOnFlatRam) {
  std::string dir = TestData("vectors/sst-65816/v1");
  // One known file stands for the presence of the whole set.
  if (!testsupport::file_exists(dir + "/ea.n.first100.json.gz"))
    OUTSIDE_DATA_MISSING("single-step vectors not found under " << dir);
  CpuFixture f;
  static const char *kHex = "0123456789abcdef";
  int files = 0, cases = 0, excluded = 0;
  std::string cycleReport;
  // The second pass reads and writes every page directly, as the bridge lets
  // the interpreter read ROM and WRAM and write WRAM: the same results
  // without the callbacks.
  std::vector<uint64_t> pages(4096);
  // 4096 pages of 4 KiB (p << 12) cover the 2^24-byte RAM; for example, page 0x7E1 starts at
  // offset 0x7E1000.
  for (uint32_t p = 0; p < 4096; p++) pages[p] = interp816_direct_page(f.bus.ram.data() + (p << 12), 8);
  uint8_t last_value = 0;
  uint32_t last_addr = 0;
  // These point at locals of this test, so they stay valid through both passes.
  f.cpu->direct_value = &last_value;
  f.cpu->direct_addr = &last_addr;
  for (int direct = 0; direct < 2; direct++) {
    SCOPED_TRACE(direct ? "direct reads and writes" : "bus callbacks");
    // Reads and writes use the same table, so direct writes land in the same RAM the comparison
    // reads.
    f.cpu->direct_pages = direct ? pages.data() : nullptr;
    f.cpu->direct_write_pages = direct ? pages.data() : nullptr;
    for (int op = 0; op < 256; op++) {
      for (const char *mode : {"e", "n"}) {
        // For example, op 0x9A with mode "e" gives "9a.e", which matches an exclusion entry.
        std::string tag = std::string(1, kHex[op >> 4]) + kHex[op & 15] + "." + mode;
        std::string path = dir + "/" + tag + ".first100.json.gz";
        // Opcodes without a file for this mode are skipped without comment.
        if (!testsupport::file_exists(path)) continue;
        std::string text = ReadGzip(path);
        JsonParser jp{text.data(), text.data() + text.size()};
        Json all = jp.parse();
        ASSERT_TRUE(jp.ok && all.kind == Json::Array && !all.items.empty()) << "cannot read " << path;
        files += !direct;
        const char *rule = ExcludedRule(tag);
        int cycleAgree = 0;
        std::map<int, int> cycleMismatch;  // interpreter - bus cycles -> count
        for (const Json &c : all.items) {
          const Json &in = c["initial"];
          const Json &out = c["final"];
          // Reset RAM first; load() then sets every register, so nothing from the previous case
          // remains.
          f.bus.clear();
          // Each RAM entry is an [address, value] pair.
          for (const Json &r : in["ram"].items) f.bus.poke(static_cast<uint32_t>(r.items[0].i()), static_cast<uint8_t>(r.items[1].i()));
          int e = static_cast<int>(in["e"].i());
          // For example, e=1 with s=$23FC loads S=$01FC.
          uint16_t s = static_cast<uint16_t>(in["s"].i());
          // An emulation-mode chip always holds S in page 1.
          if (e) s = static_cast<uint16_t>(0x100 | (s & 0xFF));
          f.load(static_cast<uint16_t>(in["pc"].i()), s, static_cast<uint8_t>(in["p"].i()),
                 static_cast<uint16_t>(in["a"].i()), static_cast<uint16_t>(in["x"].i()),
                 static_cast<uint16_t>(in["y"].i()), static_cast<uint8_t>(in["dbr"].i()),
                 static_cast<uint16_t>(in["d"].i()), static_cast<uint8_t>(in["pbr"].i()), e);
          // The returned cycle count is compared with the number of bus-cycle entries in the case.
          // A disagreement is only tallied for the report and never fails the test.
          int cyc = interp816_runOpcode(f.cpu);
          int busCycles = static_cast<int>(c["cycles"].items.size());
          if (cyc == busCycles) cycleAgree++;
          else cycleMismatch[cyc - busCycles]++;
          Interp816 *cpu = f.cpu;
          // P is compared as the packed byte from interp816_getFlags; E, PB and DB are included.
          bool same = cpu->PC == out["pc"].i() && cpu->S == out["s"].i() && interp816_getFlags(cpu) == out["p"].i() &&
                      cpu->A == out["a"].i() && cpu->X == out["x"].i() && cpu->Y == out["y"].i() &&
                      cpu->DB == out["dbr"].i() && cpu->D == out["d"].i() && cpu->PB == out["pbr"].i() &&
                      cpu->E == out["e"].i();
          // Only addresses listed in the final state are checked here.
          for (const Json &r : out["ram"].items)
            same = same && f.bus.ram[static_cast<uint32_t>(r.items[0].i())] == r.items[1].i();
          cases += !direct;
          // Excluded files still run and are compared, but a difference only adds to the excluded
          // count.
          if (rule) {
            if (!same) excluded += !direct;
            continue;
          }
          EXPECT_TRUE(same) << c["name"].str << ": PC=" << cpu->PC << " S=" << cpu->S << " P=" << int(interp816_getFlags(cpu))
                            << " A=" << cpu->A << " X=" << cpu->X << " Y=" << cpu->Y << " DB=" << int(cpu->DB)
                            << " D=" << cpu->D << " PB=" << int(cpu->PB) << " E=" << int(cpu->E);
        }
        // The report is built once, from the callback pass.
        if (direct) continue;
        char line[160];
        snprintf(line, sizeof(line), "  %s cycles agree %3d/%zu", tag.c_str(), cycleAgree, all.items.size());
        cycleReport += line;
        for (const auto &m : cycleMismatch) {
          // "%+d" always prints the sign, for example "  [-1: 3]".
          snprintf(line, sizeof(line), "  [%+d: %d]", m.first, m.second);
          cycleReport += line;
        }
        if (rule) cycleReport += std::string("  (excluded: ") + rule + ")";
        cycleReport += "\n";
      }
    }
  }
  // At least one vector file must have been found.
  EXPECT_GT(files, 0);
  printf("[sst-65816] %d files, %d cases, %d differ under declared exclusions\n%s", files, cases, excluded,
         cycleReport.c_str());
}

// ---------------------------------------------------------------------------
// Addressing-mode cases: a small assembler for the listed instruction texts.

// Mnemonic and operand class per opcode. Classes: imp acc imm (#, any width)
// mov dp dpx dpy idp idx idy idl ily sr isy abs abx aby abl alx ind iax ial rel rll.
const char *const kOps[256] = {
    "brk imp", "ora idx", "cop imm", "ora sr",  "tsb dp",  "ora dp",  "asl dp",  "ora idl",  // 00
    "php imp", "ora imm", "asl acc", "phd imp", "tsb abs", "ora abs", "asl abs", "ora abl",
    "bpl rel", "ora idy", "ora idp", "ora isy", "trb dp",  "ora dpx", "asl dpx", "ora ily",  // 10
    "clc imp", "ora aby", "inc acc", "tcs imp", "trb abs", "ora abx", "asl abx", "ora alx",
    "jsr abs", "and idx", "jsl abl", "and sr",  "bit dp",  "and dp",  "rol dp",  "and idl",  // 20
    "plp imp", "and imm", "rol acc", "pld imp", "bit abs", "and abs", "rol abs", "and abl",
    "bmi rel", "and idy", "and idp", "and isy", "bit dpx", "and dpx", "rol dpx", "and ily",  // 30
    "sec imp", "and aby", "dec acc", "tsc imp", "bit abx", "and abx", "rol abx", "and alx",
    "rti imp", "eor idx", "wdm imm", "eor sr",  "mvp mov", "eor dp",  "lsr dp",  "eor idl",  // 40
    "pha imp", "eor imm", "lsr acc", "phk imp", "jmp abs", "eor abs", "lsr abs", "eor abl",
    "bvc rel", "eor idy", "eor idp", "eor isy", "mvn mov", "eor dpx", "lsr dpx", "eor ily",  // 50
    "cli imp", "eor aby", "phy imp", "tcd imp", "jml abl", "eor abx", "lsr abx", "eor alx",
    "rts imp", "adc idx", "per rll", "adc sr",  "stz dp",  "adc dp",  "ror dp",  "adc idl",  // 60
    "pla imp", "adc imm", "ror acc", "rtl imp", "jmp ind", "adc abs", "ror abs", "adc abl",
    "bvs rel", "adc idy", "adc idp", "adc isy", "stz dpx", "adc dpx", "ror dpx", "adc ily",  // 70
    "sei imp", "adc aby", "ply imp", "tdc imp", "jmp iax", "adc abx", "ror abx", "adc alx",
    "bra rel", "sta idx", "brl rll", "sta sr",  "sty dp",  "sta dp",  "stx dp",  "sta idl",  // 80
    "dey imp", "bit imm", "txa imp", "phb imp", "sty abs", "sta abs", "stx abs", "sta abl",
    "bcc rel", "sta idy", "sta idp", "sta isy", "sty dpx", "sta dpx", "stx dpy", "sta ily",  // 90
    "tya imp", "sta aby", "txs imp", "txy imp", "stz abs", "sta abx", "stz abx", "sta alx",
    "ldy imm", "lda idx", "ldx imm", "lda sr",  "ldy dp",  "lda dp",  "ldx dp",  "lda idl",  // A0
    "tay imp", "lda imm", "tax imp", "plb imp", "ldy abs", "lda abs", "ldx abs", "lda abl",
    "bcs rel", "lda idy", "lda idp", "lda isy", "ldy dpx", "lda dpx", "ldx dpy", "lda ily",  // B0
    "clv imp", "lda aby", "tsx imp", "tyx imp", "ldy abx", "lda abx", "ldx aby", "lda alx",
    "cpy imm", "cmp idx", "rep imm", "cmp sr",  "cpy dp",  "cmp dp",  "dec dp",  "cmp idl",  // C0
    "iny imp", "cmp imm", "dex imp", "wai imp", "cpy abs", "cmp abs", "dec abs", "cmp abl",
    "bne rel", "cmp idy", "cmp idp", "cmp isy", "pei idp", "cmp dpx", "dec dpx", "cmp ily",  // D0
    "cld imp", "cmp aby", "phx imp", "stp imp", "jml ial", "cmp abx", "dec abx", "cmp alx",
    "cpx imm", "sbc idx", "sep imm", "sbc sr",  "cpx dp",  "sbc dp",  "inc dp",  "sbc idl",  // E0
    "inx imp", "sbc imm", "nop imp", "xba imp", "cpx abs", "sbc abs", "inc abs", "sbc abl",
    "beq rel", "sbc idy", "sbc idp", "sbc isy", "pea abs", "sbc dpx", "inc dpx", "sbc ily",  // F0
    "sed imp", "sbc aby", "plx imp", "xce imp", "jsr iax", "sbc abx", "inc abx", "sbc alx",
};

// Returns the operand class of an instruction text and its operand values.
std::string OperandClass(const std::string &operand, std::vector<uint32_t> *values, int *width) {
  // Each $hex run becomes B, W or L by its digit count, other characters are lowercased, and
  // spaces are dropped. For example, "($12,X)" becomes "(B,x)", which maps to idx, and "$1234,y"
  // becomes "W,y", which maps to aby.
  std::string shape;
  values->clear();
  *width = 0;
  for (size_t i = 0; i < operand.size();) {
    if (operand[i] == '$') {
      size_t j = i + 1;
      while (j < operand.size() && isxdigit(static_cast<unsigned char>(operand[j]))) j++;
      values->push_back(static_cast<uint32_t>(strtoul(operand.substr(i + 1, j - i - 1).c_str(), nullptr, 16)));
      int digits = static_cast<int>(j - i - 1);
      *width = digits <= 2 ? 1 : digits <= 4 ? 2 : 3;
      shape += *width == 1 ? "B" : *width == 2 ? "W" : "L";
      i = j;
    } else if (operand[i] == ' ') {
      i++;
    } else {
      shape += static_cast<char>(tolower(static_cast<unsigned char>(operand[i])));
      i++;
    }
  }
  // Both "#B" and "#W" map to imm, so an immediate's length follows the digits written, not the M
  // or X flags. The classes rel and rll have no shape here.
  static const std::map<std::string, std::string> kShapes = {
      {"", "imp"},       {"a", "acc"},      {"#B", "imm"},     {"#W", "imm"},     {"#B,#B", "mov"},
      {"B", "dp"},       {"B,x", "dpx"},    {"B,y", "dpy"},    {"(B)", "idp"},    {"(B,x)", "idx"},
      {"(B),y", "idy"},  {"[B]", "idl"},    {"[B],y", "ily"},  {"B,s", "sr"},     {"(B,s),y", "isy"},
      {"W", "abs"},      {"W,x", "abx"},    {"W,y", "aby"},    {"L", "abl"},      {"L,x", "alx"},
      {"(W)", "ind"},    {"(W,x)", "iax"},  {"[W]", "ial"},
  };
  auto it = kShapes.find(shape);
  // "?" tells Assemble that the text was not understood.
  return it == kShapes.end() ? "?" : it->second;
}

// Assembles one instruction; false when the text is not understood.
bool Assemble(const std::string &text, std::vector<uint8_t> *bytes) {
  // Drops anything after ';' and the trailing spaces.
  std::string t = text.substr(0, text.find(';'));
  while (!t.empty() && isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  std::string mnem;
  size_t i = 0;
  while (i < t.size() && !isspace(static_cast<unsigned char>(t[i]))) mnem += static_cast<char>(tolower(static_cast<unsigned char>(t[i++])));
  std::vector<uint32_t> vals;
  int width;
  std::string cls = OperandClass(t.substr(i), &vals, &width);
  if (cls == "?") return false;
  if (mnem == "wdm") cls = "imm";  // its signature byte is written like a direct-page operand
  // Takes the first opcode whose kOps mnemonic and class both match. For example, "lda $12,x"
  // gives class dpx, which is opcode 0xB5, and the bytes are B5 12.
  for (int op = 0; op < 256; op++) {
    std::string entry = kOps[op];
    std::string m = entry.substr(0, 3);
    std::string mode = entry.substr(4);
    // Both parts must match, since one mnemonic appears under many classes.
    bool match = m == mnem && mode == cls;
    if (!match) continue;
    bytes->clear();
    bytes->push_back(static_cast<uint8_t>(op));
    if (cls == "mov") {
      // Written "mvn source, destination"; encoded destination first.
      bytes->push_back(static_cast<uint8_t>(vals[1]));
      bytes->push_back(static_cast<uint8_t>(vals[0]));
    } else if (!vals.empty()) {
      // Little-endian, width bytes of the first value; for example, "lda $123456" becomes AF 56 34
      // 12.
      for (int b = 0; b < width; b++) bytes->push_back(static_cast<uint8_t>(vals[0] >> (8 * b)));
    }
    return true;
  }
  return false;
}

// Register values by name, and memory bytes in the order they were listed.
struct RegSet {
  std::map<std::string, uint32_t> regs;
  std::vector<std::pair<uint32_t, uint8_t>> mem;
};

// Reads space-separated tokens: NAME=$hex or NAME=hex for registers (a token starting with an
// uppercase letter) and ($addr)=$vv for bytes. Other characters are skipped. For example, "A=$1234
// E=0 ($7effff)=$ea" gives A=0x1234, E=0 and the byte 0xEA at 0x7EFFFF.
RegSet ParseRegs(const std::string &line) {
  RegSet r;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '(') {
      // ($bank:addr)=$vv written as ($7effff)=$ea
      size_t close = line.find(')', i);
      // i + 2 skips "($".
      uint32_t adr = static_cast<uint32_t>(strtoul(line.substr(i + 2, close - i - 2).c_str(), nullptr, 16));
      size_t eq = line.find('=', close);
      // eq + 2 skips "=$".
      uint32_t v = static_cast<uint32_t>(strtoul(line.substr(eq + 2).c_str(), nullptr, 16));
      r.mem.emplace_back(adr, static_cast<uint8_t>(v));
      i = line.find(' ', eq);
      if (i == std::string::npos) break;
    } else if (isupper(static_cast<unsigned char>(line[i]))) {
      size_t eq = line.find('=', i);
      std::string name = line.substr(i, eq - i);
      size_t v = eq + 1;
      // The '$' before a register value is optional.
      if (line[v] == '$') v++;
      r.regs[name] = static_cast<uint32_t>(strtoul(line.substr(v).c_str(), nullptr, 16));
      // Parsing resumes at the next space; when none is left, the line is done.
      i = line.find(' ', eq);
      if (i == std::string::npos) break;
    } else {
      i++;
    }
  }
  return r;
}

// Reads blocks made of a "Test ...: <instruction>" line, an input line and an output line. It
// assembles the instruction at $8000 in a free bank and runs it until PC leaves $8000. It then
// compares registers and listed bytes and checks that each write hits a listed byte.
TEST(Interp816Vectors, AddressingModeCasesMatch) {
  std::string path = TestData("vectors/cputest/tests-basic.txt");
  FILE *fp = fopen(path.c_str(), "r");
  if (!fp) OUTSIDE_DATA_MISSING("addressing-mode cases not found at " << path);
  std::vector<std::string> lines;
  char buf[1024];
  while (fgets(buf, sizeof(buf), fp)) {
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  fclose(fp);

  CpuFixture f;
  int run = 0, skipped = 0;
  for (size_t li = 0; li < lines.size(); li++) {
    // Only lines that start with "Test " open a case.
    if (lines[li].rfind("Test ", 0) != 0) continue;
    std::string title = lines[li];
    // The instruction text follows ": ".
    std::string text = title.substr(title.find(':') + 2);
    ASSERT_LT(li + 2, lines.size());
    std::string inLine = lines[li + 1].substr(lines[li + 1].find(':') + 1);
    std::string outLine = lines[li + 2].substr(lines[li + 2].find(':') + 1);
    // A fourth line that mentions additional initialization marks a case whose set-up is not fully
    // on the input line.
    bool extra = li + 3 < lines.size() && lines[li + 3].find("Additional initialization") != std::string::npos;
    if (extra) {
      // The line does not carry the whole set-up (PC, vectors, stack contents).
      skipped++;
      continue;
    }
    std::vector<uint8_t> code;
    ASSERT_TRUE(Assemble(text, &code)) << title;
    RegSet in = ParseRegs(inLine);
    RegSet out = ParseRegs(outLine);

    // Put the instruction in a bank that no listed byte uses.
    std::set<uint32_t> banks;
    for (auto &m : in.mem) banks.insert(m.first >> 16);
    for (auto &m : out.mem) banks.insert(m.first >> 16);
    // Starts at bank $20 and steps up past any bank the case lists; if $20 is listed, the code
    // goes to $21.
    uint8_t pb = 0x20;
    while (banks.count(pb)) pb++;

    f.bus.clear();
    for (auto &m : in.mem) f.bus.poke(m.first, m.second);
    // The (dp,X) cases keep their pointer in the test program's ROM at
    // $00:FFA0 and list only the data it points at.
    bool bank0Listed = false;
    for (auto &m : in.mem) bank0Listed = bank0Listed || (m.first >> 16) == 0;
    // Applies only to the idx class when no bank-0 byte is listed and at least one byte is. The
    // pointer is the low 16 bits of the first listed address.
    if (std::string(kOps[code[0]]).substr(4) == "idx" && !bank0Listed && !in.mem.empty()) {
      f.bus.poke(0xFFA0, static_cast<uint8_t>(in.mem[0].first));
      f.bus.poke(0xFFA1, static_cast<uint8_t>(in.mem[0].first >> 8));
    }
    for (size_t b = 0; b < code.size(); b++) f.bus.poke(static_cast<uint32_t>(pb) << 16 | (0x8000 + b), code[b]);
    // This default also serves as the expected S when the output line lists none.
    uint16_t s0 = in.regs.count("S") ? in.regs["S"] : 0x01EF;
    // A register missing from the line reads as 0 through map operator[], so a missing E loads
    // native mode.
    f.load(0x8000, s0, static_cast<uint8_t>(in.regs["P"]), in.regs["A"], in.regs["X"], in.regs["Y"],
           static_cast<uint8_t>(in.regs["DBR"]), static_cast<uint16_t>(in.regs["D"]), pb, in.regs["E"]);
    // Block moves repeat until the count runs out.
    int steps = 0;
    // Runs at least one opcode. It repeats while PC is back at $8000 in the same bank, and the
    // step cap bounds a case that keeps returning there.
    do {
      interp816_runOpcode(f.cpu);
      steps++;
    } while (f.cpu->PC == 0x8000 && f.cpu->PB == pb && steps < 0x20000);
    run++;

    Interp816 *cpu = f.cpu;
    std::string got;
    char tmp[200];
    snprintf(tmp, sizeof(tmp), "A=%04X X=%04X Y=%04X P=%02X E=%d S=%04X DBR=%02X D=%04X", cpu->A, cpu->X, cpu->Y,
             interp816_getFlags(cpu), cpu->E, cpu->S, cpu->DB, cpu->D);
    got = tmp;
    EXPECT_EQ(cpu->A, out.regs["A"]) << title << "\n  got " << got;
    EXPECT_EQ(cpu->X, out.regs["X"]) << title << "\n  got " << got;
    EXPECT_EQ(cpu->Y, out.regs["Y"]) << title << "\n  got " << got;
    EXPECT_EQ(interp816_getFlags(cpu), out.regs["P"]) << title << "\n  got " << got;
    EXPECT_EQ(cpu->E, out.regs["E"]) << title << "\n  got " << got;
    // Falls back to s0 when the output does not list S.
    EXPECT_EQ(cpu->S, out.regs.count("S") ? out.regs["S"] : s0) << title << "\n  got " << got;
    // DBR and D are checked only when listed, whereas A, X, Y, P and E are compared against 0 when
    // missing.
    if (out.regs.count("DBR")) {
      EXPECT_EQ(cpu->DB, out.regs["DBR"]) << title << "\n  got " << got;
    }
    if (out.regs.count("D")) {
      EXPECT_EQ(cpu->D, out.regs["D"]) << title << "\n  got " << got;
    }
    // Collects the expected byte addresses for the stray-write check below.
    std::set<uint32_t> listed;
    for (auto &m : out.mem) {
      listed.insert(m.first);
      EXPECT_EQ(f.bus.ram[m.first], m.second) << title << " byte $" << std::hex << m.first;
    }
    // Every write must land on a byte the case lists (block moves list only
    // the edges of what they copy).
    bool move = code[0] == 0x44 || code[0] == 0x54;
    // The log holds every access since clear(); entries with value -1 are reads and are ignored
    // here.
    for (const Access &a : f.bus.log) {
      if (a.value >= 0 && !move) {
        EXPECT_TRUE(listed.count(a.adr)) << title << " stray write to $" << std::hex << a.adr;
      }
    }
  }
  // More than 1000 cases must actually run.
  EXPECT_GT(run, 1000);
  printf("[cputest] %d cases run, %d need set-up the text does not give (skipped)\n", run, skipped);
}

}  // namespace
