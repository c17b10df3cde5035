// Lotus 1-2-3 release 1 and 2, Symphony and Quattro worksheets through the
// open and close calls: detection, import of every record read, export of
// the prologue, the widths and the cells, and the refusals of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/files/filectx.h"
#include "toolkit/filters/lotus/lotus_format.h"
#include "toolkit/system/registry.h"
#include "wks_test_util.h"

namespace {

using namespace wkstest;

// A format byte has bit 7 set for a protected cell, the kind in bits 4 to 6 and the decimals in
// bits 0 to 3. Kind 7 uses the low bits as a code for a special form instead, so 0x82 is
// protected, fixed, 2 decimals, while 0xF1 is protected, kind 7, code 1.
constexpr uint8_t kGeneral = 0xF1;  // protected, General
// Release 1 and 2 import gives no flags at all for this byte, so cells built with it show just the
// flags that come from elsewhere, such as a label's prefix.
constexpr uint8_t kDefault = 0xFF;  // protected, the sheet's default
// Added to a worksheet day count on import and subtracted on export, for formats that hold a date.
// Day 41689 becomes 2456707, which the toolkit reads as 19 February 2014.
constexpr double kBase = 2415018;

// ---- format byte and label prefix ----------------------------------------

TEST(LotusFormat, ImportMapping) {
  // The rows for kind 7 expect 0 decimals because the low bits are then a code: 0xF2 must not come
  // out as a date with 2 decimals. Kinds 5 and 6 (0xD4, 0xE5) set no flag but still keep their
  // decimals.
  struct Case {
    uint8_t byte;
    uint32_t flags;
    int16_t decimals;
  } cases[] = {
      {0x00, CELLF_UNPROTECTED | CELLF_FIXED, 0},
      {0x82, CELLF_FIXED, 2},
      {0x93, CELLF_SCIENTIFIC, 3},
      {0xA2, CELLF_CURRENCY, 2},
      {0xB1, CELLF_PERCENT, 1},
      {0xC0, CELLF_THOUSANDS, 0},
      {0xD4, 0, 4},
      {0xE5, 0, 5},
      {0xF0, CELLF_PLUSMINUS, 0},
      {0xF1, CELLF_GENERAL, 0},
      {0x71, CELLF_UNPROTECTED | CELLF_GENERAL, 0},
      {0xF2, CELLF_DATE_MDY, 0},
      {0xF3, CELLF_DATE_MD, 0},
      {0xF4, CELLF_DATE_MY, 0},
      {0xF5, CELLF_TEXTFORM, 0},
      {0xF6, CELLF_HIDDEN, 0},
      {0xF7, CELLF_DATETIME, 0},
      {0xF8, CELLF_DATETIME, 0},
      {0xF9, CELLF_DATE_MDY, 0},
      {0xFA, CELLF_DATE_MDY, 0},
      {0xFB, CELLF_TIME_HMS, 0},
      {0xFC, CELLF_TIME_HMS, 0},
      {0xFD, CELLF_TEXTFORM, 0},
      {0xFE, 0, 0},
      {0xFF, 0, 0},
  };
  for (const Case &c : cases) {
    // Without a second argument the mapping is that of releases 1 and 2; LaterReleasesDiffer
    // passes the other release explicitly.
    LotusCellFormat f = LotusFormatToFlags(c.byte);
    EXPECT_EQ(f.flags, c.flags) << std::hex << int(c.byte);
    EXPECT_EQ(f.decimals, c.decimals) << std::hex << int(c.byte);
  }
}

// Rows with two competing flags pin the order of the checks: fixed beats currency, currency beats
// percent, and date with time beats the plain date. Reordering the checks in the mapping would
// change the bytes written for such cells.
TEST(LotusFormat, ExportMappingFirstMatchWins) {
  // Decimals must be masked before they are merged into the byte: 0x13 & 0x0F is 3, giving 0x93,
  // where the unmasked value would spill into the kind bits. In the last row the 7 decimals must
  // vanish, since General is a code of kind 7.
  struct Case {
    uint32_t flags;
    int16_t decimals;
    uint8_t byte;
  } cases[] = {
      {0, 0, 0xF1},
      {CELLF_UNPROTECTED, 0, 0x71},
      {CELLF_FIXED | CELLF_CURRENCY, 2, 0x82},
      {CELLF_SCIENTIFIC, 0x13, 0x93},  // decimals & 0x0F
      {CELLF_CURRENCY | CELLF_PERCENT, 2, 0xA2},
      {CELLF_PERCENT, 1, 0xB1},
      {CELLF_THOUSANDS, 0, 0xC0},
      {CELLF_PLUSMINUS | CELLF_DATE_MDY, 0, 0xF0},
      {CELLF_DATETIME | CELLF_DATE_MDY, 0, 0xF7},
      {CELLF_DATE_MDY, 0, 0xF2},
      {CELLF_DATE_MD, 0, 0xF3},
      {CELLF_DATE_MY, 0, 0xF4},
      {CELLF_TIME_HMS, 0, 0xFB},
      {CELLF_TEXTFORM, 0, 0xF5},
      {CELLF_HIDDEN, 0, 0xF6},
      {CELLF_DEFAULT, 0, 0xFF},
      {CELLF_GENERAL | CELLF_LEFT, 7, 0xF1},
  };
  for (const Case &c : cases) EXPECT_EQ(LotusFormatFromFlags(c.flags, c.decimals), c.byte) << std::hex << c.flags;
}

// Releases 3 and 4 differ in kind 0, codes 13 and 15 and the export order.
TEST(LotusFormat, LaterReleasesDiffer) {
  const LotusRelease r3 = LotusRelease::k3and4;
  // Kind 0 reads as General here but keeps its 2 decimals, while a fixed cell is still written as
  // 0x82. The fixed flag therefore does not survive a write and a read in these releases.
  EXPECT_EQ(LotusFormatToFlags(0x82, r3).flags, CELLF_GENERAL);
  EXPECT_EQ(LotusFormatToFlags(0x82, r3).decimals, 2);
  EXPECT_EQ(LotusFormatToFlags(0xFD, r3).flags, 0u);
  EXPECT_EQ(LotusFormatToFlags(0xFF, r3).flags, CELLF_DEFAULT);
  EXPECT_EQ(LotusFormatToFlags(0xF2, r3).flags, CELLF_DATE_MDY);
  // Currency is checked before fixed in these releases, so the flags that give 0x82 in
  // ExportMappingFirstMatchWins give 0xA2 here.
  EXPECT_EQ(LotusFormatFromFlags(CELLF_FIXED | CELLF_CURRENCY, 2, r3), 0xA2);
  EXPECT_EQ(LotusFormatFromFlags(CELLF_FIXED, 2, r3), 0x82);
}

TEST(LotusFormat, LabelPrefixes) {
  EXPECT_EQ(LotusPrefixToFlag('\''), CELLF_LEFT);
  EXPECT_EQ(LotusPrefixToFlag('"'), CELLF_RIGHT);
  EXPECT_EQ(LotusPrefixToFlag('^'), CELLF_CENTER);
  EXPECT_EQ(LotusPrefixToFlag('\\'), CELLF_REPEAT);
  EXPECT_EQ(LotusPrefixToFlag('A'), CELLF_LEFT);
  // Each pair of flags holds two neighbours of the order left, right, centre, repeat, and the
  // earlier one must win. No alignment flag falls back to the apostrophe, the same default that an
  // unknown prefix gets on import.
  EXPECT_EQ(LotusPrefixFromFlags(CELLF_LEFT | CELLF_RIGHT), '\'');
  EXPECT_EQ(LotusPrefixFromFlags(CELLF_RIGHT | CELLF_CENTER), '"');
  EXPECT_EQ(LotusPrefixFromFlags(CELLF_CENTER | CELLF_REPEAT), '^');
  EXPECT_EQ(LotusPrefixFromFlags(CELLF_REPEAT), '\\');
  EXPECT_EQ(LotusPrefixFromFlags(0), '\'');
}

// ---- detection -------------------------------------------------------------

class WksDetect : public LotusTest {};

// Detection needs a first record with opcode 0, a length of exactly 2 and a known version word.
// The row with length 3 carries the right version and is still refused. 0x0406 is taken by both
// WK1 and WR1, so those two columns agree in every row.
TEST_F(WksDetect, VersionWordOfTheFirstRecord) {
  const char *formats[] = {"WKS", "WKQ", "WK1", "WR1", "WRK"};
  struct Case {
    Bytes head;
    std::string takes;  // one letter per format above: y or n
  } cases[] = {
      {{0, 0, 2, 0, 0x06, 0x04}, "nnyyn"},
      {{0, 0, 2, 0, 0x04, 0x04}, "ynnnn"},
      {{0, 0, 2, 0, 0x0B, 0x0A}, "nynnn"},
      {{0, 0, 2, 0, 0x05, 0x04}, "nnnny"},
      {{0, 0, 2, 0, 0x20, 0x51}, "nnnnn"},  // a later Quattro release
      {{0, 0, 3, 0, 0x06, 0x04, 0}, "nnnnn"},
      {{1, 0, 2, 0, 0x06, 0x04}, "nnnnn"},
      {{0xFF, 0, 2, 0, 0x04, 0x04}, "nnnnn"},  // Works 3
      {{0, 0, 2, 0, 0x06}, "nnnnn"},           // cut short
      {{}, "nnnnn"},
  };
  std::string path = Path("detect.bin");
  for (const Case &c : cases) {
    Bytes file = c.head;
    // An end record completes the longer heads to a whole small file.
    file.insert(file.end(), {1, 0, 0, 0});
    // Heads under 6 bytes go back to their bare bytes. With the 4 bytes of the end record
    // appended, the 5-byte head would grow to 9 bytes and no longer test a file that stops inside
    // the version word.
    if (c.head.size() < 6) file = c.head;
    WriteFile(path, file);
    for (int i = 0; i < 5; ++i) {
      int16_t filter = -1, format = -1;
      // The detection call takes the index of a format and not its name, so the name is looked up
      // first. A failed lookup would leave -1, hence the assertion.
      ASSERT_EQ(FormatLookup(formats[i], &filter, &format), 1);
      EXPECT_EQ(WKS_ISFILETHISFORMAT(path.c_str(), format), c.takes[size_t(i)] == 'y' ? 1 : 0)
          << formats[i] << " case " << c.takes;
    }
  }
  // A file that cannot be opened is also answered with 0, but it sets error 10 as well.
  EXPECT_EQ(WKS_ISFILETHISFORMAT(Path("missing").c_str(), 0), 0);
  EXPECT_EQ(Error(), 10);
}

// A guessed 0x0406 file is WK1, the first of the two formats that take it.
TEST_F(WksDetect, GuessingPicksTheFirstFormat) {
  FILECTX *ctx = Import(Sheet().bof(0x0406).integer(kGeneral, 0, 0, 7).eof().bytes, "");
  ASSERT_NE(ctx, nullptr) << Error();
  char format[32] = {}, filter[32] = {};
  TFILEGETINFO(ctx, nullptr, filter, format, nullptr);
  EXPECT_STREQ(format, "WK1");
  // This is the name of the filter that serves the file, not the format of the same name; the
  // format found is the WK1 checked above.
  EXPECT_STREQ(filter, "WKS");
  TFILECLOSE(ctx);
}

// ---- import ---------------------------------------------------------------

class WksImport : public LotusTest {};

TEST_F(WksImport, IntegerCellsAndDates) {
  // The builder takes format, column, row, while CellAt takes row, column: the cell built at 1, 0
  // is read back at 0, 1. 33000 does not fit a signed 16-bit integer and is stored as the bits of
  // -32536, which a date format must read as unsigned.
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .integer(0xF2, 0, 0, int16_t(33000))  // protected, day-month-year
                            .integer(0x00, 1, 0, -5)              // unprotected, fixed, 0 decimals
                            .integer(0x82, 2, 0, 7)               // fixed, 2 decimals
                            .integer(0xFB, 3, 0, 1)               // a time form only: no day offset
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got date = CellAt(ctx, 0, 0);
  // With the day offset the value is 2448018, too large for a short, so the cell has to be a
  // double.
  EXPECT_EQ(date.type, CELL_DOUBLE);
  EXPECT_EQ(date.dvalue, 33000 + kBase);
  // Protection has no flag of its own: a protected cell is one without CELLF_UNPROTECTED.
  EXPECT_EQ(date.flags, CELLF_DATE_MDY);
  Got neg = CellAt(ctx, 0, 1);
  EXPECT_EQ(neg.type, CELL_SHORT);
  EXPECT_EQ(neg.ivalue, -5);
  EXPECT_EQ(neg.flags, CELLF_UNPROTECTED | CELLF_FIXED);
  // The computed width is the length of the printed value: 2 for -5, and 4 for 7.00 in the next
  // cell.
  EXPECT_EQ(neg.width, 2);
  Got fixed = CellAt(ctx, 0, 2);  // decimals make the width routine turn it into a double
  EXPECT_EQ(fixed.type, CELL_DOUBLE);
  EXPECT_EQ(fixed.dvalue, 7);
  EXPECT_EQ(fixed.decimals, 2);
  EXPECT_EQ(fixed.width, 4);
  Got time = CellAt(ctx, 0, 3);
  // The value would fit a short, yet a time form also gives a double. It stays 1 because the day
  // offset belongs to formats with a date in them.
  EXPECT_EQ(time.type, CELL_DOUBLE);
  EXPECT_EQ(time.dvalue, 1);
  TFILECLOSE(ctx);
}

TEST_F(WksImport, NumberCells) {
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .number(kGeneral, 0, 0, 1.5)
                            .number(kGeneral, 1, 0, 42)      // a whole number becomes a short
                            .number(0xF2, 2, 0, 41689.25)    // a date with a time of day
                            .number(0xA2, 3, 0, -1234.5)     // currency
                            .number(kGeneral, 0, 65535, -0.001)
                            .number(kGeneral, 0, 1, 3.999999999)
                            .number(kGeneral, 1, 1, 1e-10)
                            .number(kGeneral, 2, 1, -2.0000000001)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got a = CellAt(ctx, 0, 0);
  EXPECT_EQ(a.type, CELL_DOUBLE);
  EXPECT_EQ(a.dvalue, 1.5);
  EXPECT_EQ(a.flags, CELLF_GENERAL);
  EXPECT_EQ(a.width, 3);
  Got b = CellAt(ctx, 0, 1);
  EXPECT_EQ(b.type, CELL_SHORT);
  EXPECT_EQ(b.ivalue, 42);
  Got date = CellAt(ctx, 0, 2);
  EXPECT_EQ(date.dvalue, 41689.25 + kBase);
  EXPECT_EQ(date.width, 0);  // dates keep no computed width
  int16_t day, month, year;
  // The date call works on the cell under the cursor, so the cursor must be placed first. Day,
  // month and year are then folded into one number, 2014 * 10000 + 2 * 100 + 19, to be compared at
  // once.
  TFILESETCURSOR(ctx, 0, 2, 0);
  TFILECELLGETDATE(ctx, &day, &month, &year);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20140219);
  Got money = CellAt(ctx, 0, 3);
  EXPECT_EQ(money.dvalue, -1234.5);
  EXPECT_EQ(money.flags, CELLF_CURRENCY);
  EXPECT_EQ(money.decimals, 2);
  EXPECT_EQ(CellAt(ctx, 65535, 0).dvalue, -0.001);
  // Numbers that print as whole ones with 8 decimals keep their value.
  const double near_whole[] = {3.999999999, 1e-10, -2.0000000001};
  // 3.999999999 prints as 4.00000000 with 8 decimals, so a test for whole numbers that went by
  // such a text would turn it into the short 4. The comparison is exact to catch any loss.
  for (int16_t c = 0; c < 3; ++c) {
    Got g = CellAt(ctx, 1, c);
    EXPECT_EQ(g.type, CELL_DOUBLE) << c;
    EXPECT_EQ(g.dvalue, near_whole[c]) << c;
  }
  int32_t rows = 0;
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
  // The active size is a count, one more than the last index: row 65535 gives 65536 rows, and
  // column 3 gives 4 columns. The row count needs more than 16 bits.
  EXPECT_EQ(rows, 65536);
  EXPECT_EQ(cols, 4);
  TFILECLOSE(ctx);
}

