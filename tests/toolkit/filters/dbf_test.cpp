// dBASE II, III, III Plus and IV tables through the open and close calls:
// detection, the import of descriptors and records, the headers and
// records of each version on export, and the refusal of headers and files
// that do not hold what they say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"
#include "toolkit/files/filectx.h"
#include "toolkit/system/registry.h"
#include "tx26/filters.h"
#include "tx26wd16.h"

namespace {

using sheettest::Bytes;
using sheettest::Cell;
using sheettest::CellAt;
using sheettest::Get16;
using sheettest::Get32;
using sheettest::Put16;
using sheettest::Put32;
using sheettest::PutText;
using sheettest::WriteFile;

// Describes a field for both table builders, which place it differently: Table3 puts width and
// decimals at descriptor bytes 16 and 17, Table2 at 12 and 15. A name should have at most 11
// characters, because byte 11 is overwritten with the type.
struct FieldSpec {
  std::string name;
  char type;
  uint8_t width;
  uint8_t decimals = 0;
};

// A III/IV table: the header, the descriptors, the terminator (and the
// extra 0 of DBF3 with dbf3_pad), the records as given (each begins with
// its deletion mark). Header length, record length and count follow the
// fields and records unless given.
struct Table3 {
  uint8_t version = 0x03;
  std::vector<FieldSpec> fields;
  std::vector<std::string> records;
  bool dbf3_pad = false;
  // -1 means computed from the fields. 0 is a value like any other and goes into the header, which
  // the refusal tests depend on.
  int header_length = -1, record_length = -1;
  // Wider than the 32 bits of the header field, so that -1 can stand for "use the number of
  // records" without taking away a count a test may want to claim.
  int64_t count = -1;

  Bytes bytes() const {
    // After the version come year, month and day of the last update, here 95, 3 and 5.
    Bytes b{version, 95, 3, 5};
    Put32(b, uint32_t(count >= 0 ? count : int64_t(records.size())));
    // Starts at 1 for the deletion mark: fields of 4 and 3 bytes give a record length of 8.
    int rl = 1;
    for (const FieldSpec &f : fields) rl += f.width;
    // Two fields give 32 + 64 + 1 = 97, or 98 with the extra 0 byte. That one byte is what tells
    // DBF3 from DBF3PLUS in the detection tests.
    const int hl = 32 + 32 * int(fields.size()) + 1 + (dbf3_pad ? 1 : 0);
    Put16(b, uint16_t(header_length >= 0 ? header_length : hl));
    Put16(b, uint16_t(record_length >= 0 ? record_length : rl));
    // Twelve bytes are set so far; the rest of the 32-byte header is zero.
    b.resize(32, 0);
    for (const FieldSpec &f : fields) {
      Bytes d(32, 0);
      std::copy(f.name.begin(), f.name.end(), d.begin());
      d[11] = uint8_t(f.type);
      d[16] = f.width;
      d[17] = f.decimals;
      b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    if (dbf3_pad) b.push_back(0);
    // Records go in as they are, with no check against the record length, so a test can supply
    // short ones, an end mark or bytes behind it.
    for (const std::string &r : records) PutText(b, r);
    return b;
  }
};

// A dBASE II table of 521 header bytes.
Bytes Table2(const std::vector<FieldSpec> &fields, const std::vector<std::string> &records) {
  // The fixed part takes 8 bytes: version, a 16-bit count, the date and the record length. Room
  // for 32 descriptors of 16 bytes follows, which ends at byte 520, and one last byte makes 521.
  Bytes b{0x02};
  Put16(b, uint16_t(records.size()));
  b.insert(b.end(), {95, 3, 5});
  int rl = 1;
  for (const FieldSpec &f : fields) rl += f.width;
  Put16(b, uint16_t(rl));
  for (const FieldSpec &f : fields) {
    Bytes d(16, 0);
    std::copy(f.name.begin(), f.name.end(), d.begin());
    d[11] = uint8_t(f.type);
    d[12] = f.width;
    d[15] = f.decimals;
    b.insert(b.end(), d.begin(), d.end());
  }
  // With fewer than 32 fields the terminator follows the last descriptor, at byte 24 for a single
  // field, and byte 520 stays 0. With all 32 in use there is no room before byte 520, so it is set
  // there after the resize.
  if (fields.size() < 32) b.push_back(0x0D);
  b.resize(521, 0);
  if (fields.size() == 32) b[520] = 0x0D;
  for (const std::string &r : records) PutText(b, r);
  return b;
}

// A column of an export: its attributes.
struct Column {
  // The members stand in the order in which Export hands them to TFILECOLSETATTRIBUTES. A column
  // without a name passes a null pointer.
  int16_t type;
  int16_t width;
  int16_t decimals = 0;
  uint32_t flags = 0;
  const char *name = nullptr;
};

// A cell of an export.
struct Value {
  int32_t row;
  int16_t col;
  int16_t type;
  // Holds the value of short and double cells alike; Export narrows it to 16 bits for CELL_SHORT.
  // The text counts for CELL_TEXT alone, and other types set no value.
  double number = 0;
  std::string text = "";
  uint32_t flags = 0;
};

class DbfTest : public sheettest::ToolkitTest {
 protected:
  static int16_t FormatIndex(const char *name) {
    int16_t filter = -1, format = -1;
    EXPECT_EQ(FormatLookup(name, &filter, &format), 1) << name;
    return format;
  }
  // Asks the filter's own check about one format, not the guess over all formats, so the same
  // bytes can be put to several formats in turn. The check takes a path, hence the file.
  bool Detects(const char *format, const Bytes &bytes) {
    const std::string path = Path("detect.dbf");
    WriteFile(path, bytes);
    return DBF_ISFILETHISFORMAT(path.c_str(), FormatIndex(format)) == 1;
  }
  sheettest::Sheet ReadTable(const Bytes &bytes, const char *format = "DBF3PLUS") {
    return Read(format, bytes, 0, "in.dbf");
  }

