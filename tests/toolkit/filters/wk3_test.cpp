// Lotus 1-2-3 release 3 and 4 worksheets through the open and close calls:
// detection, import of every record read (small numbers, 10-byte reals and
// their special values, formulas and their string values, cell formats
// before and after the values), export of the prologue, the cells and one
// formats record per row, and the refusals of bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/files/filectx.h"
#include "toolkit/system/registry.h"
#include "wk3_test_util.h"

namespace {

using namespace wk3test;

constexpr double kBase = 2415018;
constexpr uint8_t kDateFormat = 0xF2;  // protected, day-month-year

// ---- detection -------------------------------------------------------------

class Wk3Detect : public Wk3Test {};

TEST_F(Wk3Detect, LengthAndVersionWordOfTheFirstRecord) {
  auto head = [](uint16_t opcode, uint16_t length, uint16_t version, size_t data) {
    Bytes b;
    Put16(b, opcode);
    Put16(b, length);
    Put16(b, version);
    b.resize(4 + data, 0);
    return b;
  };
  struct Case {
    Bytes bytes;
    bool wk3, wk4;
  } cases[] = {
      {head(0, 26, 0x1000, 26), true, false},
      {head(0, 26, 0x1002, 26), false, true},
      {head(0, 26, 0x1003, 26), false, false},  // 1-2-3 97
      {head(0, 26, 0x8007, 26), false, false},  // a WYSIWYG format companion
      {head(0, 24, 0x1000, 26), false, false},
      {head(1, 26, 0x1000, 26), false, false},
      {head(0, 26, 0x1000, 25), false, false},  // cut short
      {head(0, 2, 0x0406, 2), false, false},    // release 2
      {{}, false, false},
  };
  int16_t filter = -1, wk3 = -1, wk4 = -1;
  ASSERT_EQ(FormatLookup("WK3", &filter, &wk3), 1);
  ASSERT_EQ(FormatLookup("WK4", &filter, &wk4), 1);
  const std::string path = Path("detect.bin");
  for (const Case &c : cases) {
    WriteFile(path, c.bytes);
    EXPECT_EQ(WK3_ISFILETHISFORMAT(path.c_str(), wk3), c.wk3 ? 1 : 0) << c.bytes.size();
    EXPECT_EQ(WK3_ISFILETHISFORMAT(path.c_str(), wk4), c.wk4 ? 1 : 0) << c.bytes.size();
  }
  EXPECT_EQ(WK3_ISFILETHISFORMAT(Path("missing").c_str(), wk3), 0);
  EXPECT_EQ(Error(), 10);
}

// ---- import: values ----------------------------------------------------------

class Wk3Import : public Wk3Test {};

TEST_F(Wk3Import, SmallNumbers) {
  struct Case {
    uint16_t packed;
    int16_t type;
    double value;
  } cases[] = {
      {0x0014, CELL_SHORT, 10},   {0xFFFE, CELL_SHORT, -1},     {0x7FFE, CELL_SHORT, 16383},
      {0x8000, CELL_SHORT, -16384},
      // bit 0 set: m in bits 4-15, the factor's index in bits 1-3
      // (whole numbers among them become shorts by the width routine)
      {0x0031, CELL_SHORT, 15000}, {0xFFF5, CELL_DOUBLE, -0.05}, {0x0033, CELL_SHORT, 1500},
      {0x0035, CELL_DOUBLE, 0.15},  {0x0037, CELL_DOUBLE, 0.015}, {0x0039, CELL_DOUBLE, 0.0015},
      {0x003B, CELL_DOUBLE, 0.00015}, {0x003D, CELL_DOUBLE, 0.1875}, {0x003F, CELL_DOUBLE, 0.046875},
      {0x7FF5, CELL_DOUBLE, 102.35},  // m = 2047
      {0x8005, CELL_DOUBLE, -102.4},  // m = -2048
  };
  Wk3 s;
  s.bof();
  for (size_t i = 0; i < std::size(cases); ++i) s.small(uint16_t(i), 0, cases[i].packed);
  FILECTX *ctx = Import(s.eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  for (size_t i = 0; i < std::size(cases); ++i) {
    Got g = CellAt(ctx, int32_t(i), 0);
    EXPECT_EQ(g.type, cases[i].type) << std::hex << cases[i].packed;
    // Exactly the double nearest to the decimal value.
    EXPECT_EQ(Number(g), cases[i].value) << std::hex << cases[i].packed;
  }
  TFILECLOSE(ctx);
}

TEST_F(Wk3Import, NumbersAndTheirSpecialValues) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .number(0, 0, 1.5)
                            .number(0, 1, -1234.5678)
                            .number(0, 2, 6.02e23)
                            .number(0, 3, 42)  // a whole number becomes a short
                            .number(0, 4, 0.1L)  // not a double: rounded to the nearest one
                            .real(1, 0, SpecialReal(0xC0))
                            .real(1, 1, SpecialReal(0xD0))
                            .real(1, 2, SpecialReal(0xE0))
                            .real(1, 3, SpecialReal(0x00))
                            .number(1, 4, -1e300)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).dvalue, 1.5);
  EXPECT_EQ(CellAt(ctx, 0, 0).width, 3);
  EXPECT_EQ(CellAt(ctx, 0, 1).dvalue, -1234.5678);
  EXPECT_EQ(CellAt(ctx, 0, 2).dvalue, 6.02e23);
  EXPECT_EQ(CellAt(ctx, 0, 3).type, CELL_SHORT);
  EXPECT_EQ(CellAt(ctx, 0, 3).ivalue, 42);
  EXPECT_EQ(CellAt(ctx, 0, 4).dvalue, 0.1);
  for (int16_t c : {0, 1}) {
    Got error = CellAt(ctx, 1, c);
    EXPECT_EQ(error.type, CELL_DOUBLE) << c;
    EXPECT_EQ(error.dvalue, 0) << c;
    EXPECT_EQ(error.flags, CELLF_ERROR) << c;
  }
  Got text = CellAt(ctx, 1, 2);
  EXPECT_EQ(text.type, CELL_TEXT);
  EXPECT_EQ(text.text, "");
  EXPECT_EQ(CellAt(ctx, 1, 3).type, CELL_EMPTY);
  EXPECT_EQ(CellAt(ctx, 1, 4).dvalue, -1e300);
  TFILECLOSE(ctx);
}