TEST_F(WksImport, LabelPrefixesAndTexts) {
  // The character before the text is taken as the prefix whatever it is. In the fifth label the A
  // is therefore consumed, and the cell holds BC with the left alignment of an unknown prefix.
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .label(kDefault, 0, 0, '\'', "left")
                            .label(kDefault, 1, 0, '"', "right")
                            .label(kDefault, 2, 0, '^', "centred")
                            .label(kDefault, 3, 0, '\\', "-")
                            .label(kDefault, 4, 0, 'A', "BC")  // no prefix character: left
                            .label(0x7F, 5, 0, '\'', "abc\r\ndef")
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  struct Want {
    uint32_t flags;
    const char *text;
  } want[] = {{CELLF_LEFT, "left"},    {CELLF_RIGHT, "right"}, {CELLF_CENTER, "centred"},
              {CELLF_REPEAT, "-"},     {CELLF_LEFT, "BC"},     {CELLF_UNPROTECTED | CELLF_LEFT, "abc\r\ndef"}};
  for (int16_t c = 0; c < 6; ++c) {
    Got g = CellAt(ctx, 0, c);
    EXPECT_EQ(g.type, CELL_TEXT) << c;
    EXPECT_EQ(g.flags, want[c].flags) << c;
    EXPECT_EQ(g.text, want[c].text) << c;
    // The width counts the characters of the text without its prefix, and a line break counts as
    // two: the last label is 8 wide.
    EXPECT_EQ(g.width, int16_t(std::strlen(want[c].text))) << c;
  }
  TFILECLOSE(ctx);
}

