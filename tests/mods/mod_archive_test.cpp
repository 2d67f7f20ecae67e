/*
 * Exercises the package archive code in four groups: which member names are accepted, the writer
 * that packs a directory into a stored ZIP with fixed bytes, the raw deflate decoder, and the
 * reader. Reading takes two calls: zip_read_directory checks the central directory and fills
 * ZipEntry records, then zip_extract_entries expands those records into a folder, and each call
 * has its own errors. Writer tests pin byte offsets and compare against committed bytes and
 * standard tools; decoder tests feed streams built by canonical and dynamic_block; reader tests
 * run a table of archives made by zipfix::build.
 */
#include "mods/mod_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/zip_fixture.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using Corvane::ZipEntry;

namespace {

// Creates missing parent folders first; the ASSERT returns only from this helper, not from the
// calling test.
void write_text(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(testsupport::write_file(path.string(), text)) << path;
}

// Expects packing to succeed and can hand the message back to the caller.
std::vector<uint8_t> pack(const fs::path &dir, std::string *error = nullptr) {
  std::vector<uint8_t> out;
  std::string message;
  EXPECT_TRUE(Corvane::zip_store_tree(dir, &out, &message)) << message;
  if (error) *error = message;
  return out;
}

std::string pack_error(const fs::path &dir) {
  std::vector<uint8_t> out;
  std::string message;
  EXPECT_FALSE(Corvane::zip_store_tree(dir, &out, &message));
  return message;
}

using zipfix::have_tool;
using zipfix::run;

// Little-endian read; the top byte is widened first so shifting it by 24 stays unsigned. Bytes 50
// 4B 03 04 give 0x04034B50.
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

// The names make path order differ from byte order: '-' and '.' sort before '/', so as strings
// "a-b/x" and "a.txt" precede "a/b.txt", while by component "a" comes before "a-b" and "a.txt".
// The empty folders check that nothing is recorded for them.
void make_tree(const fs::path &dir) {
  write_text(dir / "manifest.toml", "id = \"x\"\n");
  write_text(dir / "a.txt", "alpha");
  write_text(dir / "a" / "b.txt", "bravo");
  write_text(dir / "a-b" / "x", "x-ray");
  write_text(dir / "a" / "x", "yankee");
  write_text(dir / "empty.bin", "");
  fs::create_directories(dir / "nothing" / "inside");
}

std::vector<std::string> member_names(const std::vector<uint8_t> &archive) {
  std::vector<ZipEntry> entries;
  std::string error;
  EXPECT_TRUE(Corvane::zip_read_directory(archive, &entries, &error)) << error;
  std::vector<std::string> names;
  for (const ZipEntry &e : entries) names.push_back(e.name);
  return names;
}

// ---------------------------------------------------------------- names

TEST(ArchiveNames, SafeNameRules) {
  // Relative names that stay inside pass, even through ".." as in "a/../b"; absolute names, a
  // letter drive prefix, names ending in a separator or equal to ".", climbs above the root, an
  // embedded NUL and names over 512 characters fail. "1:b" passes because its prefix is no letter.
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"", false},          {"/a", false},        {"\\a", false},          {"C:x", false},
      {"c:", false},        {"a/", false},        {"./", false},           {".", false},
      {"x/../..", false},   {"../b", false},      {"a/..", false},         {"dir//", false},
      {std::string("a\0b", 3), false},
      {"a/../b", true},     {"1:b", true},        {"C", true},             {"a//b", true},
      {"./a", true},        {"manifest.toml", true},
      {std::string(512, 'n'), true},              {std::string(513, 'n'), false},
  };
  for (const Case &c : cases) EXPECT_EQ(Corvane::safe_archive_name(c.name), c.safe) << "'" << c.name << "'";
}

// ---------------------------------------------------------------- writer

