// Excel 2.x, 3.x and 4.0 export: the record writers byte for byte (with the
// Excel 5.0 layouts they also serve), the record sequence of each version,
// the row blocks and their INDEX, the limits of each version, failed writes,
// an abort, and the round trip through our own import.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/filters/excel/biff_write.h"
#include "xls_export_util.h"

namespace {

using namespace xlstest;

// ---- the writers ------------------------------------------------------------------

CELLREC Cell(int16_t type, double value, uint32_t flags = 0, int16_t decimals = 0, const std::string &text = "",
             int32_t row = 1, int16_t col = 2) {
  // Zeroing the whole record first leaves the fields that the given type does not use at 0. The
  // default position, row 1 and column 2, is what puts "01 00 02 00" at the head of the wanted
  // cell records.
  CELLREC c;
  std::memset(&c, 0, sizeof c);
  c.lRow = row;
  c.iCol = col;
  c.iType = type;
  c.dwFlags = flags;
  c.iDecimals = decimals;
  // value reaches the record for shorts and doubles only. A short must lie within -32768 to 32767,
  // since converting a double outside that range is undefined.
  if (type == CELL_SHORT) c.iValue = int16_t(value);
  if (type == CELL_DOUBLE) c.dValue = value;
  // The text is handed over as a C string, so it ends at the first NUL. A CELL_EMPTY cell takes
  // neither value nor text.
  if (type == CELL_TEXT) CellSetText(&c, text.c_str());
  return c;
}

class BiffWrite : public BiffWriteTest {};

using V = BiffVersion;

// Every fixed layout, in each version that has it (5.0 as the Excel 5.0
// export will write it).
TEST_F(BiffWrite, EachRecordKindByteForByte) {
  const std::string blanks24(24, ' ');
  // One call and the one record it must give. Versions can treat the same argument differently.
  // Font style 3 gives options 03 in 4.0, but in 5.0 options 02 with bold moved to the weight word
  // (bc 02 = 700, against 90 01 = 400 for regular). The 496 given to ROW appears as f0 01 at
  // offset 10 in 3.x, while 5.0 leaves that word 0. WRITEACCESS is padded with blanks to 32 bytes:
  // 1 + 7 + 24, or 1 + 11 + 20.
  struct Case {
    const char *what;
    std::function<int16_t(FilterOutput &)> write;
    Record want;
  } cases[] = {
      {"BOF 2.x", [](FilterOutput &o) { return XLS_WriteBof(o, V::k2); }, R(0x0009, "07 00 10 00")},
      {"BOF 3.x", [](FilterOutput &o) { return XLS_WriteBof(o, V::k3); }, R(0x0209, "00 00 10 00 00 00")},
      {"BOF 4.0", [](FilterOutput &o) { return XLS_WriteBof(o, V::k4); }, R(0x0409, "00 00 10 00 00 00")},
      {"BOF 5.0 globals", [](FilterOutput &o) { return XLS_WriteBof(o, V::k5, kBiffWorkbookGlobals); },
       R(0x0809, "00 05 05 00 6c 09 c9 07")},
      {"BOF 5.0 sheet", [](FilterOutput &o) { return XLS_WriteBof(o, V::k5); }, R(0x0809, "00 05 10 00 6c 09 c9 07")},
      {"WRITEACCESS", [](FilterOutput &o) { return XLS_WriteWriteAccess(o, "TABULEX"); },
       R(0x005C, D().hex("07 54 41 42 55 4C 45 58").blanks(24))},
      {"WRITEACCESS 5.0", [](FilterOutput &o) { return XLS_WriteWriteAccess(o, "Tabulex 3.0"); },
       R(0x005C, D().u8(11).text("Tabulex 3.0").blanks(20))},
      {"FONT 2.x", [](FilterOutput &o) { return XLS_WriteFont(o, V::k2, 0, "Helv"); },
       R(0x0031, D().hex("c8 00 00 00 04").text("Helv"))},
      {"FONT 3.x bold", [](FilterOutput &o) { return XLS_WriteFont(o, V::k3, 1, "MS Sans Serif"); },
       R(0x0231, D().hex("c8 00 01 00 ff 7f 0d").text("MS Sans Serif"))},
      {"FONT 4.0 bold italic", [](FilterOutput &o) { return XLS_WriteFont(o, V::k4, 3, "MS Sans Serif"); },
       R(0x0231, D().hex("c8 00 03 00 ff 7f 0d").text("MS Sans Serif"))},
      {"FONT 5.0 bold italic", [](FilterOutput &o) { return XLS_WriteFont(o, V::k5, 3, "Arial"); },
       R(0x0031, D().hex("c8 00 02 00 ff 7f bc 02 00 00 00 00 00 00 05").text("Arial"))},
      {"FONT 5.0 regular", [](FilterOutput &o) { return XLS_WriteFont(o, V::k5, 0, "Arial"); },
       R(0x0031, D().hex("c8 00 00 00 ff 7f 90 01 00 00 00 00 00 00 05").text("Arial"))},
      {"FORMAT 2.x", [](FilterOutput &o) { return XLS_WriteFormat(o, V::k2, "0.0"); }, R(0x001E, "03 30 2e 30")},
      {"FORMAT 3.x", [](FilterOutput &o) { return XLS_WriteFormat(o, V::k3, "0%"); }, R(0x001E, "02 30 25")},
      {"FORMAT 4.0", [](FilterOutput &o) { return XLS_WriteFormat(o, V::k4, "0%"); }, R(0x041E, "00 00 02 30 25")},
      {"FORMAT 5.0", [](FilterOutput &o) { return XLS_WriteFormat(o, V::k5, "0.0", 25); },
       R(0x041E, "19 00 03 30 2e 30")},
      {"NAME", [](FilterOutput &o) { return XLS_WriteBuiltinName(o, 9); }, R(0x0218, "20 00 2f 01 00 00 09")},
      {"XF 3.x Normal", [](FilterOutput &o) { return XLS_WriteXF(o, V::k3, kXLS3XFList[0]); },
       R(0x0243, "00 00 05 00 f0 ff 00 ce 00 00 00 00")},
      {"XF 3.x comma style", [](FilterOutput &o) { return XLS_WriteXF(o, V::k3, kXLS3XFList[16]); },
       R(0x0243, "05 04 05 f8 f0 ff 00 ce 00 00 00 00")},
      {"XF 3.x left", [](FilterOutput &o) { return XLS_WriteXF(o, V::k3, kXLS3XFList[19]); },
       R(0x0243, "00 00 01 10 01 00 00 ce 00 00 00 00")},
      {"XF 4.0 bold style", [](FilterOutput &o) { return XLS_WriteXF(o, V::k4, kXLS3XFList[1]); },
       R(0x0443, "01 00 f5 ff 00 f4 00 ce 00 00 00 00")},
      {"XF 4.0 default cell", [](FilterOutput &o) { return XLS_WriteXF(o, V::k4, kXLS3XFList[15]); },
       R(0x0443, "00 00 01 00 00 00 00 ce 00 00 00 00")},
      {"XF 4.0 0.00E+00", [](FilterOutput &o) { return XLS_WriteXF(o, V::k4, kXLS3XFList[23]); },
       R(0x0443, "00 0b 01 00 00 04 00 ce 00 00 00 00")},
      {"XF 5.0 Normal", [](FilterOutput &o) { return XLS_WriteXF(o, V::k5, kXLS5XFList[0]); },
       R(0x00E0, "00 00 00 00 f5 ff 20 00 c0 20 00 00 00 00 00 00")},
      {"XF 5.0 comma style", [](FilterOutput &o) { return XLS_WriteXF(o, V::k5, kXLS5XFList[16]); },
       R(0x00E0, "05 00 2b 00 f5 ff 20 f8 c0 20 00 00 00 00 00 00")},
      {"XF 5.0 left", [](FilterOutput &o) { return XLS_WriteXF(o, V::k5, kXLS5XFList[21]); },
       R(0x00E0, "00 00 00 00 01 00 21 10 c0 20 00 00 00 00 00 00")},
      {"XF 5.0 0.000000", [](FilterOutput &o) { return XLS_WriteXF(o, V::k5, kXLS5XFList[42]); },
       R(0x00E0, "00 00 1d 00 01 00 20 04 c0 20 00 00 00 00 00 00")},
      {"STYLE", [](FilterOutput &o) { return XLS_WriteStyle(o, 17, 4); }, R(0x0293, "11 80 04 ff")},
      {"SELECTION", [](FilterOutput &o) { return XLS_WriteSelection(o); },
       R(0x001D, "03 00 00 00 00 00 00 01 00 00 00 00 00 00 00")},
      {"COLWIDTH", [](FilterOutput &o) { return XLS_WriteColWidth(o, 2, 2, 3072); }, R(0x0024, "02 02 00 0c")},
      {"COLINFO", [](FilterOutput &o) { return XLS_WriteColInfo(o, 3, 255, 2560); },
       R(0x007D, "03 00 ff 00 00 0a 00 00 00 00 00")},
      {"DIMENSIONS 2.x", [](FilterOutput &o) { return XLS_WriteDimensions(o, V::k2, 3, 7); },
       R(0x0000, "00 00 03 00 00 00 07 00")},
      {"DIMENSIONS 4.0", [](FilterOutput &o) { return XLS_WriteDimensions(o, V::k4, 3, 7); },
       R(0x0200, "00 00 03 00 00 00 07 00 00 00")},
      {"ROW 3.x", [](FilterOutput &o) { return XLS_WriteRow(o, V::k3, 0, 10, 496); },
       R(0x0208, "00 00 00 00 0a 00 ff 00 00 00 f0 01 00 00 00 00")},
      {"ROW 5.0", [](FilterOutput &o) { return XLS_WriteRow(o, V::k5, 5, 10, 496); },
       R(0x0208, "05 00 00 00 0a 00 ff 00 00 00 00 00 00 00 2c 08")},
      {"HEADER", [](FilterOutput &o) { return XLS_WriteText8(o, kBiffHeader, "&f"); }, R(0x0014, "02 26 66")},
      {"FOOTER", [](FilterOutput &o) { return XLS_WriteText8(o, kBiffFooter, "Page &p"); },
       R(0x0015, D().u8(7).text("Page &p"))},
      {"DELTA", [](FilterOutput &o) { return XLS_WriteDouble(o, kBiffDelta, 0.001); },
       R(0x0010, "fc a9 f1 d2 4d 62 50 3f")},
      {"CODEPAGE", [](FilterOutput &o) { return XLS_WriteWord(o, kBiffCodePage, 0x8001); }, R(0x0042, "01 80")},
      {"EOF", [](FilterOutput &o) { return XLS_WriteRecord(o, kBiffEof, 0, nullptr); }, R(0x000A)},
  };
  for (const Case &c : cases) {
    // Starts at 0, the failure value, so that a result which is not passed back cannot look like
    // success.
    int16_t result = 0;
    const std::vector<Record> got = Written(c.write, &result);
    EXPECT_EQ(result, 1) << c.what;
    ExpectRecords(got, 0, {c.want}, c.what);
    // ExpectRecords compares just the wanted records, so the count is what catches a writer that
    // puts out something more.
    EXPECT_EQ(got.size(), 1u) << c.what;
  }
}

// The cell records: which record, its XF or attribute bytes, the value as
// written (dates as Excel's day number, booleans as 1 or 0, texts cut to
// 255 characters). Excel 2.x INTEGER is unsigned: shorts outside 0 to
// 32767 are NUMBERs, so that -5 stays -5.
TEST_F(BiffWrite, CellRecords) {
  // 45 characters beyond the limit. The wanted records hold the first 255, with the length as the
  // byte ff in 2.x and the word ff 00 from 3.x on.
  const std::string long_text(300, 'x');
  const std::string cut(255, 'x');
  // Row 1, column 2: "01 00 02 00"; attribute bytes "40 ff aa" (locked,
  // format, alignment).
  struct Case {
    // The date cases hold 35000 + kBase and want 35000, so the writer takes kBase off a double
    // that carries a day. The time 0.75 and the short date 35000 - 32768 = 2232 are wanted
    // unchanged.
    const char *what;
    V version;
    CELLREC cell;
    // An empty cell writes no record in either writer, but the results differ: 0 from
    // XLS_WriteCell2 and 1 from XLS_WriteCell.
    int16_t result;
    std::vector<Record> want;
  } cases[] = {
      {"2.x short 7", V::k2, Cell(CELL_SHORT, 7), 1, {R(0x0002, "01 00 02 00 40 00 00 07 00")}},
      {"2.x short 0", V::k2, Cell(CELL_SHORT, 0), 1, {R(0x0002, "01 00 02 00 40 00 00 00 00")}},
      {"2.x short 32767", V::k2, Cell(CELL_SHORT, 32767), 1, {R(0x0002, "01 00 02 00 40 00 00 ff 7f")}},
      {"2.x short -5", V::k2, Cell(CELL_SHORT, -5), 1, {R(0x0003, D().hex("01 00 02 00 40 00 00").f64(-5))}},
      {"2.x short -32768", V::k2, Cell(CELL_SHORT, -32768), 1,
       {R(0x0003, D().hex("01 00 02 00 40 00 00").f64(-32768))}},
      {"2.x fixed double", V::k2, Cell(CELL_DOUBLE, 2.5, CELLF_FIXED, 2), 1,
       {R(0x0003, D().hex("01 00 02 00 40 02 00").f64(2.5))}},
      {"2.x date", V::k2, Cell(CELL_DOUBLE, 35000 + kBase, CELLF_DATE_MDY), 1,
       {R(0x0003, D().hex("01 00 02 00 40 0a 00").f64(35000))}},
      {"2.x boolean double 0.5", V::k2, Cell(CELL_DOUBLE, 0.5, CELLF_BOOL), 1,
       {R(0x0005, "01 00 02 00 40 00 00 01 00")}},
      {"2.x boolean short 0", V::k2, Cell(CELL_SHORT, 0, CELLF_BOOL | CELLF_UNPROTECTED), 1,
       {R(0x0005, "01 00 02 00 00 00 00 00 00")}},
      {"2.x text", V::k2, Cell(CELL_TEXT, 0, CELLF_CENTER, 0, "abc"), 1,
       {R(0x0004, D().hex("01 00 02 00 40 00 02 03").text("abc"))}},
      {"2.x text of 300", V::k2, Cell(CELL_TEXT, 0, CELLF_LEFT, 0, long_text), 1,
       {R(0x0004, D().hex("01 00 02 00 40 00 01 ff").text(cut))}},
      {"2.x empty", V::k2, Cell(CELL_EMPTY, 0), 0, {}},
      {"3.x short -5", V::k3, Cell(CELL_SHORT, -5), 1, {R(0x0203, D().hex("01 00 02 00 0f 00").f64(-5))}},
      {"3.x currency", V::k3, Cell(CELL_DOUBLE, -1234.5, CELLF_CURRENCY, 2), 1,
       {R(0x0203, D().hex("01 00 02 00 18 00").f64(-1234.5))}},
      {"3.x date", V::k3, Cell(CELL_DOUBLE, 35000 + kBase, CELLF_DATE_MDY), 1,
       {R(0x0203, D().hex("01 00 02 00 20 00").f64(35000))}},
      {"3.x time of day", V::k3, Cell(CELL_DOUBLE, 0.75, CELLF_TIME_HMS), 1,
       {R(0x0203, D().hex("01 00 02 00 22 00").f64(0.75))}},
      {"3.x short date", V::k3, Cell(CELL_SHORT, 35000 - 32768, CELLF_DATE_MDY), 1,
       {R(0x0203, D().hex("01 00 02 00 20 00").f64(35000 - 32768))}},
      {"3.x boolean double 0.5", V::k3, Cell(CELL_DOUBLE, 0.5, CELLF_BOOL), 1,
       {R(0x0205, "01 00 02 00 0f 00 01 00")}},
      {"4.0 boolean short 0", V::k4, Cell(CELL_SHORT, 0, CELLF_BOOL), 1, {R(0x0205, "01 00 02 00 0f 00 00 00")}},
      {"4.0 text right", V::k4, Cell(CELL_TEXT, 0, CELLF_RIGHT, 0, "abc"), 1,
       {R(0x0204, D().hex("01 00 02 00 15 00 03 00").text("abc"))}},
      {"3.x text of 300", V::k3, Cell(CELL_TEXT, 0, CELLF_LEFT, 0, long_text), 1,
       {R(0x0204, D().hex("01 00 02 00 13 00 ff 00").text(cut))}},
      {"3.x empty", V::k3, Cell(CELL_EMPTY, 0), 1, {}},
      {"5.0 currency", V::k5, Cell(CELL_DOUBLE, -1234.5, CELLF_CURRENCY, 2), 1,
       {R(0x0203, D().hex("01 00 02 00 1a 00").f64(-1234.5))}},
      {"5.0 text fill", V::k5, Cell(CELL_TEXT, 0, CELLF_REPEAT, 0, "-"), 1,
       {R(0x0204, D().hex("01 00 02 00 18 00 01 00").text("-"))}},
  };
  for (const Case &c : cases) {
    // -1 is neither of the results in the table, where 0 is a wanted value, so a result that is
    // not set shows up.
    int16_t result = -1;
    const std::vector<Record> got = Written(
        [&](FilterOutput &o) {
          // 2.x has a writer of its own because its cells carry three attribute bytes where the
          // later versions have a two-byte XF index. That index depends on the version too: the
          // currency cell has XF 0x18 in 3.x and 0x1a in 5.0.
          return c.version == V::k2 ? XLS_WriteCell2(o, c.cell) : XLS_WriteCell(o, c.cell, c.version);
        },
        &result);
    EXPECT_EQ(result, c.result) << c.what;
    // For the empty cells this is the real check, since ExpectRecords has nothing to compare when
    // want is empty.
    EXPECT_EQ(got.size(), c.want.size()) << c.what;
    ExpectRecords(got, 0, c.want, c.what);
  }
}

// A write that fails is the writer's result too.
TEST_F(BiffWrite, AFailedWriteIsTheResult) {
  BFILE *f = nullptr;
  // /dev/full is a Linux device that opens normally and fails writes with "no space left", so the
  // file is created and the error comes with the first bytes that leave the buffer.
  ASSERT_EQ(BFILECREATE(&f, "/dev/full", kBinaryWrite), 1);
  {
    // The small buffer brings the failure on quickly. FONT takes 4 + 20 = 24 bytes and each
    // WRITEACCESS 4 + 32 = 36, so the first two records fill 60 of the 64 bytes and the third no
    // longer fits. The inner scope ends the output before the file beneath it is closed.
    FilterOutput out(f, 64);
    EXPECT_EQ(XLS_WriteFont(out, V::k3, 0, "MS Sans Serif"), 1);  // still in the buffer
    // The results are ignored here because the early calls may still succeed into the buffer. The
    // 8 x 36 = 288 bytes are there to force a write to the device.
    for (int i = 0; i < 8; ++i) XLS_WriteWriteAccess(out, "TABULEX");
    // The failure sticks: once a write has failed, later calls of both cell writers and the flush
    // must report it as well.
    EXPECT_EQ(XLS_WriteCell(out, Cell(CELL_DOUBLE, 1), V::k4), 0);
    EXPECT_EQ(XLS_WriteCell2(out, Cell(CELL_SHORT, 1)), 0);
    EXPECT_FALSE(out.flush());
  }
  BFILECLOSE(f);
  // Closing the file must leave the disk error in place.
  EXPECT_EQ(Error(), TX26_ERR_DISK_SPACE);
}

// ---- whole sheets -------------------------------------------------------------------

// SmallSheet() in three columns of widths 10, 10 and 12.
const std::vector<int16_t> kWidths = {10, 10, 12};

// Tests of complete files: Export writes the cells and gives the path, ParseRecords splits the
// file into records, and these are compared with a list built by hand.
class XlsExport : public XlsExportTest {};

TEST_F(XlsExport, Excel2RecordSequence) {
  // Widths are in 1/256 of a character: 10 becomes 2560 (00 0a) and 12 becomes 3072 (00 0c). The
  // first COLWIDTH sets columns 0 to 255 to the default. After it, neighbours of equal width share
  // a record, so columns 0 and 1 have one and column 2 has its own.
  const std::vector<Record> got = sheettest::ParseRecords(Export("XLS2", SmallSheet(), kWidths));
  std::vector<Record> want = {
      R(0x0009, "07 00 10 00"),
      R(0x0000, "00 00 03 00 00 00 03 00"),
      R(0x0024, "00 ff 00 0a"),
      R(0x0024, "00 01 00 0a"),
      R(0x0024, "02 02 00 0c"),
  };
  // The wanted formats are read from kXLS2FormatList, so a change to the list changes the
  // expectation with it. What is tested is their order, the length byte and their place before the
  // FONT; in 3.x and 4.0 the fonts come first.
  for (const char *format : kXLS2FormatList)
    want.push_back(R(0x001E, D().u8(uint8_t(std::strlen(format))).text(format)));
  want.push_back(R(0x0031, D().hex("c8 00 00 00 04").text("Helv")));
  // Cells follow row by row without ROW records. Row 2 has a single record, for column 2, as
  // positions without a cell leave no trace in the file.
  for (const Record &r : {
           R(0x0002, "00 00 00 00 40 00 00 07 00"),
           R(0x0003, D().hex("00 00 01 00 40 00 00").f64(-5)),
           R(0x0003, D().hex("00 00 02 00 40 02 00").f64(2.5)),
           R(0x0004, D().hex("01 00 00 00 40 00 01 03").text("abc")),
           R(0x0005, "01 00 01 00 40 00 00 01 00"),
           R(0x0003, D().hex("01 00 02 00 40 0a 00").f64(35000)),
           R(0x0004, D().hex("02 00 02 00 40 00 03 01").text("x")),
           R(0x000A),
       })
    want.push_back(r);
  // ExpectRecords returns the position after the last record it compared. Equality with the size
  // shows that nothing follows EOF.
  EXPECT_EQ(ExpectRecords(got, 0, want, "XLS2"), got.size());
}

// The 41 XFs of Excel 3.x and 4.0 by index: font and format of each,
// the alignment XFs 19 to 22, the used-attribute bits and style flag by
// index range.
Record ExpectedXF(bool four, int i) {
  // The initialisers stop after XF 18, and the remaining fonts are 0. XFs 16 to 18 use font 5,
  // which is the fifth FONT record because BIFF font numbering skips 4.
  static const uint8_t kFont[41] = {0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
  static const uint8_t kFormat[41] = {0, 0, 0,  0,  0, 0,  0,  0,  0,  0,  0,  0,  0,  0,
                                      0, 0, 4,  8,  9, 0,  0,  0,  0,  11, 7,  5,  4,  3,
                                      10, 9, 24, 16, 15, 17, 21, 25, 2, 26, 27, 28, 29};
  // XFs 19 to 22 give alignments 1 to 4: left, centre, right, fill. A right-aligned text therefore
  // has XF 21 (0x15).
  const uint8_t align = i >= 19 && i <= 22 ? uint8_t(i - 18) : 0;
  // The cell XFs show how the bits work: 19 to 22 differ from the default in alignment alone and
  // have 0x10, 23 to 40 in the number format alone and have 0x04. XFs 0 and 15, the base style and
  // the default cell, have none set.
  const uint8_t used = i == 0 || i == 15 ? 0x00 : i <= 14 ? 0xF4 : i <= 18 ? 0xF8 : i <= 22 ? 0x10 : 0x04;
  // XF 15 is the default cell format in the middle of the style XFs, so the range test has to
  // leave it out.
  const bool style = i <= 18 && i != 15;
  // 0xFFF means "no parent" and belongs to styles. Cell XFs have style XF 0 as their parent.
  const uint16_t parent = style ? 0xFFF : 0;
  // Bit 0 is "locked" and bit 2 marks a style XF.
  const uint8_t protection = style ? 0x05 : 0x01;
  D d;
  d.u8(kFont[i]).u8(kFormat[i]);
  // Both versions hold the same values in a different order. 4.0 joins the parent to the
  // protection bits, 3.x to the alignment. XF 1 is thus 01 00 f5 ff 00 f4 in 4.0 and 01 00 05 f4
  // f0 ff in 3.x, before the six bytes they share.
  if (four)
    d.u16(uint16_t(protection | parent << 4)).u8(align).u8(used);
  else
    d.u8(protection).u8(used).u16(uint16_t(align | parent << 4));
  d.hex("00 ce 00 00 00 00");
  return R(four ? 0x0443 : 0x0243, d);
}

// Everything before the row blocks of a 3.x/4.0 sheet of rows x cols
// (widths 10, 10, 12), its INDEX with the positions of this list.
std::vector<Record> Prologue34(bool four, uint16_t rows, uint16_t cols, uint32_t first_block) {
  // The INDEX must stay the third entry, as want[2] is replaced at the end. Its placeholder
  // already needs the final size, 12 bytes and 4 for each block of up to 32 rows (3 rows give 16
  // bytes, 33 give 20, none gives 12), because the positions computed below include its length.
  std::vector<Record> want = {
      R(four ? 0x0409 : 0x0209, "00 00 10 00 00 00"),
      R(0x005C, D().hex("07 54 41 42 55 4C 45 58").blanks(24)),
      R(0x020B, D().zeros(12 + 4 * ((rows + 31) / 32))),  // filled in below
      R(0x0042, "01 80"),
      R(0x000C, "64 00"),
      R(0x000D, "01 00"),
      R(0x000E, "01 00"),
      R(0x000F, "01 00"),
      R(0x0010, D().f64(0.001)),
      R(0x0011, "00 00"),
      R(0x0022, "00 00"),
      R(0x002A, "00 00"),
      R(0x002B, "01 00"),
      R(0x005F, "01 00"),
      R(0x0082, "00 00"),
      R(0x0083, "00 00"),
      R(0x0084, "00 00"),
      R(0x0080, "00 00 00 00 00 00 00 00"),
      R(0x0225, "00 00 ff 00"),
      R(0x008C, "01 00 01 00"),
      R(0x008D, "00 00"),
      R(0x0081, "c1 04"),
  };
  // The option bytes run through regular, bold, italic and bold italic, then regular again for the
  // fifth font, the one the number styles refer to as font 5.
  for (const char *options : {"00 00", "01 00", "02 00", "03 00", "00 00"})
    want.push_back(R(0x0231, D().hex("c8 00").hex(options).hex("ff 7f 0d").text("MS Sans Serif")));
  for (const Record &r : {R(0x0014, D().u8(2).text("&f")), R(0x0015, D().u8(7).text("Page &p")),
                          R(0x0026, D().f64(0.75)), R(0x0027, D().f64(0.75)), R(0x0028, D().f64(1.0)),
                          R(0x0029, D().f64(1.0)), R(0x0040, "00 00"), R(0x0056, "1e 00")})
    want.push_back(r);
  for (const char *format : kXLS3FormatList) {
    D d;
    // 4.0 puts an unused word before the length byte; 3.x starts with the length.
    if (four) d.u16(0);
    want.push_back(R(four ? 0x041E : 0x001E, d.u8(uint8_t(std::strlen(format))).text(format)));
  }
  // Remembered because the INDEX points at the first NAME record, and through first_xf at the
  // first XF. Records inserted earlier move both positions without further change here.
  const size_t first_name = want.size();
  for (const char *code : {"05", "04", "09", "06", "07", "08"})
    want.push_back(R(0x0218, D().hex("20 00 2f 01 00 00").hex(code)));
  for (uint16_t op : {0x0012, 0x0019, 0x0063, 0x0013}) want.push_back(R(op, "00 00"));
  const size_t first_xf = want.size();
  for (int i = 0; i < 41; ++i) want.push_back(ExpectedXF(four, i));
  // The first word is the XF index with the top bit set for a built-in style: "10 80" is XF 16.
  // The next byte is the number of the built-in style, and ff stands for no outline level.
  for (const char *style : {"10 80 03 ff", "11 80 04 ff", "00 80 00 ff", "12 80 05 ff"})
    want.push_back(R(0x0293, style));
  want.push_back(R(0x0055, "0a 00"));
  const std::vector<uint16_t> widths = {2560, 2560, 3072};
  // The width table covers three columns; a wider sheet would get width 0 from the fourth on.
  for (uint16_t c = 0; c < cols; ++c)
    want.push_back(R(0x007D, D().u16(c).u16(uint16_t(c + 1)).u16(c < 3 ? widths[c] : 0).hex("00 00 00 00 00")));
  want.push_back(R(0x007D, D().u16(cols).u16(255).u16(2560).hex("00 00 00 00 00")));
  // DIMENSIONS holds the row and column after the last used ones, which equal the counts as the
  // sheet starts at 0. It is the last record before the row blocks.
  want.push_back(R(0x0200, D().u16(0).u16(rows).u16(0).u16(cols).u16(0)));
  // The last element is the position behind the final record, where the first ROW of the sheet
  // begins.
  const std::vector<uint32_t> at = Offsets(want);
  D index;
  index.u32(at[first_name]).u16(0).u16(rows).u32(at[first_xf]);
  // first_block 0 means that the first block starts right after this list. A single block entry is
  // written however many rows there are, so a caller with more blocks must append the others;
  // without rows there is none.
  if (rows) index.u32(first_block ? first_block : at.back());
  want[2] = R(0x020B, index);
  return want;
}

// What follows the last row block: the window records, the selection and EOF. Nothing in it
// depends on the cells, so the small and the empty sheet are checked against the same list.
std::vector<Record> Tail34() {
  return {
      R(0x003D, "00 00 87 00 5b 2c 62 16 00"),
      R(0x023E, "b6 00 00 00 00 00 00 00 00 00"),
      R(0x001D, "03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"),
      R(0x0094, "01 00 02 00 ff ff"),
      R(0x000A),
  };
}

TEST_F(XlsExport, Excel3And4RecordSequence) {
  for (const char *format : {"XLS3", "XLS4"}) {
    const bool four = format[3] == '4';
    const std::vector<Record> got = sheettest::ParseRecords(Export(format, SmallSheet(), kWidths));
    // at is where the prologue ends and the row block has to begin.
    size_t at = ExpectRecords(got, 0, Prologue34(four, 3, 3, 0), format);
    std::vector<Record> want;
    // The ROW records of a block stand together before its cells. The word at offset 10 of the
    // first one is 16 for each further row in the block, here 16 x 2 = 32, and 0 in the others.
    for (uint16_t r = 0; r < 3; ++r)
      want.push_back(R(0x0208, D().u16(r).hex("00 00 03 00 ff 00 00 00").u16(r ? 0 : 32).hex("00 00 00 00")));
    // The short 7 is a NUMBER here, as INTEGER is a 2.x record. The XF indices lead back to
    // ExpectedXF: 0x0f is the default cell 15, 0x24 is XF 36 with format 2, and 0x20 is XF 32 with
    // format 15.
    for (const Record &r : {
             R(0x0203, D().hex("00 00 00 00 0f 00").f64(7)),
             R(0x0203, D().hex("00 00 01 00 0f 00").f64(-5)),
             R(0x0203, D().hex("00 00 02 00 24 00").f64(2.5)),
             R(0x0204, D().hex("01 00 00 00 13 00 03 00").text("abc")),
             R(0x0205, "01 00 01 00 0f 00 01 00"),
             R(0x0203, D().hex("01 00 02 00 20 00").f64(35000)),
             R(0x0204, D().hex("02 00 02 00 15 00 01 00").text("x")),
         })
      want.push_back(r);
    for (const Record &r : Tail34()) want.push_back(r);
    EXPECT_EQ(ExpectRecords(got, at, want, format), got.size()) << format;
  }
}

// A sheet of 33 rows has two row blocks: 32 ROW records (the first with
// 16 x 31), the cells of rows 0 to 31, one ROW record, the cell of row 32;
// the INDEX holds where each block's first ROW is. An empty sheet has no
// block and is still complete.
TEST_F(XlsExport, RowBlocksAndTheirIndex) {
  for (const char *format : {"XLS3", "XLS4"}) {
    const bool four = format[3] == '4';
    std::vector<Out> cells;
    // One cell per row, so in the file a block has as many cell records as ROW records, which
    // makes the distances below easy to count.
    for (int32_t r = 0; r < 33; ++r) cells.push_back(Short(r, 0, int16_t(r)));
    const std::vector<Record> got = sheettest::ParseRecords(Export(format, cells, {10}));
    const std::vector<uint32_t> at = Offsets(got);
    std::vector<size_t> rows;  // the ROW records
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].opcode == 0x0208) rows.push_back(i);
    // Must stop the test on failure, because the lines below index up to rows[32].
    ASSERT_EQ(rows.size(), 33u) << format;
    EXPECT_EQ(rows[31] + 1, rows[0] + 32) << "32 ROW records in a row";
    EXPECT_EQ(rows[32], rows[31] + 1 + 32) << "then the cells of rows 0 to 31";
    EXPECT_EQ(got[rows[32] + 1].opcode, 0x0203);
    EXPECT_EQ(Get16(got[rows[32] + 1].data.data()), 32);
    // Offset 10 again: 16 x 31 = 496 for the first row of a full block. The second block has a
    // single row and gets 16 x 0 = 0.
    EXPECT_EQ(Get16(got[rows[0]].data.data() + 10), 496);
    EXPECT_EQ(Get16(got[rows[1]].data.data() + 10), 0);
    EXPECT_EQ(Get16(got[rows[32]].data.data() + 10), 0);
    ASSERT_EQ(got[2].opcode, 0x020B);
    const Bytes &index = got[2].data;
    ASSERT_EQ(index.size(), 12u + 2 * 4) << format;
    EXPECT_EQ(Get16(index.data() + 6), 33);
    // Block positions start at byte 12 of the INDEX data, four bytes each, and count from the
    // start of the file.
    EXPECT_EQ(Get32(index.data() + 12), at[rows[0]]) << format;
    EXPECT_EQ(Get32(index.data() + 16), at[rows[32]]) << format;
    // The NAME and XF positions, as in the sheet of one block.
    std::vector<Record> prologue = Prologue34(four, 33, 1, at[rows[0]]);
    // Prologue34 reserved room for two block positions when it computed the offsets but filled in
    // one; the second is appended here.
    Put32(prologue[2].data, at[rows[32]]);
    ExpectRecords(got, 0, prologue, format);

    // No rows: the same records, an INDEX without blocks, the window records.
    const std::vector<Record> empty = sheettest::ParseRecords(Export(format, {}, {}, "empty.xls"));
    // With 0 rows and 0 columns the prologue has one COLINFO for columns 0 to 255 and an INDEX of
    // 12 bytes, and the tail follows at once.
    size_t next = ExpectRecords(empty, 0, Prologue34(four, 0, 0, 0), format);
    EXPECT_EQ(ExpectRecords(empty, next, Tail34(), format), empty.size());
  }
}