TEST_F(WksImport, FormulaValues) {
  // Little-endian doubles with all exponent bits set: the first is an infinity by the IEEE rules,
  // the second a NaN. Either pattern in a formula record says that the value is not a plain
  // number, and the import then looks at the next record for a text.
  const Bytes nan_f07f = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  const Bytes nan_ffff = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .formula(kGeneral, 0, 0, 3.5)
                            .formula(0xF2, 1, 0, 100.0)  // a date
                            .formula(kGeneral, 2, 0, nan_f07f)
                            .formula_text(0x7F, 2, 0, "abc")
                            .formula(0x82, 3, 0, nan_ffff)  // no string record: an error
                            .number(kGeneral, 4, 0, 9.5)    // still read
                            .formula(kGeneral, 5, 0, nan_ffff)
                            .formula_text(kDefault, 5, 0, "")
                            .bytes);  // no end record
  ASSERT_NE(ctx, nullptr) << Error();
  // A formula value stays a double and carries the formula flag; the date formula next to it gets
  // the day offset just as a number record does.
  Got plain = CellAt(ctx, 0, 0);
  EXPECT_EQ(plain.type, CELL_DOUBLE);
  EXPECT_EQ(plain.dvalue, 3.5);
  EXPECT_EQ(plain.flags, CELLF_GENERAL | CELLF_FORMULA);
  EXPECT_EQ(CellAt(ctx, 0, 1).dvalue, 100 + kBase);
  Got text = CellAt(ctx, 0, 2);
  EXPECT_EQ(text.type, CELL_TEXT);
  EXPECT_EQ(text.text, "abc");
  EXPECT_EQ(text.flags, CELLF_UNPROTECTED);  // the string record's format, without the formula flag
  EXPECT_EQ(text.width, 3);
  // The record after this formula is a number and not a string, so the formula becomes an error
  // cell: a double of 0 that keeps the format and decimals of its own record. The look-ahead must
  // leave the number record for the main loop, which the 9.5 below proves.
  Got error = CellAt(ctx, 0, 3);
  EXPECT_EQ(error.type, CELL_DOUBLE);
  EXPECT_EQ(error.dvalue, 0);
  EXPECT_EQ(error.flags, CELLF_FIXED | CELLF_FORMULA | CELLF_ERROR);
  EXPECT_EQ(error.decimals, 2);
  EXPECT_EQ(CellAt(ctx, 0, 4).dvalue, 9.5);
  // An empty string record still counts as a text value; without it the same formula would be an
  // error cell.
  Got empty = CellAt(ctx, 0, 5);
  EXPECT_EQ(empty.type, CELL_TEXT);
  EXPECT_EQ(empty.text, "");
  TFILECLOSE(ctx);
}

