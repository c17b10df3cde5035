// Excel 5.0 export: the records only Excel 5.0 has, byte for byte; the
// workbook of a small sheet and of an empty one record by record (globals
// with BOUNDSHEET pointing at the worksheet's BOF, the worksheet with its
// INDEX, print header and footer, window records); row blocks with their
// DBCELL records; the export as XLS5NonOle; the row limit; failed writes;
// an abort; and the round trip through our own import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/filters/excel/biff_write.h"
#include "xls_export_util.h"

namespace {

using namespace xlstest;

bool Exists(const std::string &path) { return std::filesystem::exists(path); }

class Xls5Writers : public BiffWriteTest {};

TEST_F(Xls5Writers, EachRecordKindByteForByte) {
  struct Case {
    const char *what;
    std::function<int16_t(FilterOutput &)> write;
    Record want;
  } cases[] = {
      {"WINDOW1", [](FilterOutput &o) { return XLS5_WriteWindow1(o); },
       R(0x003D, D().u16(192).u16(48).u16(11292).u16(5676).u16(0x0038).u16(0).u16(0).u16(1).u16(600))},
      // Ten bytes: the grid colour after the top row and left column.
      {"WINDOW2", [](FilterOutput &o) { return XLS5_WriteWindow2(o); }, R(0x023E, "b6 06 00 00 00 00 00 00 00 00")},
      {"SETUP", [](FilterOutput &o) { return XLS5_WriteSetup(o); },
       R(0x00A1, D().hex("00 00 01 00 01 00 01 00 01 00 44 00 00 00 00 00").f64(0.5).f64(0.5).u16(1))},
      {"BOUNDSHEET", [](FilterOutput &o) { return XLS5_WriteBoundSheet(o, 0x12345, "Sheet1"); },
       R(0x0085, D().hex("45 23 01 00 00 00 06").text("Sheet1"))},
      {"DBCELL of 3 rows", [](FilterOutput &o) { return XLS5_WriteDbCell(o, 114, 3); },
       R(0x00D7, "72 00 00 00 00 00 00 00 00 00")},
      {"DBCELL of 32 rows", [](FilterOutput &o) { return XLS5_WriteDbCell(o, 0x10000, 32); },
       R(0x00D7, D().u32(0x10000).zeros(64))},
  };
  for (const Case &c : cases) {
    int16_t result = 0;
    const std::vector<Record> got = Written(c.write, &result);
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_EQ(got.size(), 1u) << c.what;
    ExpectRecords(got, 0, {c.want}, c.what);
  }
  EXPECT_EQ(XLS5_BoundSheetSize("Sheet1"), 17u);
}

// ---- the workbook ---------------------------------------------------------------

// The 43 XFs by index: font, format number, alignment of XFs 21 to 24,
// style or cell, used-attribute bits.
Record ExpectedXF(int i) {
  static const uint8_t kFont[43] = {0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5};
  static const uint8_t kFormat[43] = {0,  0,  0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,
                                      0,  43, 41, 44, 42, 9,  0,  0,  0,  0,  11, 7,  5,  4, 3,
                                      10, 9,  24, 16, 15, 17, 21, 25, 2,  26, 27, 28, 29};
  const bool style = i <= 20 && i != 15;
  const uint8_t align = i >= 21 && i <= 24 ? uint8_t(i - 20) : 0;
  const uint8_t used = i == 0 || i == 15 ? 0x00 : i <= 14 ? 0xF4 : i <= 20 ? 0xF8 : i <= 24 ? 0x10 : 0x04;
  return R(0x00E0, D().u16(kFont[i])
                       .u16(kFormat[i])
                       .u16(style ? 0xFFF5 : 0x0001)
                       .u8(uint8_t(0x20 | align))
                       .u8(used)
                       .hex("c0 20 00 00 00 00 00 00"));
}

// The workbook globals; the BOUNDSHEET holds where they end.
std::vector<Record> Globals() {
  std::vector<Record> want = {
      R(0x0809, "00 05 05 00 6c 09 c9 07"),
      R(0x00E1),
      R(0x00C1, "00 00"),
      R(0x00BF),
      R(0x00C0),
      R(0x00E2),
      R(0x005C, D().u8(11).text("Tabulex 3.0").blanks(20)),
      R(0x0042, "e4 04"),
      R(0x009C, "0e 00"),
      R(0x0019, "00 00"),
      R(0x0012, "00 00"),
      R(0x0013, "00 00"),
      R(0x003D, "c0 00 30 00 1c 2c 2c 16 38 00 00 00 00 00 01 00 58 02"),
      R(0x0040, "00 00"),
      R(0x008D, "00 00"),
      R(0x0022, "00 00"),
      R(0x000E, "01 00"),
      R(0x00DA, "00 00"),
  };
  // Weight, italic: (400, upright), (700, upright), (400, italic), (700,
  // italic), (400, upright).
  for (const char *font : {"00 00 ff 7f 90 01", "00 00 ff 7f bc 02", "02 00 ff 7f 90 01", "02 00 ff 7f bc 02",
                           "00 00 ff 7f 90 01"})
    want.push_back(R(0x0031, D().hex("c8 00").hex(font).hex("00 00 00 00 00 00 05").text("Arial")));
  for (const XLS5ExportFormat &f : kXLS5FormatList)
    want.push_back(R(0x041E, D().u16(uint16_t(f.number)).u8(uint8_t(std::strlen(f.text))).text(f.text)));
  for (int i = 0; i < 43; ++i) want.push_back(ExpectedXF(i));
  for (const char *style : {"10 80 03 ff", "11 80 06 ff", "12 80 04 ff", "13 80 07 ff", "00 80 00 ff", "14 80 05 ff"})
    want.push_back(R(0x0293, style));
  want.push_back(R(0x0085, D().u32(0).hex("00 00 06").text("Sheet1")));
  want.push_back(R(0x000A));
  const uint32_t sheet_bof = Offsets(want).back();
  want[want.size() - 2] = R(0x0085, D().u32(sheet_bof).hex("00 00 06").text("Sheet1"));
  return want;
}

Record HeaderRecord(uint16_t opcode, const std::string &text) {
  return R(opcode, D().u8(uint8_t(text.size())).text(text));
}

// The worksheet from its BOF to DIMENSIONS, with an INDEX of these block
// (DBCELL) positions.
std::vector<Record> SheetStart(uint16_t rows, uint16_t cols, const std::vector<uint32_t> &dbcells,
                               const std::string &header, const std::string &footer) {
  D index;
  index.u32(0).u16(0).u16(rows).u32(0);
  for (uint32_t at : dbcells) index.u32(at);
  return {
      R(0x0809, "00 05 10 00 6c 09 c9 07"),
      R(0x020B, index),
      R(0x000D, "01 00"),
      R(0x000C, "64 00"),
      R(0x000F, "01 00"),
      R(0x0011, "00 00"),
      R(0x0010, D().f64(0.001)),
      R(0x005F, "01 00"),
      R(0x002A, "00 00"),
      R(0x002B, "01 00"),
      R(0x0082, "00 00"),
      R(0x0080, D().zeros(8)),
      R(0x0225, "00 00 ff 00"),
      R(0x008C, "01 00 01 00"),
      R(0x0081, "c1 00"),
      HeaderRecord(0x0014, header),
      HeaderRecord(0x0015, footer),
      R(0x0083, "00 00"),
      R(0x0084, "00 00"),
      R(0x00A1, D().hex("00 00 01 00 01 00 01 00 01 00 44 00 00 00 00 00").f64(0.5).f64(0.5).u16(1)),
      R(0x0055, "08 00"),
      R(0x0200, D().u16(0).u16(rows).u16(0).u16(cols).u16(0)),
  };
}

std::vector<Record> SheetEnd() {
  return {
      R(0x023E, "b6 06 00 00 00 00 00 00 00 00"),
      R(0x001D, "03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"),
      R(0x000A),
  };
}

Record Row5(uint16_t row, uint16_t cols) { return R(0x0208, D().u16(row).hex("00 00").u16(cols).hex("ff 00 00 00 00 00 00 00 2c 08")); }

class Xls5Export : public XlsExportTest {
 protected:
  // Writes the cells as XLS5 with a print header and footer; the path.
  std::string ExportWith(const std::vector<Out> &cells, const char *header, const char *footer,
                         const std::string &name = "out.xls") {
    FILECTX *ctx = Create("XLS5", name);
    if (!ctx) return "";
    TFILESETPRINTHEADER(ctx, header);
    TFILESETPRINTFOOTER(ctx, footer);
    for (const Out &o : cells) SetCell(ctx, o);
    EXPECT_EQ(Close(ctx), 0);
    return Path(name);
  }
};

// Every exported file starts with the BOF of the workbook globals.
TEST_F(Xls5Export, FirstBytes) {
  const std::string bytes = testfiles::read_bytes(Export("XLS5", {Short(0, 0, 1)}));
  EXPECT_EQ(Show(Bytes(bytes.begin(), bytes.begin() + 8)), "09 08 08 00 00 05 05 00 ");
}

// The 15 FORMAT records carry their numbers, in this order; the other
// numbers the XFs name are Excel's built-in formats.
TEST_F(Xls5Export, FormatRecordsByNumber) {
  std::vector<uint16_t> numbers;
  std::vector<std::string> texts;
  for (const Record &r : sheettest::ParseRecords(Export("XLS5", {}))) {
    if (r.opcode != 0x041E) continue;
    numbers.push_back(Get16(r.data.data()));
    texts.emplace_back(r.data.begin() + 3, r.data.end());
  }
  EXPECT_EQ(numbers, (std::vector<uint16_t>{5, 6, 7, 8, 9, 42, 41, 44, 43, 24, 25, 26, 27, 28, 29}));
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts[3], R"("$"#,##0.00_);[Red]\("$"#,##0.00\))");
  EXPECT_EQ(texts[5], R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))");
  EXPECT_EQ(texts[9], "m/d/yy h:mm:ss");
}

