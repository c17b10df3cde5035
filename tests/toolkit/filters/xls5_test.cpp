// Excel 5.0 workbooks through the open and close calls, as the "Book" of a
// compound file (XLS5) and as a plain record stream (XLS5NonOle):
// detection, the substreams read (the first worksheet only), the records
// new in Excel 5.0 and where they differ from Excel 3.x and 4.0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/filters/excel/xls5_stream.h"
#include "toolkit/system/registry.h"
#include "xls5_test_util.h"

namespace {

using namespace xls5test;

int16_t FormatIndex(const char *name) {
  int16_t filter = -1, format = -1;
  EXPECT_EQ(FormatLookup(name, &filter, &format), 1) << name;
  return format;
}

std::string PrintHeader(FILECTX *ctx, bool footer = false) {
  char text[300] = {};
  if (footer)
    TFILEGETPRINTFOOTER(ctx, text, sizeof text);
  else
    TFILEGETPRINTHEADER(ctx, text, sizeof text);
  return text;
}

int16_t ColumnWidth(FILECTX *ctx, uint16_t col) {
  int16_t type = 0, width = -1, decimals = 0;
  uint32_t flags = 0;
  EXPECT_EQ(TFILECOLGETATTRIBUTES(ctx, col, &type, &width, &decimals, &flags, nullptr, 0), 1) << col;
  return width;
}

// ---- detection ------------------------------------------------------------------

class Xls5Detect : public Xls5Test {};

// XLS5 takes a compound file whose "Book" starts with the BOF of the
// workbook globals, XLS5NonOle a plain file that does; neither reports
// anything for a file it does not take.
TEST_F(Xls5Detect, EachFormatTakesItsOwnContainer) {
  const Bytes globals = Biff5().globals().bof(kWorksheet).eof().bytes;
  Bytes long_bof = globals;
  long_bof[2] = 16;  // the BOF of Excel 97, 16 bytes
  long_bof.insert(long_bof.begin() + 12, 8, 0);
  struct Case {
    const char *what;
    Bytes file;
    const char *takes;  // XLS5, XLS5NonOle
  } cases[] = {
      {"compound", Compound(globals), "yn"},
      {"plain", globals, "ny"},
      {"compound, a worksheet first", Compound(Biff5().bof(kWorksheet).eof().bytes), "nn"},
      {"plain, a worksheet first", Biff5().bof(kWorksheet).eof().bytes, "nn"},
      {"plain, a chart first", Biff5().bof(kChart).eof().bytes, "nn"},
      {"Excel 97's 16-byte BOF", long_bof, "nn"},
      {"compound, Excel 97's stream name", Compound(globals, "Workbook"), "nn"},
      {"compound, \"book\"", Compound(globals, "book"), "nn"},
      {"compound, Book a storage",
       [] {
         const std::string f = cfbtest::Build({cfbtest::Storage("Book", {cfbtest::Stream("x", "y")})}).bytes;
         return Bytes(f.begin(), f.end());
       }(),
       "nn"},
      {"cut in the BOF", Bytes(globals.begin(), globals.begin() + 10), "nn"},
      {"Excel 4.0", Biff().bof(0x0409).eof().bytes, "nn"},
      {"empty", Bytes{}, "nn"},
  };
  const std::string path = Path("detect.xls");
  for (const Case &c : cases) {
    sheettest::WriteFile(path, c.file);
    int i = 0;
    for (const char *format : {"XLS5", "XLS5NonOle"}) {
      TSYSCLEARERRORCODE();
      EXPECT_EQ(XLS5_ISFILETHISFORMAT(path.c_str(), FormatIndex(format)), c.takes[i++] == 'y' ? 1 : 0)
          << c.what << " as " << format;
      EXPECT_EQ(Error(), 0) << c.what << " as " << format;
    }
    EXPECT_EQ(XLS5_ISFILETHISFORMAT(path.c_str(), FormatIndex("XLS4")), 0) << c.what;
  }
  for (const char *format : {"XLS5", "XLS5NonOle"}) {  // a file that cannot be opened
    TSYSCLEARERRORCODE();
    EXPECT_EQ(XLS5_ISFILETHISFORMAT(Path("missing.xls").c_str(), FormatIndex(format)), 0);
    EXPECT_EQ(Error(), TX26_ERR_FILE_OPEN) << format;
  }
}

// Guessing asks XLS5 before every other binary and text format: the files
// of those formats still come out as theirs.
TEST_F(Xls5Detect, GuessingGoesPastXls5) {
  const Bytes book = Biff5().globals().bof(kWorksheet).with(Biff().number(0, 0, 0, 1.5)).eof().bytes;
  sheettest::WriteFile(Path("book.xls"), Compound(book));
  sheettest::WriteFile(Path("plain.xls"), book);
  testfiles::write_bytes(Path("t.csv"), "name,value\r\nx,1\r\n");
  testfiles::write_bytes(Path("t.dif"), "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
                                        "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n0,1.5\r\nV\r\n-1,0\r\nEOD\r\n");
  Write("DBF3PLUS", {sheettest::Text(0, 0, "x"), sheettest::Double(1, 0, 2.5)}, "t.dbf");
  // DIF is taken by its own filter once that reads DIF, until then as text.
  const char *dif = DIF_ISFILETHISFORMAT(Path("t.dif").c_str(), FormatIndex("DIF")) ? "DIF" : "CSV";
  const struct {
    const char *name, *format;
  } files[] = {{"book.xls", "XLS5"}, {"plain.xls", "XLS5NonOle"}, {"t.csv", "CSV"}, {"t.dbf", "DBF3PLUS"},
               {"t.dif", dif}};
  for (const auto &f : files) {
    char format[32] = {};
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TSYSGUESSFILEFORMAT(Path(f.name).c_str(), format, sizeof format), 1) << f.name << ": " << Error();
    EXPECT_STREQ(format, f.format) << f.name;
  }
}

