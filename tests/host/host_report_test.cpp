/*
 * Tests the host's crash and run reports: the breadcrumb ring, JSON escaping and the report dump,
 * the crash-path formatter, and the post-mortem dump of guest state. Breadcrumbs go into a
 * process-wide ring of kHostReportRingSize notes that also keeps a running write index.
 * host_report_copy_notes returns the kept notes oldest first. Each ring test calls
 * host_report_reset_for_tests first because the ring is shared. JSON output is written through a
 * ReportWriter and checked by a short Python script.
 */
#include <cstring>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/host_api.h"
#include "host/host_crash.h"
#include "host/host_report.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/recomp_stack.h"
#include "host/process_test_util.h"
#include "host/report_writer.h"

using namespace proctest;

namespace {

// The write index counts all 200 notes. The ring keeps the newest 160, so the oldest kept is note
// 200 - 160 + 1 = 41. Times never go backwards.
TEST(HostReportRing, KeepsTheNewest160NotesInOrder) {
  host_report_reset_for_tests();
  for (int i = 1; i <= 200; i++)
    host_report_breadcrumb("note %d", i);
  EXPECT_EQ(host_report_write_index(), 200u);
  HostReportNote notes[kHostReportRingSize];
  ASSERT_EQ(host_report_copy_notes(notes, kHostReportRingSize), 160u);
  EXPECT_STREQ(notes[0].text, "note 41");
  EXPECT_STREQ(notes[159].text, "note 200");
  for (uint32_t i = 1; i < 160; i++)
    EXPECT_LE(notes[i - 1].t_ms, notes[i].t_ms);
}

TEST(HostReportRing, FewerNotesThanTheRingAreAllKept) {
  host_report_reset_for_tests();
  host_report_breadcrumb("only %s", "one");
  HostReportNote notes[4];
  ASSERT_EQ(host_report_copy_notes(notes, 4), 1u);
  EXPECT_STREQ(notes[0].text, "only one");
  EXPECT_EQ(notes[0].t_ms, 0u);  // the first note sets the time base
}

// The note is also echoed to stderr with a relative time prefix. The stored copy and the printed
// copy both stop after 191 characters.
TEST(HostReportRing, LongNotesAreCutTo191Characters) {
  host_report_reset_for_tests();
  std::string long_note(300, 'x');
  testing::internal::CaptureStderr();
  host_report_breadcrumb("%s", long_note.c_str());
  std::string printed = testing::internal::GetCapturedStderr();
  HostReportNote note;
  ASSERT_EQ(host_report_copy_notes(&note, 1), 1u);
  EXPECT_EQ(strlen(note.text), 191u);
  EXPECT_EQ(printed, "[host +0.000s] " + std::string(191, 'x') + "\n");
}

// Four threads each add 50 notes, and the write index must count all 4 × 50 = 200 of them. Every
// copied slot must start with the text the threads wrote.
TEST(HostReportRing, NotesFromManyThreadsAreAllCounted) {
  host_report_reset_for_tests();
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; i++)
        host_report_breadcrumb("thread %d note %d", t, i);
    });
  for (auto &th : threads)
    th.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host_report_write_index(), 200u);
  HostReportNote notes[kHostReportRingSize];
  uint32_t n = host_report_copy_notes(notes, kHostReportRingSize);
  for (uint32_t i = 0; i < n; i++)
    EXPECT_EQ(strncmp(notes[i].text, "thread ", 7), 0) << notes[i].text;
}

TEST(HostReportJson, EscapesTextAsTheReportsDo) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"tab\there", "tab\\there"},
      {"line\nend\r", "line\\nend\\r"},
      {"quote \" and \\ slash", "quote \\\" and \\\\ slash"},
      {"bell\x07", "bell\\u0007"},
      {"\x1f", "\\u001f"},
      {"utf8 \xC3\xA9", "utf8 \xC3\xA9"},
  };
  for (const Case &c : cases) {
    char out[64];
    json_escape_into(out, sizeof(out), c.in);
    EXPECT_STREQ(out, c.out) << c.in;
  }
  // A long text stops before an escape could come within 6 bytes of the end.
  char small[16];
  // Each quote escapes to 2 bytes. Because 6 bytes must stay free at the end, at most 10 bytes fit
  // in 16, which is five quotes. An even count shows that no escape was cut in half.
  size_t n = json_escape_into(small, sizeof(small), "\"\"\"\"\"\"\"\"\"\"");
  EXPECT_LE(n + 6, sizeof(small));
  EXPECT_EQ(n % 2, 0u);
}

// The dump is placed between an opening brace and a final member, so json.load succeeds only if
// each member it writes ends with a comma. The fatal message is also kept as a breadcrumb with a
// FATAL: prefix, which makes the write index 2.
TEST(HostReportJson, BreadcrumbsAndFatalMembersAreValidJson) {
  host_report_reset_for_tests();
  testing::internal::CaptureStderr();
  host_report_breadcrumb("with \"quotes\" and \\");
  host_report_fatal("boom\n");
  testing::internal::GetCapturedStderr();
  TempDir dir;
  std::string path = dir / "part.json";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  char buf[512];
  // The writer buffers into buf and writes to the file descriptor. rw_flush must run before
  // fclose, or the buffered tail is lost.
  ReportWriter w = report_writer_make(fileno(f), buf, sizeof(buf));
  rw_put(&w, "{\n");
  host_report_dump_json(&w);
  rw_put(&w, "  \"end\": 1\n}\n");
  rw_flush(&w);
  fclose(f);
  std::string err;
  EXPECT_TRUE(python_ok(R"PY(
import json, sys
r = json.load(open(sys.argv[1]))
ev = r["breadcrumbs"]["events"]
assert [e["msg"] for e in ev] == ['with "quotes" and \\', "FATAL: boom\n"], ev
assert r["breadcrumbs"]["write_idx"] == 2
assert r["fatal"] == "boom\n"
for k in ("build", "os", "sdl", "modules"):
    assert k in r, k
)PY",
                        path, &err))
      << err << read_file(path);
  host_report_reset_for_tests();
}