TEST_F(Wk3Import, LabelsErrorsAndNotAvailable) {
  Bytes cut = Wk3::Address(1, 1);
  cut.push_back('^');
  cut.insert(cut.end(), {'a', 'b', 'c'});  // no NUL: the text ends with the record
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .label(0, 0, '\'', "left")
                            .label(0, 1, '"', "right")
                            .label(0, 2, '^', "centred")
                            .label(0, 3, '\\', "-")
                            .label(0, 4, 'A', "BC")
                            .label(1, 0, '\'', std::string(600, 'q'))
                            .record(0x16, cut)
                            .label(1, 2, '\'', "")
                            .error(2, 0, 0x14)
                            .error(2, 1, 0x15)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  struct Want {
    int32_t row;
    int16_t col;
    uint32_t flags;
    std::string text;
    int16_t width;
  } want[] = {{0, 0, CELLF_LEFT, "left", 4},       {0, 1, CELLF_RIGHT, "right", 5},
              {0, 2, CELLF_CENTER, "centred", 7},  {0, 3, CELLF_REPEAT, "-", 1},
              {0, 4, CELLF_LEFT, "BC", 2},         {1, 0, CELLF_LEFT, std::string(511, 'q'), 600},
              {1, 1, CELLF_CENTER, "abc", 3}, {1, 2, CELLF_LEFT, "", 0}};
  for (const Want &w : want) {
    Got g = CellAt(ctx, w.row, w.col);
    EXPECT_EQ(g.type, CELL_TEXT) << w.row << "," << w.col;
    EXPECT_EQ(g.flags, w.flags) << w.row << "," << w.col;
    EXPECT_EQ(g.text, w.text) << w.row << "," << w.col;
    EXPECT_EQ(g.width, w.width) << w.row << "," << w.col;
  }
  for (int16_t c : {0, 1}) {
    Got g = CellAt(ctx, 2, c);
    EXPECT_EQ(g.type, CELL_EMPTY) << c;
    EXPECT_EQ(g.flags, CELLF_ERROR) << c;
  }
  TFILECLOSE(ctx);
}

TEST_F(Wk3Import, FormulaValues) {
  const Bytes kTrue = {0x34, 0x03}, kFalse = {0x33, 0x03};
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .formula(0, 0, Real(3.5))
                            .formula(0, 1, Real(1), kTrue)
                            .formula(0, 2, Real(0), kFalse)
                            .formula(0, 3, Real(12))  // no constant: a short by the width routine
                            .formula(1, 0, SpecialReal(0xC0))  // an error
                            .number(1, 1, 9.5)                 // still read
                            .formula(1, 2, SpecialReal(0xE0))
                            .formula_text(1, 2, "abc")
                            .formula(1, 3, SpecialReal(0xE0))  // its string value is missing
                            .formula(1, 4, SpecialReal(0x00))  // neither: nothing
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got plain = CellAt(ctx, 0, 0);
  EXPECT_EQ(plain.type, CELL_DOUBLE);
  EXPECT_EQ(plain.dvalue, 3.5);
  EXPECT_EQ(plain.flags, CELLF_FORMULA);
  Got yes = CellAt(ctx, 0, 1), no = CellAt(ctx, 0, 2);
  EXPECT_EQ(yes.type, CELL_SHORT);
  EXPECT_EQ(yes.ivalue, 1);
  EXPECT_EQ(yes.flags, CELLF_FORMULA | CELLF_BOOL);
  EXPECT_EQ(yes.text, "TRUE");
  EXPECT_EQ(no.ivalue, 0);
  EXPECT_EQ(no.text, "FALSE");
  EXPECT_EQ(CellAt(ctx, 0, 3).type, CELL_SHORT);
  Got error = CellAt(ctx, 1, 0);
  EXPECT_EQ(error.type, CELL_DOUBLE);
  EXPECT_EQ(error.dvalue, 0);
  EXPECT_EQ(error.flags, CELLF_FORMULA | CELLF_ERROR);  // 0x05000000
  EXPECT_EQ(CellAt(ctx, 1, 1).dvalue, 9.5);
  Got text = CellAt(ctx, 1, 2);
  EXPECT_EQ(text.type, CELL_TEXT);
  EXPECT_EQ(text.text, "abc");
  EXPECT_EQ(text.width, 3);
  EXPECT_EQ(text.flags, CELLF_FORMULA);
  Got missing = CellAt(ctx, 1, 3);
  EXPECT_EQ(missing.type, CELL_DOUBLE);
  EXPECT_EQ(missing.flags, CELLF_FORMULA);
  EXPECT_EQ(CellAt(ctx, 1, 4).type, CELL_EMPTY);
  TFILECLOSE(ctx);
}