  // Writes the columns' attributes and the cells; the close's error code.
  int16_t Export(const char *format, const std::vector<Column> &cols, const std::vector<Value> &cells,
                 const std::string &name = "out.dbf", int32_t rows = -1) {
    FILECTX *h = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&h, Path(name).c_str(), format, 0), 1);
    // -1 rather than 0, so that a failed open cannot pass for a clean export.
    if (!h) return -1;
    for (const Value &v : cells) {
      TFILESETCURSOR(h, v.row, v.col, 0);
      TFILECELLSETATTRIBUTES(h, v.type, 0, 0, v.flags);
      if (v.type == CELL_SHORT) TFILECELLSETSHORT(h, int16_t(v.number));
      if (v.type == CELL_DOUBLE) TFILECELLSETDOUBLE(h, &v.number);
      if (v.type == CELL_TEXT) TFILECELLSETALPHA(h, v.text.c_str());
    }
    TFILESETCURSOR(h, 0, 0, 0);
    // Takes the size the cells produced and widens it to the columns described, so a column
    // without cells is exported as well. A row count given by the caller replaces the one found;
    // this is how 64,001 rows are claimed with a single cell set.
    int32_t active_rows = 0;
    uint16_t active_cols = 0, planes = 0;
    TFILEGETACTIVESIZE(h, &active_rows, &active_cols, &planes);
    if (cols.size() > active_cols) active_cols = uint16_t(cols.size());
    TFILESETACTIVESIZE(h, rows >= 0 ? rows : active_rows, active_cols, 1);
    for (size_t c = 0; c < cols.size(); ++c)
      TFILECOLSETATTRIBUTES(h, uint16_t(c), cols[c].type, cols[c].width, cols[c].decimals, cols[c].flags,
                            cols[c].name);
    // The export runs inside the close. Clearing the code right before it makes the returned code
    // that of the close and not a leftover of the calls above.
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    return sheettest::ErrorCode();
  }
  std::string Written(const std::string &name = "out.dbf") const { return testfiles::read_bytes(Path(name)); }
};

// The record at index r of a III/IV file.
std::string Record3(const std::string &file, uint32_t r) {
  // Goes by the two lengths in the file's own header: with a header of 97 bytes and records of 14,
  // record 1 starts at 97 + 14 = 111. A wrong length in the header therefore shows as shifted text
  // in the tests using this.
  const auto *p = reinterpret_cast<const uint8_t *>(file.data());
  const uint16_t hl = Get16(p + 8), rl = Get16(p + 10);
  return file.substr(hl + size_t(rl) * r, rl);
}

// ---- detection -------------------------------------------------------------

TEST_F(DbfTest, DetectionByVersionByteAndTerminator) {
  struct Case {
    uint8_t version;
    int fields;
    bool pad;  // header length 32n + 34 instead of 32n + 33
    const char *takes;  // DBF3, DBF3PLUS, DBF4, DBF2: y or n
  } cases[] = {
      {0x03, 2, false, "nynn"},  // header length 97
      {0x03, 2, true, "ynnn"},   // 98
      {0x83, 2, false, "nynn"},
      {0x83, 1, true, "ynnn"},
      {0x43, 2, false, "nnyn"},
      {0x43, 2, true, "nnyn"},
      {0x8B, 3, false, "nnyn"},
      {0x63, 0, false, "nnyn"},
      {0x30, 2, false, "nnnn"},  // Visual FoxPro
      {0xF5, 2, false, "nnnn"},
  };
  // The order has to match the letters in takes, since one index runs over both.
  const char *formats[] = {"DBF3", "DBF3PLUS", "DBF4", "DBF2"};
  for (const Case &c : cases) {
    Table3 t;
    t.version = c.version;
    t.dbf3_pad = c.pad;
    for (int i = 0; i < c.fields; ++i) t.fields.push_back({"F" + std::to_string(i), 'C', 4});
    // Always 13 bytes, whatever the fields add up to. With two fields of 4 the header says 9, and
    // the table is still expected to be taken, so detection does not depend on the records.
    t.records = {" abcdefghijkl"};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Detects(formats[i], t.bytes()), c.takes[i] == 'y') << formats[i] << " version " << int(c.version);
  }
  // The terminator must stand where the header length puts it.
  Table3 t;
  // One field puts the terminator at byte 64, the last one of a 65-byte header.
  t.fields = {{"A", 'C', 4}};
  Bytes b = t.bytes();
  b[64] = 0x20;
  EXPECT_FALSE(Detects("DBF3PLUS", b));
  // Cut short.
  EXPECT_FALSE(Detects("DBF3PLUS", Bytes(b.begin(), b.begin() + 20)));
  // These 64 bytes hold the whole header and descriptor but end just before the place of the
  // terminator.
  EXPECT_FALSE(Detects("DBF3PLUS", Bytes(b.begin(), b.begin() + 64)));

  const Bytes two = Table2({{"NAME", 'C', 8}}, {" Alice   "});
  EXPECT_TRUE(Detects("DBF2", two));
  EXPECT_FALSE(Detects("DBF3PLUS", two));
  Bytes bad = two;
  // The table has one field, so its 0x0D stands at byte 24 and byte 520 is 0. A blank at byte 520
  // is refused even though the earlier terminator is intact.
  bad[520] = 0x20;
  EXPECT_FALSE(Detects("DBF2", bad));
  EXPECT_FALSE(Detects("DBF2", Bytes(two.begin(), two.begin() + 520)));
}

TEST_F(DbfTest, GuessingNamesTheFormat) {
  Table3 plus;
  plus.fields = {{"A", 'C', 4}};
  // Copied from plus and changed in one point, so the two differ by the extra 0 byte and the
  // header length that counts it, 66 against 65.
  Table3 three = plus;
  three.dbf3_pad = true;
  Table3 four = plus;
  four.version = 0x8B;
  struct Case {
    Bytes bytes;
    const char *format;
  } cases[] = {{plus.bytes(), "DBF3PLUS"}, {three.bytes(), "DBF3"}, {four.bytes(), "DBF4"},
               {Table2({{"A", 'C', 4}}, {}), "DBF2"}};
  // None of the four tables has a record, so the guess has to work from the header alone.
  for (const Case &c : cases) {
    WriteFile(Path("guess.dbf"), c.bytes);
    char name[32] = {};
    EXPECT_EQ(TSYSGUESSFILEFORMAT(Path("guess.dbf").c_str(), name, sizeof name), 1);
    EXPECT_STREQ(name, c.format);
  }
}

// ---- import ----------------------------------------------------------------