TEST(ArchiveWriter, LoneManifestLayout) {
  testsupport::TempDir tmp;
  write_text(fs::path(tmp.path) / "manifest.toml", "0123456789");
  const std::vector<uint8_t> zip = pack(tmp.path);
  // 134 bytes: a 30-byte local header, the 13-byte name and 10 bytes of data make 53; a 46-byte
  // central header plus the name makes 59; the end record adds 22.
  ASSERT_EQ(zip.size(), 134u);
  EXPECT_EQ(get32(zip, 0), 0x04034B50u);
  // Offsets 14, 18 and 22 of the local header hold the CRC-32, the compressed size and the
  // uncompressed size.
  EXPECT_EQ(get32(zip, 14), crc32_compute("0123456789", 10));
  EXPECT_EQ(get32(zip, 18), 10u);
  EXPECT_EQ(get32(zip, 22), 10u);
  EXPECT_EQ(std::string(zip.begin() + 30, zip.begin() + 43), "manifest.toml");
  EXPECT_EQ(std::string(zip.begin() + 43, zip.begin() + 53), "0123456789");
  EXPECT_EQ(get32(zip, 53), 0x02014B50u);
  const size_t end = 134 - 22;
  EXPECT_EQ(get32(zip, end), 0x06054B50u);
  // The central directory starts right after the 53-byte local part and runs 59 bytes.
  EXPECT_EQ(get32(zip, end + 12), 59u);  // central directory size
  EXPECT_EQ(get32(zip, end + 16), 53u);  // and offset
  // Every date, time, attribute, flag and extra length is zero.
  for (size_t at : {6, 8, 10, 12, 28}) EXPECT_EQ(zip[at] | (zip[at + 1] << 8), 0) << "local +" << at;
  // Local offsets 6 to 12 hold flags, method, time and date, 28 the extra length; the central
  // header has these fields two bytes later, then comment length, disk number and internal
  // attributes, with four bytes of external attributes at 38.
  for (size_t at : {8, 10, 12, 14, 30, 32, 34, 36}) EXPECT_EQ(zip[53 + at] | (zip[54 + at] << 8), 0) << "central +" << at;
  EXPECT_EQ(get32(zip, 53 + 38), 0u);
}

// Packing twice and packing a copy in another folder give the same bytes, so the folder's location
// does not enter the archive.
TEST(ArchiveWriter, SameTreeSameBytesAnywhere) {
  testsupport::TempDir one, two;
  make_tree(fs::path(one.path) / "pkg");
  const std::vector<uint8_t> first = pack(fs::path(one.path) / "pkg");
  EXPECT_EQ(pack(fs::path(one.path) / "pkg"), first);
  fs::create_directories(fs::path(two.path) / "elsewhere");
  fs::copy(fs::path(one.path) / "pkg", fs::path(two.path) / "elsewhere" / "copy", fs::copy_options::recursive);
  EXPECT_EQ(pack(fs::path(two.path) / "elsewhere" / "copy"), first);

  // Path order, not string order; empty folders leave no trace.
  EXPECT_EQ(member_names(first),
            (std::vector<std::string>{"a/b.txt", "a/x", "a-b/x", "a.txt", "empty.bin", "manifest.toml"}));
}

TEST(ArchiveWriter, StandardToolsAcceptTheArchive) {
  if (!have_tool("python3") || !have_tool("unzip") || !have_tool("zipinfo"))
    PREREQUISITE_MISSING("python3, unzip or zipinfo missing (scripts/setup installs them)");
  testsupport::TempDir tmp;
  make_tree(fs::path(tmp.path) / "pkg");
  const std::vector<uint8_t> zip = pack(fs::path(tmp.path) / "pkg");
  const std::string file = tmp / "p.snesmod";
  ASSERT_TRUE(testsupport::write_file(file, zip.data(), zip.size()));

  std::string out;
  EXPECT_EQ(run("unzip -t '" + file + "'", &out), 0) << out;
  // Python reports zero date and time fields as (1980, 0, 0, 0, 0, 0), so that tuple checks the
  // zeroed timestamps; six members are expected.
  const std::string py =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    assert i.compress_type == zipfile.ZIP_STORED, i.filename\n"
      "    assert i.extra == b'', i.filename\n"
      "    assert i.date_time == (1980, 0, 0, 0, 0, 0), (i.filename, i.date_time)\n"
      "print(len(z.infolist()))\n";
  write_text(tmp / "check.py", py);
  EXPECT_EQ(run("python3 '" + tmp / "check.py" + "' '" + file + "'", &out), 0) << out;
  EXPECT_EQ(out, "6\n");

  ASSERT_EQ(run("zipinfo -v '" + file + "'", &out), 0) << out;
  auto count = [&](const std::string &needle) {
    size_t n = 0;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) n++;
    return n;
  };
  // zipinfo's verbose listing has one such line per member, so six of each means every member is
  // stored with no extra field.
  EXPECT_EQ(count("compression method:                             none (stored)"), 6u) << out;
  EXPECT_EQ(count("length of extra field:                          0 bytes"), 6u) << out;
}

