/*
 * Tests the audio trace recorder, which keeps its counters and rings in global state shared by
 * every call. Sample, consume, register-write and port hooks update the statistics. They also
 * append records to a general event ring, and port activity goes to a separate port ring as well.
 * The copy functions read entries by absolute index from the oldest one still retained. Retained
 * frames can be dumped as a WAV file, and the CORVANE_AUDIO_STATS variable sends a statistics
 * header and lines to stderr or to a named file. The last test checks that the PPU/DMA recorder
 * answers as disabled.
 */
#include "runtime/snes/traces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "python_oracle.h"
#include "support/outside_data.h"

namespace {

class AudioTrace : public ::testing::Test {
 protected:
  // The state is global, so each test starts and ends with a reset and with the statistics switch
  // cleared, which keeps other tests from seeing its output.
  void SetUp() override {
    unsetenv("CORVANE_AUDIO_STATS");
    audio_trace_reset();
  }
  void TearDown() override {
    audio_trace_reset();
    unsetenv("CORVANE_AUDIO_STATS");
  }
  // Frame i carries left = i and right = -i, truncated to 16 bits, at occupancy 100, so a dumped
  // frame shows which index it came from.
  static void produce(uint64_t n, int dropped = 0) {
    for (uint64_t i = 0; i < n; i++)
      audio_trace_on_sample((int16_t)i, (int16_t)-(int64_t)i, dropped, 100);
  }
};

TEST_F(AudioTrace, DropRunsAreOneEventPerRun) {
  produce(2);
  // These three dropped samples form one run that starts at sample 2, after the two produced ones.
  audio_trace_on_sample(10, -10, 1, 50);
  audio_trace_on_sample(300, 0, 1, 50);  // audible: beyond +-256
  audio_trace_on_sample(0, -257, 1, 50);  // audible
  produce(1);                            // closes the run
  audio_trace_on_sample(0, 0, 1, 40);    // a second run
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  // Dropped samples still count as produced: 2 + 3 + 1 + 1 = 7.
  EXPECT_EQ(st.samples_produced, 7u);
  EXPECT_EQ(st.samples_dropped, 4u);
  EXPECT_EQ(st.drop_runs, 2u);
  // Only the 300 and -257 samples exceed 256 in magnitude.
  EXPECT_EQ(st.dropped_audible, 2u);
  EXPECT_EQ(st.occupancy_hiwater, 100u);
  EXPECT_EQ(st.last_occupancy, 40u);
  AudioTraceEvent ev[8];
  uint64_t oldest = 99;
  // Starting at 99 shows that the oldest index is written.
  ASSERT_EQ(audio_trace_copy_events(0, 8, ev, &oldest), 2u);
  EXPECT_EQ(oldest, 0u);
  EXPECT_EQ(ev[0].kind, kAudioEvDropRun);
  // The first run holds 3 samples from sample 2; the second holds 1 sample from sample 6.
  EXPECT_EQ(ev[0].value, 3u);
  EXPECT_EQ(ev[0].sample, 2u);
  EXPECT_EQ(ev[1].value, 1u);
  EXPECT_EQ(ev[1].sample, 6u);
}

TEST_F(AudioTrace, ProducersConsumeAndRegisterWrites) {
  // With no consume recorded yet, the quantum is 534; after consumes of 800 and 300 it reads 800.
  EXPECT_EQ(audio_trace_consume_quantum(), 534u);
  // Producer 1 counts toward prod_cpu and producer 2 toward prod_audio; samples under producer 0
  // count toward neither.
  audio_trace_set_producer(1);
  produce(3);
  audio_trace_set_producer(2);
  produce(2);
  audio_trace_set_producer(0);
  // The consumed clock adds up 800 + 300 = 1100; the last argument sets the occupancy, which the
  // consume event stores as its value.
  audio_trace_on_consume(0, 800, 17);
  audio_trace_on_consume(0, 300, 9);
  // Only the nonzero write to 0x4C counts as a key-on.
  audio_trace_on_reg_write(0x4C, 0x01);
  audio_trace_on_reg_write(0x4C, 0x00);
  audio_trace_on_reg_write(0x5C, 0x01);
  EXPECT_EQ(audio_trace_consume_quantum(), 800u);
  uint64_t produced = 0, consumed = 0;
  audio_trace_sample_clocks(&produced, &consumed);
  // Null output pointers are accepted.
  audio_trace_sample_clocks(nullptr, nullptr);
  EXPECT_EQ(produced, 5u);
  EXPECT_EQ(consumed, 1100u);
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.samples_producer_cpu, 3u);
  EXPECT_EQ(st.samples_producer_audio, 2u);
  EXPECT_EQ(st.consume_calls, 2u);
  EXPECT_EQ(st.last_occupancy, 9u);
  EXPECT_EQ(st.dsp_reg_writes, 3u);
  EXPECT_EQ(st.key_on_writes, 1u);
  AudioTraceEvent ev[8];
  // Two consume events and three register writes make 5; samples without drops log nothing.
  ASSERT_EQ(audio_trace_copy_events(0, 8, ev, nullptr), 5u);
  EXPECT_EQ(ev[0].kind, kAudioEvConsume);
  EXPECT_EQ(ev[0].value, 17u);
  EXPECT_EQ(ev[2].kind, kAudioEvRegWrite);
  EXPECT_EQ(ev[2].port_or_reg, 0x4C);
  EXPECT_EQ(ev[2].byte_value, 1);
  EXPECT_EQ(ev[2].value, 0u);
}