TEST_F(DbfTest, ImportOfEveryFieldType) {
  Table3 t;
  t.fields = {{"NAME", 'C', 6}, {"AMOUNT", 'N', 8, 2}, {"RATIO", 'F', 6, 3}, {"WHEN", 'D', 8},
              {"NOTES", 'M', 10}, {"OK", 'L', 1}, {"PIC", 'G', 3}};
  // Written field by field to keep the widths visible: 1 for the mark and 6 + 8 + 6 + 8 + 10 + 1 +
  // 3 for the fields, 43 bytes in all.
  t.records = {std::string(" ") + "ab    " + " 1234.50" + " 0.125" + "19950305" + "0000000007" + "y" + "xyz",
               std::string(" ") + "x     " + "      -3" + "      " + "19991231" + "          " + "T" + "abc"};
  FILECTX *h = Import(t.bytes(), "DBF3PLUS", 0, "in.dbf");
  ASSERT_NE(h, nullptr) << sheettest::ErrorCode();
  // C becomes text, N, F, D and M become doubles, and L a short. G keeps its column and width but
  // its cells stay empty, whatever bytes the record has there.
  struct Want {
    int16_t col;
    int16_t type;
    int16_t width, decimals;
    uint32_t flags;
    const char *name;
  } want[] = {
      {0, CELL_TEXT, 6, 0, 0x00800800, "NAME"},   {1, CELL_DOUBLE, 8, 2, 0, "AMOUNT"},
      {2, CELL_DOUBLE, 6, 3, 0, "RATIO"},         {3, CELL_DOUBLE, 8, 0, 0x00800040, "WHEN"},
      {4, CELL_DOUBLE, 10, 0, 0x02000000, "NOTES"}, {5, CELL_SHORT, 1, 0, 0x00810000, "OK"},
      {6, CELL_EMPTY, 3, 0, 0, "PIC"},
  };
  for (const Want &w : want) {
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    char name[20] = {};
    ASSERT_EQ(TFILECOLGETATTRIBUTES(h, uint16_t(w.col), &type, &width, &decimals, &flags, name, sizeof name), 1);
    EXPECT_EQ(type, w.type) << w.name;
    EXPECT_EQ(width, w.width) << w.name;
    EXPECT_EQ(decimals, w.decimals) << w.name;
    EXPECT_EQ(flags, w.flags) << w.name;
    EXPECT_STREQ(name, w.name);
  }
  Cell c = CellAt(h, 0, 0);
  EXPECT_EQ(c.text, "ab    ");  // trailing blanks kept
  EXPECT_EQ(c.width, 6);
  EXPECT_DOUBLE_EQ(CellAt(h, 0, 1).dvalue, 1234.5);
  EXPECT_DOUBLE_EQ(CellAt(h, 0, 2).dvalue, 0.125);
  EXPECT_EQ(CellAt(h, 0, 3).text, "03/05/1995");
  EXPECT_DOUBLE_EQ(CellAt(h, 0, 4).dvalue, 7);  // the memo's block number
  EXPECT_EQ(CellAt(h, 0, 5).ivalue, 1);          // 'y'
  EXPECT_EQ(CellAt(h, 0, 5).text, "TRUE");
  EXPECT_EQ(CellAt(h, 0, 6).type, CELL_EMPTY);
  EXPECT_DOUBLE_EQ(CellAt(h, 1, 1).dvalue, -3);
  // A blank number field is a 0 and not an empty cell, unlike a blank date field, which imports
  // empty.
  EXPECT_DOUBLE_EQ(CellAt(h, 1, 2).dvalue, 0);  // blanks give 0
  EXPECT_EQ(CellAt(h, 1, 3).text, "12/31/1999");
  EXPECT_EQ(CellAt(h, 1, 5).ivalue, 1);  // 'T'
  TFILECLOSE(h);
}

TEST_F(DbfTest, LogicalFields) {
  Table3 t;
  t.fields = {{"L", 'L', 1}};
  // The first five characters are the ones read as true, which is what r < 5 tests below. A
  // question mark and a blank give 0 like F and N; the cell is a short in each case, never empty.
  const std::string in = "1TYty0FNfn? ";
  for (char ch : in) t.records.push_back(std::string(" ") + ch);
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, int32_t(in.size()));
  for (size_t r = 0; r < in.size(); ++r) {
    EXPECT_EQ(s.at(int32_t(r), 0).type, CELL_SHORT);
    EXPECT_EQ(s.at(int32_t(r), 0).ivalue, r < 5 ? 1 : 0) << "'" << in[r] << "'";
  }
}

// Plain decimals and everything else in a number field give the double
// the text names, rounded to the nearest; the field's text ends at its
// width or at a NUL, never in the digits of the next field.
TEST_F(DbfTest, NumberFieldsReadAsTheNearestDouble) {
  using namespace std::string_literals;
  // The expected values are literals, so the compiler's own rounding is the measure.
  // 9007199254740993 is 2^53 + 1, which no double holds; both sides must settle on the same
  // neighbour. The s suffix on the case with a NUL keeps the 99 behind it in the string.
  const struct {
    std::string text;  // 26 bytes at most
    double value;
  } cases[] = {
      {"             1234.50", 1234.5},
      {"0.1", 0.1},
      {"  -0.000", -0.0},
      {"+3.25", 3.25},
      {".5", 0.5},
      {"5.", 5},
      {"\t 7", 7},
      {"123456789.123456789", 123456789.123456789},
      {"0.0000000000000000000001", 1e-22},   // 22 decimals
      {"0.00000000000000000000001", 1e-23},  // 23
      {"9007199254740993", 9007199254740993.0},
      {"12345678901234567890123", 12345678901234567890123.0},
      {"0.30000000000000004441", 0.30000000000000004441},
      {"1.5e3", 1500},
      {"2e", 2},
      {"1.2.3", 1.2},
      {"12ab", 12},
      {"1e400", HUGE_VAL},
      {"12\0" "99"s, 12},
      {"-", 0},
      {"abc", 0},
      {"", 0},
  };
  Table3 t;
  t.fields = {{"X", 'N', 26, 2}, {"Y", 'N', 2}};
  // Pads the text to the full 26 bytes and sets 42 directly behind it, so a reader running past
  // the field would pick up those digits. A text longer than 26 would make the unsigned
  // subtraction wrap.
  for (const auto &c : cases) t.records.push_back(" " + c.text + std::string(26 - c.text.size(), ' ') + "42");
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1);
  for (size_t r = 0; r < std::size(cases); ++r) {
    const Cell x = s.at(int32_t(r), 0);
    EXPECT_EQ(x.type, CELL_DOUBLE) << cases[r].text;
    // EXPECT_EQ on purpose: EXPECT_DOUBLE_EQ accepts values a few units apart in the last place
    // and would miss a rounding error.
    EXPECT_EQ(x.dvalue, cases[r].value) << cases[r].text;
    // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(x.dvalue), std::signbit(cases[r].value)) << cases[r].text;
    EXPECT_EQ(s.at(int32_t(r), 1).dvalue, 42) << cases[r].text;
  }
}