// The look-ahead at the end of the file, and before a record cut short.
TEST_F(WksImport, FormulaLookAheadAtTheEnd) {
  const Bytes nan = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  for (bool cut : {false, true}) {
    Sheet s;
    s.bof().formula(kGeneral, 0, 0, nan);
    // The header promises 20 bytes but 5 follow, so the file ends inside the string record. That
    // must count as no string found, and the formula cell is kept as an error instead of failing
    // the open.
    if (cut) s.record(0x33, 20, Sheet::Place(kDefault, 0, 0));  // 5 of 20 bytes
    FILECTX *ctx = Import(s.bytes);
    ASSERT_NE(ctx, nullptr) << Error();
    Got g = CellAt(ctx, 0, 0);
    EXPECT_EQ(g.type, CELL_DOUBLE) << cut;
    EXPECT_EQ(g.flags, CELLF_GENERAL | CELLF_FORMULA | CELLF_ERROR) << cut;
    TFILECLOSE(ctx);
  }
}

// A string value longer than a cell holds is cut to the cell's 511.
TEST_F(WksImport, LongFormulaStringIsCut) {
  const Bytes nan = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  std::string long_text(600, 'x');
  FILECTX *ctx = Import(
      Sheet().bof().formula(kGeneral, 0, 0, nan).formula_text(kDefault, 0, 0, long_text).eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got g = CellAt(ctx, 0, 0);
  EXPECT_EQ(g.text, std::string(511, 'x'));
  // The width comes from the length before the cut, so it is larger than the number of characters
  // the cell holds.
  EXPECT_EQ(g.width, 600);
  TFILECLOSE(ctx);
}

// A string record that does not follow a formula is skipped.
TEST_F(WksImport, StrayStringRecordIsSkipped) {
  // The second string record has one byte, too short for its layout. It does no harm here because
  // a string record is parsed just after a formula that waits for a text; in that place a short
  // one fails the open with 14.
  FILECTX *ctx = Import(
      Sheet().bof().formula_text(kDefault, 0, 0, "lost").record(0x33, Bytes{1}).number(kGeneral, 1, 0, 2.5).eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).type, CELL_EMPTY);
  EXPECT_EQ(CellAt(ctx, 0, 1).dvalue, 2.5);
  TFILECLOSE(ctx);
}

TEST_F(WksImport, ColumnWidthsAndDefaultFormat) {
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .window(0x82, 15)
                            .col_width(1, 20)
                            .col_width(300, 30)  // beyond the columns: changes nothing
                            .col_width(255, 3)
                            .number(kGeneral, 255, 0, 1)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  // Column 44 is 300 - 256: were the column number cut to 8 bits, the width of 30 meant for column
  // 300 would land there. Column 255 is the last valid one and must take its own width.
  for (uint16_t col : {0, 1, 2, 44, 255}) {
    int16_t type, width, decimals;
    uint32_t flags;
    ASSERT_EQ(TFILECOLGETATTRIBUTES(ctx, col, &type, &width, &decimals, &flags, nullptr, 0), 1);
    EXPECT_EQ(type, CELL_TEXT);
    EXPECT_EQ(width, col == 1 ? 20 : col == 255 ? 3 : 15) << col;
    EXPECT_EQ(flags, CELLF_FIXED) << col;
    EXPECT_EQ(decimals, 2) << col;
  }
  TFILECLOSE(ctx);
}

TEST_F(WksImport, WithoutWindowRecordColumnsAreTextOfTen) {
  FILECTX *ctx = Import(Sheet().bof().number(kGeneral, 1, 0, 1).eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  int16_t type, width, decimals;
  uint32_t flags;
  ASSERT_EQ(TFILECOLGETATTRIBUTES(ctx, 0, &type, &width, &decimals, &flags, nullptr, 0), 1);
  EXPECT_EQ(type, CELL_TEXT);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(flags, CELLF_LEFT);
  TFILECLOSE(ctx);
}

TEST_F(WksImport, EndRecordEndsTheSheet) {
  FILECTX *ctx = Import(Sheet().bof().number(kGeneral, 0, 0, 1).eof().number(kGeneral, 0, 1, 2).bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  int32_t rows = 0;
  TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
  // The number after the end record lies in row 1, so reading on would give 2 rows.
  EXPECT_EQ(rows, 1);
  TFILECLOSE(ctx);
}

// Records the import does not read are skipped whatever they hold.
TEST_F(WksImport, OtherRecordsAreSkipped) {
  // A length of 4095 is the largest that passes, since 4096 is refused. The range record 0x06 is
  // filled with 0xEE to show that its contents play no part in the import.
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .record(0x06, Bytes(8, 0xEE))
                            .record(0x25, Bytes(242, 'z'))
                            .record(0x99, Bytes{})
                            .record(0x1234, Bytes(4095, 0xFF))
                            .number(kGeneral, 0, 0, 1)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).ivalue, 1);
  TFILECLOSE(ctx);
}

TEST_F(WksImport, PasswordProtectedFileIsRefused) {
  FILECTX *ctx = Import(Sheet().bof().record(0x4B, Bytes{1, 2, 3, 4}).number(kGeneral, 0, 0, 1).eof().bytes);
  EXPECT_EQ(ctx, nullptr);
  // The whole open fails, although a readable cell follows the password record.
  EXPECT_EQ(Error(), 16);
}

TEST_F(WksImport, CellBeyondTheColumnsAbortsTheFile) {
  // A cell in column 300 fails the open, unlike a width record for the same column, which is
  // ignored. The valid cell before it does not save the file.
  FILECTX *ctx = Import(Sheet().bof().number(kGeneral, 0, 0, 1).number(kGeneral, 300, 0, 2).eof().bytes);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(Error(), 161);
}