// A fixed beam position lets each port event be checked for scanline and hclock.
void probe(uint16_t *line, uint16_t *hclock) {
  *line = 225;
  *hclock = 1100;
}

TEST_F(AudioTrace, PortEventsFollowFreshnessAndChanges) {
  audio_trace_set_beam_probe(probe);
  audio_trace_on_cpu_port_write(0, 0x11);   // logged
  audio_trace_on_cpu_port_apply(0, 0x11);   // logged, pending
  audio_trace_on_cpu_port_apply(0, 0x12);   // overwrite of an unread value
  audio_trace_on_spc_port_read(0, 0x12);    // fresh: logged
  audio_trace_on_spc_port_read(0, 0x12);    // same value, not fresh: silent
  audio_trace_on_cpu_port_apply(1, 0x00);   // zero is never pending
  audio_trace_on_cpu_port_apply(1, 0x05);   // no overwrite counted
  audio_trace_on_spc_port_write(2, 0xAA);   // logged
  audio_trace_on_spc_port_write(2, 0xAA);   // unchanged: counted, silent
  audio_trace_on_cpu_port_read(2, 0xAA);    // fresh for the CPU: logged
  audio_trace_on_cpu_port_read(2, 0xAA);    // silent
  audio_trace_on_cpu_port_read(2, 0xAB);    // changed: logged
  // The probe is cleared so that later tests do not call it.
  audio_trace_set_beam_probe(nullptr);
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.cpu_port_writes, 1u);
  EXPECT_EQ(st.port_overwrites[0], 1u);
  EXPECT_EQ(st.port_overwrites[1], 0u);
  EXPECT_EQ(st.spc_port_reads_new, 1u);
  // The unchanged SPC write is counted even though it is not logged.
  EXPECT_EQ(st.spc_port_writes, 2u);
  EXPECT_EQ(st.cpu_port_reads_new, 2u);
  // The nine kinds follow the logged calls in order; every apply is logged, while repeated
  // unchanged reads and writes are not.
  const uint8_t kinds[] = {4, 8, 8, 5, 8, 8, 6, 7, 7};
  AudioPortEvent pe[16];
  uint64_t oldest = 9, total = 0;
  ASSERT_EQ(audio_trace_copy_port_events(0, 16, pe, &oldest, &total), 9u);
  EXPECT_EQ(total, 9u);
  EXPECT_EQ(oldest, 0u);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(pe[i].kind, kinds[i]) << i;
    EXPECT_EQ(pe[i].scanline, 225) << i;
    EXPECT_EQ(pe[i].hclock, 1100) << i;
    EXPECT_EQ(pe[i].zero, 0) << i;
  }
  EXPECT_EQ(pe[8].value, 0xAB);
  // Port events go to the general ring as well.
  AudioTraceEvent ev[16];
  EXPECT_EQ(audio_trace_copy_events(0, 16, ev, nullptr), 9u);
}

