/*
 * Tests the in-place text helpers used for settings files and paths. The tokenisers take a cursor
 * into a writable buffer, cut tokens in place and move the cursor on, and they set it to null once
 * the input runs out. Further tests pin case-insensitive prefix and equality checks, the words
 * ParseBool accepts, string replacement with StrSet and path joining. They also cover whole-file
 * reads, the growth steps of ByteArray, and two lookups into packed binary blobs that the test
 * builds itself.
 */
#include "runtime/rtl/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "python_oracle.h"

namespace {

// [SECTION] Tokenising

TEST(TextHelpers, NextDelimWalksTokens) {
  // Leading spaces and tabs are skipped before each token; white space before a delimiter is kept.
  char text[] = "  a, b ,\tc";
  char *cur = text;
  EXPECT_STREQ(NextDelim(&cur, ','), "a");
  EXPECT_STREQ(NextDelim(&cur, ','), "b ");  // trailing white space stays
  EXPECT_STREQ(NextDelim(&cur, ','), "c");
  // The last token has no delimiter after it, so the cursor becomes null, and any later call
  // returns null.
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(NextDelim(&cur, ','), nullptr);
  char empty[] = ",";
  cur = empty;
  // A lone delimiter yields an empty token, and the cursor then points at the terminator rather
  // than becoming null.
  EXPECT_STREQ(NextDelim(&cur, ','), "");
  EXPECT_STREQ(cur, "");
}

TEST(TextHelpers, NextLineStripCommentsOverCrLfText) {
  char text[] = "key = value # note\r\n\t  indented\t\r\n# whole comment\r\nlast";
  char *cur = text;
  // Everything from '#' onwards is dropped, together with the white space before it, and the CR LF
  // ends the line.
  EXPECT_STREQ(NextLineStripComments(&cur), "key = value");
  // The cursor stops at the start of the next line with its indentation still in place.
  EXPECT_STREQ(cur, "\t  indented\t\r\n# whole comment\r\nlast");
  EXPECT_STREQ(NextLineStripComments(&cur), "indented");
  // A line that is only a comment comes back as an empty string instead of being skipped.
  EXPECT_STREQ(NextLineStripComments(&cur), "");
  // The final line needs no line break; after it the cursor is null.
  EXPECT_STREQ(NextLineStripComments(&cur), "last");
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(NextLineStripComments(&cur), nullptr);
  char quoted[] = "path = \"a#b\"\n";  // quotes do not protect a '#'
  cur = quoted;
  EXPECT_STREQ(NextLineStripComments(&cur), "path = \"a");
}

TEST(TextHelpers, NextPossiblyQuotedString) {
  // The quotes are removed and the backslashes are kept as they are, so Windows paths with spaces
  // pass through unchanged.
  char text[] = "  \"C:\\My Games\\rom.sfc\"   next\tlast  ";
  char *cur = text;
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "C:\\My Games\\rom.sfc");
  // After a token, the white space that follows is skipped, so the cursor sits on the next token.
  EXPECT_STREQ(cur, "next\tlast  ");
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "next");
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "last");
  EXPECT_STREQ(cur, "");
  // At the end of the input the result is an empty string, not null.
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "");
  char open_quote[] = "\"never closed";
  cur = open_quote;
  // An opening quote that is never closed takes the rest of the text.
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "never closed");
  char blank[] = " \t ";
  cur = blank;
  EXPECT_STREQ(NextPossiblyQuotedString(&cur), "");
}

TEST(TextHelpers, SplitKeyValue) {
  char line[] = "Fullscreen  =  2 ";
  // The split happens in place: the key loses its trailing spaces, and the value loses its leading
  // spaces but keeps its trailing ones.
  char *value = SplitKeyValue(line);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(line, "Fullscreen");
  EXPECT_STREQ(value, "2 ");
  char no_eq[] = "just a line";
  // With no '=' the result is null and the line is left unchanged.
  EXPECT_EQ(SplitKeyValue(no_eq), nullptr);
  EXPECT_STREQ(no_eq, "just a line");
  char two[] = "a=b=c";
  // Only the first '=' splits the line; later ones stay in the value.
  EXPECT_STREQ(SplitKeyValue(two), "b=c");
  EXPECT_STREQ(two, "a");
  char empty_value[] = "k=";
  EXPECT_STREQ(SplitKeyValue(empty_value), "");
}