// Quattro marks a formula with a text value as an error (C0) and 1-2-3
// release 9 with FF; both follow it with the string value record, which
// holds the text.
TEST_F(Wk3Import, StringValueAfterAnySpecialFormulaValue) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .formula(0, 0, SpecialReal(0xC0))
                            .formula_text(0, 0, "quattro")
                            .formula(0, 1, SpecialReal(0xFF))
                            .formula_text(0, 1, "release 9")
                            .formula(0, 2, SpecialReal(0xE0))
                            .formula_text(0, 2, std::string(600, 'x'))  // longer than a cell holds
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).text, "quattro");
  EXPECT_EQ(CellAt(ctx, 0, 1).text, "release 9");
  Got cut = CellAt(ctx, 0, 2);
  EXPECT_EQ(cut.text, std::string(511, 'x'));
  EXPECT_EQ(cut.width, 600);
  TFILECLOSE(ctx);
}

// The look-ahead at the end of the file, before a record cut short, and a
// string value record too short for its address.
TEST_F(Wk3Import, FormulaLookAheadAtTheEnd) {
  for (int k = 0; k < 2; ++k) {
    Wk3 s;
    s.bof().formula(0, 0, SpecialReal(0xC0));
    if (k == 1) s.record(0x1A, 20, Wk3::Address(0, 0));  // 4 of 20 bytes
    FILECTX *ctx = Import(s.bytes);
    ASSERT_NE(ctx, nullptr) << Error();
    Got g = CellAt(ctx, 0, 0);
    EXPECT_EQ(g.type, CELL_DOUBLE) << k;
    EXPECT_EQ(g.flags, CELLF_FORMULA | CELLF_ERROR) << k;
    TFILECLOSE(ctx);
  }
  EXPECT_EQ(Import(Wk3().bof().formula(0, 0, SpecialReal(0xE0)).record(0x1A, Bytes{0, 0, 0}).eof().bytes), nullptr);
  EXPECT_EQ(Error(), 14);
}

// ---- import: cell formats ------------------------------------------------------

// An entry F2 00 00 80 with the count 4 gives columns 0 to 4 of row 3 the
// date form; a number read after it gains the day offset, one read before
// gains it when the format arrives.
TEST_F(Wk3Import, CellFormatsBeforeAndAfterTheValues) {
  const Bytes entries = {kDateFormat, 0, 0, 0x80, 4, 0xF1, 0, 0, 0, 0x82, 0, 0, 0};
  for (bool before : {true, false}) {
    Wk3 s;
    s.bof();
    if (before) s.formats(3, entries);
    s.number(3, 0, 33000).small(3, 1, 200).label(3, 2, '\'', "note").number(3, 5, 3.25).number(3, 6, 7);
    if (!before) s.formats(3, entries);
    FILECTX *ctx = Import(s.eof().bytes);
    ASSERT_NE(ctx, nullptr) << Error();
    Got number = CellAt(ctx, 3, 0);
    EXPECT_EQ(number.type, CELL_DOUBLE) << before;
    EXPECT_EQ(number.dvalue, 33000 + kBase) << before;
    EXPECT_EQ(number.flags, CELLF_DATE_MDY) << before;
    Got small = CellAt(ctx, 3, 1);  // a short of a date form becomes a double
    EXPECT_EQ(small.type, CELL_DOUBLE) << before;
    EXPECT_EQ(small.dvalue, 100 + kBase) << before;
    EXPECT_EQ(CellAt(ctx, 3, 2).text, "note") << before;
    for (int16_t c = 3; c < 5; ++c) {
      Got empty = CellAt(ctx, 3, c);
      EXPECT_EQ(empty.type, CELL_EMPTY) << before << " " << c;
      EXPECT_EQ(empty.flags, CELLF_DATE_MDY) << before << " " << c;
    }
    // Numbers get the decimals of their value in General, those of the
    // format in a form with decimals, in either order.
    Got general = CellAt(ctx, 3, 5), two = CellAt(ctx, 3, 6);
    EXPECT_EQ(general.text, "3.25") << before;
    EXPECT_EQ(general.flags, CELLF_GENERAL) << before;
    EXPECT_EQ(two.text, "7.00") << before;
    EXPECT_EQ(two.decimals, 2) << before;
    EXPECT_EQ(Extent(ctx), (std::pair<int32_t, uint16_t>{4, 7}));
    TFILECLOSE(ctx);
  }
}