TEST_F(AudioTrace, RingsKeepTheNewestEntries) {
  // 70000 samples log no events; the 20000 register writes overflow the event ring.
  produce(70000);
  for (int i = 0; i < 20000; i++) audio_trace_on_reg_write(0x00, (uint8_t)i);
  std::vector<AudioTraceEvent> ev(kAudioTraceEvents);
  uint64_t oldest = 0;
  uint32_t n = audio_trace_copy_events(0, kAudioTraceEvents, ev.data(), &oldest);
  // Indices count every event since the reset, so the oldest retained one is 20000 minus the ring
  // size.
  EXPECT_EQ(oldest, 20000u - kAudioTraceEvents);
  EXPECT_EQ(n, kAudioTraceEvents);
  // Each write's byte is its index truncated to 8 bits.
  EXPECT_EQ(ev[0].byte_value, (uint8_t)oldest);
  // A first index inside the retained range starts there; max bounds it.
  n = audio_trace_copy_events(19990, 100, ev.data(), nullptr);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(ev[0].byte_value, (uint8_t)19990);
  EXPECT_EQ(audio_trace_copy_events(0, 4, ev.data(), nullptr), 4u);
  // A first index past the newest entry gives nothing.
  EXPECT_EQ(audio_trace_copy_events(25000, 4, ev.data(), nullptr), 0u);
}

