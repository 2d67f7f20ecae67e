// Listed pages against callbacks: the interpreter reading and writing listed
// pages itself must leave every observable as an owner that serves the same
// pages through its callbacks would see it (values, counts and costs, noted
// reads, the open-bus byte and bus address at every callback and after
// every instruction). Random programs run on both, with registers, stack
// and pointers pushed towards page edges and bank ends, where a word's two
// bytes lie on different pages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/cpu/interp816.h"

namespace {

// Every 4 KiB page of the 24-bit space mirrors one of four host pages; a
// fifth page past them catches a read or write that runs off a page.
// Neighbouring pages never mirror neighbouring host pages.
constexpr uint32_t kHostPages = 4;

enum Kind : uint8_t { kCallbacks, kNoWord, kListed, kNoted };

struct Layout {
  std::vector<uint8_t> kind = std::vector<uint8_t>(4096);
  std::vector<uint8_t> writable = std::vector<uint8_t>(4096);
  std::vector<uint8_t> cost = std::vector<uint8_t>(4096);
};

uint32_t host_page(uint32_t page) { return (page * 3) & (kHostPages - 1); }

struct Owner {
  const Layout *layout = nullptr;
  // The callback run: listed pages (and listed write pages, when the other
  // run stores into them itself) come through the callbacks.
  bool serve_reads = false, serve_writes = false;
  std::vector<uint8_t> mem = std::vector<uint8_t>((kHostPages + 1) << 12);
  std::vector<uint64_t> pages = std::vector<uint64_t>(4096);
  std::vector<uint64_t> write_pages = std::vector<uint64_t>(4096);
  uint8_t open_bus = 0;
  uint32_t bus_addr = 0;
  Interp816Notes notes{};
  uint32_t reads = 0, writes = 0;  // what the interpreter counts on listed pages
  uint64_t cost = 0;
  // Callbacks on unlisted pages: kind, address, value, and the open bus and
  // bus address the callback found.
  std::vector<std::array<uint32_t, 5>> log;

  uint8_t &at(uint32_t adr) { return mem[host_page((adr >> 12) & 0xFFF) << 12 | (adr & 0xFFF)]; }
  uint8_t kind(uint32_t adr) const { return layout->kind[(adr & 0xFFFFFF) >> 12]; }

  void build() {
    for (uint32_t p = 0; p < 4096; p++) {
      uint8_t *base = mem.data() + (host_page(p) << 12);
      uint64_t entry = interp816_direct_page(base, layout->cost[p]);
      switch (layout->kind[p]) {
        case kCallbacks: pages[p] = 0; break;
        case kNoWord: pages[p] = kInterp816PageNoWord; break;
        case kListed: pages[p] = entry; break;
        case kNoted: pages[p] = entry | kInterp816PageNoted; break;
      }
      write_pages[p] = layout->kind[p] >= kListed && layout->writable[p] ? entry : 0;
    }
  }