// Format entries: the kinds as releases 3 and 4 read them, single entries
// and repeated ones, bounded by the record and by the 256 columns.
TEST_F(Wk3Import, CellFormatEntries) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .formats(0, {0x82, 0, 0, 0, 0x71, 0, 0, 0x80, 1, 0xFD, 0, 0, 0, 0xFF, 0, 0, 0, 0xA2, 0})
                            .formats(1, {0xB1, 0, 0, 0x80, 200, 0x93, 0, 0, 0x80, 200})  // 201 + 201 entries
                            .formats(2, {0xC0, 0, 0, 0x80})  // its count byte is missing
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  struct Want {
    int32_t row;
    int16_t col;
    uint32_t flags;
    int16_t decimals;
  } want[] = {
      {0, 0, CELLF_GENERAL, 2},  // kind 0: General with decimals, no fixed form
      {0, 1, CELLF_UNPROTECTED | CELLF_GENERAL, 0},
      {0, 2, CELLF_UNPROTECTED | CELLF_GENERAL, 0},
      {0, 3, 0, 0},              // code 13
      {0, 4, CELLF_DEFAULT, 0},  // code 15
      {1, 0, CELLF_PERCENT, 1},  {1, 200, CELLF_PERCENT, 1}, {1, 201, CELLF_SCIENTIFIC, 3},
      {1, 255, CELLF_SCIENTIFIC, 3}, {2, 0, CELLF_THOUSANDS, 0},
  };
  for (const Want &w : want) {
    Got g = CellAt(ctx, w.row, w.col);
    EXPECT_EQ(g.flags, w.flags) << w.row << "," << w.col;
    EXPECT_EQ(g.decimals, w.decimals) << w.row << "," << w.col;
  }
  // The half entry at the end of row 0 sets nothing; nor do the entries of
  // row 1 past the last column or the count of row 2.
  EXPECT_EQ(CellAt(ctx, 0, 5).flags, 0u);
  EXPECT_EQ(CellAt(ctx, 2, 1).flags, 0u);
  EXPECT_EQ(Extent(ctx).second, 256);
  TFILECLOSE(ctx);
}

// Kind 2 copies the source row's formats column by column; where the
// source cannot be fetched the column before gives them again.
TEST_F(Wk3Import, CellFormatsCopiedFromAnotherRow) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .formats(0, {0x82, 0, 0, 0, kDateFormat, 0, 0, 0})
                            .number(1, 1, 33000)
                            .copy_formats(1, 0)
                            .copy_formats(2, 9)  // beyond the sheet: nothing to copy
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got a = CellAt(ctx, 1, 0), b = CellAt(ctx, 1, 1);
  EXPECT_EQ(a.flags, CELLF_GENERAL);
  EXPECT_EQ(a.decimals, 2);
  EXPECT_EQ(b.flags, CELLF_DATE_MDY);
  EXPECT_EQ(b.dvalue, 33000 + kBase);
  EXPECT_EQ(CellAt(ctx, 2, 1).flags, 0u);
  TFILECLOSE(ctx);
  EXPECT_EQ(Import(Wk3().bof().record(0x13, Bytes{0, 2, 1, 0, 0, 0, 0}).eof().bytes), nullptr);
  EXPECT_EQ(Error(), 14);
}

// Formats records multiply: in tests/data/wk3/wide_formats.wk3 one entry
// covers 255 columns and 60 records copy its row downwards, 781 bytes for
// 15,555 cells (a fuzzer's find, made small).
TEST_F(Wk3Import, FormatsCopiedOverWideRows) {
  const char *data = std::getenv("TX26_TEST_DATA");
  FILECTX *ctx = Open(std::string(data ? data : "tests/data") + "/wk3/wide_formats.wk3", "WK3");
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(Extent(ctx), (std::pair<int32_t, uint16_t>{61, 255}));
  for (auto [r, c] : {std::pair{0, 0}, {0, 254}, {30, 100}, {60, 0}}) {
    Got g = CellAt(ctx, r, int16_t(c));
    EXPECT_EQ(g.type, CELL_EMPTY) << r << "," << c;
    EXPECT_EQ(g.flags, CELLF_DEFAULT) << r << "," << c;
  }
  Got last = CellAt(ctx, 60, 254);
  EXPECT_EQ(last.text, "last");
  EXPECT_EQ(last.flags, CELLF_DEFAULT | CELLF_LEFT);
  TFILECLOSE(ctx);
}

// A second format for a cell re-forms its value: a date keeps its day
// offset under another date form and loses it under a number form, rather
// than gaining it twice.
TEST_F(Wk3Import, SecondFormatGivesTheOffsetOnce) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .number(0, 0, 33000)
                            .number(0, 1, 33000.5)
                            .formats(0, {kDateFormat, 0, 0, 0x80, 1})
                            .formats(0, {0xF4, 0, 0, 0, 0xF1, 0, 0, 0})  // month-year, then General
                            .copy_formats(0, 0)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got date = CellAt(ctx, 0, 0), number = CellAt(ctx, 0, 1);
  EXPECT_EQ(date.dvalue, 33000 + kBase);
  EXPECT_EQ(date.flags, CELLF_DATE_MY);
  EXPECT_EQ(number.dvalue, 33000.5);
  EXPECT_EQ(number.flags, CELLF_GENERAL);
  TFILECLOSE(ctx);
}