// A small sheet of every kind of cell: its block is three ROW records,
// the cells of row 0, the DBCELL (back to the first ROW), the cells of rows
// 1 and 2. Dates are Excel's day numbers; texts, numbers and booleans name
// the XFs of their form.
TEST_F(Xls5Export, SmallSheetRecordByRecord) {
  const std::vector<Record> got =
      sheettest::ParseRecords(ExportWith(SmallSheet(), "&CQuarterly report", "Page &P of &N"));
  const std::vector<uint32_t> at = Offsets(got);
  std::vector<Record> globals = Globals();
  size_t next = ExpectRecords(got, 0, globals, "globals");
  ASSERT_EQ(got[globals.size() - 2].opcode, 0x0085);
  EXPECT_EQ(Get32(got[globals.size() - 2].data.data()), at[globals.size()]) << "BOUNDSHEET points at the sheet's BOF";

  const size_t first_row = next + SheetStart(3, 3, {0}, "", "").size();
  const size_t dbcell = first_row + 3 + 3;  // three ROWs, three cells
  next = ExpectRecords(got, next, SheetStart(3, 3, {at[dbcell]}, "&CQuarterly report", "Page &P of &N"), "sheet");
  std::vector<Record> want = {Row5(0, 3), Row5(1, 3), Row5(2, 3)};
  for (const Record &r : {
           R(0x0203, D().hex("00 00 00 00 0f 00").f64(7)),
           R(0x0203, D().hex("00 00 01 00 0f 00").f64(-5)),
           R(0x0203, D().hex("00 00 02 00 26 00").f64(2.5)),
           R(0x00D7, D().u32(at[dbcell] - at[first_row]).zeros(6)),
           R(0x0204, D().hex("01 00 00 00 15 00 03 00").text("abc")),
           R(0x0205, "01 00 01 00 0f 00 01 00"),
           R(0x0203, D().hex("01 00 02 00 22 00").f64(35000)),
           R(0x0204, D().hex("02 00 02 00 17 00 01 00").text("x")),
       })
    want.push_back(r);
  for (const Record &r : SheetEnd()) want.push_back(r);
  EXPECT_EQ(ExpectRecords(got, next, want, "blocks"), got.size());
}