// ---- the stream layer ---------------------------------------------------------------

// The same operations on the Book of a compound file (XLS5) and on a
// plain file (XLS5NonOle); a compound file is never written, and a format
// of another filter gets nothing.
TEST_F(Xls5Detect, StreamLayer) {
  const Bytes book = Biff5().globals().bytes;
  sheettest::WriteFile(Path("book.xls"), Compound(book));
  sheettest::WriteFile(Path("plain.xls"), book);
  for (const auto &[format, name] : {std::pair{"XLS5", "book.xls"}, std::pair{"XLS5NonOle", "plain.xls"}}) {
    const int16_t f = FormatIndex(format);
    XLS5HANDLE h = nullptr;
    ASSERT_EQ(XLS5_StreamOpen(f, &h, Path(name).c_str(), 0x00008001), 1) << format;
    ASSERT_NE(h, nullptr) << format;
    uint8_t buf[64] = {};
    int32_t got = 0;
    EXPECT_EQ(XLS5_StreamRead(f, h, buf, 4, &got), 1) << format;
    EXPECT_EQ(got, 4) << format;
    EXPECT_EQ(sheettest::Get16(buf), 0x0809) << format;
    uint32_t at = 0;
    EXPECT_EQ(XLS5_StreamTell(f, h, &at), 1) << format;
    EXPECT_EQ(at, 4u) << format;
    EXPECT_EQ(XLS5_StreamSeek(f, h, 2, 0, &at), 1) << format;
    EXPECT_EQ(at, 2u) << format;
    EXPECT_EQ(XLS5_StreamRead(f, h, buf, sizeof buf, &got), 1) << format;
    EXPECT_EQ(size_t(got), book.size() - 2) << format;
    EXPECT_EQ(sheettest::Get16(buf), 8) << format;  // the BOF's length
    EXPECT_EQ(XLS5_StreamWrite(f, h, buf, 1, &got), 0) << format;  // neither is open for writing
    EXPECT_EQ(got, 0) << format;
    EXPECT_EQ(XLS5_StreamRead(FormatIndex("XLS4"), h, buf, 4, &got), 0) << format;
    EXPECT_EQ(XLS5_StreamClose(FormatIndex("XLS4"), h), 0) << format;
    EXPECT_EQ(XLS5_StreamClose(f, h), 1) << format;
  }
  XLS5HANDLE h = reinterpret_cast<XLS5HANDLE>(uintptr_t(1));
  EXPECT_EQ(XLS5_StreamOpen(FormatIndex("XLS4"), &h, Path("plain.xls").c_str(), 0x00008001), 0);
  EXPECT_EQ(h, nullptr);
  // A plain file is a compound file without a Book: opened, with no handle.
  EXPECT_EQ(XLS5_StreamOpen(FormatIndex("XLS5"), &h, Path("plain.xls").c_str(), 0x00008001), 1);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(XLS5_StreamOpen(FormatIndex("XLS5"), &h, Path("missing.xls").c_str(), 0x00008001), 0);
  // Written as a plain file.
  const int16_t plain = FormatIndex("XLS5NonOle");
  ASSERT_EQ(XLS5_StreamOpen(plain, &h, Path("new.xls").c_str(), 0x00008002), 1);
  int32_t put = 0;
  EXPECT_EQ(XLS5_StreamWrite(plain, h, "abc", 3, &put), 1);
  EXPECT_EQ(put, 3);
  EXPECT_EQ(XLS5_StreamClose(plain, h), 1);
  EXPECT_EQ(testfiles::read_bytes(Path("new.xls")), "abc");
}