// Package digests are compared across machines and program versions, so the
// writer's bytes for a given tree must never change. The committed archive
// (also a seed of the archive fuzz target) was made by the writer and
// checked with unzip, zipinfo and Python's zipfile.
TEST(ArchiveWriter, FixtureTreeGivesTheCommittedArchive) {
  const std::string source = CORVANE_SOURCE_DIR;
  const std::vector<uint8_t> committed =
      testsupport::read_file_bytes(source + "/tests/fuzz/seeds/install_archive_fuzz/writer.snesmod");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(pack(source + "/tests/mods/golden/archive_package"), committed);
}

TEST(ArchiveWriter, EmptyFileEntry) {
  testsupport::TempDir tmp;
  write_text(fs::path(tmp.path) / "manifest.toml", "");
  const std::vector<uint8_t> zip = pack(tmp.path);
  // 43 bytes of local header and name with no data, then 59 and 22 as for the lone manifest; empty
  // data has CRC 0.
  ASSERT_EQ(zip.size(), 43u + 59u + 22u);
  EXPECT_EQ(get32(zip, 14), 0u);
  EXPECT_EQ(get32(zip, 18), 0u);
  EXPECT_EQ(get32(zip, 22), 0u);
}

TEST(ArchiveWriter, Refusals) {
  testsupport::TempDir tmp;
  const fs::path root = tmp.path;

  fs::create_directories(root / "hollow" / "a" / "b");
  // A tree holding only folders and a directory that does not exist give the same message.
  EXPECT_EQ(pack_error(root / "hollow"), "package directory is empty");
  EXPECT_EQ(pack_error(root / "missing"), "package directory is empty");

  write_text(root / "outside.txt", "secret");
  write_text(root / "linked" / "manifest.toml", "m");
  fs::create_symlink(root / "outside.txt", root / "linked" / "leak");
  // The link resolves outside the package, and the message names its target relative to the
  // package.
  EXPECT_EQ(pack_error(root / "linked"), "unsafe path in package: ../outside.txt");

  // 4096 files pack; one more fails before any name is made (the last one,
  // a link out of the package, would fail differently).
  const fs::path many = root / "many";
  fs::create_directories(many);
  for (int i = 0; i < 4096; i++) {
    FILE *f = fopen((many / ("f" + std::to_string(i))).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  const std::vector<uint8_t> zip = pack(many);
  ASSERT_GE(zip.size(), 22u);
  // The end record is 22 bytes with its total entry count at offset 10, so the count is read at
  // size - 12.
  EXPECT_EQ(zip[zip.size() - 12] | (zip[zip.size() - 11] << 8), 4096);  // entry count of the end record
  fs::create_symlink(root / "outside.txt", many / "zz-outside");
  // The link alone would be refused as unsafe, yet the count limit is what is reported, so
  // counting comes first.
  EXPECT_EQ(pack_error(many), "package has too many files");
}

// ---------------------------------------------------------------- deflate

struct Lengths {
  std::vector<uint8_t> lit, dist;
};

// Canonical codes from code lengths, as deflate assigns them.
std::vector<uint32_t> canonical(const std::vector<uint8_t> &lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) count[l]++;
  // Zero lengths are cleared from the counts so unused symbols shift no codes. For example, 'A'
  // and 256 both of length 1 give count[1] = 2 and next[1] = 0, so 'A' gets code 0 and 256 code 1.
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits < 16; bits++) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// One final dynamic block with the given code lengths that emits `literals`
// and then end-of-block. The code-length code gives 0-15 four bits each.
std::vector<uint8_t> dynamic_block(const Lengths &l, const std::string &literals) {
  zipfix::BitWriter w;
  // Header: BFINAL 1, BTYPE 2 for dynamic, HLIT and HDIST as counts minus 257 and minus 1, and
  // HCLEN 15 so all 19 code-length lengths are sent.
  w.put(1, 1);
  w.put(2, 2);
  w.put((uint32_t)l.lit.size() - 257, 5);
  w.put((uint32_t)l.dist.size() - 1, 5);
  w.put(19 - 4, 4);
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // Symbols 0-15 get 4 bits each and 16-18 none: sixteen 4-bit codes form a complete code in which
  // each length is written as its own value, so no repeat symbols are used.
  for (int sym : order) w.put(sym < 16 ? 4 : 0, 3);
  for (uint8_t len : l.lit) w.put_code(len, 4);
  for (uint8_t len : l.dist) w.put_code(len, 4);
  const std::vector<uint32_t> codes = canonical(l.lit);
  // Literals use the canonical codes of the literal/length lengths; no distance is ever decoded.
  for (unsigned char c : literals) w.put_code(codes[c], l.lit[c]);
  w.put_code(codes[256], l.lit[256]);
  return w.bytes;
}

// Only 'A' and end-of-block get a length. At 1 bit they fill the code exactly; at 2 bits they take
// two of four codes, leaving it incomplete.
Lengths two_symbols(uint8_t lit_len, size_t nlit, std::vector<uint8_t> dist) {
  Lengths l;
  l.lit.assign(nlit, 0);
  l.lit['A'] = lit_len;
  l.lit[256] = lit_len;
  l.dist = std::move(dist);
  return l;
}

// The wanted text's length is passed as the declared size, which must match the stream exactly.
bool inflates_to(const std::vector<uint8_t> &in, const std::string &want) {
  std::vector<uint8_t> out;
  return Corvane::inflate_deflate(in.data(), in.size(), (uint32_t)want.size(), &out) &&
         std::string(out.begin(), out.end()) == want;
}

TEST(ArchiveInflate, StreamsAndTheirBounds) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i % 37) + " of the package\n";
  const std::vector<uint8_t> z = zipfix::deflate_raw(text);
  std::vector<uint8_t> out;
  EXPECT_TRUE(inflates_to(z, text));
  // Stored-level output (stored blocks) as well.
  EXPECT_TRUE(inflates_to(zipfix::deflate_raw(text, 0), text));

  // Declared one byte more or less than the stream holds.
  EXPECT_FALSE(Corvane::inflate_deflate(z.data(), z.size(), (uint32_t)text.size() + 1, &out));
  EXPECT_FALSE(Corvane::inflate_deflate(z.data(), z.size(), (uint32_t)text.size() - 1, &out));
  // A stream cut short anywhere.
  for (size_t cut : {size_t(1), size_t(2), z.size() / 2, z.size() - 1})
    EXPECT_FALSE(Corvane::inflate_deflate(z.data(), z.size() - cut, (uint32_t)text.size(), &out)) << cut;
  // Bytes after the final block are ignored.
  std::vector<uint8_t> trailing = z;
  trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  EXPECT_TRUE(inflates_to(trailing, text));

  // Empty output: a final fixed block holding only end-of-block.
  EXPECT_TRUE(inflates_to({0x03, 0x00}, ""));
  // With no input at all, even an empty output is refused.
  EXPECT_FALSE(Corvane::inflate_deflate(nullptr, 0, 0, &out));
  // Block type 3.
  EXPECT_FALSE(Corvane::inflate_deflate(std::vector<uint8_t>{0x07, 0x00}.data(), 2, 0, &out));
  // Stored block whose NLEN is not the complement of LEN.
  EXPECT_FALSE(inflates_to({0x01, 0x01, 0x00, 0xFF, 0xFF, 'x'}, "x"));
  // LEN 01 00 is one byte; its complement FE FF passes where FF FF above failed.
  EXPECT_TRUE(inflates_to({0x01, 0x01, 0x00, 0xFE, 0xFF, 'x'}, "x"));
  // Fixed block: literal 'a', then a copy of 3 at distance 1 (overlapping
  // its own output) or 2 (farther back than the output so far).
  auto copy_after_a = [](uint32_t distance_symbol) {
    zipfix::BitWriter w;
    // BFINAL 1 then BTYPE 1 for the fixed code; literal 'a' is 0x30 + 'a' in eight bits, as the
    // fixed code gives literals 0 to 143.
    w.put(1, 1);
    w.put(1, 2);
    w.put_code(0x30 + 'a', 8);
    w.put_code(1, 7);  // length symbol 257 (3)
    // Distance symbol 0 means distance 1 and symbol 1 means distance 2.
    w.put_code(distance_symbol, 5);
    w.put_code(0, 7);  // end of block
    return w.bytes;
  };
  // One 'a', then three bytes copied from one back, each reading the byte just written: "aaaa".
  EXPECT_TRUE(inflates_to(copy_after_a(0), "aaaa"));
  // Only one byte exists when the copy reaches two back, so the stream is refused.
  EXPECT_FALSE(inflates_to(copy_after_a(1), "aaaa"));
}