// An empty sheet still has both substreams; BOUNDSHEET points 21 bytes past
// its own start, at the worksheet's BOF; the INDEX has no DBCELL position;
// an empty print header or footer is a record of its length byte alone.
TEST_F(Xls5Export, EmptySheet) {
  const std::string path = ExportWith({}, "", "");
  const std::vector<Record> got = sheettest::ParseRecords(path);
  const std::vector<uint32_t> at = Offsets(got);
  size_t next = ExpectRecords(got, 0, Globals(), "globals");
  const size_t boundsheet = next - 2;
  EXPECT_EQ(Get32(got[boundsheet].data.data()), at[boundsheet] + 21);
  EXPECT_EQ(got[boundsheet + 2].opcode, 0x0809);
  next = ExpectRecords(got, next, SheetStart(0, 0, {}, "", ""), "sheet");
  EXPECT_EQ(ExpectRecords(got, next, SheetEnd(), "end"), got.size());
  const std::string bytes = testfiles::read_bytes(path);
  EXPECT_NE(bytes.find(std::string("\x14\x00\x01\x00\x00\x15\x00\x01\x00\x00", 10)), std::string::npos)
      << "HEADER and FOOTER of length 1";
}

// 40 rows: block 1 is 32 ROW records, the cells of row 0, DBCELL (k = 32),
// the cells of rows 1 to 31; block 2 is 8 ROW records, the cells of row
// 32, DBCELL (k = 8), the cells of rows 33 to 39. The INDEX holds both
// DBCELL positions; each DBCELL the distance back to its block's first ROW.
TEST_F(Xls5Export, RowBlocksWithTheirDbCells) {
  std::vector<Out> cells;
  for (int32_t r = 0; r < 40; ++r) cells.push_back(Short(r, 0, int16_t(r)));
  const std::vector<Record> got = sheettest::ParseRecords(Export("XLS5", cells));
  const std::vector<uint32_t> at = Offsets(got);
  std::vector<size_t> rows, dbcells;
  size_t index = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i].opcode == 0x0208) rows.push_back(i);
    if (got[i].opcode == 0x00D7) dbcells.push_back(i);
    if (got[i].opcode == 0x020B) index = i;
  }
  ASSERT_EQ(rows.size(), 40u);
  ASSERT_EQ(dbcells.size(), 2u);
  EXPECT_EQ(rows[31], rows[0] + 31) << "32 ROW records in a row";
  EXPECT_EQ(dbcells[0], rows[31] + 2) << "after the cell of row 0";
  EXPECT_EQ(rows[32], dbcells[0] + 32) << "then the cells of rows 1 to 31";
  EXPECT_EQ(rows[39], rows[32] + 7);
  EXPECT_EQ(dbcells[1], rows[39] + 2) << "after the cell of row 32";
  EXPECT_EQ(got[dbcells[1] + 8].opcode, 0x023E) << "then the cells of rows 33 to 39";
  EXPECT_EQ(Get16(got[dbcells[0] + 1].data.data()), 1) << "row 1 after the first DBCELL";
  EXPECT_EQ(Get16(got[dbcells[1] + 1].data.data()), 33);
  const size_t first_rows[] = {rows[0], rows[32]};
  for (size_t b = 0; b < 2; ++b) {
    const Record &d = got[dbcells[b]];
    ASSERT_EQ(d.data.size(), b == 0 ? 4u + 64 : 4u + 16) << b;
    EXPECT_EQ(Get32(d.data.data()), at[dbcells[b]] - at[first_rows[b]]) << b;
    EXPECT_TRUE(std::all_of(d.data.begin() + 4, d.data.end(), [](uint8_t x) { return x == 0; })) << b;
  }
  const Bytes &ix = got[index].data;
  ASSERT_EQ(ix.size(), 12u + 2 * 4);
  EXPECT_EQ(Get16(ix.data() + 6), 40);
  EXPECT_EQ(Get32(ix.data() + 12), at[dbcells[0]]);
  EXPECT_EQ(Get32(ix.data() + 16), at[dbcells[1]]);
}