TEST_F(WksImport, RecordOf4096BytesOrMoreIsRefused) {
  for (uint16_t length : {uint16_t(4096), uint16_t(0xFFFF)}) {
    Sheet s;
    // This form of record takes the length separately from the data, so a header may promise more
    // bytes than follow it. Here both agree, which leaves the size as the sole reason for the
    // refusal.
    s.bof().number(kGeneral, 0, 0, 1).record(0x0F, length, Bytes(length, 'a')).eof();
    EXPECT_EQ(Import(s.bytes), nullptr) << length;
    EXPECT_EQ(Error(), 123) << length;
  }
  // Also when the look-ahead meets it: the main loop refuses it.
  const Bytes nan = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  Sheet s;
  // Just 16 bytes follow a header that promises 65535. The length must be checked before the data
  // is read, or this would pass for a file cut short and the open would succeed.
  s.bof().formula(kGeneral, 0, 0, nan).record(0x33, 0xFFFF, Bytes(16, 'a'));
  EXPECT_EQ(Import(s.bytes), nullptr);
  EXPECT_EQ(Error(), 123);
}

// Each record read must hold the bytes its layout gives; a shorter one is
// corrupt, and the open fails with 14.
TEST_F(WksImport, RecordTooShortForItsLayoutIsCorrupt) {
  // Cell records start with 5 bytes of format, column and row. A number therefore needs 5 + 8 = 13
  // bytes, an integer 5 + 2 = 7 and a label 5 plus its prefix. The last row, a number record with
  // no data at all, is the extreme case.
  struct Case {
    uint16_t opcode;
    uint16_t length;  // one byte less than needed
  } cases[] = {{0x07, 7}, {0x08, 2}, {0x0D, 6}, {0x0E, 12}, {0x0F, 5}, {0x10, 12}, {0x0E, 0}};
  for (const Case &c : cases) {
    FILECTX *ctx = Import(Sheet().bof().record(c.opcode, Bytes(c.length, 0)).eof().bytes);
    EXPECT_EQ(ctx, nullptr) << c.opcode;
    EXPECT_EQ(Error(), 14) << c.opcode;
  }
  const Bytes nan = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  // The look-ahead applies the same rule: 4 bytes do not even hold the format, column and row of a
  // string record.
  EXPECT_EQ(Import(Sheet().bof().formula(kGeneral, 0, 0, nan).record(0x33, Bytes{kDefault, 0, 0, 0}).eof().bytes),
            nullptr);
  EXPECT_EQ(Error(), 14);
}

// The shortest records that hold their fields are read.
TEST_F(WksImport, ShortestRecordsAreRead) {
  // Byte 4 holds the default format and bytes 6 and 7 the default width; 8 bytes are just enough
  // to reach the end of the width.
  Bytes window(8, 0);
  window[4] = kGeneral;
  window[6] = 12;
  Bytes formula = Sheet::Place(kGeneral, 2, 0);
  PutF64(formula, 6.5);  // no formula length, no formula
  FILECTX *ctx = Import(Sheet()
                            .bof()
                            .record(0x07, window)
                            .label(kDefault, 0, 0, '^', "", false)  // prefix only
                            .record(0x10, formula)
                            .number(kGeneral, 1, 0, 1)
                            .eof()
                            .bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  Got label = CellAt(ctx, 0, 0);
  EXPECT_EQ(label.type, CELL_TEXT);
  EXPECT_EQ(label.text, "");
  EXPECT_EQ(label.flags, CELLF_CENTER);
  EXPECT_EQ(CellAt(ctx, 0, 2).dvalue, 6.5);
  int16_t width = 0;
  TFILECOLGETATTRIBUTES(ctx, 1, nullptr, &width, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(width, 12);
  TFILECLOSE(ctx);
}

// A label without its NUL ends with its record; the next record is read.
TEST_F(WksImport, UnterminatedLabelEndsWithItsRecord) {
  Sheet s;
  s.bof().label(kDefault, 0, 0, '\'', "abc", false).label(kDefault, 1, 0, '\'', "next").eof();
  FILECTX *ctx = Import(s.bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).text, "abc");
  EXPECT_EQ(CellAt(ctx, 0, 0).width, 3);
  EXPECT_EQ(CellAt(ctx, 0, 1).text, "next");
  TFILECLOSE(ctx);
}

// A label whose text runs past 511 characters is cut; one with a NUL in
// the middle ends there.
TEST_F(WksImport, LabelTextIsBoundedByItsRecord) {
  // The explicit length keeps the NUL and the two letters after it in the string; the plain
  // constructor would stop at ab.
  std::string inner("ab\0cd", 5);
  FILECTX *ctx = Import(
      Sheet().bof().label(kDefault, 0, 0, '\'', std::string(3000, 'q')).label(kDefault, 1, 0, '\'', inner).eof().bytes);
  ASSERT_NE(ctx, nullptr) << Error();
  EXPECT_EQ(CellAt(ctx, 0, 0).text, std::string(511, 'q'));
  EXPECT_EQ(CellAt(ctx, 0, 1).text, "ab");
  TFILECLOSE(ctx);
}

// A file that ends inside a header or inside a record's data ends the
// sheet there: the cells before it are kept, as without an end record.
TEST_F(WksImport, FileEndingInsideARecordKeepsTheCellsBefore) {
  Bytes base = Sheet().bof().number(kGeneral, 0, 0, 1.5).bytes;
  Bytes cut_header = base;
  cut_header.insert(cut_header.end(), {0x0E, 0x00, 0x0D});
  Bytes cut_data = Sheet().bof().number(kGeneral, 0, 0, 1.5).number(kGeneral, 0, 1, 2.5).bytes;
  // Three bytes go from the 8-byte value of the second number. The incomplete cell must be dropped
  // whole, leaving 1 row, and not stored with a partly read value.
  cut_data.resize(cut_data.size() - 3);
  for (const Bytes &b : {base, cut_header, cut_data}) {
    FILECTX *ctx = Import(b);
    ASSERT_NE(ctx, nullptr) << Error();
    EXPECT_EQ(CellAt(ctx, 0, 0).dvalue, 1.5);
    int32_t rows = 0;
    TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
    // A record that the end of the file cuts off ends the sheet quietly. This differs from a
    // complete record whose own length is too small for its layout, which fails the open with 14.
    EXPECT_EQ(rows, 1);
    TFILECLOSE(ctx);
  }
}

// In callback mode the cells delivered before a corrupt record stay
// delivered; the open fails with 14.
std::vector<double> g_delivered;
// Gathers the value of each stored cell. The event's parameter carries the file context, and the
// cell is the one under its cursor, so no position is needed.
int16_t Collect(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event == TXE_STORE) {
    double v = 0;
    if (TFILECELLGETDOUBLE(reinterpret_cast<FILECTX *>(param), &v)) g_delivered.push_back(v);
  }
  return 1;
}