// Where zlib's table builder and a literal reading of the deflate format
// part ways. The format reader would accept the first, third and fourth
// streams and refuse the second; zlib does the opposite. These tests pin
// zlib's side so that a change of library is noticed.
TEST(ArchiveInflate, ZlibCornerCases) {
  // Complete codes and a lone one-bit distance code: both sides accept.
  EXPECT_TRUE(inflates_to(dynamic_block(two_symbols(1, 257, {1}), "A"), "A"));
  // An incomplete literal/length code (two 2-bit codes): zlib refuses.
  EXPECT_FALSE(inflates_to(dynamic_block(two_symbols(2, 257, {1}), "A"), "A"));
  // All distance lengths zero, no distance decoded: zlib accepts.
  EXPECT_TRUE(inflates_to(dynamic_block(two_symbols(1, 257, {0}), "A"), "A"));
  EXPECT_TRUE(inflates_to(dynamic_block(two_symbols(1, 257, {0, 0, 0}), "AA"), "AA"));
  // More than 286 literal/length or 30 distance lengths in the header:
  // zlib refuses the header itself.
  EXPECT_FALSE(inflates_to(dynamic_block(two_symbols(1, 288, {1}), "A"), "A"));
  // 32 distance lengths, more than the 30 the header allows.
  EXPECT_FALSE(inflates_to(dynamic_block(two_symbols(1, 257, std::vector<uint8_t>(32, 5)), "A"), "A"));
  std::vector<uint8_t> thirty(30, 0);
  thirty[0] = thirty[29] = 1;
  // Exactly 286 and 30 pass, with two 1-bit distance codes making a complete code.
  EXPECT_TRUE(inflates_to(dynamic_block(two_symbols(1, 286, thirty), "A"), "A"));
  // An incomplete distance code of more than one length: zlib refuses.
  EXPECT_FALSE(inflates_to(dynamic_block(two_symbols(1, 257, {2, 2}), "A"), "A"));
}