  // The bytes of unlisted pages depend on the open bus and bus address the
  // callback finds, so a stale or early one shows in the results.
  static uint8_t read(void *u, uint32_t adr) {
    Owner *o = static_cast<Owner *>(u);
    uint8_t k = o->kind(adr);
    if (k >= kListed) {
      EXPECT_TRUE(o->serve_reads) << "listed read through the callback at " << adr;
      uint8_t v = o->at(adr);
      o->reads++;
      o->cost += o->layout->cost[adr >> 12];
      o->open_bus = v;
      o->bus_addr = adr;
      if (k == kNoted) interp816_note_read(&o->notes, adr, v);
      return v;
    }
    uint8_t v = static_cast<uint8_t>(o->at(adr) ^ o->open_bus ^ o->bus_addr);
    o->log.push_back({1, adr, v, o->open_bus, o->bus_addr});
    o->open_bus = v;
    o->bus_addr = adr;
    return v;
  }
  static void write(void *u, uint32_t adr, uint8_t v) {
    Owner *o = static_cast<Owner *>(u);
    if (o->kind(adr) >= kListed && o->layout->writable[adr >> 12] && o->serve_writes) {
      o->at(adr) = v;
      o->writes++;
      o->cost += o->layout->cost[adr >> 12];
      o->open_bus = v;
      o->bus_addr = adr;
      return;
    }
    o->log.push_back({2, adr, v, o->open_bus, o->bus_addr});
    o->at(adr) = static_cast<uint8_t>(v ^ o->bus_addr);
    o->open_bus = v;
    o->bus_addr = adr;
  }
  // Words on unlisted pages: some taken whole, some declined.
  static bool readWord(void *u, uint32_t lo, uint32_t hi, uint16_t *out) {
    Owner *o = static_cast<Owner *>(u);
    if (o->kind(lo) != kCallbacks || (lo & 0x10)) return false;
    uint16_t v = static_cast<uint16_t>((o->at(lo) | o->at(hi) << 8) ^ o->open_bus);
    o->log.push_back({3, lo, v, o->open_bus, o->bus_addr});
    *out = v;
    o->open_bus = static_cast<uint8_t>(v >> 8);
    o->bus_addr = hi;
    return true;
  }
  static bool writeWord(void *u, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
    Owner *o = static_cast<Owner *>(u);
    if (o->kind(lo) != kCallbacks || (lo & 0x20)) return false;
    o->log.push_back({4u + rmw, lo, v, o->open_bus, o->bus_addr});
    o->at(lo) = static_cast<uint8_t>(v);
    o->at(hi) = static_cast<uint8_t>(v >> 8);
    o->open_bus = static_cast<uint8_t>(v >> 8);
    o->bus_addr = hi;
    return true;
  }
};

struct CpuRun {
  Owner owner;
  Interp816 *cpu;
  bool listed;
  CpuRun(const Layout *layout, bool listed_, bool listed_writes) : listed(listed_) {
    owner.layout = layout;
    owner.serve_reads = !listed;
    owner.serve_writes = !listed && listed_writes;
    owner.build();
    cpu = interp816_init(&owner, Owner::read, Owner::write);
    cpu->read_word = Owner::readWord;
    cpu->write_word = Owner::writeWord;
    interp816_set_brk_hook_enabled(cpu, 0);
    if (listed) {
      cpu->direct_pages = owner.pages.data();
      cpu->direct_write_pages = listed_writes ? owner.write_pages.data() : nullptr;
      cpu->notes = &owner.notes;
      cpu->direct_value = &owner.open_bus;
      cpu->direct_addr = &owner.bus_addr;
    }
  }
  ~CpuRun() { interp816_free(cpu); }
  uint32_t reads() const { return listed ? cpu->direct_reads : owner.reads; }
  uint32_t writes() const { return listed ? cpu->direct_writes : owner.writes; }
  uint64_t cost() const { return listed ? cpu->direct_cost : owner.cost; }
};

uint16_t edgy16(std::mt19937 &rng) {
  static const uint16_t kEdges[] = {0x0FFF, 0x0FFE, 0x1000, 0x1FFF, 0xFFFF, 0xFFFE, 0x7FFF, 0xEFFE, 0x01FF, 0x0100};
  return rng() % 3 ? kEdges[rng() % (sizeof(kEdges) / sizeof(kEdges[0]))] : static_cast<uint16_t>(rng());
}

void compare(const CpuRun &a, const CpuRun &b, int step, int program) {
  SCOPED_TRACE(::testing::Message() << "program " << program << " step " << step << " opcode " << int(a.cpu->opcode));
  const Interp816 &x = *a.cpu, &y = *b.cpu;
  ASSERT_EQ(x.opcode, y.opcode);
  ASSERT_EQ(x.cycles, y.cycles);
  ASSERT_EQ((std::array<int, 8>{x.A, x.X, x.Y, x.S, x.PC, x.D, x.PB, x.DB}),
            (std::array<int, 8>{y.A, y.X, y.Y, y.S, y.PC, y.D, y.PB, y.DB}));
  ASSERT_EQ(interp816_getFlags(a.cpu), interp816_getFlags(b.cpu));
  ASSERT_EQ(x.E, y.E);
  ASSERT_EQ(a.owner.open_bus, b.owner.open_bus);
  ASSERT_EQ(a.owner.bus_addr, b.owner.bus_addr);
  ASSERT_EQ(a.reads(), b.reads());
  ASSERT_EQ(a.writes(), b.writes());
  ASSERT_EQ(a.cost(), b.cost());
  ASSERT_EQ(a.owner.notes.reads, b.owner.notes.reads);
  ASSERT_EQ(a.owner.notes.changes, b.owner.notes.changes);
  ASSERT_EQ(0, memcmp(a.owner.notes.seen, b.owner.notes.seen, sizeof(a.owner.notes.seen)));
  ASSERT_EQ(a.owner.log, b.owner.log);
  ASSERT_TRUE(a.owner.mem == b.owner.mem);
}

TEST(Interp816DirectPages, RandomProgramsMatchTheCallbackOwner) {
  std::mt19937 rng(816);
  for (bool listed_writes : {true, false}) {
    SCOPED_TRACE(listed_writes ? "listed writes" : "writes through the callbacks");
    for (int program = 0; program < 300; program++) {
      Layout layout;
      for (uint32_t p = 0; p < 4096; p++) {
        uint32_t r = rng() % 20;
        layout.kind[p] = r < 5 ? kCallbacks : r < 8 ? kNoWord : r < 14 ? kListed : kNoted;
        layout.writable[p] = rng() % 3 != 0;
        layout.cost[p] = static_cast<uint8_t>(6 + 2 * (rng() % 3));
      }
      CpuRun a(&layout, true, listed_writes), b(&layout, false, listed_writes);
      // Operand bytes lean towards page ends so absolute and direct-page
      // addresses land on the edges.
      static const uint8_t kBytes[] = {0xFF, 0xFE, 0x0F, 0x1F, 0xEF, 0x00, 0x10};
      for (size_t i = 0; i < a.owner.mem.size(); i++)
        a.owner.mem[i] = rng() % 3 ? static_cast<uint8_t>(rng()) : kBytes[rng() % sizeof(kBytes)];
      b.owner.mem = a.owner.mem;
      uint32_t flags = rng();
      uint16_t regs[6] = {edgy16(rng), edgy16(rng), edgy16(rng), edgy16(rng), edgy16(rng), edgy16(rng)};
      uint8_t pb = static_cast<uint8_t>(rng()), db = static_cast<uint8_t>(rng());
      bool emulation = rng() % 4 == 0;
      for (CpuRun *r : {&a, &b}) {
        Interp816 *c = r->cpu;
        c->E = 0;
        interp816_setFlags(c, static_cast<uint8_t>(flags));
        c->A = regs[0];
        c->X = regs[1];
        c->Y = regs[2];
        c->S = regs[3];
        c->D = regs[4];
        c->PC = regs[5];
        c->PB = pb;
        c->DB = db;
        if (emulation) {
          c->E = 1;
          interp816_setFlags(c, interp816_getFlags(c));
        }
        r->owner.log.clear();
      }
      compare(a, b, -1, program);
      for (int step = 0; step < 64; step++) {
        int ca = interp816_runOpcode(a.cpu);
        int cb = interp816_runOpcode(b.cpu);
        ASSERT_EQ(ca, cb);
        compare(a, b, step, program);
        if (HasFatalFailure()) return;
        for (CpuRun *r : {&a, &b}) {
          r->cpu->waiting = r->cpu->stopped = 0;
          r->owner.log.clear();
        }
      }
    }
  }
}

}  // namespace