// ---- limits, failures, abort ----------------------------------------------------------

bool Exists(const std::string &path) {
  struct stat st;
  // A path that stat cannot reach for whatever reason counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

// Excel 2.x keeps the row count in a word, 3.x and 4.0 index at most 1020
// row blocks (32,640 rows) in an INDEX record our import (and other
// readers) take; a larger sheet is refused before the target is made, and
// an existing target stays as it was. The largest of each reads back.
TEST_F(XlsExport, SheetsBeyondTheVersionAreRefusedFirst) {
  struct Case {
    const char *format;
    // The largest row count the version accepts. 32640 is 1020 x 32, which makes an INDEX of 12 +
    // 4 x 1020 = 4092 bytes.
    int32_t largest;
  } cases[] = {{"XLS2", 65535}, {"XLS3", 32640}, {"XLS4", 32640}};
  for (const Case &c : cases) {
    const std::string name = std::string("big") + c.format + ".xls";
    FILECTX *ctx = Create(c.format, name);
    // Rows count from 0, so a single cell in row "largest" makes the sheet one row too long. The
    // refusal shows at Close, which is when the export runs.
    SetCell(ctx, Short(c.largest, 0, 1));
    EXPECT_EQ(Close(ctx), TX26_ERR_LIMIT_EXCEEDED) << c.format;
    EXPECT_FALSE(Exists(Path(name))) << c.format;

    // The same refusal over an existing file, whose content shows whether the target was touched.
    testfiles::write_bytes(Path(name), "keep");
    ctx = Create(c.format, name);
    SetCell(ctx, Short(c.largest, 0, 1));
    EXPECT_EQ(Close(ctx), TX26_ERR_LIMIT_EXCEEDED) << c.format;
    EXPECT_EQ(testfiles::read_bytes(Path(name)), "keep") << c.format;

    // The last permitted row is largest - 1. This export replaces the "keep" file, and the text in
    // row 0 shows that the start of such a long sheet survives as well.
    const std::string path = Export(c.format, {Short(c.largest - 1, 0, 2), Text(0, 1, "top")}, {}, name);
    sheettest::Sheet back = ReadSheet(path, c.format);
    ASSERT_EQ(back.result, 1) << c.format;
    EXPECT_EQ(back.rows, c.largest) << c.format;
    EXPECT_EQ(back.at(c.largest - 1, 0).ivalue, 2) << c.format;
    EXPECT_EQ(back.at(0, 1).text, "top") << c.format;
  }
}

// A full disk fails the export with 125, reported once, whether the first
// write fails or one in the middle of the cells; no other error hides it.
TEST_F(XlsExport, WriteFailures) {
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    for (int32_t rows : {1, 3000}) {
      FILECTX *ctx = nullptr;
      ASSERT_EQ(TFILEOPENWRITE(&ctx, "/dev/full", format, 0), 1);
      for (int32_t r = 0; r < rows; ++r) SetCell(ctx, Double(r, 0, r + 0.5, 1));
      // Adds one more row below the doubles, for 3001 rows at most. That is far under the row
      // limits, so the disk is the only reason to fail.
      SetCell(ctx, Short(rows, 1, -5));
      EXPECT_EQ(Close(ctx), TX26_ERR_DISK_SPACE) << format << " " << rows;
      EXPECT_EQ(std::count(Reported().begin(), Reported().end(), int16_t(TX26_ERR_DISK_SPACE)), 1) << format;
    }
    // Creating the context for a directory that does not exist succeeds. The target is opened when
    // Close exports, and that is where the error appears.
    FILECTX *ctx = Create(format, "no/such/dir.xls");
    SetCell(ctx, Short(0, 0, 1));
    EXPECT_EQ(Close(ctx), TX26_ERR_FILE_OPEN) << format;
  }
}