// ---- the substreams read ---------------------------------------------------------

class Xls5Import : public Xls5Test {};

// The cells of the first worksheet, wherever an EOF ends a substream
// before it; a chart sheet does not count, and the BOF of the second
// worksheet ends the import before any record of that sheet is read.
TEST_F(Xls5Import, OnlyTheFirstWorksheet) {
  const Bytes two_sheets = Biff5()
                               .globals()
                               .bof(kWorksheet)
                               .with(Biff().number(0, 0, 0, 1.5).label(1, 1, 0, "first"))
                               .eof()
                               .bof(kWorksheet)
                               .with(Biff().number(0, 0, 0, 99).number(5, 5, 0, 99).filepass())
                               .eof()
                               .bytes;
  const Bytes chart_first = Biff5()
                                .globals()
                                .bof(kChart)
                                .print_text(0x0014, "chart")
                                .eof()
                                .bof(kWorksheet)
                                .with(Biff().number(0, 0, 0, 1.5).label(1, 1, 0, "first"))
                                .eof()
                                .bof(kWorksheet)
                                .with(Biff().number(3, 0, 0, 99))
                                .eof()
                                .bytes;
  for (const Bytes *book : {&two_sheets, &chart_first}) {
    for (const char *format : {"XLS5", "XLS5NonOle"}) {
      sheettest::Sheet s = ReadBook(*book, format);
      ASSERT_EQ(s.result, 1) << format << ": " << s.error;
      EXPECT_EQ(s.error, 0) << format;
      EXPECT_EQ(s.rows, 2) << format;
      EXPECT_EQ(s.cols, 2) << format;
      EXPECT_EQ(s.at(0, 0).dvalue, 1.5) << format;
      EXPECT_EQ(s.at(1, 1).text, "first") << format;
    }
  }
  // A plain stream without the globals is taken by neither format, and
  // imports when named.
  sheettest::Sheet bare = ReadBook(Biff5().bof(kWorksheet).with(Biff().rk(2, 3, 0, 0x32)).eof().bytes, "XLS5NonOle");
  ASSERT_EQ(bare.result, 1);
  EXPECT_EQ(bare.error, TX26_ERR_FILTER);  // no XF records
  EXPECT_EQ(bare.at(2, 3).ivalue + bare.at(2, 3).dvalue, 12);
}