TEST_F(WksImport, CallbackKeepsCellsDeliveredBeforeACorruptRecord) {
  // The vector is shared by the callback tests and has to be emptied before each run.
  g_delivered.clear();
  WriteFile(Path("cb.wk1"),
            Sheet().bof().number(kGeneral, 0, 0, 1.5).number(kGeneral, 0, 1, 2.5).record(0x0E, Bytes(6, 0)).eof().bytes);
  FILECTX *ctx = nullptr;
  EXPECT_EQ(TFILEOPENIMPORTCB(&ctx, Path("cb.wk1").c_str(), "WK1", TXF_NOSTORE, Collect), 0);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(Error(), 14);
  EXPECT_EQ(g_delivered, (std::vector<double>{1.5, 2.5}));
}

// An abort from the callback stops the import at the next record.
int16_t AbortAtSecond(int16_t event, intptr_t param, int32_t, int32_t) {
  // The zeros pushed here just count the cells. At the second one the abort is requested, and the
  // third cell must then not arrive.
  if (event == TXE_STORE) {
    g_delivered.push_back(0);
    if (g_delivered.size() == 2) TFILEABORTPROCESS(reinterpret_cast<FILECTX *>(param), 1, TXA_SILENT);
  }
  return 1;
}

TEST_F(WksImport, AbortStopsTheImport) {
  Bytes b = Sheet().bof().number(kGeneral, 0, 0, 1).number(kGeneral, 0, 1, 2).number(kGeneral, 0, 2, 3).eof().bytes;
  WriteFile(Path("abort.wk1"), b);
  // The abort is the same in both runs; the flag decides the outcome. Without it the open fails,
  // with TXF_ABORTOK it succeeds and the context keeps the 2 rows read so far.
  for (uint32_t flags : {0u, TXF_ABORTOK}) {
    g_delivered.clear();
    FILECTX *ctx = nullptr;
    int16_t ok = TFILEOPENIMPORTCB(&ctx, Path("abort.wk1").c_str(), "WK1", flags, AbortAtSecond);
    EXPECT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(ok, flags ? 1 : 0);
    if (ctx) {
      int32_t rows = 0;
      TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
      EXPECT_EQ(rows, 2);
      TFILECLOSE(ctx);
    }
  }
}

// A file that cannot be read (a directory) is not taken as an empty sheet.
TEST_F(WksImport, UnreadableFileFails) {
  FILECTX *ctx = nullptr;
  // On Linux a directory can be opened but not read, so the failure appears at the first read.
  // That gives 14, not the 10 of a missing file, and must not be mistaken for the end of an empty
  // file.
  EXPECT_EQ(TFILEOPENREAD(&ctx, dir_.path().c_str(), "WK1", 0), 0);
  EXPECT_EQ(Error(), 14);
}

// ---- export ---------------------------------------------------------------

class WksExport : public LotusTest {
 protected:
  FILECTX *Create(const char *format = "WK1", const std::string &name = "out.wk1") {
    FILECTX *ctx = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&ctx, Path(name).c_str(), format, 0), 1) << Error();
    return ctx;
  }
  // The attribute and value calls act on the cell under the cursor, so the cursor comes first,
  // then the type, then the value set by the callers. Note that flags come before decimals here,
  // the reverse of the toolkit call.
  static void Set(FILECTX *ctx, int32_t row, int16_t col, int16_t type, uint32_t flags, int16_t decimals) {
    TFILESETCURSOR(ctx, row, col, 0);
    TFILECELLSETATTRIBUTES(ctx, type, 0, decimals, flags);
  }
  static void SetShort(FILECTX *ctx, int32_t row, int16_t col, int16_t v, uint32_t flags = 0, int16_t dec = 0) {
    Set(ctx, row, col, CELL_SHORT, flags, dec);
    TFILECELLSETSHORT(ctx, v);
  }
  static void SetDouble(FILECTX *ctx, int32_t row, int16_t col, double v, uint32_t flags = 0, int16_t dec = 0) {
    Set(ctx, row, col, CELL_DOUBLE, flags, dec);
    TFILECELLSETDOUBLE(ctx, &v);
  }
  static void SetText(FILECTX *ctx, int32_t row, int16_t col, const std::string &t, uint32_t flags = 0) {
    Set(ctx, row, col, CELL_TEXT, flags, 0);
    TFILECELLSETALPHA(ctx, t.c_str());
  }
  // Closes (which exports) and gives the export's error code (0: none).
  static int16_t Close(FILECTX *ctx) {
    // The close returns 1 even when the export fails, so the error code is the sole sign of a
    // failure. It is cleared first so that an earlier error cannot be taken for one of this
    // export.
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILECLOSE(ctx), 1);
    return Error();
  }
};

// The prologue as written for a sheet of 3 columns and 10 rows.
TEST_F(WksExport, PrologueIsWrittenExactly) {
  FILECTX *ctx = Create();
  TFILECOLSETATTRIBUTES(ctx, 1, CELL_DOUBLE, 12, 0, 0, nullptr);
  SetShort(ctx, 9, 2, 1);
  TFILESETCURSOR(ctx, 0, 0, 0);
  ASSERT_EQ(Close(ctx), 0);
  Bytes want;
  // Builds the expected bytes by hand, with opcode and length as little-endian words before the
  // data.
  auto rec = [&](uint16_t op, const Bytes &d) {
    Put16(want, op);
    Put16(want, uint16_t(d.size()));
    want.insert(want.end(), d.begin(), d.end());
  };
  rec(0x00, {0x06, 0x04});
  // The range record gives the first column and row, then the last ones: column 2 and row 9, one
  // less than the counts.
  rec(0x06, {0, 0, 0, 0, 2, 0, 9, 0});
  rec(0x02, {0xFF});
  rec(0x2F, {50});
  rec(0x24, {0});
  Bytes footer(242, 0), header(242, 0);
  std::memcpy(footer.data(), "|&f", 3);
  std::memcpy(header.data(), "|Page #", 7);
  rec(0x25, footer);
  rec(0x26, header);
  rec(0x2A, Bytes(16, 0));
  // Bytes 4 and 6 are the default format General and the default width 15, the same two fields
  // that the import takes from this record.
  rec(0x07, {0, 0, 0, 0, 0xF1, 0, 15, 0, 7, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 72, 0, 0});
  // Column widths are the attribute width + 1: 0 + 1 for the untouched ones.
  rec(0x08, {0, 0, 1});
  rec(0x08, {1, 0, 13});
  rec(0x08, {2, 0, 1});
  rec(0x64, Bytes(32, 0));
  // The integer cell: format byte, column 2, row 9, value 1, with the column before the row. A
  // cell without flags is written as General, 0xF1.
  rec(0x0D, {0xF1, 2, 0, 9, 0, 1, 0});
  rec(0x01, {});
  std::string got = ReadFile(Path("out.wk1"));
  // The whole file is compared, so an extra record or a change of order fails as well as a wrong
  // byte.
  EXPECT_EQ(Bytes(got.begin(), got.end()), want);
}