// With TXF_LOTUS3 the cells come as they are: no formats records, no merge.
TEST_F(Wk3Import, Lotus3FlagTakesCellsAsTheyCome) {
  FILECTX *ctx = Import(Wk3().bof().formats(0, {kDateFormat, 0, 0, 0x80, 2}).number(0, 0, 33000).eof().bytes,
                        TXF_LOTUS3);
  ASSERT_NE(ctx, nullptr) << Error();
  Got g = CellAt(ctx, 0, 0);
  EXPECT_EQ(g.dvalue, 33000);
  EXPECT_EQ(g.flags, 0u);
  EXPECT_EQ(Extent(ctx).second, 1);
  TFILECLOSE(ctx);
}

// Only sheet 0 is read.
TEST_F(Wk3Import, OtherSheetsChangeNothing) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .number(0, 0, 1.5)
                            .number(0, 0, 99, 1)
                            .label(5, 3, '\'', "other", 1)
                            .small(6, 6, 0x14, 1)
                            .formats(0, {kDateFormat, 0, 0, 0}, 1)
                            .default_width(30, 1)
                            .col_widths({0, 40}, 1)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(Extent(ctx), (std::pair<int32_t, uint16_t>{1, 1}));
  Got g = CellAt(ctx, 0, 0);
  EXPECT_EQ(g.dvalue, 1.5);
  EXPECT_EQ(g.flags, 0u);
  int16_t width = 0;
  TFILECOLGETATTRIBUTES(ctx, 0, nullptr, &width, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(width, 10);
  TFILECLOSE(ctx);
}

TEST_F(Wk3Import, ColumnWidths) {
  FILECTX *ctx = Import(Wk3()
                            .bof()
                            .default_width(12)
                            .col_widths({1, 20, 255, 3, 7})  // an odd byte at the end is no pair
                            .number(0, 255, 1)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  for (uint16_t col : {0, 1, 7, 255}) {
    int16_t type = 0, width = 0, decimals = -1;
    uint32_t flags = 0;
    ASSERT_EQ(TFILECOLGETATTRIBUTES(ctx, col, &type, &width, &decimals, &flags, nullptr, 0), 1);
    EXPECT_EQ(type, CELL_TEXT) << col;
    EXPECT_EQ(width, col == 1 ? 20 : col == 255 ? 3 : 12) << col;
    EXPECT_EQ(flags, CELLF_DEFAULT | CELLF_LEFT) << col;
    EXPECT_EQ(decimals, 0) << col;
  }
  TFILECLOSE(ctx);
}

// Records too short for what is read of them are corrupt (14); a record
// of 4096 bytes or more is refused (123); a password fails (16).
TEST_F(Wk3Import, RefusedRecords) {
  struct Case {
    uint16_t opcode;
    Bytes data;
    int16_t error;
  } cases[] = {
      {0x06, Bytes(4, 0), 14}, {0x07, Bytes(3, 0), 14}, {0x13, Bytes(3, 0), 14}, {0x14, Bytes(3, 0), 14},
      {0x15, Bytes(3, 0), 14}, {0x16, Bytes(4, 0), 14}, {0x17, Bytes(13, 0), 14}, {0x18, Bytes(5, 0), 14},
      {0x19, Bytes(13, 0), 14}, {0x02, Bytes{}, 16},     {0x55, Bytes(4096, 0), 123},
  };
  for (const Case &c : cases) {
    FILECTX *ctx = Import(Wk3().bof().number(0, 0, 1).record(c.opcode, c.data).eof().bytes);
    EXPECT_EQ(ctx, nullptr) << std::hex << c.opcode;
    EXPECT_EQ(Error(), c.error) << std::hex << c.opcode;
    if (ctx) TFILECLOSE(ctx);
  }
  // The shortest records that hold what is read are taken.
  FILECTX *ctx = Import(Wk3().bof().record(0x16, Bytes{0, 0, 0, 0, '^'}).record(0x55, Bytes(4095, 0)).eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).flags, CELLF_CENTER);
  TFILECLOSE(ctx);
}

// The end record ends the sheet; a file without one keeps all its cells.
TEST_F(Wk3Import, EndOfTheSheet) {
  FILECTX *ctx = Import(Wk3().bof().number(0, 0, 1).eof().number(1, 0, 2).bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(Extent(ctx).first, 1);
  TFILECLOSE(ctx);
  ctx = Import(Wk3().bof().number(0, 0, 1).number(1, 0, 2).bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 1, 0).ivalue, 2);
  TFILECLOSE(ctx);
}

// In callback mode the application is asked for the cell already at a
// place; one that answers without supplying a cell gets the formats the
// grid holds, and not those of the cell delivered before.
std::vector<sheettest::Cell> g_stored;
int16_t AnswerEveryEvent(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event == TXE_STORE) {
    auto *ctx = reinterpret_cast<FILECTX *>(param);
    sheettest::Cell c;
    TFILEGETCURSOR(ctx, &c.row, &c.col, nullptr);
    TFILECELLGETATTRIBUTES(ctx, &c.type, &c.width, &c.decimals, &c.flags);
    if (c.type == CELL_DOUBLE) TFILECELLGETDOUBLE(ctx, &c.dvalue);
    g_stored.push_back(c);
  }
  return 1;
}