// "XLS5NonOle" is the plain stream on reading; an export as XLS5NonOle
// leaves an empty file and fails, without a report. A format that is not
// the filter's gets nothing written or reported.
TEST_F(Xls5Export, NonOleExportLeavesAnEmptyFileAndFails) {
  const std::string path = Path("nonole.xls");
  testfiles::write_bytes(path, "old contents");
  FILECTX *ctx = Create("XLS5NonOle", "nonole.xls");
  SetCell(ctx, Short(0, 0, 1));
  TFILESETCURSOR(ctx, 0, 0, 0);
  TSYSCLEARERRORCODE();
  Reported().clear();
  EXPECT_EQ(XLS5_EXPORTFILE(ctx), 0);
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(Reported().empty());
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(testfiles::read_bytes(path), "");
  TFILEABORTPROCESS(ctx, 1, TXA_SILENT);  // no second export at the close
  TFILECLOSE(ctx);

  ASSERT_EQ(TFILEOPENWRITE(&ctx, Path("other.csv").c_str(), "CSV", 0), 1);
  SetCell(ctx, Short(0, 0, 1));
  TSYSCLEARERRORCODE();
  Reported().clear();
  EXPECT_EQ(XLS5_EXPORTFILE(ctx), 0);
  EXPECT_EQ(Error(), 0);
  EXPECT_FALSE(Exists(Path("other.csv")));
  TFILEABORTPROCESS(ctx, 1, TXA_SILENT);
  TFILECLOSE(ctx);
}