// A file that is no compound file with a "Book" stream cannot be opened
// as XLS5 (TXOLE opens it with a null handle); nor a format not the
// filter's.
TEST_F(Xls5Import, NoBookStreamIsRefused) {
  const Bytes book = Biff5().globals().bof(kWorksheet).with(Biff().number(0, 0, 0, 1.5)).eof().bytes;
  for (const Bytes &file : {book, Compound(book, "Workbook"), Bytes{}}) {
    sheettest::Sheet s = Read("XLS5", file, 0, "in.xls");
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.error, TX26_ERR_FILE_OPEN);
    EXPECT_EQ(sheettest::Reported(), std::vector<int16_t>{TX26_ERR_FILE_OPEN});
  }
  sheettest::Sheet missing = ReadSheet(Path("missing.xls"), "XLS5NonOle");
  EXPECT_EQ(missing.result, 0);
  EXPECT_EQ(missing.error, TX26_ERR_FILE_OPEN);
}

// ---- records ----------------------------------------------------------------------

// Format 14 is Excel's built-in date without the file defining it; a
// FORMAT for a built-in number replaces it and a new number is added.
TEST_F(Xls5Import, FormatsByNumber) {
  const Bytes builtin = Biff5()
                            .bof(kGlobals)
                            .xf(0)
                            .xf(14)
                            .xf(164)
                            .xf(21, 3)
                            .eof()
                            .bof(kWorksheet)
                            .with(Biff().number(0, 0, 1, 35000).rk(0, 1, 2, 0x3FF00000).number(0, 2, 3, 0.5))
                            .eof()
                            .bytes;
  sheettest::Sheet s = ReadBook(builtin);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).dvalue, 35000 + kBase);
  EXPECT_EQ(s.at(0, 0).flags, CELLF_DATE_MDY);
  EXPECT_EQ(s.at(0, 1).flags, 0u);  // 164 is no format of this file
  EXPECT_EQ(s.at(0, 2).flags, CELLF_TIME_HMS | CELLF_RIGHT);
  EXPECT_EQ(s.at(0, 2).dvalue, 0.5);

  const Bytes defined = Biff5()
                            .bof(kGlobals)
                            .format(14, "0.000")
                            .format(164, "#,##0.0")
                            .xf(0)
                            .xf(14)
                            .xf(164)
                            .eof()
                            .bof(kWorksheet)
                            .with(Biff().number(0, 0, 1, 35000).rk(0, 1, 2, 0x3FF00000))
                            .eof()
                            .bytes;
  sheettest::Sheet d = ReadBook(defined);
  ASSERT_EQ(d.result, 1);
  EXPECT_EQ(d.at(0, 0).dvalue, 35000);
  EXPECT_EQ(d.at(0, 0).flags, CELLF_FIXED);
  EXPECT_EQ(d.at(0, 0).decimals, 3);
  EXPECT_EQ(d.at(0, 1).flags, CELLF_FIXED | CELLF_THOUSANDS);
  EXPECT_EQ(d.at(0, 1).decimals, 1);
}