TEST_F(Wk3Import, CallbackThatSuppliesNoCell) {
  WriteFile(Path("cb.wk3"),
            Wk3().bof().formats(1, {kDateFormat, 0, 0, 0x80, 3}).number(0, 1, 2.5).number(1, 0, 33000).eof().bytes);
  for (uint32_t flags : {0u, TXF_NOSTORE}) {
    g_stored.clear();
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENIMPORTCB(&ctx, Path("cb.wk3").c_str(), "WK3", flags, AnswerEveryEvent), 1) << Error();
    ASSERT_EQ(g_stored.size(), 6u);
    // (0, 1) lies in the sheet, with nothing stored there: not a date like
    // the cell delivered before it.
    const sheettest::Cell &fresh = g_stored[4];
    EXPECT_EQ(fresh.flags, 0u) << flags;
    EXPECT_EQ(fresh.dvalue, 2.5) << flags;
    if (!flags) {  // with a grid, the format stored at (1, 0) stays
      EXPECT_EQ(g_stored[5].dvalue, 33000 + kBase);
      EXPECT_EQ(g_stored[5].flags, CELLF_DATE_MDY);
    }
    TFILECLOSE(ctx);
  }
}

// An abort from the callback inside a formats record stops the import.
int16_t AbortAtThird(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_STORE) return 1;
  g_stored.emplace_back();
  if (g_stored.size() == 3) TFILEABORTPROCESS(reinterpret_cast<FILECTX *>(param), 1, TXA_SILENT);
  return 1;
}

TEST_F(Wk3Import, AbortInsideAFormatsRecord) {
  WriteFile(Path("abort.wk3"), Wk3().bof().formats(0, {0xF1, 0, 0, 0x80, 9}).number(1, 0, 1).eof().bytes);
  for (uint32_t flags : {0u, TXF_ABORTOK}) {
    g_stored.clear();
    FILECTX *ctx = nullptr;
    EXPECT_EQ(TFILEOPENIMPORTCB(&ctx, Path("abort.wk3").c_str(), "WK3", flags, AbortAtThird), flags ? 1 : 0);
    EXPECT_EQ(g_stored.size(), 3u);
    if (ctx) TFILECLOSE(ctx);
  }
}

// ---- export -------------------------------------------------------------------

class Wk3Export : public Wk3Test {
 protected:
  FILECTX *Create(const char *format = "WK3", const std::string &name = "out.wk3") {
    FILECTX *ctx = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&ctx, Path(name).c_str(), format, 0), 1) << Error();
    return ctx;
  }
  static void Set(FILECTX *ctx, const sheettest::Out &o) { sheettest::SetCell(ctx, o); }
  // Closes (which exports) and gives the export's error code (0: none).
  static int16_t Close(FILECTX *ctx) {
    TFILESETCURSOR(ctx, 0, 0, 0);
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILECLOSE(ctx), 1);
    return Error();
  }
  std::vector<Record> Written(const std::string &name = "out.wk3") { return Records(Path(name)); }
  // A sheet of rows x cols exported with the cells from the callback: its records.
  std::vector<Record> ExportFrom(TFILECALLBACKLONG supply, int32_t rows, uint16_t cols) {
    FILECTX *ctx = nullptr;
    EXPECT_EQ(TFILEOPENEXPORTCB(&ctx, Path("cb.wk3").c_str(), "WK3", TXF_NOSTORE, supply), 1);
    if (!ctx) return {};
    TFILESETACTIVESIZE(ctx, rows, cols, 1);
    TSYSCLEARERRORCODE();
    TFILECLOSE(ctx);
    EXPECT_EQ(Error(), 0);
    return Written("cb.wk3");
  }
};

using sheettest::Double;
using sheettest::Short;
using sheettest::Text;