TEST_F(DbfTest, BlankAndZeroDatesImportEmpty) {
  Table3 t;
  t.fields = {{"WHEN", 'D', 8}, {"N", 'N', 2}};
  // Eight bytes of date and two of number behind the mark. The numbers show that an empty date
  // does not disturb the field after it.
  t.records = {" 19950305 1", "          2", " 00000000 3", " 20000101 4", " NotAYear 5"};
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, "03/05/1995");
  EXPECT_EQ(s.at(1, 0).type, CELL_EMPTY);
  EXPECT_EQ(s.at(2, 0).type, CELL_EMPTY);
  EXPECT_EQ(s.at(3, 0).text, "01/01/2000");
  EXPECT_EQ(s.at(4, 0).type, CELL_TEXT);  // not a date: the text as it stands
  EXPECT_EQ(s.at(4, 0).text, "NotAYear");

  // Re-exported, they stay blank.
  FILECTX *h = Open(Path("in.dbf"), "DBF3PLUS");
  ASSERT_NE(h, nullptr);
  FILECTX *out = nullptr;
  ASSERT_EQ(TFILEOPENWRITE(&out, Path("again.dbf").c_str(), "DBF3PLUS", 0), 1);
  for (int32_t r = 0; r < 5; ++r)
    for (int16_t c = 0; c < 2; ++c) {
      CELLREC cell;
      // The record is a fresh local in each pass; clearing it means a member that a getter leaves
      // alone reads as zero and not as stray memory.
      std::memset(&cell, 0, sizeof cell);
      TFILESETCURSOR(h, r, c, 0);
      TFILECELLGETATTRIBUTES(h, &cell.iType, &cell.iWidth, &cell.iDecimals, &cell.dwFlags);
      TFILECELLGETDOUBLE(h, &cell.dValue);
      TFILECELLGETALPHA(h, cell.szText, sizeof cell.szText);
      TFILESETCURSOR(out, r, c, 0);
      TFILECELLSETATTRIBUTES(out, cell.iType, cell.iWidth, cell.iDecimals, cell.dwFlags);
      // An empty cell matches neither line: it passes on its attributes but no value, and the date
      // field then goes out blank.
      if (cell.iType == CELL_DOUBLE) TFILECELLSETDOUBLE(out, &cell.dValue);
      if (cell.iType == CELL_TEXT) TFILECELLSETALPHA(out, cell.szText);
    }
  TFILESETCURSOR(out, 0, 0, 0);
  TFILECOLSETATTRIBUTES(out, 0, CELL_DOUBLE, 8, 0, 0x00800040, "WHEN");
  TFILECOLSETATTRIBUTES(out, 1, CELL_DOUBLE, 2, 0, 0, "N");
  // Closed before the code is cleared, so that the check below sees just the close of the output.
  TFILECLOSE(h);
  TSYSCLEARERRORCODE();
  TFILECLOSE(out);
  EXPECT_EQ(sheettest::ErrorCode(), 0);
  const std::string file = Written("again.dbf");
  EXPECT_EQ(Record3(file, 0), " 19950305 1");
  EXPECT_EQ(Record3(file, 1), "          2");
  // The eight zeros read from this date come back as blanks, because the import kept no value for
  // them.
  EXPECT_EQ(Record3(file, 2), "          3");
  EXPECT_EQ(Record3(file, 4), " NotAYear 5");
}

TEST_F(DbfTest, DeletedRecordsFlagEveryCell) {
  Table3 t;
  t.fields = {{"NAME", 'C', 5}, {"N", 'N', 3}};
  t.records = {" Alice  1", "*Bob    2"};
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).flags & CELLF_DELETED, 0u);
  // One asterisk at the start of the record marks the cells of both columns, and the mark itself
  // does not get into the text.
  EXPECT_EQ(s.at(1, 0).flags & CELLF_DELETED, CELLF_DELETED);
  EXPECT_EQ(s.at(1, 1).flags & CELLF_DELETED, CELLF_DELETED);
  EXPECT_EQ(s.at(1, 0).text, "Bob  ");
}

TEST_F(DbfTest, DbaseTwoImport) {
  // Records of 1 + 6 + 7 + 1 = 15 bytes with no separators, so 12.50 is followed at once by the T
  // of the next field.
  const Bytes b = Table2({{"NAME", 'C', 6}, {"PAY", 'N', 7, 2}, {"OK", 'L', 1}},
                         {" Alice   12.50T", "*Bob   1000.00F"});
  sheettest::Sheet s = ReadTable(b, "DBF2");
  ASSERT_EQ(s.result, 1) << s.error;
  ASSERT_EQ(s.rows, 2);
  ASSERT_EQ(s.cols, 3);
  EXPECT_EQ(s.at(0, 0).text, "Alice ");
  EXPECT_DOUBLE_EQ(s.at(0, 1).dvalue, 12.5);
  EXPECT_EQ(s.at(0, 1).decimals, 2);
  EXPECT_EQ(s.at(0, 2).ivalue, 1);
  EXPECT_DOUBLE_EQ(s.at(1, 1).dvalue, 1000);
  EXPECT_EQ(s.at(1, 0).flags & CELLF_DELETED, CELLF_DELETED);
  // All 32 descriptors used: byte 520 is the terminator.
  std::vector<FieldSpec> many;
  std::string rec = " ";
  // Two-digit numbers 10 to 41, a different one for each field, so a descriptor read from the
  // wrong place would give a wrong value and not a lucky match.
  for (int i = 0; i < 32; ++i) {
    many.push_back({"F" + std::to_string(i), 'N', 2});
    rec += std::to_string(10 + i);
  }
  s = ReadTable(Table2(many, {rec}), "DBF2");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 32);
  EXPECT_DOUBLE_EQ(s.at(0, 31).dvalue, 41);
}

// ---- refusals of what the file does not hold ---------------------------------