// Three entries for columns 2 to 4; an integer RK (12, 12 / 100) starts
// from 0 decimals whatever its XF says (so 12 becomes a short), a double
// RK, or an RK record, keeps the XF's.
TEST_F(Xls5Import, MulRk) {
  sheettest::Sheet s = ReadBook(Biff5()
                                    .globals(2)  // XF 1: "0.00"
                                    .bof(kWorksheet)
                                    .mulrk(3, 2, {{1, 0x00000032}, {1, 0x00000033}, {1, 0x3FF00000}})
                                    .with(Biff().rk(4, 2, 1, 0x00000032))
                                    .eof()
                                    .bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.cols, 5);
  const struct {
    int32_t row;
    int16_t col, type;
    double value;
    const char *text;
  } want[] = {{3, 2, CELL_SHORT, 12, "12"},
              {3, 3, CELL_DOUBLE, 0.12, "0.12"},
              {3, 4, CELL_DOUBLE, 1, "1.00"},
              {4, 2, CELL_DOUBLE, 12, "12.00"}};
  for (const auto &w : want) {
    const Got &g = s.at(w.row, w.col);
    EXPECT_EQ(g.type, w.type) << w.row << "," << w.col;
    EXPECT_EQ(g.type == CELL_SHORT ? g.ivalue : g.dvalue, w.value) << w.row << "," << w.col;
    EXPECT_EQ(g.text, w.text) << w.row << "," << w.col;
    EXPECT_EQ(g.flags, CELLF_FIXED) << w.row << "," << w.col;
  }
}

// The cell count comes from the length: the entries that fit before the
// last-column word, none below 12 bytes.
TEST_F(Xls5Import, MulRkCountIsBoundedByItsLength) {
  Bytes entries;
  Put16(entries, 0);  // row
  Put16(entries, 7);  // first column
  for (uint32_t k = 0; k < 3; ++k) {
    Put16(entries, 0);
    Put32(entries, (k + 1) << 2 | 2);
  }
  Put16(entries, 9);
  const struct {
    uint16_t length;
    int32_t cells;
  } cases[] = {{0, 0}, {4, 0}, {5, 0}, {10, 0}, {11, 0}, {12, 1}, {17, 1}, {23, 2}, {24, 3}};
  for (const auto &c : cases) {
    Biff5 b;
    b.globals().bof(kWorksheet).record(0x00BD, Bytes(entries.begin(), entries.begin() + c.length)).eof();
    sheettest::Sheet s = ReadBook(b.bytes, "XLS5NonOle");
    ASSERT_EQ(s.result, 1) << c.length;
    int32_t cells = 0;
    for (const Got &g : s.cells) cells += g.type != CELL_EMPTY ? 1 : 0;
    EXPECT_EQ(cells, c.cells) << c.length;
    for (int32_t k = 0; k < c.cells; ++k) EXPECT_EQ(s.at(0, int16_t(7 + k)).ivalue, k + 1) << c.length;
  }
}

// An abort from the callback stops a MULRK before its next entry.
TEST_F(Xls5Import, AbortStopsAMulRk) {
  sheettest::WriteFile(Path("abort.xls"),
                       Compound(Biff5().globals().bof(kWorksheet).mulrk(0, 0, {{0, 6}, {0, 10}, {0, 14}}).eof().bytes));
  for (uint32_t flags : {0u, TXF_ABORTOK}) {
    size_t shown = 0;
    EXPECT_EQ(sheettest::ImportAbortingAt(Path("abort.xls"), "XLS5", flags, 2, &shown), flags ? 1 : 0);
    EXPECT_EQ(shown, 2u);
  }
}

// DEFCOLWIDTH gives every column its width in characters; a COLINFO whose
// last column is above 255 sets at most column 0.
TEST_F(Xls5Import, ColumnWidths) {
  FILECTX *ctx = ImportBook(Biff5()
                                .globals()
                                .bof(kWorksheet)
                                .defcolwidth(12)
                                .with(Biff()
                                          .colinfo(0, 300, 2560)    // column 0 only
                                          .colinfo(5, 300, 2560)    // none
                                          .colinfo(2, 3, 100)       // 2
                                          .colinfo(300, 400, 512))  // none of ours
                                .with(Biff().number(0, 255, 0, 1))
                                .eof()
                                .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  const int16_t want[] = {10, 12, 2, 2, 12, 12, 12};
  for (uint16_t c = 0; c < 7; ++c) EXPECT_EQ(ColumnWidth(ctx, c), want[c]) << c;
  EXPECT_EQ(ColumnWidth(ctx, 255), 12);
  TFILECLOSE(ctx);
  ctx = ImportBook(Biff5().globals().bof(kWorksheet).with(Biff().number(0, 255, 0, 1)).eof().bytes);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ColumnWidth(ctx, 0), 10);  // without records
  TFILECLOSE(ctx);
}