// ---------------------------------------------------------------- reader

struct ReadCase {
  const char *what;
  std::vector<zipfix::Member> members;
  zipfix::Options options;
  std::string directory_error;  // from zip_read_directory; empty: it passes
  std::string extract_error;    // from zip_extract_entries when the directory passed
};

const zipfix::Member kManifest{"manifest.toml", "id = \"x\"\n"};

std::vector<ReadCase> read_cases() {
  std::vector<ReadCase> cases;
  // Prepends the root manifest so that each case fails, if at all, only for its own member.
  auto with = [](std::vector<zipfix::Member> more) {
    more.insert(more.begin(), kManifest);
    return more;
  };
  for (const char *name : {"../x", "/x", "C:x", "x/../..", "dir//"})
    cases.push_back({name, with({{name, "z"}}), {}, std::string("unsafe ZIP path: ") + name, ""});
  // Backslashes count as separators, and the message shows the name with them turned into '/'.
  cases.push_back({"backslash traversal", with({{"..\\x", "z"}}), {}, "unsafe ZIP path: ../x", ""});

  // 4097 members with the manifest first; dropping the last leaves 4096, which pass both stages
  // although all the other names are "f".
  std::vector<zipfix::Member> many(4097, zipfix::Member{"f", ""});
  many[0] = kManifest;
  cases.push_back({"4097 entries", many, {}, "package has more than 4096 entries", ""});
  many.pop_back();
  cases.push_back({"4096 entries", many, {}, "", ""});

  zipfix::Member huge{"big.bin", "z"};
  // 300 << 20 is 300 MiB declared for a one-byte payload; it is refused from the directory alone,
  // before anything is expanded.
  huge.uncompressed_size = 300ll << 20;
  cases.push_back({"300 MiB declared", with({huge}), {}, "expanded archive exceeds the size limit", ""});

  // Method 8 is deflate; the payload loses its last byte, so the directory passes and inflating
  // fails.
  zipfix::Member shortened{"text.txt", std::string(1000, 'q') + "tail", 8};
  shortened.drop_payload_bytes = 1;
  cases.push_back({"deflate one byte short", with({shortened}), {}, "", "cannot inflate ZIP entry: text.txt"});
  zipfix::Member declared_more{"text.txt", "some text", 8};
  // Ten bytes declared against nine real ones.
  declared_more.uncompressed_size = 10;
  cases.push_back({"deflate declared one more", with({declared_more}), {}, "",
                   "cannot inflate ZIP entry: text.txt"});

  zipfix::Member encrypted{"secret.bin", "z"};
  // Bit 0 of the general-purpose flags marks an encrypted entry in ZIP.
  encrypted.flags = 1;
  cases.push_back({"encrypted", with({encrypted}), {}, "encrypted ZIP entries are not supported", ""});
  zipfix::Member bzip{"b.bin", "z"};
  // Method 12 is bzip2 in ZIP.
  bzip.method = 12;
  cases.push_back({"bzip2", with({bzip}), {}, "ZIP compression method is not supported", ""});

  zipfix::Member uneven{"u.bin", "abc"};
  uneven.uncompressed_size = 2;
  // The CRC matches the declared two bytes, so only the mismatch of stored sizes can fail.
  uneven.crc = crc32_compute("ab", 2);
  cases.push_back({"stored sizes differ", with({uneven}), {}, "", "stored ZIP entry has inconsistent size"});
  zipfix::Member bad_crc{"c.bin", "abc"};
  bad_crc.crc = 1;
  cases.push_back({"checksum", with({bad_crc}), {}, "", "ZIP entry checksum failed: c.bin"});
  zipfix::Member past_end{"p.bin", "abc"};
  // Sizes far beyond the archive, so the payload runs past its end.
  past_end.compressed_size = 100000;
  past_end.uncompressed_size = 100000;
  cases.push_back({"payload past the end", with({past_end}), {}, "", "ZIP entry payload is invalid"});

  cases.push_back({"manifest only in a subfolder", {{"sub/manifest.toml", "m"}}, {},
                   "archive has no root manifest.toml", ""});
  // A folder entry named manifest.toml does not count as the manifest.
  cases.push_back({"manifest as a folder", {{"manifest.toml/", ""}, {"a", "b"}}, {},
                   "archive has no root manifest.toml", ""});
  cases.push_back({"no entries", {}, {}, "archive has no root manifest.toml", ""});

  zipfix::Options long_comment;
  // 65535 is the largest comment the 16-bit length field can state; one more cannot be described,
  // and the reader then finds no end record.
  long_comment.comment = std::string(65535, 'c');
  cases.push_back({"comment of 65535", {kManifest}, long_comment, "", ""});
  long_comment.comment.push_back('c');
  cases.push_back({"comment of 65536", {kManifest}, long_comment, "ZIP end record is missing", ""});
  zipfix::Options short_count;
  // Three entries claimed where the directory holds one.
  short_count.entry_count = 3;
  cases.push_back({"count past the directory", {kManifest}, short_count, "ZIP entry record is invalid", ""});

  // Folder entries and a backslash inside a deflated member's name are ordinary and must expand.
  cases.push_back({"folders and deflate", with({{"dir/", ""}, {"dir/sub\\file.txt", "deflated text", 8}}), {},
                   "", ""});
  return cases;
}