TEST_F(Wk3Export, PrologueIsWrittenExactly) {
  FILECTX *ctx = Create();
  TFILECOLSETATTRIBUTES(ctx, 0, CELL_TEXT, 10, 0, 0, nullptr);
  TFILECOLSETATTRIBUTES(ctx, 1, CELL_TEXT, 300, 0, 0, nullptr);  // written as its low byte
  TFILECOLSETATTRIBUTES(ctx, 2, CELL_TEXT, 10, 0, 0, nullptr);
  Set(ctx, Short(2, 3, 1));
  ASSERT_EQ(Close(ctx), 0);
  auto r = Written();
  ASSERT_GE(r.size(), 4u);
  EXPECT_EQ(r[0].opcode, 0x00);
  EXPECT_EQ(r[0].data, (Bytes{0x00, 0x10, 4, 0, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r[1].opcode, 0x04);
  Bytes rec4 = {1, 1, 1, 0, 0, 0, 10, 29, 92, 4, 4, 0};
  rec4.resize(28, 0);
  EXPECT_EQ(r[1].data, rec4);
  EXPECT_EQ(r[2].opcode, 0x06);
  EXPECT_EQ(r[2].data, (Bytes{0, 0, 0, 0, 10}));
  EXPECT_EQ(r[3].opcode, 0x07);  // columns whose width is not 10: 1 and 3 (untouched, 0)
  EXPECT_EQ(r[3].data, (Bytes{0, 0, 0, 0, 1, 300 & 0xFF, 3, 0}));
}

TEST_F(Wk3Export, CellRecords) {
  FILECTX *ctx = Create();
  Set(ctx, Short(0, 0, 20000));
  Set(ctx, Short(0, 1, -5));
  Set(ctx, Short(0, 2, 16383));
  Set(ctx, Short(0, 3, -16384));
  Set(ctx, Short(0, 4, -16385));
  Set(ctx, Double(1, 0, -1234.5678));
  Set(ctx, Double(1, 1, 33000 + kBase, 0, CELLF_DATE_MDY));
  Set(ctx, Double(1, 2, 0.75, 0, CELLF_TIME_HMS));  // a time only: no day offset
  Set(ctx, Text(1, 3, "centred", CELLF_CENTER));
  Set(ctx, Text(1, 4, std::string(300, 'w')));
  ASSERT_EQ(Close(ctx), 0);
  std::vector<Record> cells;
  for (const Record &r : Written())
    if (r.opcode >= 0x16 && r.opcode <= 0x18) cells.push_back(r);
  ASSERT_EQ(cells.size(), 10u);
  struct Want {
    uint16_t opcode;
    Bytes address;
  } want[] = {{0x17, {0, 0, 0, 0}}, {0x18, {0, 0, 0, 1}}, {0x18, {0, 0, 0, 2}}, {0x18, {0, 0, 0, 3}},
              {0x17, {0, 0, 0, 4}}, {0x17, {1, 0, 0, 0}}, {0x17, {1, 0, 0, 1}}, {0x17, {1, 0, 0, 2}},
              {0x16, {1, 0, 0, 3}}, {0x16, {1, 0, 0, 4}}};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].opcode, want[i].opcode) << i;
    EXPECT_EQ(Bytes(cells[i].data.begin(), cells[i].data.begin() + 4), want[i].address) << i;
  }
  auto real = [&](size_t i) { return Bytes(cells[i].data.begin() + 4, cells[i].data.end()); };
  EXPECT_EQ(real(0), Real(20000));
  EXPECT_EQ(Get16(cells[1].data.data() + 4), 0xFFF6);
  EXPECT_EQ(Get16(cells[2].data.data() + 4), 0x7FFE);
  EXPECT_EQ(Get16(cells[3].data.data() + 4), 0x8000);
  EXPECT_EQ(real(4), Real(-16385));
  EXPECT_EQ(real(5), Real(-1234.5678));
  EXPECT_EQ(real(6), Real(33000));
  EXPECT_EQ(real(7), Real(0.75));
  EXPECT_EQ(std::string(cells[8].data.begin() + 4, cells[8].data.end()), std::string("^centred\0", 9));
  EXPECT_EQ(cells[9].data.size(), 255u + 6);  // cut to 255 characters
  EXPECT_EQ(cells[9].data[4], '\'');
  EXPECT_EQ(cells[9].data.back(), 0);
}

// After the prologue: the cells of row 0, its formats record, the cells of
// row 1, its formats record, the end record. Every column has an entry
// (an empty place has that of an empty cell).
TEST_F(Wk3Export, TwoRowsInRecordOrder) {
  FILECTX *ctx = Create();
  Set(ctx, Double(0, 0, 2.5, 2, CELLF_FIXED | CELLF_CURRENCY));  // currency before fixed
  Set(ctx, Text(0, 2, "x"));
  Set(ctx, Double(1, 1, 33000 + kBase, 0, CELLF_DATE_MDY | CELLF_UNPROTECTED));
  ASSERT_EQ(Close(ctx), 0);
  auto r = Written();
  ASSERT_EQ(r.size(), 4u + 6u);
  std::vector<uint16_t> opcodes;
  for (size_t i = 4; i < r.size(); ++i) opcodes.push_back(r[i].opcode);
  EXPECT_EQ(opcodes, (std::vector<uint16_t>{0x17, 0x16, 0x13, 0x17, 0x13, 0x01}));
  EXPECT_EQ(r[6].data, (Bytes{0, 0, 0, 0, 0xA2, 0, 0, 0, 0xF1, 0, 0, 0, 0xF1, 0, 0, 0}));
  EXPECT_EQ(r[8].data, (Bytes{0, 0, 1, 0, 0xF1, 0, 0, 0, 0x72, 0, 0, 0, 0xF1, 0, 0, 0}));
  EXPECT_TRUE(r[9].data.empty());
}

// Exported and read again: the same values; a WK4 export is a release 3
// file, detected as WK3.
TEST_F(Wk3Export, RoundTripAndWk4) {
  for (const char *format : {"WK3", "WK4"}) {
    FILECTX *ctx = Create(format, "rt.wk");
    Set(ctx, Short(0, 0, 123));
    Set(ctx, Short(0, 1, -30000));
    Set(ctx, Double(0, 2, 0.1, 0));
    Set(ctx, Double(1, 0, 41689.25 + kBase, 0, CELLF_DATE_MDY));
    Set(ctx, Text(1, 1, "text", CELLF_RIGHT));
    Set(ctx, Double(999, 2, -1e300, 0));
    ASSERT_EQ(Close(ctx), 0);
    FILECTX *in = Open(Path("rt.wk"), "");
    ASSERT_NE(in, nullptr) << Error();
    char guessed[32] = {};
    TFILEGETINFO(in, nullptr, nullptr, guessed, nullptr);
    EXPECT_STREQ(guessed, "WK3") << format;
    EXPECT_EQ(CellAt(in, 0, 0).ivalue, 123);
    EXPECT_EQ(Number(CellAt(in, 0, 1)), -30000);
    EXPECT_EQ(CellAt(in, 0, 2).dvalue, 0.1);
    Got date = CellAt(in, 1, 0);
    EXPECT_EQ(date.dvalue, 41689.25 + kBase);
    EXPECT_EQ(date.flags, CELLF_DATE_MDY);
    EXPECT_EQ(CellAt(in, 1, 1).text, "text");
    EXPECT_EQ(CellAt(in, 999, 2).dvalue, -1e300);
    TFILECLOSE(in);
  }
}