TEST_F(Xls5Import, HiddenRows) {
  FILECTX *ctx = ImportBook(
      Biff5().globals().bof(kWorksheet).with(Biff().row(0, 255).row(1, 255, 0x0020).number(2, 0, 0, 1)).eof().bytes,
      "XLS5", TXF_ROWATTR);
  ASSERT_NE(ctx, nullptr);
  int16_t shown = -1, hidden = -1;
  TFILEROWGETATTRIBUTES(ctx, 0, &shown);
  TFILEROWGETATTRIBUTES(ctx, 1, &hidden);
  EXPECT_NE(shown, 0);
  EXPECT_EQ(hidden, 0);
  TFILECLOSE(ctx);
}

// The print header and footer of the workbook replace the file's (the
// last record read wins); the text is bounded by its record.
TEST_F(Xls5Import, HeaderAndFooter) {
  Bytes claims_more{200, 'a', 'b'};
  FILECTX *ctx = ImportBook(Biff5()
                                .globals()
                                .bof(kWorksheet)
                                .print_text(0x0014, "old")
                                .print_text(0x0014, "&f")
                                .record(0x0015, claims_more)
                                .eof()
                                .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(PrintHeader(ctx), "&f");
  EXPECT_EQ(PrintHeader(ctx, true), "ab");
  TFILECLOSE(ctx);
  ctx = ImportBook(Biff5().globals().bof(kWorksheet).record(0x0014, Bytes{}).print_text(0x0015, "").eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(PrintHeader(ctx), "");
  EXPECT_EQ(PrintHeader(ctx, true), "");
  TFILECLOSE(ctx);
}

// A text result is the STRING right after the formula, or after the
// formula's SHRFMLA, ARRAY or TABLE record; any other record leaves the
// cell the number 0 and is read as it stands.
TEST_F(Xls5Import, FormulaStrings) {
  Bytes shrfmla(10, 0);
  Bytes over;
  Put16(over, 3000);  // the length word claims more than the record holds
  sheettest::PutText(over, "short");
  sheettest::Sheet s = ReadBook(Biff5()
                                    .globals()
                                    .bof(kWorksheet)
                                    .formula(0, 0, 0, Special(0))
                                    .with(Biff().number(0, 1, 0, 2.5))
                                    .formula(1, 0, 0, Special(0))
                                    .with(Biff().string("abc"))
                                    .formula(2, 0, 0, Special(0))
                                    .record(0x04BC, shrfmla)
                                    .with(Biff().string("shared"))
                                    .formula(3, 0, 0, Special(0))
                                    .record(0x0221, shrfmla)
                                    .with(Biff().number(3, 1, 0, 4.5))
                                    .formula(4, 0, 0, Special(0))
                                    .record(0x0207, over)
                                    .formula(5, 0, 0, Special(0))
                                    .with(Biff().string(std::string(1500, 'y')))
                                    .formula(6, 0, 0, Value8(7.25))
                                    .eof()
                                    .bytes);
  ASSERT_EQ(s.result, 1) << s.error;
  EXPECT_EQ(s.at(0, 0).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(0, 0).dvalue, 0);
  EXPECT_EQ(s.at(0, 0).flags, CELLF_FORMULA | CELLF_GENERAL);
  EXPECT_EQ(s.at(0, 1).dvalue, 2.5);
  EXPECT_EQ(s.at(1, 0).text, "abc");
  EXPECT_NE(s.at(1, 0).flags & CELLF_FORMULA, 0u);
  EXPECT_EQ(s.at(2, 0).text, "shared");
  EXPECT_EQ(s.at(3, 0).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(3, 1).dvalue, 4.5);
  EXPECT_EQ(s.at(4, 0).text, "short");
  EXPECT_EQ(s.at(5, 0).text, std::string(511, 'y'));
  EXPECT_EQ(s.at(6, 0).dvalue, 7.25);
}

// Texts of LABEL and RSTRING (a LABEL with formatting runs after its
// text), bounded by their records; BOOLERR as in Excel 3.x and 4.0.
TEST_F(Xls5Import, TextsAndTruthValues) {
  Bytes rstring = Biff::Place(0, 1, 0);
  Put16(rstring, 4);
  sheettest::PutText(rstring, "bold");
  rstring.insert(rstring.end(), {1, 0, 1});  // one run: from character 0, font 1
  Bytes cut = Biff::Place(0, 2, 0);
  Put16(cut, 50);
  sheettest::PutText(cut, "cut");
  sheettest::Sheet s = ReadBook(Biff5()
                                    .globals()
                                    .bof(kWorksheet)
                                    .with(Biff().label(0, 0, 0, "plain"))
                                    .record(0x00D6, rstring)
                                    .record(0x0204, cut)
                                    .with(Biff().boolerr(1, 0, 0, 1, 0).boolerr(1, 1, 0, 0x07, 1))
                                    .eof()
                                    .bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"plain", "bold", "cut"}));
  EXPECT_EQ(s.at(1, 0).ivalue, 1);
  EXPECT_NE(s.at(1, 0).flags & CELLF_BOOL, 0u);
  EXPECT_EQ(s.at(1, 1).ivalue, 7);
  EXPECT_NE(s.at(1, 1).flags & CELLF_ERROR, 0u);
}