TEST_F(WksExport, VersionWordOfEachFormat) {
  struct Case {
    const char *format;
    uint16_t version;
  } cases[] = {{"WKS", 0x0404}, {"WKQ", 0x0A0B}, {"WK1", 0x0406}, {"WR1", 0x0406}, {"WRK", 0x0405}};
  for (const Case &c : cases) {
    FILECTX *ctx = Create(c.format, "v.out");
    SetShort(ctx, 0, 0, 1);
    ASSERT_EQ(Close(ctx), 0);
    auto r = Records(Path("v.out"));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].opcode, 0);
    EXPECT_EQ(Get16(r[0].data.data()), c.version) << c.format;
  }
}

// One record per cell by type; empty cells write nothing.
TEST_F(WksExport, CellRecords) {
  FILECTX *ctx = Create();
  SetShort(ctx, 0, 0, -5, CELLF_UNPROTECTED | CELLF_FIXED);
  SetDouble(ctx, 0, 1, 33000 + kBase, CELLF_DATE_MDY);
  SetDouble(ctx, 0, 2, 0.5, CELLF_TIME_HMS);  // a time only: no day offset
  SetDouble(ctx, 1, 0, -1234.5, CELLF_CURRENCY, 2);
  SetText(ctx, 1, 1, "centred", CELLF_CENTER);
  SetText(ctx, 1, 2, std::string(300, 'w'));
  Set(ctx, 2, 0, CELL_EMPTY, 0, 0);
  TFILESETCURSOR(ctx, 3, 3, 0);
  TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, 0, 0, CELLF_RIGHT);
  TFILECELLSETALPHA(ctx, "r");
  TFILESETCURSOR(ctx, 0, 0, 0);
  ASSERT_EQ(Close(ctx), 0);

  std::vector<Record> cells;
  // The other records are dropped so that the indexes below follow the cells, row by row and by
  // column within a row. Eight cells are set and 7 are expected, as the empty one writes nothing.
  for (const Record &r : Records(Path("out.wk1")))
    if (r.opcode == 0x0D || r.opcode == 0x0E || r.opcode == 0x0F || r.opcode == 0x10) cells.push_back(r);
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0].opcode, 0x0D);
  // 0xFB, 0xFF is -5 as a little-endian 16-bit integer, and the format byte 0x00 means
  // unprotected, fixed, no decimals.
  EXPECT_EQ(cells[0].data, (Bytes{0x00, 0, 0, 0, 0, 0xFB, 0xFF}));
  EXPECT_EQ(cells[1].opcode, 0x0E);  // a date is a number record, not an integer one
  EXPECT_EQ(cells[1].data[0], 0xF2);
  // The value starts at byte 5, after one format byte, two of column and two of row. The day
  // offset has been taken off again.
  EXPECT_EQ(GetF64(cells[1].data.data() + 5), 33000);
  EXPECT_EQ(cells[2].data[0], 0xFB);
  EXPECT_EQ(GetF64(cells[2].data.data() + 5), 0.5);
  EXPECT_EQ(cells[3].data[0], 0xA2);
  EXPECT_EQ((Bytes(cells[3].data.begin() + 1, cells[3].data.begin() + 5)), (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(GetF64(cells[3].data.data() + 5), -1234.5);
  EXPECT_EQ(cells[4].opcode, 0x0F);
  // The length 9 is one prefix, 7 letters and the closing NUL, which must be counted in
  // explicitly.
  EXPECT_EQ(std::string(cells[4].data.begin() + 5, cells[4].data.end()), std::string("^centred\0", 9));
  // The 7 bytes around the text are the 5 of format, column and row, the prefix and the NUL. The
  // cut must still leave room for that NUL, checked below.
  EXPECT_EQ(cells[5].data.size(), 254u + 7);  // cut to 254 characters
  EXPECT_EQ(cells[5].data[5], '\'');
  EXPECT_EQ(cells[5].data.back(), 0);
  EXPECT_EQ((Bytes(cells[6].data.begin(), cells[6].data.begin() + 6)), (Bytes{0xF1, 3, 0, 3, 0, '"'}));
}

// Exported and read again: the same cells; each width one larger.
TEST_F(WksExport, RoundTrip) {
  FILECTX *ctx = Create();
  TFILECOLSETATTRIBUTES(ctx, 0, CELL_DOUBLE, 9, 0, 0, nullptr);
  SetShort(ctx, 0, 0, 123);
  SetDouble(ctx, 0, 1, 2.25, CELLF_FIXED, 2);
  SetDouble(ctx, 1, 0, 41689 + kBase, CELLF_DATE_MDY);
  SetText(ctx, 1, 1, "text", CELLF_REPEAT);
  SetDouble(ctx, 65535, 2, 1e300);
  TFILESETCURSOR(ctx, 0, 0, 0);
  ASSERT_EQ(Close(ctx), 0);

  FILECTX *in = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&in, Path("out.wk1").c_str(), "WK1", 0), 1) << Error();
  EXPECT_EQ(CellAt(in, 0, 0).ivalue, 123);
  Got fixed = CellAt(in, 0, 1);
  EXPECT_EQ(fixed.dvalue, 2.25);
  EXPECT_EQ(fixed.flags, CELLF_FIXED);
  Got date = CellAt(in, 1, 0);
  EXPECT_EQ(date.dvalue, 41689 + kBase);
  EXPECT_EQ(date.flags, CELLF_DATE_MDY);
  Got text = CellAt(in, 1, 1);
  EXPECT_EQ(text.text, "text");
  EXPECT_EQ(text.flags, CELLF_GENERAL | CELLF_REPEAT);  // labels are written as General
  EXPECT_EQ(CellAt(in, 65535, 2).dvalue, 1e300);
  int16_t width = 0;
  TFILECOLGETATTRIBUTES(in, 0, nullptr, &width, nullptr, nullptr, nullptr, 0);
  // The export writes 9 + 1 and the import takes the stored number as it is, so a width grows by
  // one with each pass.
  EXPECT_EQ(width, 10);
  TFILECLOSE(in);
}