TEST_F(DbfTest, HostileHeadersAreRefused) {
  Table3 base;
  base.fields = {{"A", 'C', 4}, {"B", 'N', 3}};
  base.records = {" abcd123"};
  struct Case {
    const char *what;
    Bytes bytes;
    int16_t code;
  };
  std::vector<Case> cases;
  // Changes a copy, so that each case departs from the sound table in its own point alone.
  auto with = [&](auto change) {
    Table3 t = base;
    change(t);
    return t.bytes();
  };
  cases.push_back({"header length below 33", with([](Table3 &t) { t.header_length = 31; }), 14});
  cases.push_back({"header length 0", with([](Table3 &t) { t.header_length = 0; }), 14});
  // The descriptors end at byte 95 and the terminator is byte 96, so a header needs 97 bytes; 96
  // is one too few.
  cases.push_back({"no room for the terminator", with([](Table3 &t) { t.header_length = 96; }), 14});
  // 129 has room for three descriptors where two exist, and 65 for just one, which puts the name
  // of field B where the terminator should be.
  cases.push_back({"more descriptors than there are", with([](Table3 &t) { t.header_length = 129; }), 14});
  cases.push_back({"fewer descriptors than there are", with([](Table3 &t) { t.header_length = 65; }), 14});
  // The fields need 1 + 4 + 3 = 8 bytes, one more than the record length claims.
  cases.push_back({"widths past the record", with([](Table3 &t) { t.record_length = 7; }), 14});
  cases.push_back({"record length 0", with([](Table3 &t) { t.record_length = 0; }), 14});
  cases.push_back({"cut inside the descriptors", with([](Table3 &t) { t.records.clear(); }), 14});
  // 50 bytes end 18 bytes into the first descriptor.
  cases.back().bytes.resize(50);
  cases.push_back({"cut inside the header", Bytes{0x03, 1, 2, 3, 4}, 14});
  {
    // 257 fields of width 1.
    Table3 t;
    // This table agrees with itself and is refused for its size, hence 161 and not the 14 of a
    // corrupt file. 256 fields are still accepted, as a test further down shows.
    for (int i = 0; i < 257; ++i) t.fields.push_back({"F", 'C', 1});
    t.records = {" " + std::string(257, 'x')};
    cases.push_back({"257 fields", t.bytes(), 161});
  }
  cases.push_back({"II: widths past the record", [] {
                     Bytes b = Table2({{"A", 'C', 200}, {"B", 'C', 200}}, {});
                     // Bytes 6 and 7 are the low and high half of the record length. It becomes
                     // 100, while the two fields need 401.
                     b[6] = 100;
                     b[7] = 0;
                     return b;
                   }(),
                   14});
  for (const Case &c : cases) {
    // The label selects the format, so the description of a dBASE II case has to start with II.
    const bool two = std::string(c.what).rfind("II", 0) == 0;
    sheettest::Sheet s = ReadTable(c.bytes, two ? "DBF2" : "DBF3PLUS");
    EXPECT_EQ(s.result, 0) << c.what;
    EXPECT_EQ(s.error, c.code) << c.what;
    // A refused table must not leave behind cells that were read before the fault was found.
    EXPECT_TRUE(s.cells.empty()) << c.what;
  }
}

TEST_F(DbfTest, RecordsEndWhereTheFileEnds) {
  Table3 t;
  t.fields = {{"NAME", 'C', 4}, {"N", 'N', 2}};
  t.records = {" aaaa 1", " bbbb 2", " cccc 3"};
  // The header promises more records than the file holds, or the last is cut:
  // no stale copy of the last record, and the import fails.
  for (int cut : {0, 3}) {
    // Five records claimed, three present. With cut 3 the last one has 4 of its 7 bytes, so the
    // failure comes inside a record and not between two.
    Table3 u = t;
    u.count = 5;
    Bytes b = u.bytes();
    b.resize(b.size() - size_t(cut));
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    // The comma operator writes the file before the open gets its name.
    EXPECT_EQ(TFILEOPENREAD(&h, (WriteFile(Path("cut.dbf"), b), Path("cut.dbf")).c_str(), "DBF3PLUS", 0), 0);
    EXPECT_EQ(sheettest::ErrorCode(), 14) << "cut " << cut;
    EXPECT_EQ(h, nullptr);
  }
  // The end mark ends the records: what comes after it is not read.
  Table3 u = t;
  // The count is too high here as well, but the end mark makes the difference: the import succeeds
  // with the records before it, where a bare end of file is refused.
  u.count = 5;
  u.records.push_back("\x1a");
  u.records.push_back(" dddd 4");
  sheettest::Sheet s = ReadTable(u.bytes());
  ASSERT_EQ(s.result, 1) << s.error;
  EXPECT_EQ(s.rows, 3);
  EXPECT_EQ(s.at(2, 0).text, "cccc");
  // The end mark after the last record counted, as dBASE writes it.
  u = t;
  u.records.push_back("\x1a");
  s = ReadTable(u.bytes());
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 3);
  // A header-only table with no fields (a shapefile's attribute table).
  Table3 empty;
  // Without fields a record is nothing but its deletion mark. The header counts one such record,
  // yet the import gives no rows.
  empty.records = {" "};
  s = ReadTable(empty.bytes());
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 0);
}

// A field of 255 bytes fills the text buffer; wider records than the
// 4,098 bytes a fixed buffer held are read whole.
TEST_F(DbfTest, WideFieldsAndRecords) {
  Table3 t;
  // Twenty fields of 255 make a record of 5,101 bytes. 255 is also the largest width the one byte
  // of a descriptor can state.
  for (int i = 0; i < 20; ++i) t.fields.push_back({"C" + std::to_string(i), 'C', 255});
  std::string rec = " ";
  // The bar fills the last byte of the field, so a text cut at 254 would lose it and fail.
  for (int i = 0; i < 20; ++i) rec += std::string(254, char('a' + i)) + "|";
  t.records = {rec, rec};
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1) << s.error;
  ASSERT_EQ(s.cols, 20);
  // The last cell of the last row lies furthest from the start, so an offset error in any field
  // before it would show here.
  EXPECT_EQ(s.at(1, 19).text, std::string(254, 't') + "|");
}

// ---- export ------------------------------------------------------------------

