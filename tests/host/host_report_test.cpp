#include <cstring>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/host_report.h"
#include "host/process_test_util.h"
#include "host/report_writer.h"

using namespace proctest;

namespace {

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
  size_t n = json_escape_into(small, sizeof(small), "\"\"\"\"\"\"\"\"\"\"");
  EXPECT_LE(n + 6, sizeof(small));
  EXPECT_EQ(n % 2, 0u);
}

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