// An integer cell of a date form comes back as a double; written again it is
// a number record (not an integer one) with its day count and format byte.
TEST_F(WksExport, DateIntegerGoesBackAsNumber) {
  WriteFile(Path("d.wk1"), Sheet().bof().integer(0xF2, 0, 0, int16_t(33000)).eof().bytes);
  FILECTX *in = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&in, Path("d.wk1").c_str(), "WK1", 0), 1);
  FILECTX *out = Create();
  // The cell is copied out before its file is closed; the output keeps nothing of the input
  // context.
  Got g = CellAt(in, 0, 0);
  SetDouble(out, 0, 0, g.dvalue, g.flags, g.decimals);
  TFILESETCURSOR(out, 1, 1, 0);
  TFILECLOSE(in);
  ASSERT_EQ(Close(out), 0);
  auto r = Records(Path("out.wk1"));
  ASSERT_GE(r.size(), 2u);
  // The end record is last, so the cell is the one before it.
  const Record &cell = r[r.size() - 2];
  EXPECT_EQ(cell.opcode, 0x0E);
  EXPECT_EQ(cell.data[0], 0xF2);
  // 33000 is above 32767, the largest value a signed integer record could hold; the number record
  // keeps it exactly.
  EXPECT_EQ(GetF64(cell.data.data() + 5), 33000);
}

TEST_F(WksExport, EmptySheet) {
  FILECTX *ctx = Create();
  ASSERT_EQ(Close(ctx), 0);
  auto r = Records(Path("out.wk1"));
  // The fixed records number 10 with the version record, and the end record makes 11. Width
  // records are written per column, so a sheet without columns has none.
  ASSERT_EQ(r.size(), 11u);  // the prologue without column widths, and the end
  EXPECT_EQ(r[1].opcode, 0x06);
  // No last column and row: both are written as 0xFFFF (0 - 1).
  EXPECT_EQ(r[1].data, (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(r.back().opcode, 0x01);
  FILECTX *in = nullptr;
  ASSERT_EQ(TFILEOPENREAD(&in, Path("out.wk1").c_str(), "WK1", 0), 1);
  int32_t rows = -1;
  TFILEGETACTIVESIZE(in, &rows, nullptr, nullptr);
  // The 0xFFFF of the range record must not turn into 65536 rows when read: the import sizes the
  // sheet by its cells.
  EXPECT_EQ(rows, 0);
  TFILECLOSE(in);
}

// Rows are 16-bit in the file: 65,536 rows are written, more are refused
// before the target is touched.
TEST_F(WksExport, MoreThan65536RowsAreRefusedFirst) {
  WriteFile(Path("keep.wk1"), Bytes{'o', 'l', 'd'});
  FILECTX *ctx = Create("WK1", "keep.wk1");
  // Row index 65536 means 65537 rows, one more than the limit.
  SetShort(ctx, 65536, 0, 1);
  TFILESETCURSOR(ctx, 0, 0, 0);
  EXPECT_EQ(Close(ctx), 161);
  // The old contents must survive, so the row check has to come before the target is opened for
  // writing, which would empty it.
  EXPECT_EQ(ReadFile(Path("keep.wk1")), "old");

  ctx = Create("WK1", "limit.wk1");
  SetShort(ctx, 65535, 0, 1);
  TFILESETCURSOR(ctx, 0, 0, 0);
  EXPECT_EQ(Close(ctx), 0);
  auto r = Records(Path("limit.wk1"));
  // The last row 65535 is the same 0xFFFF that an empty sheet writes; the last column, 0 here, is
  // what tells the two apart.
  EXPECT_EQ(r[1].data, (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
}

// A format index that is none of the five is refused before the target
// is created.
TEST_F(WksExport, UnknownFormatIndexIsRefusedFirst) {
  FILECTX *ctx = Create("WK1", "never.wk1");
  SetShort(ctx, 0, 0, 1);
  TFILESETCURSOR(ctx, 0, 0, 0);
  ::remove(Path("never.wk1").c_str());
  // The open call accepts known format names, so the bad index is put into the context directly.
  ctx->iFormat = -1;
  EXPECT_EQ(Close(ctx), 51);
  struct stat st;
  EXPECT_NE(::stat(Path("never.wk1").c_str(), &st), 0);
}

// A write that fails (disk full) fails the export with 125, reported once.
TEST_F(WksExport, WriteFailureFailsTheExport) {
  // On Linux /dev/full can be opened but refuses what is written. A single row may wait in an
  // output buffer until the file is closed, while 2000 number records of 17 bytes make 34,000
  // bytes, so failures both late and midway are covered.
  for (int rows : {1, 2000}) {
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENWRITE(&ctx, "/dev/full", "WKS", 0), 1);
    for (int r = 0; r < rows; ++r) SetDouble(ctx, r, 0, r + 0.5);
    TFILESETCURSOR(ctx, 0, 0, 0);
    // Emptied so that the count below covers this close alone; one failed write must not be
    // reported again by later writes or by the closing step.
    Reported().clear();
    EXPECT_EQ(Close(ctx), 125) << rows;
    EXPECT_EQ(std::count(Reported().begin(), Reported().end(), int16_t(125)), 1) << rows;
  }
}

// A target that cannot be created gives 10.
TEST_F(WksExport, TargetThatCannotBeCreated) {
  FILECTX *ctx = nullptr;
  // The open succeeds although the folder does not exist, so the failure to create the target
  // shows up when the close exports the sheet.
  ASSERT_EQ(TFILEOPENWRITE(&ctx, Path("no/such/dir.wk1").c_str(), "WK1", 0), 1);
  SetShort(ctx, 0, 0, 1);
  TFILESETCURSOR(ctx, 0, 0, 0);
  EXPECT_EQ(Close(ctx), 10);
}

// In callback export the cells come from the application.
int16_t Supply(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_FETCH) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  int32_t row;
  int16_t col;
  TFILEGETCURSOR(ctx, &row, &col, nullptr);
  TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 0, 0, 0);
  TFILECELLSETSHORT(ctx, int16_t(row * 10 + col));
  return 1;
}

TEST_F(WksExport, CallbackSuppliesTheCells) {
  FILECTX *ctx = nullptr;
  ASSERT_EQ(TFILEOPENEXPORTCB(&ctx, Path("cb.wk1").c_str(), "WK1", TXF_NOSTORE, Supply), 1);
  // No cells are stored, so the export cannot tell the size by itself and has to be given 2 rows
  // and 2 columns.
  TFILESETACTIVESIZE(ctx, 2, 2, 1);
  ASSERT_EQ(Close(ctx), 0);
  std::vector<int16_t> values;
  for (const Record &r : Records(Path("cb.wk1")))
    if (r.opcode == 0x0D) values.push_back(int16_t(Get16(r.data.data() + 5)));
  // Row 0 gives 0 and 1, row 1 gives 10 and 11: the cells are fetched row by row, and each is
  // written once.
  EXPECT_EQ(values, (std::vector<int16_t>{0, 1, 10, 11}));
}

}  // namespace