// At most 16,384 rows, as in Excel 5.0 (readers of BIFF5 take no more):
// a larger sheet is refused with 161 before the target is made, and an
// existing target stays as it was. The largest has an INDEX of 512 blocks.
TEST_F(Xls5Export, SheetsBeyond16384RowsAreRefusedFirst) {
  FILECTX *ctx = Create("XLS5", "big.xls");
  SetCell(ctx, Short(16384, 0, 1));
  EXPECT_EQ(Close(ctx), TX26_ERR_LIMIT_EXCEEDED);
  EXPECT_FALSE(Exists(Path("big.xls")));

  testfiles::write_bytes(Path("big.xls"), "keep");
  ctx = Create("XLS5", "big.xls");
  SetCell(ctx, Short(16384, 0, 1));
  EXPECT_EQ(Close(ctx), TX26_ERR_LIMIT_EXCEEDED);
  EXPECT_EQ(testfiles::read_bytes(Path("big.xls")), "keep");

  const std::vector<Record> got =
      sheettest::ParseRecords(Export("XLS5", {Short(16383, 0, 2), Text(0, 1, "top")}, {}, "big.xls"));
  const auto index = std::find_if(got.begin(), got.end(), [](const Record &r) { return r.opcode == 0x020B; });
  ASSERT_NE(index, got.end());
  EXPECT_EQ(index->data.size(), 12u + 4 * 512);
  EXPECT_EQ(Get16(index->data.data() + 6), 16384);
  EXPECT_NE(Get32(index->data.data() + 12 + 4 * 511), 0u);
}

// A full disk fails the export with 125, reported once, whether the first
// write fails or one among the cells; a target that cannot be made is 10.
TEST_F(Xls5Export, WriteFailures) {
  for (int32_t rows : {1, 3000}) {
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENWRITE(&ctx, "/dev/full", "XLS5", 0), 1);
    for (int32_t r = 0; r < rows; ++r) SetCell(ctx, Double(r, 0, r + 0.5, 1));
    EXPECT_EQ(Close(ctx), TX26_ERR_DISK_SPACE) << rows;
    EXPECT_EQ(std::count(Reported().begin(), Reported().end(), int16_t(TX26_ERR_DISK_SPACE)), 1) << rows;
  }
  FILECTX *ctx = Create("XLS5", "no/such/dir.xls");
  SetCell(ctx, Short(0, 0, 1));
  EXPECT_EQ(Close(ctx), TX26_ERR_FILE_OPEN);
}

