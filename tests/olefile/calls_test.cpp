// The six calls on files made byte by byte: what they answer for plain,
// missing and sound compound files, and that damaged files (bad or cyclic
// chains and links, sectors past the end, truncation) end in the zero
// handle or a failed read, never a hang or a read out of bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>

#include "olefile/compound.h"
#include "olefile/sysfile.h"
#include "tests/olefile/builder.h"
#include "tests/olefile/helpers.h"
#include "tests/support/files.h"
#include "txole.h"

namespace txole {
void PrintTo(Status s, std::ostream *os) {
  static const char *const kNames[] = {"kOk", "kNotCompound", "kNoBook", "kDamaged"};
  *os << kNames[int(s)];
}
}  // namespace txole

using cfbtest::Build;
using cfbtest::Node;
using cfbtest::Options;
using cfbtest::Pattern;
using cfbtest::Storage;
using cfbtest::Stream;
using oletest::ExpectStream;
using oletest::Open;

namespace {

static_assert(sizeof(HOLEFILE) == sizeof(void *), "the handle is pointer-sized");

// What the reader makes of a file, by way of its internal answer.
txole::Status Probe(const std::string &path) {
  uint64_t size = 0;
  int fd = txole::open_regular(path.c_str(), &size);
  if (fd < 0) return txole::Status::kNotCompound;
  txole::StreamMap map;
  txole::Status st = txole::FindBook(fd, size, &map);
  txole::close_file(fd);
  return st;
}

class OleFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string &name, const std::string &bytes) {
    std::string path = dir_.file(name);
    testfiles::write_bytes(path, bytes);
    return path;
  }
  testfiles::TempDir dir_;
};

TEST_F(OleFiles, PlainMissingAndNullArguments) {
  const std::string plain = Write("plain.txt", "a,b\n1,2\n");
  const std::string empty = Write("empty", "");
  const std::string missing = dir_.file("missing.xls");
  std::filesystem::create_directory(dir_.file("folder"));
  ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);

  // Any readable file is valid, compound or not; a missing one or a
  // directory is not.
  EXPECT_EQ(BOLEFILEISVALID(plain.c_str()), 1);
  EXPECT_EQ(BOLEFILEISVALID(empty.c_str()), 1);
  EXPECT_EQ(BOLEFILEISVALID(missing.c_str()), 0);
  EXPECT_EQ(BOLEFILEISVALID(dir_.file("folder").c_str()), 0);
  EXPECT_EQ(BOLEFILEISVALID(dir_.file("fifo").c_str()), 0);  // and no wait for a writer
  EXPECT_EQ(BOLEFILEISVALID(nullptr), 0);
  EXPECT_EQ(BOLEFILEISVALID(Write("book.xls", Build({Stream("Book", "x")}).bytes).c_str()), 1);

  // The open answers 1 with a zero handle for all of them.
  for (const std::string &path : {plain, empty, missing, dir_.file("folder"), dir_.file("fifo")})
    EXPECT_EQ(Open(path), nullptr) << path;

  // Null arguments: 0, and nothing stored.
  HOLEFILE h = reinterpret_cast<HOLEFILE>(uintptr_t(8));
  EXPECT_EQ(BOLEFILEOPEN(nullptr, plain.c_str(), 0, "Book"), 0);
  EXPECT_EQ(BOLEFILEOPEN(&h, nullptr, 0, "Book"), 0);
  EXPECT_EQ(BOLEFILEOPEN(&h, plain.c_str(), 0, nullptr), 0);
  EXPECT_EQ(h, reinterpret_cast<HOLEFILE>(uintptr_t(8)));
  uint32_t n = 0;
  char b[4];
  EXPECT_EQ(BOLEFILEREAD(nullptr, b, 4, &n), 0);
  EXPECT_EQ(BOLEFILEGETPOINTER(nullptr, &n), 0);
  EXPECT_EQ(BOLEFILESETPOINTER(nullptr, 0, OLEFILE_BEGIN, &n), 0);
  EXPECT_EQ(BOLEFILECLOSE(nullptr), 0);
}