TEST_F(AudioTrace, WavDumpOpensInPythonWave) {
  if (!python_available()) PREREQUISITE_MISSING("python3 with the wave module not found");
  produce(70000);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string all = dir.file("all.wav"), part = dir.file("part.wav");
  uint64_t first = 1, count = 1;
  // A first frame of -1 and a count of 0 ask for every retained frame: the last 65536 of the
  // 70000.
  ASSERT_EQ(audio_trace_dump_wav(all.c_str(), -1, 0, &first, &count), 0);
  EXPECT_EQ(first, 70000u - 65536u);  // 4464: the oldest retained frame
  EXPECT_EQ(count, 65536u);
  ASSERT_EQ(audio_trace_dump_wav(part.c_str(), 100, 100, &first, &count), 0);
  EXPECT_EQ(first, 4464u);  // clamped up to the oldest
  EXPECT_EQ(count, 100u);
  FILE *f = fopen(part.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // 444 bytes = a 44-byte header + 100 frames × 4 bytes.
  EXPECT_EQ(ftell(f), 444);
  fclose(f);
  bool ok = false;
  std::string out = run_python(dir,
                               "import sys, wave, struct\n"
                               "for p in sys.argv[1:]:\n"
                               "    w = wave.open(p, 'rb')\n"
                               "    n = w.getnframes()\n"
                               "    d = w.readframes(n)\n"
                               "    l0, r0 = struct.unpack('<hh', d[:4])\n"
                               "    print(w.getframerate(), w.getnchannels(), w.getsampwidth(), n, l0, r0)\n",
                               "'" + all + "' '" + part + "'", &ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream in(out);
  // Both dumps start at frame 4464, so their first frame is 4464 on the left and -4464 on the
  // right.
  for (uint64_t want_first : {4464u, 4464u}) {
    int rate, ch, width;
    long frames, l0, r0;
    ASSERT_TRUE(in >> rate >> ch >> width >> frames >> l0 >> r0);
    // 32040 Hz, stereo, 16-bit samples.
    EXPECT_EQ(rate, 32040);
    EXPECT_EQ(ch, 2);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(l0, (int16_t)want_first);
    EXPECT_EQ(r0, (int16_t)-(int64_t)want_first);
    EXPECT_TRUE(frames == 65536 || frames == 100);
  }
}

TEST_F(AudioTrace, WavDumpFailures) {
  produce(10);
  uint64_t first = 5, count = 5;
  // A failed dump also zeroes both outputs.
  EXPECT_EQ(audio_trace_dump_wav(nullptr, -1, 0, &first, &count), -1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(audio_trace_dump_wav("", -1, 0, &first, &count), -1);
  TempDir dir;
  std::string bad = dir.file("no/such/folder.wav");
  count = 5;
  // A path into a folder that does not exist fails, and the count is zeroed.
  EXPECT_EQ(audio_trace_dump_wav(bad.c_str(), -1, 0, &first, &count), -1);
  EXPECT_EQ(count, 0u);
  // Nothing produced yet: an empty but valid file.
  audio_trace_reset();
  std::string empty = dir.file("empty.wav");
  EXPECT_EQ(audio_trace_dump_wav(empty.c_str(), 0, 0, &first, &count), 0);
  EXPECT_EQ(count, 0u);
  FILE *f = fopen(empty.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // A dump with nothing retained is only the 44-byte header.
  EXPECT_EQ(ftell(f), 44);
  fclose(f);
}

TEST_F(AudioTrace, StatisticsLineGoesToTheNamedFile) {
  TempDir dir;
  std::string path = dir.file("stats.txt");
  // Any value other than "1", "0" or empty is taken as a file path.
  setenv("CORVANE_AUDIO_STATS", path.c_str(), 1);
  produce(3);  // the first sample takes the first snapshot
  AudioTraceSnap snaps[4];
  uint64_t oldest = 7;
  ASSERT_EQ(audio_trace_copy_snaps(0, 4, snaps, &oldest), 1u);
  EXPECT_EQ(oldest, 0u);
  // The snapshot is taken on the first sample, after that sample has been counted.
  EXPECT_EQ(snaps[0].produced, 1u);  // counted before the snapshot
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line,
               "# ms produced consumed dropped dropped_audible drop_runs underflows "
               "consume_calls occupancy hiwater prod_cpu prod_audio missing_frames priming\n");
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  std::istringstream fields(line);
  std::vector<unsigned long long> v;
  unsigned long long x;
  while (fields >> x) v.push_back(x);
  // One number for each of the 14 header names; v[1] is produced and v[8] is occupancy.
  ASSERT_EQ(v.size(), 14u);
  EXPECT_EQ(v[1], 1u);    // produced, this sample included
  EXPECT_EQ(v[8], 100u);  // occupancy
  fclose(f);
}

TEST_F(AudioTrace, StatisticsSwitchValues) {
  struct Case {
    const char *value;
    bool to_stderr;
  };
  // Only "1" writes to stderr; "0", an empty value and an unset variable write nothing.
  const Case cases[] = {{"1", true}, {"0", false}, {"", false}, {nullptr, false}};
  for (const Case &c : cases) {
    // Each case needs a fresh state so that its first sample takes a new snapshot.
    audio_trace_reset();
    if (c.value) setenv("CORVANE_AUDIO_STATS", c.value, 1);
    else unsetenv("CORVANE_AUDIO_STATS");
    ::testing::internal::CaptureStderr();
    produce(2);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("# ms produced consumed", 0) == 0, c.to_stderr)
        << (c.value ? c.value : "(unset)");
    // One header line plus one statistics line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.to_stderr ? 2 : 0);
  }
}

TEST_F(AudioTrace, DivergenceCounters) {
  // The return values and the stored maximum of 5.0 are pinned as given.
  EXPECT_DOUBLE_EQ(audio_trace_on_shadow_div(3, 4), 12.5);
  EXPECT_DOUBLE_EQ(audio_trace_on_shadow_div(-5, 0), 25.0);
  EXPECT_DOUBLE_EQ(audio_trace_on_echo_div(2), 4.0);
  EXPECT_EQ(audio_trace_on_brr_compare(1, 2, 3, 100, 100, 0, 0), 100u);
  // This call is the first mismatch, and the statistics keep its first and last arguments.
  EXPECT_EQ(audio_trace_on_brr_compare(-4, 5, 6, 32768 + 7, 7, 8, 9), 7u);
  AudioTraceStats st;
  audio_trace_get_stats(&st);
  EXPECT_EQ(st.shadow_div_count, 2u);
  EXPECT_DOUBLE_EQ(st.shadow_div_max, 5.0);
  EXPECT_EQ(st.brr_compare_count, 2u);
  EXPECT_DOUBLE_EQ(st.brr_diff_max, 1.0);
  EXPECT_EQ(st.brr_first_mismatch, 1);
  EXPECT_EQ(st.brr_mm_sample, -4);
  EXPECT_EQ(st.brr_mm_extra1, 9);
}

TEST(PpuDmaRecorder, AnswersAsEmpty) {
  // In this build the recorder ignores records, so every count stays zero and every lookup returns
  // null.
  ppudma_record_dma(0, 1, 0x7E, 0x1000, 0x18, 0x800);
  ppudma_frame_snapshot(5);
  EXPECT_EQ(ppudma_frame_count(), 0u);
  EXPECT_EQ(ppudma_dma_count(), 0u);
  EXPECT_EQ(ppudma_frame_at(0), nullptr);
  EXPECT_EQ(ppudma_dma_at(0), nullptr);
  // Starting at 7 shows that the evicted output is cleared.
  int evicted = 7;
  PpuDmaEvent ev[2];
  EXPECT_EQ(ppudma_dma_collect(5, ev, 2, &evicted), 0u);
  EXPECT_EQ(evicted, 0);
  char buf[512] = {};
  // fmemopen collects the JSON into a buffer so it can be compared as a whole.
  FILE *f = fmemopen(buf, sizeof buf, "w");
  ASSERT_NE(f, nullptr);
  ppudma_dump_json(f);
  fclose(f);
  EXPECT_STREQ(buf,
               "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n"
               "  \"wram_probes\": {\"disabled\":true},\n"
               "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
}

}  // namespace