// An abort stops the export at once: what the output still holds is not
// written, nor are WINDOW2, SELECTION and EOF; the INDEX keeps its first
// version (positions 0).
TEST_F(Xls5Export, AnAbortLeavesTheTailUnwritten) {
  for (uint32_t flags : {0u, TXF_ABORTOK}) {
    FILECTX *ctx = nullptr;
    g_fetched = 0;
    const std::string path = Path("aborted.xls");
    ASSERT_EQ(TFILEOPENEXPORTCB(&ctx, path.c_str(), "XLS5", TXF_NOSTORE | flags, AbortLate), 1);
    TFILESETACTIVESIZE(ctx, 5000, 4, 1);
    EXPECT_EQ(XLS5_EXPORTFILE(ctx), flags ? 1 : 0);
    EXPECT_EQ(g_fetched, kAbortAt);
    TFILECLOSE(ctx);  // no second export after the abort
    const std::string bytes = testfiles::read_bytes(path);
    ASSERT_GT(bytes.size(), 32768u);
    EXPECT_EQ(bytes.find(std::string("\x3E\x02\x0A\x00", 4)), std::string::npos) << "WINDOW2";
    const size_t index = bytes.find(std::string("\x0B\x02", 2));
    ASSERT_NE(index, std::string::npos);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data()) + index;
    ASSERT_EQ(Get16(p + 2), 12 + 4 * 157);
    EXPECT_EQ(Get32(p + 16), 0u);
  }
}

// What our import gives back as XLS5NonOle, the format a guess names:
// the round-trip sheet (texts keep their alignment), a date and time in
// the second row block, the print header and footer; column widths are not written, so
// every column has the default width of 8.
TEST_F(Xls5Export, RoundTripThroughOurImport) {
  FILECTX *w = Create("XLS5", "round.xls");
  for (int16_t c = 0; c < 3; ++c) TFILECOLSETATTRIBUTES(w, uint16_t(c), CELL_DOUBLE, 14, 0, 0, nullptr);
  for (const Out &o : RoundTripCells()) SetCell(w, o);
  SetCell(w, Double(40, 1, 2415018.0 + 36526.5, 0, CELLF_DATETIME));
  TFILESETPRINTHEADER(w, "&LTabulex&RConfidential");
  TFILESETPRINTFOOTER(w, "Page &P");
  ASSERT_EQ(Close(w), 0);
  const std::string path = Path("round.xls");

  sheettest::Sheet s = ReadSheet(path, "XLS5NonOle");
  if (!s.result && s.error == TX26_ERR_FILTER) GTEST_SKIP() << "the Excel 5.0 import (XLS5NonOle) is not built yet (124)";
  EXPECT_EQ(GuessedFormat(path), "XLS5NonOle");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.error, 0);
  ASSERT_EQ(s.rows, 41);
  ASSERT_EQ(s.cols, 6);
  ExpectRoundTrip(s, "XLS5", true);
  EXPECT_EQ(s.at(2, 0).decimals, 2);
  EXPECT_EQ(s.at(40, 1).dvalue, 2415018.0 + 36526.5);
  EXPECT_NE(s.at(40, 1).flags & CELLF_DATETIME, 0u);

  FILECTX *r = Open(path, "XLS5NonOle");
  ASSERT_NE(r, nullptr);
  char text[256] = "";
  TFILEGETPRINTHEADER(r, text, sizeof text);
  EXPECT_STREQ(text, "&LTabulex&RConfidential");
  TFILEGETPRINTFOOTER(r, text, sizeof text);
  EXPECT_STREQ(text, "Page &P");
  for (uint16_t c : {0, 2, 5}) {
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    TFILECOLGETATTRIBUTES(r, c, &type, &width, &decimals, &flags, nullptr, 0);
    EXPECT_EQ(width, 8) << c;
  }
  TFILECLOSE(r);
}

}  // namespace
