// dBASE tables exchanged with independent peers. LibreOffice, python3-dbf,
// Perl XBase and ogr2ogr write one table (dbase_peers.py write, made once
// per ctest run), which we import with the values, fields and deleted
// marks dbfread reads from the same files; our DBF3, DBF3PLUS and DBF4
// files of another table are read by dbfread, ogr2ogr and LibreOffice with
// the values we wrote. A missing peer skips its part with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/sheet_test.h"
#include "tx26wd16.h"

namespace {

using testpeers::Have;
using testpeers::HavePython;
using testpeers::kPython;

// Windows-1252 bytes as UTF-8 (the peers print UTF-8); only the letters
// the tables use.
std::string Utf8(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct PeerField {
  std::string name;
  char type;
  int width, decimals;
};

// What one reader read of a file.
struct PeerRead {
  std::string skipped;  // why nothing was read
  std::vector<PeerField> fields;
  std::set<int32_t> deleted;
  std::map<std::pair<int32_t, int16_t>, std::pair<char, std::string>> cells;  // kind, value
};

PeerRead ReadWith(const std::string &reader, const std::string &file) {
  PeerRead read;
  std::istringstream lines(
      testpeers::RunCapture(std::string(kPython) + " '" + DBASE_PEERS + "' read " + reader + " '" + file + "' 2>&1"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string p; std::getline(parts, p, '\t');) f.push_back(p);
    if (f.empty()) continue;
    if (f[0] == "#skip" || f[0] == "#error") {
      read.skipped = line;
    } else if (f[0] == "#field" && f.size() == 5) {
      read.fields.push_back({f[1], f[2][0], std::atoi(f[3].c_str()), std::atoi(f[4].c_str())});
    } else if (f[0] == "#deleted" && f.size() == 2) {
      read.deleted.insert(std::atoi(f[1].c_str()));
    } else if (f.size() == 4) {
      read.cells[{std::atoi(f[0].c_str()), int16_t(std::atoi(f[1].c_str()))}] = {f[2][0], testpeers::Unescape(f[3])};
    } else {
      read.skipped = "unexpected output: " + line;
    }
  }
  return read;
}

std::string IsoDate(double serial) {
  int16_t day = 0, month = 0, year = 0;
  CELLREC cell = {};
  cell.dValue = serial;
  TFILECELLGETDATE(TFILE_CELL(&cell), &day, &month, &year);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

class DbaseInterop : public sheettest::ToolkitTest {
 protected:
  static void SetUpTestSuite() {
    samples_ = new testpeers::PeerSamples("DBASE_PEER_SAMPLES", std::string(kPython) + " '" + DBASE_PEERS + "' write");
  }
  static void TearDownTestSuite() {
    delete samples_;
    samples_ = nullptr;
  }
  static std::string WriterMissing(const std::string &peer) {
    if (!HavePython("dbfread")) return "python3-dbfread is not installed";
    return samples_->missing(peer);
  }
  static std::string Sample(const std::string &name) { return samples_->dir() + "/" + name; }
  static testpeers::PeerSamples *samples_;
};
testpeers::PeerSamples *DbaseInterop::samples_ = nullptr;

// ---- peers write, we read ------------------------------------------------------

class DbasePeerWrites : public DbaseInterop, public ::testing::WithParamInterface<const char *> {};

// Every field and value of the peer's file as dbfread reads it. Where
// dbfread reads no value, we read an empty cell, an empty text, or 0 for a
// blank number (the file's own rule).
TEST_P(DbasePeerWrites, WeReadWhatDbfreadReads) {
  const std::string peer = GetParam();
  const std::string why = WriterMissing(peer);
  if (!why.empty()) GTEST_SKIP() << peer << " skipped:" << why;
  const std::string file = Sample(peer + ".dbf");
  const PeerRead ref = ReadWith("dbfread", file);
  ASSERT_TRUE(ref.skipped.empty()) << ref.skipped;
  ASSERT_EQ(ref.fields.size(), 5u) << peer;

  FILECTX *h = Open(file, "");
  ASSERT_NE(h, nullptr) << peer << ": error " << sheettest::ErrorCode();
  char format[32] = {};
  TFILEGETINFO(h, nullptr, nullptr, format, nullptr);
  EXPECT_STREQ(format, "DBF3PLUS") << peer;
  int32_t rows = 0;
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(h, &rows, &cols, nullptr);
  EXPECT_EQ(rows, 4) << peer;
  ASSERT_EQ(cols, ref.fields.size()) << peer;
  for (uint16_t c = 0; c < cols; ++c) {
    const PeerField &f = ref.fields[c];
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    char name[20] = "";
    TFILECOLGETATTRIBUTES(h, c, &type, &width, &decimals, &flags, name, sizeof name);
    EXPECT_EQ(name, f.name) << peer;
    EXPECT_EQ(width, f.width) << peer << " " << f.name;
    EXPECT_EQ(decimals, f.decimals) << peer << " " << f.name;
    const int16_t want = f.type == 'C' ? CELL_TEXT : f.type == 'L' ? CELL_SHORT : CELL_DOUBLE;
    EXPECT_EQ(type, want) << peer << " " << f.name;
    EXPECT_EQ((flags & CELLF_DATE_MASK) != 0, f.type == 'D') << peer << " " << f.name;
  }
  int compared = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int16_t c = 0; c < int16_t(cols); ++c) {
      const sheettest::Cell got = sheettest::CellAt(h, r, c);
      const std::string where = peer + " " + std::to_string(r) + "," + std::to_string(c);
      EXPECT_EQ((got.flags & CELLF_DELETED) != 0, ref.deleted.count(r) == 1) << where;
      auto it = ref.cells.find({r, c});
      if (it == ref.cells.end()) {
        EXPECT_TRUE(got.type == CELL_EMPTY || (got.type == CELL_TEXT && got.text.find_first_not_of(' ') == std::string::npos) ||
                    (got.type == CELL_DOUBLE && got.dvalue == 0))
            << where << ": " << got.text;
        continue;
      }
      const auto &[kind, value] = it->second;
      ++compared;
      switch (kind) {
        case 's': {
          std::string text = got.text;
          while (!text.empty() && text.back() == ' ') text.pop_back();
          EXPECT_EQ(Utf8(text), value) << where;
          break;
        }
        case 'n':
          EXPECT_EQ(got.type, CELL_DOUBLE) << where;
          EXPECT_EQ(got.dvalue, std::strtod(value.c_str(), nullptr)) << where;
          break;
        case 'd':
          EXPECT_EQ(got.type, CELL_DOUBLE) << where;
          EXPECT_EQ(IsoDate(got.dvalue), value) << where;
          break;
        case 'b':
          EXPECT_EQ(got.type, CELL_SHORT) << where;
          EXPECT_EQ(got.ivalue, value == "TRUE" ? 1 : 0) << where;
          break;
        default:
          ADD_FAILURE() << where << ": kind " << kind;
      }
    }
  }
  EXPECT_EQ(compared, 20) << peer;
  TFILECLOSE(h);
}

INSTANTIATE_TEST_SUITE_P(Peers, DbasePeerWrites, ::testing::Values("libreoffice", "pydbf", "xbase", "ogr"));

// Memo fields import as the number of their block in the memo file, which
// ogr2ogr reads too; the block holds the text dbfread reads (dBASE III:
// from the block's first byte; dBASE IV: after an 8-byte block header).
class DbaseMemoTables : public DbaseInterop {};

TEST_F(DbaseMemoTables, MemoFieldsGiveTheirBlocks) {
  if (!Have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  for (const std::string peer : {"pydbf_memo", "xbase_memo"}) {
    const std::string why = WriterMissing(peer);
    if (!why.empty()) {
      std::printf("%s skipped:%s\n", peer.c_str(), why.c_str());
      continue;
    }
    const std::string file = Sample(peer + ".dbf");
    const PeerRead texts = ReadWith("dbfread", file);
    const PeerRead blocks = ReadWith("ogr", file);
    ASSERT_TRUE(texts.skipped.empty() && blocks.skipped.empty()) << texts.skipped << blocks.skipped;
    sheettest::Sheet s = ReadSheet(file, "");
    ASSERT_EQ(s.result, 1) << peer << ": error " << s.error;
    ASSERT_EQ(s.rows, 3);
    const std::string memo = testfiles::read_bytes(Sample(peer + ".dbt"));
    const size_t skip = peer == "xbase_memo" ? 8 : 0;  // dBASE IV: FF FF 08 00 and the length
    for (int32_t r = 0; r < 3; ++r) {
      const sheettest::Cell &m = s.at(r, 1);
      EXPECT_EQ(m.flags, CELLF_MEMO) << peer << " " << r;
      EXPECT_EQ(m.dvalue, std::strtod(blocks.cells.at({r, 1}).second.c_str(), nullptr)) << peer << " " << r;
      const std::string &text = texts.cells.at({r, 1}).second;
      EXPECT_EQ(memo.substr(size_t(m.dvalue) * 512 + skip, text.size()), text) << peer << " " << r;
    }
  }
}

// ---- we write, peers read ------------------------------------------------------

struct OurColumn {
  const char *name;
  int16_t type, width, decimals;
  uint32_t flags;
};
const OurColumn kColumns[] = {
    {"NAME", CELL_TEXT, 14, 0, 0},
    {"AMOUNT", CELL_DOUBLE, 12, 2, 0},
    {"COUNT", CELL_SHORT, 6, 0, 0},
    {"WHEN", CELL_DOUBLE, 8, 0, CELLF_DATE_MDY},
    {"FLAG", CELL_SHORT, 1, 0, CELLF_BOOL},
    {"RATIO", CELL_DOUBLE, 10, 4, 0},
    {"NOTE", CELL_TEXT, 30, 0, 0},
};

struct OurValue {
  int16_t col;
  char kind;           // s, n, d, b as the peers print them
  double number;       // numbers; the serial of dates
  const char *text;    // texts (Windows-1252); YYYY-MM-DD for dates
};
// Row by row; the last row is deleted.
const std::vector<std::vector<OurValue>> kRows = {
    {{0, 's', 0, "Alice"}, {1, 'n', 1234.5, nullptr}, {2, 'n', 42, nullptr}, {3, 'd', 2449781, "1995-03-05"},
     {4, 'b', 1, nullptr}, {5, 'n', 0.125, nullptr}, {6, 's', 0, "with, comma and \"quotes\""}},
    {{0, 's', 0, "Caf\xe9"}, {1, 'n', -0.25, nullptr}, {2, 'n', -32768, nullptr}, {3, 'd', 2451544, "2000-01-01"},
     {4, 'b', 0, nullptr}, {5, 'n', -3.1416, nullptr}},
    {{0, 's', 0, "Zed"}, {1, 'n', 123456789.25, nullptr}, {2, 'n', 0, nullptr}, {3, 'd', 2460369, "2024-02-29"},
     {4, 'b', 1, nullptr}, {5, 'n', 0, nullptr}, {6, 's', 0, "x"}},
    {{0, 's', 0, "gone"}, {1, 'n', 1, nullptr}, {2, 'n', 7, nullptr}, {3, 'd', 2415020, "1900-01-01"},
     {4, 'b', 0, nullptr}, {5, 'n', 1, nullptr}, {6, 's', 0, "deleted record"}},
};

class DbasePeerReads : public DbaseInterop {
 protected:
  void WriteOurs(const std::string &path, const char *format) {
    FILECTX *h = nullptr;
    ASSERT_EQ(TFILEOPENWRITE(&h, path.c_str(), format, 0), 1);
    for (size_t r = 0; r < kRows.size(); ++r) {
      const bool deleted = r + 1 == kRows.size();
      for (const OurValue &v : kRows[r]) {
        const OurColumn &col = kColumns[v.col];
        TFILESETCURSOR(h, int32_t(r), v.col, 0);
        const uint32_t flags = col.flags | (deleted ? CELLF_DELETED : 0);
        TFILECELLSETATTRIBUTES(h, col.type, 0, 0, flags);
        if (col.type == CELL_TEXT) {
          TFILECELLSETALPHA(h, v.text);
        } else if (col.type == CELL_SHORT) {
          TFILECELLSETSHORT(h, int16_t(v.number));
        } else {
          TFILECELLSETDOUBLE(h, &v.number);
        }
      }
    }
    TFILESETCURSOR(h, 0, 0, 0);
    for (uint16_t c = 0; c < std::size(kColumns); ++c) {
      const OurColumn &col = kColumns[c];
      TFILECOLSETATTRIBUTES(h, c, col.type, col.width, col.decimals, col.flags, col.name);
    }
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    ASSERT_EQ(sheettest::ErrorCode(), 0);
  }

  // What the reader read equals what we wrote. Readers that show deleted
  // records (dbfread) list them; the others leave them out.
  void ExpectOurTable(const PeerRead &read, const std::string &who, bool lists_deleted) {
    const size_t rows = lists_deleted ? kRows.size() : kRows.size() - 1;
    auto left = read.cells;
    for (size_t r = 0; r < rows; ++r) {
      for (const OurValue &v : kRows[r]) {
        const std::string where = who + " " + std::to_string(r) + "," + std::to_string(v.col);
        auto it = left.find({int32_t(r), v.col});
        if (it == left.end()) {
          ADD_FAILURE() << where << ": no value";
          continue;
        }
        const auto [kind, value] = it->second;
        left.erase(it);
        EXPECT_EQ(kind, v.kind) << where << ": " << value;
        if (v.kind == 's' || v.kind == 'd') {
          EXPECT_EQ(value, Utf8(v.text)) << where;
        } else if (v.kind == 'b') {
          EXPECT_EQ(value, v.number ? "TRUE" : "FALSE") << where;
        } else {
          EXPECT_EQ(std::strtod(value.c_str(), nullptr), v.number) << where;
        }
      }
    }
    for (const auto &[at, cell] : left)
      ADD_FAILURE() << who << ": a value we did not write at " << at.first << "," << at.second << ": " << cell.second;
    if (lists_deleted) {
      EXPECT_EQ(read.deleted, std::set<int32_t>{int32_t(kRows.size() - 1)}) << who;
    }
  }
};

class DbasePeerReadsOurs : public DbasePeerReads, public ::testing::WithParamInterface<const char *> {};

// Every value of our DBF3, DBF3PLUS and DBF4 files as the reader shows it;
// dbfread also the field descriptors.
TEST_P(DbasePeerReadsOurs, SameValues) {
  const std::string reader = GetParam();
  if (reader == "dbfread" && !HavePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  if (reader == "ogr" && !Have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
  if (reader == "libreoffice" && !Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  for (const char *format : {"DBF3", "DBF3PLUS", "DBF4"}) {
    const std::string path = Path(std::string("ours_") + format + ".dbf");
    WriteOurs(path, format);
    const PeerRead read = ReadWith(reader, path);
    ASSERT_TRUE(read.skipped.empty()) << format << ": " << read.skipped;
    if (reader == "dbfread") {
      ASSERT_EQ(read.fields.size(), std::size(kColumns));
      const char types[] = "CNNDLNC";
      for (size_t c = 0; c < read.fields.size(); ++c) {
        EXPECT_EQ(read.fields[c].name, kColumns[c].name);
        EXPECT_EQ(read.fields[c].type, types[c]) << kColumns[c].name;
        EXPECT_EQ(read.fields[c].width, kColumns[c].width) << kColumns[c].name;
      }
    }
    // Only dbfread shows the deleted record (and says it is one).
    ExpectOurTable(read, reader + "/" + format, reader == "dbfread");
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, DbasePeerReadsOurs, ::testing::Values("dbfread", "ogr", "libreoffice"));

}  // namespace