// A workbook of the 1904 date system (DATEMODE 1) counts its days from
// 1 January 1904.
TEST_F(Xls5Import, DateSystem1904) {
  for (uint16_t mode : {0, 1}) {
    sheettest::Sheet s = ReadBook(Biff5()
                                      .bof(kGlobals)
                                      .with(Biff().datemode(mode))
                                      .xf(0)
                                      .xf(14)
                                      .eof()
                                      .bof(kWorksheet)
                                      .with(Biff().number(0, 0, 1, 35000))
                                      .eof()
                                      .bytes);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.at(0, 0).dvalue, 35000 + kBase + (mode ? 1462 : 0)) << mode;
  }
}

// ---- refused and cut streams -------------------------------------------------------

TEST_F(Xls5Import, RefusedRecords) {
  const struct {
    const char *what;
    Biff sheet;
    int16_t result, error;
  } cases[] = {
      {"FILEPASS", Biff().filepass(), 0, TX26_ERR_PASSWORD},
      {"NUMBER cut short", Biff().record(0x0203, Bytes(10, 0)), 0, TX26_ERR_DATA_CORRUPT},
      {"BOF of 2 bytes", Biff().record(0x0809, Bytes{0, 5}), 0, TX26_ERR_DATA_CORRUPT},
      {"over-long record", Biff().record(0x0203, 5000, Bytes(5000, 0)).number(1, 0, 0, 2), 1,
       TX26_ERR_RECORD_LENGTH},
      {"cut record", Biff().record(0x0203, 14, Bytes(6, 0)), 1, 0},
  };
  for (const auto &c : cases) {
    for (const char *format : {"XLS5", "XLS5NonOle"}) {
      sheettest::Sheet s =
          ReadBook(Biff5().globals().bof(kWorksheet).with(Biff().number(0, 0, 0, 1)).with(c.sheet).bytes, format);
      EXPECT_EQ(s.result, c.result) << c.what << " " << format;
      EXPECT_EQ(s.error, c.error) << c.what << " " << format;
      if (s.result) {
        EXPECT_EQ(s.rows, 1) << c.what << " " << format;
      }
    }
  }
}

}  // namespace