// An abort stops the export at once: what the output still holds is not
// written, nor are the window records and EOF, and the 3.x/4.0 INDEX keeps
// its first version (positions 0).

TEST_F(XlsExport, AnAbortLeavesTheTailUnwritten) {
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    // The same abort with and without TXF_ABORTOK. The flag changes the result of the export, 1
    // with it and 0 without, but not what is left in the file.
    for (uint32_t flags : {0u, TXF_ABORTOK}) {
      FILECTX *ctx = nullptr;
      // The counter is global and shared with the callback AbortLate, so it has to be reset before
      // each export.
      g_fetched = 0;
      const std::string path = Path("aborted.xls");
      ASSERT_EQ(TFILEOPENEXPORTCB(&ctx, path.c_str(), format, TXF_NOSTORE | flags, AbortLate), 1);
      // With TXF_NOSTORE the cells come from the callback and none are stored, so the size of the
      // sheet, 5000 rows by 4 columns, has to be set here.
      TFILESETACTIVESIZE(ctx, 5000, 4, 1);
      EXPECT_EQ(XLS_EXPORTFILE(ctx), flags ? 1 : 0) << format;
      // Equality shows that no cell is asked for after the one at which the callback aborts.
      EXPECT_EQ(g_fetched, kAbortAt) << format;
      TFILECLOSE(ctx);  // no second export after the abort
      const std::string bytes = testfiles::read_bytes(path);
      // The abort has to come late enough for part of the output to be on disk; otherwise the
      // checks of the bytes below would have nothing to look at.
      ASSERT_GT(bytes.size(), 4096u) << format;
      // Opcode 0x003D and length 9, the head of the WINDOW1 record in Tail34. The explicit length
      // 4 is needed because the pattern contains NUL bytes.
      EXPECT_EQ(bytes.find(std::string("\x3D\x00\x09\x00", 4)), std::string::npos) << format << ": WINDOW1";
      if (format[3] != '2') {
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
        // BOF takes 4 + 6 bytes and WRITEACCESS 4 + 32, so the INDEX starts at byte 46. Past its
        // own 4-byte header, +4 is the position of the first NAME and +16 that of the first row
        // block.
        const size_t index = 4 + 6 + 4 + 32;  // after BOF and WRITEACCESS
        ASSERT_EQ(Get16(p + index), 0x020B);
        EXPECT_EQ(Get32(p + index + 4), 0u) << format;
        EXPECT_EQ(Get32(p + index + 16), 0u) << format;
      }
    }
  }
}