TEST_F(OleFiles, ReadTellSeek) {
  const std::string data = Pattern(10000, 1);
  HOLEFILE h = Open(Write("a.xls", Build({Stream("Book", data)}).bytes));
  ASSERT_NE(h, nullptr);
  uint32_t pos = 7, got = 7;
  char buf[64];

  // The name asked for does not matter: the stream is always "Book".
  HOLEFILE other = nullptr;
  ASSERT_EQ(BOLEFILEOPEN(&other, dir_.file("a.xls").c_str(), 0x8001, "Workbook"), 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(BOLEFILECLOSE(other), 1);

  EXPECT_EQ(BOLEFILEGETPOINTER(h, &pos), 1);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(BOLEFILEGETPOINTER(h, nullptr), 0);
  // A read of 0 bytes answers 1 and count 0 and does not move.
  EXPECT_EQ(BOLEFILEREAD(h, buf, 0, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(BOLEFILEREAD(h, nullptr, 4, &got), 0);
  EXPECT_EQ(BOLEFILEREAD(h, buf, 4, nullptr), 0);
  ASSERT_EQ(BOLEFILEREAD(h, buf, 5, &got), 1);
  EXPECT_EQ(std::string(buf, got), data.substr(0, 5));

  // A seek without a place for the final position fails and does not move.
  EXPECT_EQ(BOLEFILESETPOINTER(h, 100, OLEFILE_BEGIN, nullptr), 0);
  EXPECT_EQ(BOLEFILEGETPOINTER(h, &pos), 1);
  EXPECT_EQ(pos, 5u);

  struct Seek {
    uint32_t offset, origin;
    int16_t result;
    uint32_t final_pos, pos_after;  // what is stored, and the position then
  } seeks[] = {
      {100, OLEFILE_BEGIN, 1, 100, 100},
      {50, OLEFILE_CURRENT, 1, 150, 150},
      {0, OLEFILE_END, 1, 10000, 10000},
      {20, OLEFILE_END, 1, 10020, 10020},  // past the end is allowed
      {3, 3, 0, 0, 10020},                 // no such origin
      {0xFFFFFFFFu, OLEFILE_END, 0, 0, 10020},  // past 32 bits: refused, not cut
      {0xFFFFFFFFu, OLEFILE_BEGIN, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {1, OLEFILE_CURRENT, 0, 0, 0xFFFFFFFFu},
      {9990, OLEFILE_BEGIN, 1, 9990, 9990},
  };
  for (const Seek &s : seeks) {
    pos = 77;
    EXPECT_EQ(BOLEFILESETPOINTER(h, s.offset, s.origin, &pos), s.result) << s.offset << " " << s.origin;
    EXPECT_EQ(pos, s.final_pos) << s.offset << " " << s.origin;
    EXPECT_EQ(BOLEFILEGETPOINTER(h, &pos), 1);
    EXPECT_EQ(pos, s.pos_after) << s.offset << " " << s.origin;
  }
  // At the end a read gives the bytes left with 1, then 0 bytes with 1.
  ASSERT_EQ(BOLEFILEREAD(h, buf, 64, &got), 1);
  EXPECT_EQ(std::string(buf, got), data.substr(9990));
  ASSERT_EQ(BOLEFILEREAD(h, buf, 64, &got), 1);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(BOLEFILESETPOINTER(h, 20000, OLEFILE_BEGIN, &pos), 1);
  ASSERT_EQ(BOLEFILEREAD(h, buf, 64, &got), 1);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(BOLEFILECLOSE(h), 1);
}

// Sound files of every shape: small and large streams, both sector sizes,
// chains running backwards, a DIFAT, many elements.
TEST_F(OleFiles, SoundFilesReadBack) {
  std::vector<Node> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(Stream(std::string(1, 'S').append(std::to_string(i)), Pattern(100 + 37 * i, i)));
  many.push_back(Stream("Book", Pattern(3000, 99)));
  struct Case {
    const char *what;
    std::vector<Node> top;
    Options options;
    std::string book;
  } cases[] = {
      {"small Book in the mini stream", {Stream("Book", Pattern(1000, 1)), Stream("x", "y")}, {}, Pattern(1000, 1)},
      {"Book of 4095 bytes (mini)", {Stream("Book", Pattern(4095, 2))}, {}, Pattern(4095, 2)},
      {"Book of 4096 bytes (sectors)", {Stream("Book", Pattern(4096, 3))}, {}, Pattern(4096, 3)},
      {"empty Book", {Stream("Book", "")}, {}, ""},
      {"backward chains", {Stream("A", Pattern(300, 4)), Stream("Book", Pattern(9000, 5))}, {9, 4096, true},
       Pattern(9000, 5)},
      {"backward mini chains", {Stream("A", Pattern(300, 4)), Stream("Book", Pattern(2000, 6))}, {9, 4096, true},
       Pattern(2000, 6)},
      {"4096-byte sectors, mini", {Stream("Book", Pattern(1500, 7))}, {12, 4096, false}, Pattern(1500, 7)},
      {"4096-byte sectors, backward", {Stream("Z", "z"), Stream("Book", Pattern(50000, 8))}, {12, 4096, true},
       Pattern(50000, 8)},
      {"a Book at the root beside one in a storage",
       {Storage("sub", {Stream("Book", "inner")}), Stream("Book", Pattern(5000, 9))}, {}, Pattern(5000, 9)},
      {"40 siblings", many, {}, Pattern(3000, 99)},
      {"Book of 7.3 MB needing a DIFAT sector", {Stream("Book", Pattern(7300000, 10))}, {}, Pattern(7300000, 10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cfbtest::File f = Build(c.top, c.options);
    const std::string path = Write("sound.xls", f.bytes);
    if (c.book.size() > 7000000) {
      ASSERT_GT(f.difat_sectors.size(), 0u);
    }
    HOLEFILE h = Open(path);
    ExpectStream(h, c.book);
    if (h) {
      EXPECT_EQ(BOLEFILECLOSE(h), 1);
    }
  }
}

// Files without a stream named exactly "Book" among the root's elements.
TEST_F(OleFiles, NoBookStreamAtTheRoot) {
  struct Case {
    const char *what;
    std::vector<Node> top;
  } cases[] = {
      {"no elements", {}},
      {"other streams", {Stream("Workbook", "w"), Stream("WordDocument", "d")}},
      {"Book is a storage", {Storage("Book", {Stream("Book", "x")})}},
      {"Book only inside a storage", {Storage("sub", {Stream("Book", Pattern(5000, 1))})}},
      {"lower case", {Stream("book", "b")}},
      {"upper case", {Stream("BOOK", "b")}},
      {"longer name", {Stream("Books", "b")}},
      {"shorter name", {Stream("Boo", "b")}},
  };
  const size_t fds = oletest::OpenDescriptors();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("nobook.xls", Build(c.top).bytes);
    EXPECT_EQ(Probe(path), txole::Status::kNoBook);
    EXPECT_EQ(Open(path), nullptr);
    EXPECT_EQ(BOLEFILEISVALID(path.c_str()), 1);
  }
  EXPECT_EQ(oletest::OpenDescriptors(), fds);
}

// A damaged file ends in the zero handle, never a hang, a crash or a read
// outside the file; nothing is left open.
TEST_F(OleFiles, DamagedFilesFailCleanly) {
  using cfbtest::File;
  const std::vector<Node> big = {Stream("A", Pattern(200, 1)), Stream("Book", Pattern(5000, 2))};
  const std::vector<Node> small = {Stream("A", Pattern(200, 1)), Stream("Book", Pattern(1000, 2))};
  // A mini stream of 40 KB, so that its mini FAT spans several sectors.
  const std::vector<Node> wide = {Stream("Book", Pattern(40000, 3))};
  const Options wide_opts = {9, 65536, false};
  auto book = [](File &f) { return f.chains.at("Book"); };
  auto entry = [](File &f, const char *path, size_t field) { return f.Entry(path) + field; };
  struct Case {
    const char *what;
    const std::vector<Node> *top;
    Options options;
    std::function<void(File &)> damage;
  } cases[] = {
      {"Book chain loops back", &big, {}, [&](File &f) { f.Put32(f.FatEntry(book(f)[3]), book(f)[1]); }},
      {"Book chain links to itself", &big, {}, [&](File &f) { f.Put32(f.FatEntry(book(f)[0]), book(f)[0]); }},
      {"Book chain past the end of the file", &big, {},
       [&](File &f) { f.Put32(f.FatEntry(book(f)[2]), 0x00FFFFFF); }},
      {"Book chain ends early", &big, {}, [&](File &f) { f.Put32(f.FatEntry(book(f)[4]), cfbtest::kEnd); }},
      {"Book chain meets a free sector", &big, {}, [&](File &f) { f.Put32(f.FatEntry(book(f)[4]), cfbtest::kFree); }},
      {"Book starts past the end", &big, {}, [&](File &f) { f.Put32(entry(f, "Book", cfbtest::kStart), 100000); }},
      {"Book larger than its chain", &big, {}, [&](File &f) { f.Put32(entry(f, "Book", cfbtest::kSize), 6000); }},
      {"Book larger than the file", &big, {},
       [&](File &f) { f.Put32(entry(f, "Book", cfbtest::kSize), 0x7FFFFFFF); }},
      {"sibling link loops to the root's child", &big, {},
       [&](File &f) {
         const uint32_t child = f.Get32(f.Entry("") + cfbtest::kChild);
         f.Put32(f.EntryAt(child) + cfbtest::kRight, child);
       }},
      {"sibling link to the root", &big, {},
       [&](File &f) {
         const uint32_t child = f.Get32(f.Entry("") + cfbtest::kChild);
         f.Put32(f.EntryAt(child) + cfbtest::kLeft, 0);
       }},
      {"sibling link past the directory", &big, {},
       [&](File &f) {
         const uint32_t child = f.Get32(f.Entry("") + cfbtest::kChild);
         f.Put32(f.EntryAt(child) + cfbtest::kLeft, 1000);
       }},
      {"root's child past the directory", &big, {}, [&](File &f) { f.Put32(f.Entry("") + cfbtest::kChild, 4); }},
      {"directory chain loops", &big, {}, [&](File &f) { f.Put32(f.FatEntry(f.dir_sectors[0]), f.dir_sectors[0]); }},
      {"directory starts past the end", &big, {}, [&](File &f) { f.Put32(cfbtest::kHdrDirStart, 5000); }},
      {"no directory", &big, {}, [&](File &f) { f.Put32(cfbtest::kHdrDirStart, cfbtest::kEnd); }},
      {"first entry is no root", &big, {}, [&](File &f) { f.bytes[f.Entry("") + cfbtest::kType] = 1; }},
      {"FAT sector past the end", &big, {}, [&](File &f) { f.Put32(cfbtest::kHdrDifat, 0x00FFFFFF); }},
      {"sector size 1024", &big, {}, [&](File &f) { f.Put16(cfbtest::kHdrShift, 10); }},
      {"mini sector size 128", &small, {}, [&](File &f) { f.Put16(cfbtest::kHdrMiniShift, 7); }},
      {"mini chain loops back", &small, {}, [&](File &f) { f.Put32(f.MiniFatEntry(book(f)[5]), book(f)[2]); }},
      {"mini chain past the mini stream", &small, {},
       [&](File &f) { f.Put32(f.MiniFatEntry(book(f)[5]), 100000); }},
      {"mini chain ends early", &small, {}, [&](File &f) { f.Put32(f.MiniFatEntry(book(f)[5]), cfbtest::kEnd); }},
      {"mini stream chain loops", &small, {},
       [&](File &f) { f.Put32(f.FatEntry(f.ministream[1]), f.ministream[0]); }},
      {"mini stream chain past the end", &small, {},
       [&](File &f) { f.Put32(f.FatEntry(f.ministream[0]), 0x00FFFFFF); }},
      {"mini stream smaller than the Book", &small, {},
       [&](File &f) { f.Put32(f.Entry("") + cfbtest::kSize, 640); }},
      {"mini FAT chain loops", &wide, wide_opts,
       [&](File &f) { f.Put32(f.FatEntry(f.minifat_sectors[2]), f.minifat_sectors[1]); }},
      {"mini FAT chain past the end", &wide, wide_opts,
       [&](File &f) { f.Put32(f.FatEntry(f.minifat_sectors[0]), 0x00FFFFFF); }},
      {"mini FAT starts past the end", &wide, wide_opts,
       [&](File &f) { f.Put32(cfbtest::kHdrMiniFatStart, 0x00FFFFFF); }},
  };
  const size_t fds = oletest::OpenDescriptors();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f = Build(*c.top, c.options);
    ASSERT_EQ(Probe(Write("sound.xls", f.bytes)), txole::Status::kOk);
    c.damage(f);
    const std::string path = Write("damaged.xls", f.bytes);
    EXPECT_EQ(Probe(path), txole::Status::kDamaged);
    EXPECT_EQ(Open(path), nullptr);
  }
  EXPECT_EQ(oletest::OpenDescriptors(), fds);
}

// Header counts far beyond the file are not believed: only what the file
// can hold is read, and a cycle in the DIFAT chain still ends the open.
TEST_F(OleFiles, HeaderCountsBeyondTheFile) {
  const std::string data = Pattern(1000, 4);
  cfbtest::File f = Build({Stream("Book", data)});
  f.Put32(cfbtest::kHdrFatCount, 0x80000000u);
  f.Put32(cfbtest::kHdrDifCount, 0x7FFFFFFFu);
  f.Put32(cfbtest::kHdrMiniFatCount, 0x80000000u);
  f.Put32(40, 0x80000000u);  // directory sectors
  HOLEFILE h = Open(Write("claims.xls", f.bytes));
  ExpectStream(h, data);
  if (h) BOLEFILECLOSE(h);

  // 7.3 MB make one DIFAT sector; padded to 20 MB the file could hold
  // more FAT sectors than one DIFAT sector lists, so its link is followed.
  const std::string large = Pattern(7300000, 5);
  cfbtest::File g = Build({Stream("Book", large)});
  ASSERT_EQ(g.difat_sectors.size(), 1u);
  const uint32_t per = g.ss() / 4, d = g.difat_sectors[0];
  const size_t used = g.fat_sectors.size() - 109;
  g.Put32(cfbtest::kHdrFatCount, 0x80000000u);
  struct Case {
    const char *what;
    uint32_t filler, link;
    bool opens;
  } cases[] = {
      {"free entries end the list", cfbtest::kFree, d, true},
      {"a DIFAT sector linking to itself", g.fat_sectors[0], d, false},
      {"a DIFAT link past the end", g.fat_sectors[0], 0x00FFFFFF, false},
      {"a FAT sector past the end", 0x00FFFFFF, cfbtest::kEnd, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cfbtest::File k = g;
    const size_t at = k.SectorOffset(d);
    for (size_t i = used; i + 1 < per; ++i) k.Put32(at + 4 * i, c.filler);
    k.Put32(at + 4 * (per - 1), c.link);
    const std::string path = Write("difat.xls", k.bytes);
    std::filesystem::resize_file(path, 20u << 20);
    EXPECT_EQ(Probe(path), c.opens ? txole::Status::kOk : txole::Status::kDamaged);
    HOLEFILE h = Open(path);
    EXPECT_EQ(h != nullptr, c.opens);
    if (h) {
      uint32_t pos;
      BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos);
      EXPECT_TRUE(oletest::ReadRest(h, {4096}) == large);
      BOLEFILECLOSE(h);
    }
  }
}

// A file cut anywhere either opens with every byte of its Book or gives
// the zero handle; a last sector cut just after the stream's end opens.
TEST_F(OleFiles, TruncatedFiles) {
  for (const Options &o : {Options{9, 4096, false}, Options{9, 4096, true}, Options{12, 4096, false}}) {
    const std::string book = Pattern(20000, 6), small = Pattern(1000, 7);
    const cfbtest::File f = Build({Stream("A", small), Stream("Book", book)}, o);
    const uint32_t ss = f.ss();
    std::vector<size_t> cuts;
    for (size_t n = 0; n <= f.bytes.size(); n += ss / 4) cuts.insert(cuts.end(), {n, n + 1, n + 77});
    size_t opened = 0;
    for (size_t n : cuts) {
      if (n > f.bytes.size()) continue;
      const std::string path = Write("cut.xls", f.bytes.substr(0, n));
      HOLEFILE h = Open(path);
      if (!h) continue;
      ++opened;
      uint32_t pos;
      BOLEFILESETPOINTER(h, 0, OLEFILE_BEGIN, &pos);
      EXPECT_TRUE(oletest::ReadRest(h, {509}) == book) << "cut at " << n;
      BOLEFILECLOSE(h);
    }
    EXPECT_GT(opened, 0u);
    if (!o.reversed) {
      // The Book's last sector is the file's last: cut it after the bytes
      // the Book uses, then one byte sooner.
      const size_t tail = book.size() % ss;
      const std::string path = Write("tail.xls", f.bytes.substr(0, f.bytes.size() - ss + tail));
      std::string got;
      EXPECT_TRUE(oletest::ReadBook(path, &got));
      EXPECT_TRUE(got == book);
      Write("tail.xls", f.bytes.substr(0, f.bytes.size() - ss + tail - 1));
      EXPECT_EQ(Open(path), nullptr);
    }
  }
}

// A file cut short while its Book is open: the read fails and says how
// much it delivered.
TEST_F(OleFiles, FileCutWhileOpen) {
  const std::string book = Pattern(50000, 8);
  const std::string path = Write("shrinks.xls", Build({Stream("Book", book)}).bytes);
  HOLEFILE h = Open(path);
  ASSERT_NE(h, nullptr);
  std::vector<char> buf(60000);
  uint32_t got = 0;
  ASSERT_EQ(BOLEFILEREAD(h, buf.data(), 100, &got), 1);
  std::filesystem::resize_file(path, 20000);
  EXPECT_EQ(BOLEFILEREAD(h, buf.data(), 60000, &got), 0);
  EXPECT_LT(got, 60000u);
  EXPECT_EQ(std::string(buf.data(), got), book.substr(100, got));
  EXPECT_EQ(BOLEFILECLOSE(h), 1);
}

// Of several streams named "Book" the first that opens counts.
TEST_F(OleFiles, FirstUsableBook) {
  cfbtest::File f = Build({Stream("Book", Pattern(5000, 1)), Stream("Book", Pattern(6000, 2))});
  const std::string path = Write("two.xls", f.bytes);
  // The tree is walked in order: the first of the two (entry 1) is the
  // left child of the second.
  std::string got;
  ASSERT_TRUE(oletest::ReadBook(path, &got));
  EXPECT_TRUE(got == Pattern(5000, 1));
  const std::vector<uint32_t> first = f.chains_by_id.at(1);
  f.Put32(f.FatEntry(first[1]), first[0]);
  Write("two.xls", f.bytes);
  ASSERT_TRUE(oletest::ReadBook(path, &got));
  EXPECT_TRUE(got == Pattern(6000, 2));
}

// The fixtures (gsf-made files, inputs the fuzzer found): each opens or
// not as listed, without fault, and reads the same whole as in pieces.
TEST(OleFixtures, ReadConsistently) {
  const char *root = std::getenv("TX26_TEST_DATA");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path dir = std::filesystem::path(root) / "olefile";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  // The Book size of each gsf-made file; -1: no Book stream.
  const std::map<std::string, long> known = {
      {"mini_book.xls", 1943}, {"sector_book.xls", 5000}, {"book_storage.xls", -1}, {"no_root_book.xls", -1}};
  size_t seen = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(BOLEFILEISVALID(e.path().c_str()), 1);
    HOLEFILE h = Open(e.path());
    const auto it = known.find(e.path().filename());
    std::string whole;
    if (h) {
      whole = oletest::ReadRest(h, {1u << 20});
      ExpectStream(h, whole);
      EXPECT_EQ(BOLEFILECLOSE(h), 1);
    }
    if (it == known.end()) continue;
    ++seen;
    EXPECT_EQ(h ? long(whole.size()) : -1L, it->second);
    if (h) {
      EXPECT_EQ(whole.substr(0, 4), std::string("\x09\x08\x08\x00", 4));  // BOF of BIFF5
    }
  }
  EXPECT_EQ(seen, known.size());
}

}  // namespace