TEST_F(DbfTest, HeaderBytesOfEachVersion) {
  const std::vector<Column> cols = {{CELL_TEXT, 5, 0, 0, "NAME"}, {CELL_DOUBLE, 8, 2, 0, "AMOUNT"}};
  const std::vector<Value> cells = {{0, 0, CELL_TEXT, 0, "AB"}, {0, 1, CELL_DOUBLE, 12.5}, {1, 1, CELL_DOUBLE, -3}};
  struct Case {
    const char *format;
    uint8_t version;
    uint16_t header_length;
  } cases[] = {{"DBF3", 0x03, 98}, {"DBF3PLUS", 0x03, 97}, {"DBF4", 0x43, 97}};
  for (const Case &c : cases) {
    ASSERT_EQ(Export(c.format, cols, cells), 0) << c.format;
    const std::string f = Written();
    const auto *p = reinterpret_cast<const uint8_t *>(f.data());
    // Records of 1 + 5 + 8 = 14 bytes: 97 + 28 = 125 bytes for DBF3PLUS and DBF4, and 126 for DBF3
    // with its longer header.
    ASSERT_EQ(f.size(), c.header_length + 2u * 14u) << c.format;  // no end mark after the records
    EXPECT_EQ(p[0], c.version);
    // The date is that of the day the test runs, so the month is checked for its range alone.
    EXPECT_GE(p[2], 1);
    EXPECT_LE(p[2], 12);
    EXPECT_EQ(Get32(p + 4), 2u);
    EXPECT_EQ(Get16(p + 8), c.header_length);
    EXPECT_EQ(Get16(p + 10), 14);
    EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
    // The explicit length of 18 is needed because the literals contain NULs. They cover the name
    // in 11 bytes, the type, four zero bytes, the width and the decimals.
    std::string name1("NAME\0\0\0\0\0\0\0C\0\0\0\0\x05\0", 18), name2("AMOUNT\0\0\0\0\0N\0\0\0\0\x08\x02", 18);
    EXPECT_EQ(f.substr(32, 18), name1);
    EXPECT_EQ(f.substr(50, 14), std::string(14, '\0'));
    EXPECT_EQ(f.substr(64, 18), name2);
    EXPECT_EQ(p[96], 0x0D);
    if (c.header_length == 98) {
      EXPECT_EQ(p[97], 0x00);
    }
    // Row 1 has no cell in the text column, so its field is five blanks in front of the number.
    EXPECT_EQ(f.substr(c.header_length), " AB      12.50" "         -3.00") << c.format;
    int16_t filter = -1, format = -1;
    ASSERT_EQ(FormatLookup(c.format, &filter, &format), 1);
    EXPECT_EQ(DBF_ISFILETHISFORMAT(Path("out.dbf").c_str(), format), 1) << c.format;
  }
}

TEST_F(DbfTest, HeaderBytesOfDbaseTwo) {
  ASSERT_EQ(Export("DBF2", {{CELL_TEXT, 3, 0, 0, "A_LONG_NAME_X"}, {CELL_SHORT, 4, 0, CELLF_BOOL, "OK"}},
                   {{0, 0, CELL_TEXT, 0, "xyz"}, {0, 1, CELL_SHORT, 1, "", CELLF_BOOL}}),
            0);
  const std::string f = Written();
  const auto *p = reinterpret_cast<const uint8_t *>(f.data());
  ASSERT_EQ(f.size(), 521u + 8u);
  EXPECT_EQ(p[0], 0x02);
  EXPECT_EQ(Get16(p + 1), 1);
  EXPECT_EQ(Get16(p + 6), 8);
  // The name field has 11 bytes and the last one stays NUL, so ten characters of the name survive.
  EXPECT_EQ(f.substr(8, 16), std::string("A_LONG_NAM\0C\x03\0\0\0", 16));  // 10 characters of the name
  EXPECT_EQ(f.substr(24, 16), std::string("OK\0\0\0\0\0\0\0\0\0L\x04\0\0\0", 16));
  // Two descriptors of 16 bytes after the 8-byte start put the terminator at 40; the 480 zeros
  // behind it fill the header up to 521.
  EXPECT_EQ(p[40], 0x0D);
  EXPECT_EQ(f.substr(41, 480), std::string(480, '\0'));
  // The logical field keeps its width of 4, with the T at the left and blanks after it.
  EXPECT_EQ(f.substr(521), " xyzT   ");
}

// A column of 40 in dBASE II describes and writes only the first 32.
TEST_F(DbfTest, DbaseTwoWritesThirtyTwoColumns) {
  std::vector<Column> cols;
  std::vector<Value> cells;
  for (int16_t c = 0; c < 40; ++c) {
    cols.push_back({CELL_TEXT, 2});
    cells.push_back({0, c, CELL_TEXT, 0, std::to_string(10 + c)});
  }
  cells.push_back({0, 35, CELL_TEXT, 0, "x", CELLF_DELETED});  // beyond the fields: not read
  ASSERT_EQ(Export("DBF2", cols, cells), 0);
  const std::string f = Written();
  ASSERT_EQ(f.size(), 521u + 65u);
  // 32 columns of 2 and the mark make 65; all 40 columns would have made 81.
  EXPECT_EQ(Get16(reinterpret_cast<const uint8_t *>(f.data()) + 6), 65);
  EXPECT_EQ(uint8_t(f[520]), 0x0D);
  // The leading blank shows that the deletion flag on column 35 did not mark the record, since
  // that column is not written.
  EXPECT_EQ(f.substr(521, 5), " 1011");
  // The last two bytes of the file belong to column 31, whose text is 10 + 31 = 41.
  EXPECT_EQ(f.substr(521 + 63), "41");
  sheettest::Sheet s = ReadSheet(Path("out.dbf"), "DBF2");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.cols, 32);
}