// [SECTION] Comparisons

TEST(TextHelpers, PrefixesAndCase) {
  // The result points into the first string, just past the matched prefix.
  EXPECT_STREQ(StringStartsWithNoCase("OutputMethod", "output"), "Method");
  // An empty prefix matches and returns the whole string.
  EXPECT_STREQ(StringStartsWithNoCase("abc", ""), "abc");
  EXPECT_EQ(StringStartsWithNoCase("ab", "abc"), nullptr);
  // SkipPrefix is case-sensitive, unlike StringStartsWithNoCase.
  EXPECT_STREQ(SkipPrefix("Shader=x", "Shader"), "=x");
  EXPECT_EQ(SkipPrefix("shader=x", "Shader"), nullptr);
  EXPECT_TRUE(StringEqualsNoCase("WindowScale", "windowSCALE"));
  // Equality needs the same length both ways; a matching prefix is not enough.
  EXPECT_FALSE(StringEqualsNoCase("abc", "abcd"));
  EXPECT_FALSE(StringEqualsNoCase("abcd", "abc"));
  // Only A-Z fold: '@' (0x40) and '`' (0x60) stay different.
  EXPECT_FALSE(StringEqualsNoCase("@", "`"));
  // Bytes above ASCII are not folded either.
  EXPECT_FALSE(StringEqualsNoCase("\xC9", "\xE9"));
}