// A context of another format is none of the three: nothing is written or
// reported.
TEST_F(XlsExport, AnotherFormatIsNotExported) {
  FILECTX *ctx = nullptr;
  ASSERT_EQ(TFILEOPENWRITE(&ctx, Path("other.csv").c_str(), "CSV", 0), 1);
  SetCell(ctx, Short(0, 0, 1));
  // Errors left by opening the context or setting the cell must not count, so both the error code
  // and the list of reports are emptied just before the call.
  TSYSCLEARERRORCODE();
  Reported().clear();
  EXPECT_EQ(XLS_EXPORTFILE(ctx), 0);
  EXPECT_EQ(Error(), 0);
  // Checked before TFILECLOSE, since closing a context opened for writing is what normally makes
  // its target.
  EXPECT_FALSE(Exists(Path("other.csv")));
  TFILECLOSE(ctx);
}

// ---- round trip -------------------------------------------------------------------------

// What our import gives back of each version's file: every value, text
// (cut to 255), date, boolean; number formats, alignment of texts and
// decimals through the XFs (3.x, 4.0) or the attribute bytes (2.x, where
// texts keep no alignment and every cell reports the missing XF).
TEST_F(XlsExport, RoundTripThroughOurImport) {
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    const bool two = format[3] == '2';
    const std::string path = Export(format, RoundTripCells());
    char guessed[32] = {};
    // The file has to be recognised from its own content as the version that was written, before
    // it is read back under that name.
    EXPECT_EQ(TSYSGUESSFILEFORMAT(path.c_str(), guessed, sizeof guessed), 1);
    EXPECT_STREQ(guessed, format);
    sheettest::Sheet s = ReadSheet(path, format);
    ASSERT_EQ(s.result, 1) << format;
    EXPECT_EQ(s.error, two ? TX26_ERR_FILTER : 0) << format;
    // These stop the test on failure, since the cell comparison relies on the full 5 x 6 sheet.
    ASSERT_EQ(s.rows, 5) << format;
    ASSERT_EQ(s.cols, 6) << format;
    // The last argument is true for 3.x and 4.0, whose XFs bring back what the attribute bytes of
    // 2.x do not.
    ExpectRoundTrip(s, format, !two);
  }
}

}  // namespace