TEST_F(Wk3Export, EmptySheet) {
  FILECTX *ctx = Create();
  ASSERT_EQ(Close(ctx), 0);
  auto r = Written();
  ASSERT_EQ(r.size(), 5u);  // the prologue and the end
  EXPECT_EQ(r[3].data, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(r[4].opcode, 0x01);
}

// Rows are 16-bit in the file: 65,536 rows are written, more are refused
// before the target is touched; so is a format index that is not WK3's.
TEST_F(Wk3Export, RefusedBeforeTheTargetIsTouched) {
  WriteFile(Path("keep.wk3"), Bytes{'o', 'l', 'd'});
  FILECTX *ctx = Create("WK3", "keep.wk3");
  Set(ctx, Short(65536, 0, 1));
  EXPECT_EQ(Close(ctx), 161);
  EXPECT_EQ(ReadFile(Path("keep.wk3")), "old");

  ctx = Create("WK3", "keep.wk3");
  Set(ctx, Short(0, 0, 1));
  ctx->iFormat = 2;  // WKS
  EXPECT_EQ(Close(ctx), 51);
  EXPECT_EQ(ReadFile(Path("keep.wk3")), "old");

  ctx = Create("WK3", "limit.wk3");
  Set(ctx, Short(65535, 0, 1));
  EXPECT_EQ(Close(ctx), 0);
  EXPECT_EQ(Written("limit.wk3").back().opcode, 0x01);
}

// A write that fails (disk full) fails the export with 125, reported once;
// a target that cannot be created gives 10.
TEST_F(Wk3Export, WriteFailures) {
  for (int rows : {1, 2000}) {
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENWRITE(&ctx, "/dev/full", "WK3", 0), 1);
    for (int r = 0; r < rows; ++r) Set(ctx, Double(r, 0, r + 0.5));
    Reported().clear();
    EXPECT_EQ(Close(ctx), 125) << rows;
    EXPECT_EQ(std::count(Reported().begin(), Reported().end(), int16_t(125)), 1) << rows;
  }
  FILECTX *ctx = Create("WK3", "no/such/dir.wk3");
  Set(ctx, Short(0, 0, 1));
  EXPECT_EQ(Close(ctx), 10);
}

// In callback export the cells come from the application, and so do the
// formats of each row: a date in column 0, a text in column 1.
int16_t SupplyDateAndText(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_FETCH) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  int32_t row = 0;
  int16_t col = 0;
  TFILEGETCURSOR(ctx, &row, &col, nullptr);
  if (col == 0) {
    const double day = 40000 + row + kBase;
    TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 10, 0, CELLF_DATE_MY);
    TFILECELLSETDOUBLE(ctx, &day);
  } else {
    TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, 1, 0, CELLF_CENTER);
    TFILECELLSETALPHA(ctx, "c");
  }
  return 1;
}

TEST_F(Wk3Export, CallbackSuppliesTheCellsAndTheirFormats) {
  auto r = ExportFrom(SupplyDateAndText, 2, 2);
  ASSERT_EQ(r.size(), 4u + 7u);
  EXPECT_EQ(Bytes(r[4].data.begin() + 4, r[4].data.end()), Real(40000));
  EXPECT_EQ(Bytes(r[7].data.begin() + 4, r[7].data.end()), Real(40001));
  EXPECT_EQ(std::string(r[8].data.begin() + 4, r[8].data.end()), std::string("^c\0", 3));
  for (size_t i : {6, 9}) {
    EXPECT_EQ(r[i].opcode, 0x13);
    EXPECT_EQ(r[i].data[4], 0xF4) << i;   // month-year
    EXPECT_EQ(r[i].data[8], 0xF1) << i;   // General
  }
}

// A callback may hand back a cell at a place of its own (here column
// 1000): it has no format entry in the row (and none past the work area).
int16_t SupplyFarAway(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_FETCH) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  int32_t row = 0;
  TFILEGETCURSOR(ctx, &row, nullptr, nullptr);
  TFILESETCURSOR(ctx, row, 1000, 0);  // outside the sheet: no fetch, no call
  TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 1, 0, CELLF_DATE_MDY);
  TFILECELLSETSHORT(ctx, 7);
  return 1;
}

TEST_F(Wk3Export, CallbackCellElsewhereHasNoEntry) {
  auto r = ExportFrom(SupplyFarAway, 1, 2);
  ASSERT_EQ(r.size(), 4u + 4u);
  EXPECT_EQ(r[6].data, (Bytes{0, 0, 0, 0, 0xF1, 0, 0, 0, 0xF1, 0, 0, 0}));
}

}  // namespace