TEST(TextHelpers, ParseBool) {
  struct Case {
    const char *text;
    bool accepted;
    bool value;
  };
  // The pairs 1/0, true/false, yes/no and on/off are accepted in any case, with no trimming and no
  // partial words.
  const Case cases[] = {
      {"1", true, true},     {"true", true, true},   {"TRUE", true, true}, {"Yes", true, true},
      {"on", true, true},    {"0", true, false},     {"false", true, false}, {"NO", true, false},
      {"Off", true, false},  {"2", false, false},    {" yes", false, false}, {"yes ", false, false},
      {"y", false, false},   {"", false, false},     {"onn", false, false},
  };
  for (const Case &c : cases) {
    // The output starts as the opposite of the expected value, so an accepted parse has to write
    // it and a refused one must leave it alone.
    bool out = !c.value;  // a refusal must leave this alone
    bool sentinel = out;
    EXPECT_EQ(ParseBool(c.text, &out), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(out, c.accepted ? c.value : sentinel) << '"' << c.text << '"';
    // With a null output pointer, the return value becomes accepted and true, rather than just
    // accepted.
    EXPECT_EQ(ParseBool(c.text, nullptr), c.accepted && c.value) << '"' << c.text << '"';
  }
}

// [SECTION] Strings and paths

TEST(TextHelpers, StrSetReplacesAndMayCopyFromItself) {
  char *field = nullptr;
  StrSet(&field, "first");
  EXPECT_STREQ(field, "first");
  // The source points into the string being replaced.
  StrSet(&field, field + 2);  // the old string is released only after the copy
  EXPECT_STREQ(field, "rst");
  // The caller owns the string StrSet leaves behind.
  free(field);
}

TEST(TextHelpers, ReplaceFilenameWithNewPath) {
  struct Case {
    const char *path, *name, *want;
  };
  // Everything after the last slash or backslash, whichever comes later, is replaced; a path with
  // no separator is replaced whole, and a trailing separator simply gets the name appended.
  const Case cases[] = {
      {"shaders\\crt\\preset.glslp", "pass0.glsl", "shaders\\crt\\pass0.glsl"},
      {"shaders/crt/preset.glslp", "pass0.glsl", "shaders/crt/pass0.glsl"},
      {"a/b\\preset", "x", "a/b\\x"},
      {"preset.glslp", "pass0.glsl", "pass0.glsl"},
      {"dir/", "f", "dir/f"},
  };
  for (const Case &c : cases) {
    // The result is heap memory owned by the caller.
    char *r = ReplaceFilenameWithNewPath(c.path, c.name);
    EXPECT_STREQ(r, c.want) << c.path;
    free(r);
  }
}

// [SECTION] Files

TEST(TextHelpers, ReadWholeFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const char body[] = "a=1\r\nb=2\r\n";
  // CR LF pairs must come back byte for byte.
  ASSERT_TRUE(write_file(dir.file("x.ini"), body, sizeof body - 1));
  size_t len = 0;
  uint8_t *data = ReadWholeFile(dir.file("x.ini").c_str(), &len);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(len, sizeof body - 1);
  EXPECT_EQ(memcmp(data, body, len), 0);
  // One NUL byte follows the data, so the buffer can be used as a C string.
  EXPECT_EQ(data[len], 0);
  free(data);

  ASSERT_TRUE(write_file(dir.file("empty"), "", 0));
  // The length output may be null, and an empty file still gives a buffer holding only the
  // terminator.
  data = ReadWholeFile(dir.file("empty").c_str(), nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0);
  free(data);

  EXPECT_EQ(ReadWholeFile(dir.file("missing").c_str(), &len), nullptr);
  // A folder opens but cannot be read: the caller gets null, the process
  // goes on.
  EXPECT_EQ(ReadWholeFile(dir.path.c_str(), &len), nullptr);
}

// [SECTION] Byte arrays

TEST(TextHelpers, ByteArrayGrowth) {
  ByteArray a = {};
  // The first allocation is at least 8 bytes, even for a size of 1.
  ByteArray_Resize(&a, 1);
  EXPECT_EQ(a.capacity, 8u);
  const uint8_t one = 0x77;
  // Appending goes after the current size, so this byte lands at index 1.
  ByteArray_AppendData(&a, &one, 1);
  EXPECT_EQ(a.size, 2u);
  EXPECT_EQ(a.capacity, 8u);
  EXPECT_EQ(a.data[1], 0x77);
  // The test pins the growth from 8 to 20 for a request of 9, and from 20 to exactly 100 for a
  // request of 100.
  ByteArray_Resize(&a, 9);
  EXPECT_EQ(a.capacity, 20u);
  ByteArray_Resize(&a, 100);
  EXPECT_EQ(a.capacity, 100u);
  std::vector<uint8_t> big(1000, 3);
  // An append far larger than the capacity grows the array enough to hold 1100 bytes.
  ByteArray_AppendData(&a, big.data(), big.size());
  EXPECT_EQ(a.size, 1100u);
  EXPECT_EQ(a.data[1099], 3);
  // Destroy clears all three fields, so the struct starts over like a zeroed one.
  ByteArray_Destroy(&a);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(a.capacity, 0u);
  ByteArray_AppendData(&a, &one, 1);  // usable again after destroy
  EXPECT_EQ(a.capacity, 8u);
  ByteArray_Destroy(&a);
}

// [SECTION] Blob lookups

void le(std::vector<uint8_t> &b, uint32_t v, int width) {
  // Writes the low `width` bytes of v in little-endian order.
  for (int i = 0; i < width; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// Entries packed with the offset list in front; offsets count from the end
// of the list and mark the end of every entry but the last.
std::vector<uint8_t> indexed_blob(const std::vector<std::string> &entries, int width) {
  std::vector<uint8_t> b;
  uint32_t end = 0;
  // There is one offset fewer than there are entries; the last entry runs up to the trailer that
  // callers append.
  size_t n = entries.size() - 1;
  for (size_t i = 0; i < n; i++) {
    end += (uint32_t)entries[i].size();
    le(b, end, width);
  }
  for (const std::string &e : entries) b.insert(b.end(), e.begin(), e.end());
  return b;
}

std::string entry(MemBlk m) {
  return m.ptr ? std::string(reinterpret_cast<const char *>(m.ptr), m.size) : "<none>";
}

TEST(TextHelpers, FindIndexInMemblk) {
  const std::vector<std::string> entries = {"zero", "", "two!", "three"};
  for (int width : {2, 4}) {
    std::vector<uint8_t> b = indexed_blob(entries, width);
    // The 2-byte trailer sets bit 15 for 16-bit offsets and leaves it clear for 32-bit ones; the
    // low bits give the 3 offsets.
    le(b, (width == 2 ? 0x8000 : 0) | 3, 2);
    MemBlk blob = {b.data(), b.size()};
    for (size_t i = 0; i < entries.size(); i++)
      EXPECT_EQ(entry(FindIndexInMemblk(blob, i)), entries[i]) << width << " " << i;
    // Index 4 is past the four entries.
    EXPECT_EQ(entry(FindIndexInMemblk(blob, 4)), "<none>");
  }
  // With a byte map: logical index -> entry number.
  std::vector<uint8_t> m = indexed_blob(entries, 2);
  const uint8_t map[] = {3, 0, 2};
  // The map bytes sit between the entry area and the two trailer words.
  m.insert(m.end(), map, map + 3);
  le(m, 3, 2);                   // number of offsets
  le(m, 0x8000 | 0x4000 | 2, 2);  // 16-bit offsets, map of 3 entries
  MemBlk blob = {m.data(), m.size()};
  EXPECT_EQ(entry(FindIndexInMemblk(blob, 0)), "three");
  EXPECT_EQ(entry(FindIndexInMemblk(blob, 1)), "zero");
  EXPECT_EQ(entry(FindIndexInMemblk(blob, 2)), "two!");
  // The map holds three entries, so index 3 finds nothing even though a fourth entry exists.
  EXPECT_EQ(entry(FindIndexInMemblk(blob, 3)), "<none>");
  // Damaged blobs answer empty instead of reading outside.
  const uint8_t tiny[] = {0x05};
  // One byte cannot hold the 2-byte trailer.
  EXPECT_EQ(entry(FindIndexInMemblk(MemBlk{tiny, 1}, 0)), "<none>");
  const uint8_t short_list[] = {1, 0, 0x05, 0x80};  // claims 5 offsets in 2 bytes
  EXPECT_EQ(entry(FindIndexInMemblk(MemBlk{short_list, 4}, 0)), "<none>");
  const uint8_t bad_end[] = {0xFF, 0x00, 'a', 0x01, 0x80};  // entry end past the area
  EXPECT_EQ(entry(FindIndexInMemblk(MemBlk{bad_end, 5}, 0)), "<none>");
  const uint8_t map_too_big[] = {0x09, 0x40};  // map of 10 entries in no room
  EXPECT_EQ(entry(FindIndexInMemblk(MemBlk{map_too_big, 2}, 0)), "<none>");
}

TEST(TextHelpers, FindAddrInMemblk) {
  // The layout is a 2-byte count, then that many 3-byte start addresses, then the same number of
  // 3-byte offsets into the blob.
  std::vector<uint8_t> b;
  le(b, 3, 2);
  for (uint32_t a : {0x008000u, 0x008100u, 0x7E2000u}) le(b, a, 3);
  for (uint32_t o : {20u, 30u, 40u}) le(b, o, 3);
  // The padding makes the data run to byte 63, which bounds the last range.
  b.resize(64, 0);
  MemBlk blob = {b.data(), b.size()};
  EXPECT_EQ(FindAddrInMemblk(blob, 0x008000), b.data() + 20);
  // 0x008005 falls in the range starting at 0x008000, so the result is offset 20 + 5 = 25.
  EXPECT_EQ(FindAddrInMemblk(blob, 0x008005), b.data() + 25);
  EXPECT_EQ(FindAddrInMemblk(blob, 0x008100), b.data() + 30);
  // 40 + 0x17 = 63, the last byte of the blob; one address more would reach 64 and is refused.
  EXPECT_EQ(FindAddrInMemblk(blob, 0x7E2017), b.data() + 63);
  EXPECT_EQ(FindAddrInMemblk(blob, 0x7E2018), nullptr);  // past the blob
  EXPECT_EQ(FindAddrInMemblk(blob, 0x007FFF), nullptr);  // below the first entry
  // At 19 bytes, this blob is one byte short of the 2 + 18 bytes the tables need.
  MemBlk cut = {b.data(), 2 + 6 * 3 - 1};
  EXPECT_EQ(FindAddrInMemblk(cut, 0x008000), nullptr);
  const uint8_t none[] = {0, 0, 1, 2};
  // A count of zero matches no address.
  EXPECT_EQ(FindAddrInMemblk(MemBlk{none, 4}, 0x008000), nullptr);
}

}  // namespace