TEST_F(DbfTest, FieldTypesAndValuesOnExport) {
  const std::vector<Column> cols = {
      {CELL_SHORT, 1, 0, CELLF_BOOL, "OK"},       {CELL_DOUBLE, 10, 0, CELLF_DATE_MDY, "WHEN"},
      {CELL_DOUBLE, 25, 2, 0, "BIG"},             {CELL_DOUBLE, 4, 0, CELLF_MEMO, "NOTES"},
      {CELL_TEXT, 5, 0, 0, "NAME"},               {CELL_SHORT, 6, 0, 0, "COUNT"},
      {CELL_NONE, 7, 0, 0, "NEVER"},              {CELL_EMPTY, 3, 0, 0, "BLANK"},
  };
  const double when = 2449781;  // 5 March 1995
  const std::vector<Value> cells = {
      {0, 0, CELL_SHORT, 1, "", CELLF_BOOL}, {0, 1, CELL_DOUBLE, when, "", CELLF_DATE_MDY},
      {0, 2, CELL_DOUBLE, 1234.5},           {0, 3, CELL_DOUBLE, 7, "", CELLF_MEMO},
      {0, 4, CELL_TEXT, 0, "AB"},            {0, 5, CELL_SHORT, -42},
      {0, 6, CELL_TEXT, 0, "lost"},          {0, 7, CELL_TEXT, 0, "abcdef"},
      {1, 0, CELL_SHORT, 0, "", CELLF_BOOL},
  };
  ASSERT_EQ(Export("DBF4", cols, cells), 0);
  const std::string f = Written();
  // Three widths differ from those asked for: BIG is cut from 25 to 19, NOTES grows from 4 to 10,
  // and NEVER, a column of CELL_NONE, drops from 7 to 0.
  struct Want {
    const char *name;
    char type;
    uint8_t width, decimals;
  } want[] = {{"OK", 'L', 1, 0},    {"WHEN", 'D', 10, 0}, {"BIG", 'N', 19, 2},   {"NOTES", 'M', 10, 0},
              {"NAME", 'C', 5, 0},  {"COUNT", 'N', 6, 0}, {"NEVER", 'C', 0, 0}, {"BLANK", 'C', 3, 0}};
  for (size_t i = 0; i < std::size(want); ++i) {
    const std::string d = f.substr(32 + 32 * i, 32);
    EXPECT_EQ(d.substr(0, d.find('\0')), want[i].name);
    EXPECT_EQ(d[11], want[i].type) << want[i].name;
    EXPECT_EQ(uint8_t(d[16]), want[i].width) << want[i].name;
    EXPECT_EQ(uint8_t(d[17]), want[i].decimals) << want[i].name;
  }
  // The date takes 8 of its 10 bytes and is padded on the right, while numbers are padded on the
  // left and the memo number with zeros. The text lost has a field of width 0 and leaves nothing,
  // and abcdef is cut to three characters.
  EXPECT_EQ(Record3(f, 0), std::string(" ") + "T" + "19950305  " + "            1234.50" + "0000000007" + "AB   " +
                               "   -42" + "" + "abc");
  EXPECT_EQ(Record3(f, 1).substr(0, 2), " F");
  // The adjusted widths stay in the context's columns: read back, the
  // same fields.
  sheettest::Sheet s = ReadSheet(Path("out.dbf"), "DBF4");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 1).text, "03/05/1995");
  EXPECT_DOUBLE_EQ(s.at(0, 2).dvalue, 1234.5);
  EXPECT_DOUBLE_EQ(s.at(0, 3).dvalue, 7);
  EXPECT_EQ(s.at(0, 3).flags, CELLF_MEMO);
}

// The deleted flag both ways: a deleted record read and written again
// keeps its mark.
TEST_F(DbfTest, DeletedRowsRoundTrip) {
  // The flag sits on the second cell of row 1 alone. That is enough to mark the whole record, so
  // on reading back the first cell carries it too.
  ASSERT_EQ(Export("DBF3PLUS", {{CELL_TEXT, 3}, {CELL_SHORT, 2}},
                   {{0, 0, CELL_TEXT, 0, "one"}, {1, 0, CELL_TEXT, 0, "two"}, {1, 1, CELL_SHORT, 2, "", CELLF_DELETED}}),
            0);
  std::string f = Written();
  EXPECT_EQ(Record3(f, 0), " one  ");
  EXPECT_EQ(Record3(f, 1), "*two 2");
  sheettest::Sheet s = ReadSheet(Path("out.dbf"), "DBF3PLUS");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(1, 0).flags & CELLF_DELETED, CELLF_DELETED);
  EXPECT_EQ(s.at(0, 0).flags & CELLF_DELETED, 0u);
}

// So are dates whose year has more than four digits, or is before year 0.
TEST_F(DbfTest, NumbersThatDoNotFitAreOverflowMarks) {
  const std::vector<Column> cols = {{CELL_DOUBLE, 5, 0}, {CELL_DOUBLE, 19, 2}, {CELL_SHORT, 3}, {CELL_TEXT, 254},
                                    {CELL_DOUBLE, 8, 0, CELLF_DATE_MDY}};
  ASSERT_EQ(Export("DBF3PLUS", cols,
                   {{0, 0, CELL_DOUBLE, 1234567.89}, {0, 1, CELL_DOUBLE, 1e300}, {0, 2, CELL_SHORT, -32768},
                    {0, 3, CELL_DOUBLE, 1e300}, {0, 4, CELL_DOUBLE, 6229223, "", CELLF_DATE_MDY},
                    {1, 0, CELL_DOUBLE, 12345}, {1, 1, CELL_DOUBLE, -1.5}, {1, 2, CELL_SHORT, -99},
                    {1, 4, CELL_DOUBLE, 1721000, "", CELLF_DATE_MDY},
                    {2, 4, CELL_DOUBLE, 1721060, "", CELLF_DATE_MDY}}),
            0);
  const std::string f = Written();
  const std::string r0 = Record3(f, 0);
  // One byte of mark and fields of 5, 19 and 3 make the first 28 bytes. The wide field follows up
  // to 282, where the date begins.
  EXPECT_EQ(r0.substr(0, 28), " *****" + std::string(19, '*') + "***");
  EXPECT_EQ(r0.substr(28, 254), std::string(254, '*'));  // 1e300 with 0 decimals takes 301 characters
  EXPECT_EQ(r0.substr(282), "********");                 // a day in the year 12,343
  const std::string r1 = Record3(f, 1);
  // 12345 and -99 fill their fields exactly, so asterisks start with the first character too many
  // and not before.
  EXPECT_EQ(r1.substr(0, 28), " 12345              -1.50-99");
  EXPECT_EQ(r1.substr(282), "********");                 // a day in the year -1
  EXPECT_EQ(Record3(f, 2).substr(282), "00000104");       // year 0 has four digits
}

// Found by the fuzz target: a date field of zeros and a day ("00000001")
// is a day of the year -1, which went out as "-0011231" and came back as
// a text.
TEST_F(DbfTest, DateBeforeYearZeroGoesOutAsOverflowMark) {
  Table3 t;
  t.fields = {{"WHEN", 'D', 8}};
  t.records = {" 00000001"};
  sheettest::Sheet s = ReadTable(t.bytes());
  ASSERT_EQ(s.result, 1);
  // Eight digits that are neither blank nor all zero import as a day number, so this value can
  // reach the export.
  ASSERT_EQ(s.at(0, 0).type, CELL_DOUBLE);
  ASSERT_EQ(Export("DBF3PLUS", {{CELL_DOUBLE, 8, 0, CELLF_DATE_MDY}},
                   {{0, 0, CELL_DOUBLE, s.at(0, 0).dvalue, "", CELLF_DATE_MDY}}),
            0);
  EXPECT_EQ(Record3(Written(), 0), " ********");
}

