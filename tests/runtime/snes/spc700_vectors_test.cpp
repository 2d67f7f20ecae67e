// The SPC700 core against the outside single-step vectors: every opcode, on a
// flat 64 KiB RAM with no boot ROM and no I/O window, comparing registers,
// PSW, RAM and the cycle count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "runtime/snes/spc700.h"
#include "runtime/snes/spc700_json.h"
#include "support/outside_data.h"

namespace {

struct FlatRam {
  uint8_t mem[65536];
};
uint8_t flat_read(void *ctx, uint16_t adr) { return ((FlatRam *)ctx)->mem[adr]; }
void flat_write(void *ctx, uint16_t adr, uint8_t val) { ((FlatRam *)ctx)->mem[adr] = val; }

std::string vector_dir() { return std::string(CORVANE_TESTDATA_DIR) + "/vectors/sst-spc700/v1"; }

// Cases this core deliberately answers differently from the hardware, each
// with the behaviour it keeps instead.
const char *exclusion(uint8_t op, const JsonValue &init) {
  uint8_t x = init["x"].as_int(), y = init["y"].as_int();
  switch (op) {
    case 0x9e:
      // DIV is a plain integer division (A = quotient & $FF, V = quotient
      // >= 256); the chip's own algorithm gives other A and Y once the
      // quotient needs more than 9 bits (Y >= 2X), and for X = 0.
      if (x == 0 || y >= 2 * x) return "DIV as plain integer division";
      return nullptr;
    case 0xef:
    case 0xff:
      // Both stop the core for good at their base count of 3 cycles.
      return "SLEEP and STOP stop the core for good";
    default:
      return nullptr;
  }
}

struct Mismatch {
  std::string name, what;
};

void run_case(const JsonValue &c, Spc *spc, FlatRam *ram, std::vector<Mismatch> *bad) {
  const JsonValue &in = c["initial"], &out = c["final"];
  memset(ram->mem, 0, sizeof(ram->mem));
  for (const JsonValue &p : in["ram"].items) ram->mem[p.items[0].as_int()] = p.items[1].as_int();
  spc->pc = in["pc"].as_int();
  spc->a = in["a"].as_int();
  spc->x = in["x"].as_int();
  spc->y = in["y"].as_int();
  spc->sp = in["sp"].as_int();
  spc_setFlags(spc, in["psw"].as_int());
  spc->stopped = 0;
  int cycles = spc_runOpcode(spc);

  char buf[256];
  auto check = [&](const char *reg, long got, long want) {
    if (got != want) {
      snprintf(buf, sizeof(buf), "%s got %02lx want %02lx", reg, got, want);
      bad->push_back({c["name"].text, buf});
    }
  };
  check("pc", spc->pc, out["pc"].as_int());
  check("a", spc->a, out["a"].as_int());
  check("x", spc->x, out["x"].as_int());
  check("y", spc->y, out["y"].as_int());
  check("sp", spc->sp, out["sp"].as_int());
  check("psw", spc_getFlags(spc), out["psw"].as_int());
  check("cycles", cycles, (long)c["cycles"].items.size());
  for (const JsonValue &p : out["ram"].items) {
    long adr = p.items[0].as_int();
    snprintf(buf, sizeof(buf), "ram[%04lx]", adr);
    if (ram->mem[adr] != p.items[1].as_int()) check(buf, ram->mem[adr], p.items[1].as_int());
  }
}

TEST(Spc700Vectors, EveryOpcodeMatchesOutsideVectors) {
  struct stat sb;
  if (stat(vector_dir().c_str(), &sb) != 0) OUTSIDE_DATA_MISSING("SPC700 vectors not found at " << vector_dir());
  FlatRam *ram = new FlatRam();
  Spc *spc = spc_init(nullptr);
  spc_set_bus(spc, flat_read, flat_write, ram);
  int ran = 0, excluded = 0;
  for (int op = 0; op < 256; op++) {
    char file[64];
    snprintf(file, sizeof(file), "/%02x.first100.json.gz", op);
    JsonValue cases;
    ASSERT_TRUE(load_gzip_json(vector_dir() + file, &cases)) << file;
    std::vector<Mismatch> bad;
    for (const JsonValue &c : cases.items) {
      if (exclusion(op, c["initial"])) {
        excluded++;
        continue;
      }
      run_case(c, spc, ram, &bad);
      ran++;
    }
    EXPECT_TRUE(bad.empty()) << "opcode " << std::hex << op << ": " << bad.size()
                             << " mismatches, first " << bad[0].name << ": " << bad[0].what;
  }
  EXPECT_GT(ran, 25000);
  EXPECT_LT(excluded, 400);
  spc_free(spc);
  delete ram;
}

}  // namespace