TEST(ArchiveReader, HostileAndOrdinaryArchives) {
  for (const ReadCase &c : read_cases()) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> zip = zipfix::build(c.members, c.options);
    std::vector<ZipEntry> entries;
    std::string error;
    const bool read = Corvane::zip_read_directory(zip, &entries, &error);
    // A case with a directory error stops there; the others must read and then meet their
    // extraction outcome.
    if (!c.directory_error.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, c.directory_error);
      continue;
    }
    ASSERT_TRUE(read) << error;
    testsupport::TempDir dest;
    const bool extracted = Corvane::zip_extract_entries(zip, entries, dest.path, &error);
    if (!c.extract_error.empty()) {
      EXPECT_FALSE(extracted);
      EXPECT_EQ(error, c.extract_error);
    } else {
      EXPECT_TRUE(extracted) << error;
      // Every successful case must at least produce the root manifest with its bytes.
      EXPECT_EQ(testsupport::read_file(dest / "manifest.toml"), kManifest.data);
    }
  }
}

TEST(ArchiveReader, WriterOutputRoundTrips) {
  testsupport::TempDir src, dest;
  make_tree(fs::path(src.path) / "pkg");
  const std::vector<uint8_t> zip = pack(fs::path(src.path) / "pkg");
  std::vector<ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(Corvane::zip_read_directory(zip, &entries, &error)) << error;
  ASSERT_TRUE(Corvane::zip_extract_entries(zip, entries, dest.path, &error)) << error;
  // Packing the expanded tree gives the same archive again.
  EXPECT_EQ(pack(dest.path), zip);
}