TEST_F(DbfTest, TextInNumericFieldsIsNumberOrBlank) {
  ASSERT_EQ(Export("DBF3PLUS", {{CELL_DOUBLE, 8, 2}, {CELL_SHORT, 4}, {CELL_TEXT, 4}},
                   {{0, 0, CELL_TEXT, 0, " 12.5 "}, {0, 1, CELL_TEXT, 0, "-7"}, {0, 2, CELL_TEXT, 0, "12x"},
                    {1, 0, CELL_TEXT, 0, "abc"}, {1, 1, CELL_TEXT, 0, "1e999"}, {2, 0, CELL_TEXT, 0, "123456789"}}),
            0);
  const std::string f = Written();
  // Blanks around a number are ignored and it is set again with the column's two decimals. The 12x
  // belongs to a character field and is left as it is.
  EXPECT_EQ(Record3(f, 0), "    12.50  -712x ");
  // Text that is no number gives a blank field, and so does 1e999, which no double can hold.
  EXPECT_EQ(Record3(f, 1), "                 ");
  // This text is a number, but with two decimals it takes 12 characters in a field of 8, so it is
  // marked as overflow and not left blank.
  EXPECT_EQ(Record3(f, 2), " ********        ");
}

// A character field wider than the one byte of its descriptor holds is
// cut to 254, in the header and in the records alike.
TEST_F(DbfTest, CharacterFieldOf300Is254) {
  const std::string text(300, 'q');
  ASSERT_EQ(Export("DBF3PLUS", {{CELL_TEXT, 300, 0, 0, "WIDE"}, {CELL_TEXT, 2, 0, 0, "AFTER"}},
                   {{0, 0, CELL_TEXT, 0, text}, {0, 1, CELL_TEXT, 0, "zz"}}),
            0);
  const std::string f = Written();
  const auto *p = reinterpret_cast<const uint8_t *>(f.data());
  // The byte cannot hold 300; its low eight bits alone would say 44. The record length of 257 is 1
  // + 254 + 2, so header and records agree on the cut width.
  EXPECT_EQ(p[32 + 16], 254);
  EXPECT_EQ(Get16(p + 10), 257);
  EXPECT_EQ(Record3(f, 0), " " + std::string(254, 'q') + "zz");
  sheettest::Sheet s = ReadSheet(Path("out.dbf"), "DBF3PLUS");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, std::string(254, 'q'));
  // The second field would start with leftover q characters if the records were written wider than
  // the descriptor says.
  EXPECT_EQ(s.at(0, 1).text, "zz");
}

// 256 numeric fields of 19: a record of 4,865 bytes, more than a buffer of
// 4,098 held, written and read back whole.
TEST_F(DbfTest, TwoHundredFiftySixNumericFields) {
  std::vector<Column> cols(256, Column{CELL_DOUBLE, 19, 3});
  std::vector<Value> cells;
  // Cells are set in row 1 alone, so row 0 exists without any. The multiples of 1000.125 need
  // exactly the three decimals of the columns and come back without loss.
  for (int16_t c = 0; c < 256; ++c) cells.push_back({1, c, CELL_DOUBLE, c * 1000.125});
  ASSERT_EQ(Export("DBF4", cols, cells), 0);
  const std::string f = Written();
  const auto *p = reinterpret_cast<const uint8_t *>(f.data());
  EXPECT_EQ(Get16(p + 8), 32 + 32 * 256 + 1);
  EXPECT_EQ(Get16(p + 10), 4865);
  ASSERT_EQ(f.size(), 32u + 32 * 256 + 1 + 2 * 4865u);
  sheettest::Sheet s = ReadSheet(Path("out.dbf"), "DBF4");
  ASSERT_EQ(s.result, 1) << s.error;
  ASSERT_EQ(s.cols, 256);
  EXPECT_DOUBLE_EQ(s.at(1, 255).dvalue, 255031.875);
  EXPECT_DOUBLE_EQ(s.at(0, 255).dvalue, 0);  // an empty cell is a blank field, read as 0
}

// dBASE II counts records in 16 bits: more than 64,000 rows are refused
// before the target is touched.
TEST_F(DbfTest, DbaseTwoRefusesMoreThan64000Rows) {
  WriteFile(Path("keep.dbf"), Bytes{'o', 'l', 'd'});
  // The row count is claimed through the active size; there is just one cell. An existing file
  // serves as target, so that its content can prove the refusal came before any writing.
  EXPECT_EQ(Export("DBF2", {{CELL_SHORT, 2}}, {{0, 0, CELL_SHORT, 1}}, "keep.dbf", 64001), 161);
  EXPECT_EQ(Written("keep.dbf"), "old");
  EXPECT_EQ(Export("DBF2", {{CELL_SHORT, 2}}, {{0, 0, CELL_SHORT, 1}}, "limit.dbf", 64000), 0);
  const std::string f = Written("limit.dbf");
  EXPECT_EQ(Get16(reinterpret_cast<const uint8_t *>(f.data()) + 1), 64000);
  // The limit itself is accepted: 64,000 records of 3 bytes, one for the mark and two for the
  // short, blank ones included.
  EXPECT_EQ(f.size(), 521u + 64000u * 3);
}

TEST_F(DbfTest, UnknownFormatIndexIsRefused) {
  FILECTX *h = nullptr;
  WriteFile(Path("keep.dbf"), Bytes{'o', 'l', 'd'});
  ASSERT_EQ(TFILEOPENWRITE(&h, Path("keep.dbf").c_str(), "DBF3", 0), 1);
  // Opened under a valid name and then given the index of a format from another filter, because an
  // open by that name would not lead to the dBASE functions called below.
  h->iFormat = FormatIndex("CSV");
  TSYSCLEARERRORCODE();
  EXPECT_EQ(DBF_EXPORTFILE(h), 0);
  EXPECT_EQ(sheettest::ErrorCode(), TX26_ERR_FORMAT_INDEX);
  EXPECT_EQ(DBF_IMPORTFILE(h), 0);
  // The abort has to precede the close, since closing a write context is what runs the export. The
  // target must still read old after the open, the refused calls and the close.
  TFILEABORTPROCESS(h, 1, TXA_SILENT);
  TFILECLOSE(h);
  EXPECT_EQ(Written("keep.dbf"), "old");
}

}  // namespace