// safe_format must handle these conversions on the crash path: signed and unsigned widths up to
// the largest unsigned long long, zero-padded hex, and %p as 16 hex digits without a prefix. A
// null string prints as (null), and a 6-byte buffer keeps 5 characters plus the terminator.
TEST(HostReportFormat, SafeFormatCoversTheCrashPathConversions) {
  struct Case {
    std::string got, want;
  };
  char b[7][96];
  safe_format(b[0], 96, "%d|%u|%ld|%llu", -42, 42u, -7L, 18446744073709551615ull);
  safe_format(b[1], 96, "%04X %02X %08lX", 0xABu, 0x5u, 0xC0000005ul);
  safe_format(b[2], 96, "%p", (void *)0x1234);
  safe_format(b[3], 96, "[%s] %c %%", "txt", 'z');
  safe_format(b[4], 96, "%u.%03us", 2u, 5u);
  safe_format(b[5], 96, "%s", (const char *)nullptr);
  safe_format(b[6], 6, "%s", "truncated");
  const Case cases[] = {
      {b[0], "-42|42|-7|18446744073709551615"},
      {b[1], "00AB 05 C0000005"},
      {b[2], "0000000000001234"},
      {b[3], "[txt] z %"},
      {b[4], "2.005s"},
      {b[5], "(null)"},
      {b[6], "trunc"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want);
}

}  // namespace

namespace {

TEST(PostMortem, GuestStateWindowsAndTheRecompStack) {
  TempDir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
  // The report is written as last_run_report.json in the working folder, so the test moves into a
  // temporary folder.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  CpuState saved_cpu = g_cpu;
  // A whole record of its own: an earlier test's machine leaves its last
  // registers in the CPU record, and the line below names every one.
  g_cpu = CpuState{};
  g_cpu.A = 0x1234;
  g_cpu.X = 0xBEEF;
  g_cpu.DB = 0x7E;
  g_cpu.P = 0x30;
  g_cpu.m_flag = 1;
  g_cpu.emulation = 0;
  // WRAM 0x100 to 0x10F appears in the report as GameMode_0100. Offset 0x18000 is 7F:8000 when
  // counted from 7E:0000, which is why it appears as init_sig_7F8000.
  for (int i = 0; i < 16; i++)
    g_ram[0x100 + i] = (uint8_t)(200 + i);
  g_ram[0x18000] = 0x5A;
  uint32_t saved_top = g_recomp_stack_top;
  const char *saved_names[kRecompStackLevels];
  memcpy(saved_names, g_recomp_stack, sizeof(saved_names));
  // These strings are static so the pointers stored in g_recomp_stack stay valid for the whole
  // dump.
  static std::string names[kRecompStackLevels];
  for (int i = 0; i < kRecompStackLevels; i++) {
    names[i] = "fn_" + std::to_string(i);
    g_recomp_stack[i] = names[i].c_str();
  }
  // A null entry is written as "?". Frames are listed newest first, so level 5 lands at index 63 -
  // 5 = 58.
  g_recomp_stack[5] = nullptr;
  // A top of 70 is more than the 64 stored levels. The report gives the top as it is but lists
  // only 64 frames.
  g_recomp_stack_top = 70;

  testing::internal::CaptureStderr();
  dump_cpu_state();
  // Called with no crash details, the report's reason is "unknown".
  recomp_post_mortem_dump(nullptr, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  CpuState: A=1234 X=BEEF Y=0000 S=0000 D=0000 DB=7E PB=00 P=30 m=1 x=0 e=0\n"),
            std::string::npos)
      << err;
  std::string perr;
  EXPECT_TRUE(python_ok(R"PY(
import json, sys
r = json.load(open(sys.argv[1]))
assert r["reason"] == "unknown"
assert r["cpu"]["A"] == 0x1234 and r["cpu"]["X"] == 0xBEEF and r["cpu"]["DB"] == 0x7E and r["cpu"]["m_flag"] == 1
assert r["wram"]["GameMode_0100"] == list(range(200, 216)), r["wram"]["GameMode_0100"]
assert r["wram"]["init_sig_7F8000"][0] == 0x5A
rs = r["recomp_stack"]
assert rs["top"] == 70 and len(rs["frames"]) == 64, (rs["top"], len(rs["frames"]))
assert rs["frames"][0] == "fn_63" and rs["frames"][-1] == "fn_0" and rs["frames"][58] == "?", rs["frames"]
)PY",
                        dir / "last_run_report.json", &perr))
      << perr;
  // Not a crash and no fatal message: no preserved copy.
  EXPECT_TRUE(files_with_prefix(dir.path, "crash_report_").empty());

  // The stack, CPU record and working folder are restored so later tests start from their earlier
  // state.
  g_recomp_stack_top = saved_top;
  memcpy(g_recomp_stack, saved_names, sizeof(saved_names));
  g_cpu = saved_cpu;
  ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