TEST(ArchiveReader, ToolArchivesExpand) {
  if (!have_tool("zip") || !have_tool("python3")) PREREQUISITE_MISSING("zip or python3 missing (scripts/setup installs them)");
  testsupport::TempDir tmp;
  const fs::path pkg = fs::path(tmp.path) / "pkg";
  make_tree(pkg);
  write_text(pkg / "big.txt", std::string(20000, 'w'));
  std::string out;
  // zip at level 9 and Python's ZIP_DEFLATED both deflate, and both record folders, which the loop
  // below checks.
  ASSERT_EQ(run("cd '" + pkg.string() + "' && zip -q -r -9 '" + tmp / "z.zip" + "' .", &out), 0) << out;
  const std::string py =
      "import sys, zipfile, os\n"
      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for base, dirs, files in os.walk(sys.argv[1]):\n"
      "        for d in dirs: z.write(os.path.join(base, d), os.path.relpath(os.path.join(base, d), sys.argv[1]))\n"
      "        for f in files: z.write(os.path.join(base, f), os.path.relpath(os.path.join(base, f), sys.argv[1]))\n";
  write_text(tmp / "mk.py", py);
  ASSERT_EQ(run("python3 '" + tmp / "mk.py" + "' '" + pkg.string() + "' '" + tmp / "p.zip" + "'", &out), 0) << out;

  for (const char *name : {"z.zip", "p.zip"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> zip = testsupport::read_file_bytes(tmp / name);
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(Corvane::zip_read_directory(zip, &entries, &error)) << error;
    bool deflated = false, folder = false;
    for (const ZipEntry &e : entries) {
      deflated |= e.method == 8;
      folder |= e.directory;
    }
    EXPECT_TRUE(deflated);
    EXPECT_TRUE(folder);
    testsupport::TempDir dest;
    ASSERT_TRUE(Corvane::zip_extract_entries(zip, entries, dest.path, &error)) << error;
    // The empty folders come back as real directories on expansion.
    EXPECT_TRUE(fs::is_directory(fs::path(dest.path) / "nothing" / "inside"));
    // Same files, so the writer gives the same archive as from the source.
    fs::remove_all(fs::path(dest.path) / "nothing");
    fs::remove_all(pkg / "nothing");
    EXPECT_EQ(pack(dest.path), pack(pkg));
    fs::create_directories(pkg / "nothing" / "inside");
  }
}

}  // namespace
