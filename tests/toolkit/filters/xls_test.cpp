// Excel 2.x, 3.x and 4.0 worksheets through the open and close calls:
// detection by the first record, every record the import reads, and the
// refusal of records that do not hold what they must.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/files/filectx.h"
#include "toolkit/system/registry.h"
#include "xls_test_util.h"

namespace {

using namespace xlstest;

// ---- detection ---------------------------------------------------------------

class XlsDetect : public XlsTest {};

// Each byte string is written to disk and offered to all three formats in turn, so a case proves
// both which format accepts it and that the other two refuse it.
TEST_F(XlsDetect, EachFormatTakesItsOwnWorksheetBof) {
  const char *formats[] = {"XLS2", "XLS3", "XLS4"};
  struct Case {
    Bytes head;
    const char *takes;  // one letter per format above
  } cases[] = {
      {{0x09, 0, 4, 0, 2, 0, 0x10, 0}, "ynn"},
      {{0x09, 0, 4, 0, 7, 0, 0x10, 0}, "ynn"},            // any version word
      {{0x09, 0x02, 6, 0, 0, 0, 0x10, 0, 0, 0}, "nyn"},
      {{0x09, 0x02, 4, 0, 0, 0, 0x10, 0}, "nyn"},         // either length will do
      {{0x09, 0x04, 6, 0, 0, 0, 0x10, 0, 0, 0}, "nny"},
      {{0x09, 0x04, 6, 0, 0, 0, 0x00, 0x01, 0, 0}, "nnn"},  // a workbook
      {{0x09, 0x02, 6, 0, 0, 0, 0x20, 0, 0, 0}, "nnn"},     // a chart
      {{0x09, 0x08, 8, 0, 0, 5, 0x10, 0, 0, 0, 0, 0}, "nnn"},  // Excel 5.0
      {{0x09, 0x02, 8, 0, 0, 0, 0x10, 0, 0, 0, 0, 0}, "nnn"},  // other length
      {{0x09, 0x02, 6, 0, 0, 0, 0x10}, "nnn"},                 // cut short
      {{0x09, 0x00}, "nnn"},
      {{}, "nnn"},
  };
  std::string path = Path("detect.xls");
  for (const Case &c : cases) {
    sheettest::WriteFile(path, c.head);
    for (int i = 0; i < 3; ++i) {
      int16_t filter = -1, format = -1;
      // A fatal check, because a failed lookup would leave format at -1 and the answer of the next
      // call would say nothing about the file.
      ASSERT_EQ(FormatLookup(formats[i], &filter, &format), 1);
      EXPECT_EQ(XLS_ISFILETHISFORMAT(path.c_str(), format), c.takes[i] == 'y' ? 1 : 0)
          << formats[i] << " case " << testing::PrintToString(c.head);
    }
  }
  EXPECT_EQ(XLS_ISFILETHISFORMAT(path.c_str(), 0), 0);  // a format of another filter
  // The probe gives 0 both for a file of another format and for one it cannot open. Only the error
  // code tells the two apart, so it is cleared before the missing file is tried.
  TSYSCLEARERRORCODE();
  EXPECT_EQ(XLS_ISFILETHISFORMAT(Path("missing").c_str(), 10), 0);
  EXPECT_EQ(Error(), TX26_ERR_FILE_OPEN);
}

TEST_F(XlsDetect, GuessingNamesTheVersion) {
  for (uint16_t bof : {0x0009, 0x0209, 0x0409}) {
    // The empty format name leaves the choice to detection. The NUMBER record is the 3.x form in
    // all three streams, so only the BOF opcode differs between them.
    FILECTX *ctx = Import(Biff().bof(bof).number(0, 0, 0, 1.5).eof().bytes, "");
    ASSERT_NE(ctx, nullptr) << Error();
    char format[32] = {}, filter[32] = {};
    TFILEGETINFO(ctx, nullptr, filter, format, nullptr);
    EXPECT_STREQ(filter, "XLS");
    // The high byte of the BOF opcode gives the version: 0x0009 >> 9 is 0, 0x0209 >> 9 is 1 and
    // 0x0409 >> 9 is 2, which added to '2' makes XLS2, XLS3 and XLS4.
    EXPECT_EQ(format, std::string("XLS") + char('2' + (bof >> 9))) << bof;
    TFILECLOSE(ctx);
  }
}

// ---- cells -----------------------------------------------------------------------

class XlsImport : public XlsTest {};

// A stream without XF records: every cell names XF 0 and records 124, and
// the import still succeeds; 2.x numbers take their format from their
// attribute bytes.
TEST_F(XlsImport, Excel2IntegersAndTheFormatFallback) {
  // FORMAT records are numbered by their order, so the last argument of a cell picks 0 for
  // General, 1 for m/d/yy and 2 for 0.00. That argument is the second attribute byte, used here
  // because there is no XF to look in.
  sheettest::Sheet s = Read("XLS2", Biff()
                                        .bof()
                                        .format("General")
                                        .format("m/d/yy")
                                        .format("0.00")
                                        .integer2(0, 0, 40000)
                                        .integer2(0, 1, 20000)
                                        .integer2(0, 2, 34000, 0, 1)
                                        .integer2(0, 3, 7, 0, 2)
                                        .integer2(0, 4, 65535)
                                        .number2(1, 0, 1.25, 0, 2)
                                        .number2(1, 1, 36526, 0, 1)
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  // The missing XF is recorded as an error although the result is 1, so callers must look at both
  // values.
  EXPECT_EQ(s.error, TX26_ERR_FILTER);
  Got big = s.at(0, 0);
  // An integer cell is unsigned 16 bits wide but CELL_SHORT is signed. 40000 is above 32767 and so
  // becomes a double, while 20000 fits and stays a short.
  EXPECT_EQ(big.type, CELL_DOUBLE);
  EXPECT_EQ(big.dvalue, 40000);
  EXPECT_EQ(big.width, 5);
  Got small = s.at(0, 1);
  EXPECT_EQ(small.type, CELL_SHORT);
  EXPECT_EQ(small.ivalue, 20000);
  Got date = s.at(0, 2);
  EXPECT_EQ(date.type, CELL_DOUBLE);
  // Dates move from Excel's day count to the toolkit's by adding kBase: 34000 + 2415018 = 2449018.
  // The sum does not fit a short, so a date is a double whatever record it came from.
  EXPECT_EQ(date.dvalue, 34000 + kBase);
  EXPECT_EQ(date.flags, CELLF_DATE_MDY);
  EXPECT_EQ(date.width, 0);
  Got fixed = s.at(0, 3);
  EXPECT_EQ(fixed.type, CELL_DOUBLE);  // decimals make it a double
  EXPECT_EQ(fixed.decimals, 2);
  EXPECT_EQ(fixed.text, "7.00");
  // Read as a signed word, 0xFFFF would come out as -1.
  EXPECT_EQ(s.at(0, 4).dvalue, 65535);  // unsigned
  EXPECT_EQ(s.at(1, 0).text, "1.25");
  EXPECT_EQ(s.at(1, 1).text, "01/01/2000");
}

TEST_F(XlsImport, NumbersAndTheFourRkForms) {
  // In an RK value bit 0 means divide by 100 and bit 1 means the upper 30 bits are a signed
  // integer. Without bit 1 they are the top bits of a double. 0x32 is 50, and 50 >> 2 = 12 with
  // bit 1 set; 0x33 adds bit 0 and gives 0.12. 0xFFFFFFFE has to be shifted with its sign to give
  // -1.
  sheettest::Sheet s = Read("XLS3", Biff()
                                        .bof(0x0209)
                                        .format("General")
                                        .format("d-mmm-yy")
                                        .format("h:mm")
                                        .xf3(0)
                                        .xf3(1)
                                        .xf3(2)
                                        .rk(0, 0, 0, 0x00000032)  // integer 12
                                        .rk(0, 1, 0, 0x00000033)  // integer 12 / 100
                                        .rk(0, 2, 0, 0x3FF00000)  // 1.0
                                        .rk(0, 3, 0, 0x3FF00001)  // 1.0 / 100
                                        .rk(0, 4, 0, 0xFFFFFFFE)  // integer -1
                                        .rk(1, 0, 1, uint32_t(35000 << 2) | 2)
                                        .number(1, 1, 1, 41689.25)
                                        .number(1, 2, 2, 0.75)  // a time: not moved
                                        .number(1, 3, 0, -1234.5678)
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.error, 0);
  const double rk[] = {12, 0.12, 1.0, 0.01, -1};
  for (int16_t c = 0; c < 5; ++c) {
    Got g = s.at(0, c);
    // Whole values may arrive as shorts and fractions as doubles, so the comparison reads
    // whichever field the cell's type fills.
    EXPECT_EQ(g.type == CELL_SHORT ? g.ivalue : g.dvalue, rk[c]) << c;
    EXPECT_EQ(g.flags, CELLF_GENERAL) << c;
  }
  EXPECT_EQ(s.at(0, 1).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(1, 0).dvalue, 35000 + kBase);
  // The format is d-mmm-yy, yet the flag is the same one that m/d/yy gives: the import keeps that
  // the cell is a date, not how Excel laid it out.
  EXPECT_EQ(s.at(1, 0).flags, CELLF_DATE_MDY);
  EXPECT_EQ(s.at(1, 1).dvalue, 41689.25 + kBase);
  Got time = s.at(1, 2);
  EXPECT_EQ(time.dvalue, 0.75);
  EXPECT_EQ(time.flags, CELLF_TIME_HMS);
  // 0.75 of a day is 18 hours. The h:mm format maps to the flag with seconds, so the text shows
  // them too.
  EXPECT_EQ(time.text, "18:00:00");
  EXPECT_EQ(s.at(1, 3).dvalue, -1234.5678);
}

// Texts: the length field, bounded by the record; a cell keeps 511.
TEST_F(XlsImport, LabelsAreBoundedByTheirRecord) {
  // Place2 gives 7 bytes and the length byte follows. It claims 200 characters where the record
  // holds 5, so an import that trusted it would run on into the next record.
  Bytes claims200 = Biff::Place2(0, 1, 0);
  claims200.push_back(200);
  sheettest::PutText(claims200, "abcde");
  // The same trap in the later layout, where the length is a word after the 6 bytes of Place: 9000
  // claimed, 3 present.
  Bytes claims9000 = Biff::Place(1, 1, 0);
  Put16(claims9000, 9000);
  sheettest::PutText(claims9000, "xyz");
  sheettest::Sheet s = Read("XLS2", Biff()
                                        .bof()
                                        .xf2(0, 1)
                                        .label2(0, 0, "left")
                                        .record(0x0004, claims200)
                                        .label(1, 0, 0, std::string(600, 'x'))
                                        .record(0x0204, claims9000)
                                        .label(1, 2, 0, "")
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  Got left = s.at(0, 0);
  EXPECT_EQ(left.type, CELL_TEXT);
  EXPECT_EQ(left.text, "left");
  // The alignment comes from XF 0, whose last byte is 1. No FORMAT record is in the stream, so
  // CELLF_GENERAL is not set beside it.
  EXPECT_EQ(left.flags, CELLF_LEFT);
  EXPECT_EQ(left.width, 4);
  EXPECT_EQ(s.at(0, 1).text, "abcde");
  EXPECT_EQ(s.at(0, 1).width, 5);
  EXPECT_EQ(s.at(1, 0).text, std::string(511, 'x'));
  // The width follows the text that was kept, not the 600 characters in the record.
  EXPECT_EQ(s.at(1, 0).width, 511);
  EXPECT_EQ(s.at(1, 1).text, "xyz");
  // A label of length zero is still a text cell, distinct from a position that has no cell.
  EXPECT_EQ(s.at(1, 2).type, CELL_TEXT);
  EXPECT_EQ(s.at(1, 2).width, 0);
}

// Truth values and error codes keep what they are in every version.
TEST_F(XlsImport, BooleansAndErrors) {
  // The last byte of the record says how to take the one before it: 0 makes it a truth value, 1 an
  // error code. Both the 2.x and the 3.x layouts are placed in one 3.x sheet, since the import
  // goes by the record's opcode.
  sheettest::Sheet s = Read("XLS3", Biff()
                                        .bof(0x0209)
                                        .boolerr2(0, 0, 1, 0)
                                        .boolerr2(0, 1, 7, 1)
                                        .boolerr(1, 0, 0, 1, 0)
                                        .boolerr(1, 1, 0, 0, 0)
                                        .boolerr(1, 2, 0, 0x2A, 1)
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  struct Want {
    int32_t row;
    int16_t col;
    int16_t value;
    uint32_t flags;
    const char *text;
  } want[] = {{0, 0, 1, CELLF_BOOL, "TRUE"},
              {0, 1, 7, CELLF_ERROR, "7"},
              {1, 0, 1, CELLF_BOOL, "TRUE"},
              {1, 1, 0, CELLF_BOOL, "FALSE"},
              {1, 2, 0x2A, CELLF_ERROR, "42"}};
  for (const Want &w : want) {
    Got g = s.at(w.row, w.col);
    EXPECT_EQ(g.type, CELL_SHORT) << w.row << "," << w.col;
    EXPECT_EQ(g.ivalue, w.value) << w.row << "," << w.col;
    // The stream has no XF or FORMAT records, so the flags hold nothing but the kind of value. An
    // error's text is its code in decimal, 0x2A giving 42.
    EXPECT_EQ(g.flags, w.flags) << w.row << "," << w.col;
    EXPECT_EQ(g.text, w.text) << w.row << "," << w.col;
  }
}

TEST_F(XlsImport, FormulaValues) {
  // Special() builds a value whose last two bytes are 0xFF, which marks it as no number; its first
  // byte then gives the kind. For kind 0 the text is not in the formula at all but in a STRING
  // record that must come right after it.
  sheettest::Sheet s = Read("XLS4", Biff()
                                        .bof(0x0409)
                                        .format4(0, "General")
                                        .format4(1, "m/d/yy")
                                        .xf4(0)
                                        .xf4(1, 3)
                                        .formula(0x0406, 0, 0, 0, Value8(3.5))
                                        .formula(0x0406, 0, 1, 1, Value8(36526))  // a date
                                        .formula(0x0206, 0, 2, 0, Special(0))
                                        .string("abc")
                                        .formula(0x0406, 0, 3, 0, Special(0))
                                        .number(1, 0, 0, 9.5)  // not the string: still read
                                        .formula(0x0406, 0, 4, 0, Special(1, 1))
                                        .formula(0x0406, 0, 5, 0, Special(2, 7))
                                        .formula(0x0406, 0, 6, 0, Special(3))
                                        .formula(0x0406, 0, 7, 0, Special(0))
                                        .string2("2.x")  // another version's string
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  Got plain = s.at(0, 0);
  EXPECT_EQ(plain.dvalue, 3.5);
  EXPECT_EQ(plain.flags, CELLF_GENERAL | CELLF_FORMULA);
  EXPECT_EQ(plain.width, 3);
  Got date = s.at(0, 1);
  EXPECT_EQ(date.dvalue, 36526 + kBase);
  // Three sources add up here: the date from format 1, the right alignment from the XF's 3, and
  // the formula flag from the record itself.
  EXPECT_EQ(date.flags, CELLF_DATE_MDY | CELLF_RIGHT | CELLF_FORMULA);
  Got text = s.at(0, 2);
  EXPECT_EQ(text.type, CELL_TEXT);
  EXPECT_EQ(text.text, "abc");
  EXPECT_EQ(text.flags, CELLF_GENERAL | CELLF_FORMULA);
  EXPECT_EQ(text.width, 3);
  Got no_string = s.at(0, 3);
  // The record after this formula is a NUMBER, so there is no text to take and the cell falls back
  // to a double of 0.
  EXPECT_EQ(no_string.type, CELL_DOUBLE);
  EXPECT_EQ(no_string.dvalue, 0);
  EXPECT_EQ(no_string.flags, CELLF_GENERAL | CELLF_FORMULA);
  // The look-ahead for a string has to give back a record that is not one. If it used the record
  // up, this cell would be lost.
  EXPECT_EQ(s.at(1, 0).dvalue, 9.5);
  Got boolean = s.at(0, 4);
  EXPECT_EQ(boolean.type, CELL_SHORT);
  EXPECT_EQ(boolean.ivalue, 1);
  EXPECT_EQ(boolean.flags, CELLF_GENERAL | CELLF_FORMULA | CELLF_BOOL);
  // An error value and an empty value come out alike. The code 7 is not kept, unlike in a BOOLERR
  // record, where the code becomes the cell's value.
  for (int16_t c : {5, 6}) {
    Got error = s.at(0, c);
    EXPECT_EQ(error.type, CELL_DOUBLE) << c;
    EXPECT_EQ(error.dvalue, 0) << c;
    EXPECT_EQ(error.flags, CELLF_GENERAL | CELLF_FORMULA | CELLF_ERROR) << c;
  }
  // The record after this formula is 0x0007, the string of 2.x, which a 4.0 sheet does not accept
  // as the formula's text.
  EXPECT_EQ(s.at(0, 7).type, CELL_DOUBLE);
}

// An Excel 2.x formula's value does not depend on its option byte (Excel
// sets bits there for formulas to recalculate); its string is 0x0007.
TEST_F(XlsImport, Excel2FormulaValues) {
  sheettest::Sheet s = Read("XLS2", Biff()
                                        .bof()
                                        .format("General")
                                        .format("0.00")
                                        .formula2(0, 0, Value8(14.75), 0x02)
                                        .formula2(0, 1, Value8(2.5), 0x01, 0, 1)
                                        .formula2(0, 2, Special(0), 0x02)
                                        .string2("abc\r\ndef")
                                        .formula2(0, 3, Special(0))
                                        .string("3.x")  // another version's string
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).dvalue, 14.75);
  EXPECT_EQ(s.at(0, 0).flags, CELLF_GENERAL | CELLF_FORMULA);
  // The format is found through the attribute byte, 1 for 0.00, as for the plain 2.x numbers; the
  // option byte 0x01 before it has no part in the result.
  EXPECT_EQ(s.at(0, 1).text, "2.50");
  EXPECT_EQ(s.at(0, 1).flags, CELLF_FIXED | CELLF_FORMULA);
  // The line break inside the string is kept as its two characters.
  EXPECT_EQ(s.at(0, 2).text, "abc\r\ndef");
  // The mirror of the 4.0 case: 0x0207 is the string of 3.x and 4.0, so in a 2.x sheet the formula
  // before it stays a number.
  EXPECT_EQ(s.at(0, 3).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(0, 3).dvalue, 0);
}

// The string after a formula: longer than the look-ahead takes is cut,
// longer than its record is bounded by it; at the end of the file, or cut
// short, it is no string and the sheet ends there.
TEST_F(XlsImport, FormulaStringLookAhead) {
  Bytes over;
  Put16(over, 100);
  sheettest::PutText(over, "short");
  // The first string makes a record of 3002 bytes, within the limit for a record. After the cut
  // the remainder must be skipped, or the next formula would be looked for in the middle of the
  // y's.
  sheettest::Sheet s = Read("XLS3", Biff()
                                        .bof(0x0209)
                                        .formula(0x0206, 0, 0, 0, Special(0))
                                        .string(std::string(3000, 'y'))
                                        .formula(0x0206, 0, 1, 0, Special(0))
                                        .record(0x0207, over)
                                        .eof()
                                        .bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, std::string(511, 'y'));
  EXPECT_EQ(s.at(0, 1).text, "short");

  // Without the cut the stream ends right after the formula. With it, a STRING header promises 20
  // bytes and only 3 follow. Both open with result 1, since running out of file is an end and not
  // corrupt data.
  for (bool cut : {false, true}) {
    Biff b;
    b.bof(0x0209).formula(0x0206, 0, 0, 0, Special(0));
    if (cut) b.record(0x0207, 20, Bytes{5, 0, 'a'});
    sheettest::Sheet end = Read("XLS3", b.bytes);
    ASSERT_EQ(end.result, 1) << cut;
    EXPECT_EQ(end.at(0, 0).type, CELL_DOUBLE) << cut;
    EXPECT_EQ(end.at(0, 0).flags, CELLF_FORMULA) << cut;
  }
}

// ---- formats and XF records ------------------------------------------------------

// 65 FORMATs: the 65th is past the table and gives no format; 300 XFs:
// the 257th and later are dropped, and a cell naming one records 124.
TEST_F(XlsImport, FormatAndXfTablesAreBounded) {
  // Format numbers start at 0, so the 64 General formats are 0 to 63 and the percent format is 64.
  // XF 0 points at that one; XF 255, the last that fits, is centred so that it can be told from
  // its neighbours.
  Biff b;
  b.bof(0x0209);
  for (int i = 0; i < 64; ++i) b.format("General");
  b.format("0.00%");
  b.xf3(64);
  for (int i = 1; i < 300; ++i) b.xf3(0, i == 255 ? 2 : 0);
  b.number(0, 0, 0, 0.5).number(0, 1, 255, 0.5).eof();
  sheettest::Sheet s = Read("XLS3", b.bytes);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.error, 0);
  // A format past the table leaves the cell without format flags but is no error, as the check
  // above shows. Only a missing XF is reported.
  EXPECT_EQ(s.at(0, 0).flags, 0u);
  EXPECT_EQ(s.at(0, 1).flags, CELLF_CENTER | CELLF_GENERAL);

  // The only XF is number 0. If the index were cut to one byte, 256 would become 0 and be found,
  // so the error proves that the whole word is compared.
  FILECTX *ctx = Import(Biff().bof(0x0209).xf3(0).number(0, 0, 256, 2.5).eof().bytes, "XLS3");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(Error(), TX26_ERR_FILTER);
  EXPECT_EQ(CellAt(ctx, 0, 0).dvalue, 2.5);
  TFILECLOSE(ctx);
}

// Workbooks of the 1904 date system count their days from 1 January 1904.
TEST_F(XlsImport, DateSystem1904) {
  for (uint16_t mode : {0, 1}) {
    // The stored day is 39135 - 1462 = 37673. With mode 1 the import adds the 1462 days back and
    // gives 02/22/2007; with mode 0 the same number is 02/21/2003.
    sheettest::Sheet s = Read("XLS2", Biff()
                                          .bof()
                                          .datemode(mode)
                                          .format("m/d/yy")
                                          .format("h:mm")
                                          .xf2(0)
                                          .xf2(1)
                                          .number2(0, 0, 39135 - 1462, 0)  // 22 February 2007 in 1904 days
                                          .number2(0, 1, 0.5, 1)
                                          .eof()
                                          .bytes);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.at(0, 0).text, mode ? "02/22/2007" : "02/21/2003") << mode;
    // A time has no day to move, so neither the 1462 days nor kBase is added to it.
    EXPECT_EQ(s.at(0, 1).dvalue, 0.5) << mode;
  }
}

// ---- columns and rows -------------------------------------------------------------------

int16_t ColumnWidth(FILECTX *ctx, uint16_t col) {
  int16_t type = 0, width = -1, decimals = 0;
  uint32_t flags = 0;
  EXPECT_EQ(TFILECOLGETATTRIBUTES(ctx, col, &type, &width, &decimals, &flags, nullptr, 0), 1) << col;
  // Columns report left-aligned text whatever their cells hold; column 255 has a number in it and
  // is checked the same way.
  EXPECT_EQ(type, CELL_TEXT);
  EXPECT_EQ(flags, CELLF_LEFT);
  return width;
}

TEST_F(XlsImport, ColumnWidths) {
  // Widths are in 1/256 of a character and a fraction rounds up: 2600 / 256 = 10.16 gives 11. A
  // very narrow column of 100 gives 2, while 0 stays 0. Later records override earlier ones, so
  // column 7 keeps the 10 of the first.
  FILECTX *ctx = Import(Biff()
                            .bof(0x0209)
                            .colinfo(0, 300, 2560)  // beyond the last column: to 255
                            .colinfo(1, 2, 2600)
                            .colinfo(3, 3, 100)
                            .colinfo(4, 4, 0)
                            .colinfo(300, 400, 512)  // no column of ours
                            .colwidth(5, 6, 3072)
                            .number(0, 255, 15, 1)
                            .eof()
                            .bytes,
                        "XLS3");
  ASSERT_NE(ctx, nullptr);
  const int16_t want[] = {10, 11, 11, 2, 0, 12, 12, 10};
  for (uint16_t c = 0; c < 8; ++c) EXPECT_EQ(ColumnWidth(ctx, c), want[c]) << c;
  // Still 10 and not 2 (512 / 256): a range that starts beyond the last column is dropped, not
  // pulled back to 255.
  EXPECT_EQ(ColumnWidth(ctx, 255), 10);
  TFILECLOSE(ctx);
}

TEST_F(XlsImport, HiddenRows) {
  // The last ROW is 70000 & 0xFFFF = 4464, far below the last cell in row 5, so row attributes
  // must not depend on the rows that have cells.
  Bytes stream = Biff()
                     .bof(0x0409)
                     .row(0, 255)
                     .row(1, 255, 0x0020)  // hidden
                     .row(2, 0x8000 | 255)  // default height
                     .row(3, 0)
                     .row(70000 & 0xFFFF, 300)
                     .number(5, 0, 15, 1.5)
                     .eof()
                     .bytes;
  FILECTX *ctx = Import(stream, "XLS4", TXF_ROWATTR);
  ASSERT_NE(ctx, nullptr);
  // The value says shown or hidden and does not measure the height: 255 and 300 both give 20. A
  // hidden row and one of height 0 give 0, and so does row 4, which has no ROW record.
  const int16_t want[] = {20, 0, 20, 0, 0};
  for (int32_t r = 0; r < 5; ++r) {
    int16_t value = -1;
    TFILEROWGETATTRIBUTES(ctx, r, &value);
    EXPECT_EQ(value, want[r]) << r;
  }
  int16_t value = -1;
  TFILEROWGETATTRIBUTES(ctx, 70000 & 0xFFFF, &value);
  EXPECT_EQ(value, 20);
  TFILECLOSE(ctx);
  ctx = Import(stream, "XLS4");  // without row attributes the rows are not kept
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(TFILEROWGETATTRIBUTES(ctx, 0, &value), 0);
  TFILECLOSE(ctx);
}

// ---- the end of the sheet and refused records --------------------------------------------

std::vector<std::pair<int32_t, int16_t>> &Delivered() {
  // The callback is a plain function with no argument for a test's own data, so the cells go to
  // this shared list. It outlives each test and must be cleared before an open.
  static std::vector<std::pair<int32_t, int16_t>> cells;
  return cells;
}
// For TXE_STORE the parameter carries the context pointer as an integer, and the cursor stands on
// the cell being stored. Other events are ignored, and all are answered with 1.
int16_t Deliver(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event == TXE_STORE) {
    int32_t row = 0;
    int16_t col = 0;
    TFILEGETCURSOR(reinterpret_cast<FILECTX *>(param), &row, &col, nullptr);
    Delivered().push_back({row, col});
  }
  return 1;
}

// The callback sees cells while the open is still running, which is how these tests learn what
// came through before a failure.
class XlsRefuse : public XlsTest {
 protected:
  // Opens with the callback: the open's result; the cells delivered are
  // in Delivered().
  int16_t OpenWithCallback(const Bytes &bytes, const char *format = "XLS4") {
    sheettest::WriteFile(Path("cb.xls"), bytes);
    // Without the clearing, cells of earlier opens would add up and the counts checked after each
    // case would be wrong.
    Delivered().clear();
    FILECTX *ctx = nullptr;
    TSYSCLEARERRORCODE();
    const int16_t ok = TFILEOPENIMPORTCB(&ctx, Path("cb.xls").c_str(), format, 0, Deliver);
    if (ctx) TFILECLOSE(ctx);
    return ok;
  }
};

TEST_F(XlsRefuse, PasswordProtectedFile) {
  Bytes stream = Biff().bof(0x0409).number(0, 0, 0, 1).filepass().number(1, 0, 0, 2).eof().bytes;
  EXPECT_EQ(OpenWithCallback(stream), 0);
  EXPECT_EQ(Error(), TX26_ERR_PASSWORD);
  // The cell before the FILEPASS record is delivered and the one after it is not, so the import
  // stops at that record and does not look for it in advance.
  EXPECT_EQ(Delivered(), (std::vector<std::pair<int32_t, int16_t>>{{0, 0}}));
  sheettest::Sheet s = Read("XLS4", stream);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.error, TX26_ERR_PASSWORD);
}

// Every record the import reads, one byte short of what it reads: 14,
// the open fails, and the cells before it were delivered.
TEST_F(XlsRefuse, RecordsShorterThanTheirLayout) {
  // The second number is the least body the import needs, not the full record. NUMBER needs 6 + 8
  // = 14, all of it, but ROW needs 14 of its 16 bytes, up to the option word, and COLINFO 6 of 11,
  // up to the width.
  struct Case {
    uint16_t opcode;
    uint16_t bytes;
  } cases[] = {
      {0x0002, 9}, {0x0003, 15}, {0x0004, 8}, {0x0005, 9}, {0x0006, 15}, {0x0203, 14}, {0x0204, 8},
      {0x0205, 8}, {0x0206, 14}, {0x0406, 14}, {0x027E, 10}, {0x001E, 1}, {0x041E, 3}, {0x0043, 4},
      {0x0243, 5}, {0x0443, 5}, {0x0022, 2}, {0x0024, 4}, {0x007D, 6}, {0x0208, 14},
  };
  for (const Case &c : cases) {
    // The good cell in front shows that the records before the short one were handled. All opcodes
    // go into a 4.0 sheet, so the check belongs to the record and not to the version.
    Bytes stream = Biff().bof(0x0409).number(0, 0, 0, 1).record(c.opcode, Bytes(c.bytes - 1u, 0)).eof().bytes;
    EXPECT_EQ(OpenWithCallback(stream), 0) << std::hex << c.opcode;
    EXPECT_EQ(Error(), TX26_ERR_DATA_CORRUPT) << std::hex << c.opcode;
    EXPECT_EQ(Delivered().size(), 1u) << std::hex << c.opcode;
    // Exactly the bytes read is enough.
    stream = Biff().bof(0x0409).record(c.opcode, Bytes(c.bytes, 0)).eof().bytes;
    EXPECT_EQ(OpenWithCallback(stream), 1) << std::hex << c.opcode;
  }
  // A string after a formula too short for its length field.
  Bytes stream = Biff().bof(0x0409).formula(0x0406, 0, 0, 0, Special(0)).record(0x0207, Bytes{1}).eof().bytes;
  EXPECT_EQ(OpenWithCallback(stream), 0);
  EXPECT_EQ(Error(), TX26_ERR_DATA_CORRUPT);
  // Records the import does not read may be of any length.
  stream = Biff().bof(0x0409).record(0x0007, Bytes{}).record(0x0225, Bytes{1}).record(0x0055, Bytes{}).eof().bytes;
  EXPECT_EQ(OpenWithCallback(stream), 1);
}

// A record length of 4096 or more ends the sheet with 123; what was read
// stays, and the open succeeds.
TEST_F(XlsRefuse, OverlongRecordEndsTheSheet) {
  for (uint16_t length : {4096, 0xFFFF}) {
    Biff b;
    // The overlong record has only 14 bytes behind it and then a good cell in row 1. The row count
    // of 1 shows that nothing after the bad length is read.
    b.bof(0x0209).number(0, 0, 0, 1).record(0x0203, length, Bytes(14, 0)).number(1, 0, 0, 2);
    sheettest::Sheet s = Read("XLS3", b.bytes);
    EXPECT_EQ(s.result, 1) << length;
    EXPECT_EQ(s.error, TX26_ERR_RECORD_LENGTH) << length;
    EXPECT_EQ(s.rows, 1) << length;
  }
  Biff longest;
  // 6 bytes of place, 2 of length and 4087 of text make 4095, the longest record that is still
  // accepted.
  longest.bof(0x0209).label(0, 0, 0, std::string(4087, 'z')).eof();  // 4095 bytes
  sheettest::Sheet s = Read("XLS3", longest.bytes);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text.size(), 511u);
}

TEST_F(XlsRefuse, EndOfSheet) {
  // EOF ends the sheet; a file without one ends with its last whole record.
  sheettest::Sheet s = Read("XLS2", Biff().bof().number2(0, 0, 1).eof().number2(1, 0, 2).bytes);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 1);
  Biff cut;
  cut.bof().number2(0, 0, 1).record(0x0003, 15, Bytes(6, 0));
  s = Read("XLS2", cut.bytes);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 1);
  // A BOF alone is a valid sheet with no rows, and its open succeeds.
  s = Read("XLS2", Biff().bof().bytes);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 0);
}

// ---- genuine Excel 3.x and 4.0 sheets ------------------------------------------------------

// The records Excel writes around the cells: a BOF with its build word,
// the format list, 12-byte XFs, row records, dimensions, window records.
Bytes GenuineSheet(uint16_t version) {
  const bool four = version == 4;
  Biff b;
  b.bof(four ? 0x0409 : 0x0209);
  b.record(0x000C, Bytes{100, 0}).record(0x0022, Bytes{0, 0}).record(0x0042, Bytes{0x01, 0x80});
  b.record(0x0231, Bytes{200, 0, 0, 0, 0xFF, 0x7F, 5, 'A', 'r', 'i', 'a', 'l'});
  // A format's number is its position here, in 3.x by the order of the records and in 4.0 by the
  // number written in each. The XFs below refer to these positions.
  const char *formats[] = {"General", "0", "0.00", "#,##0", "m/d/yy", "0.00%", "h:mm:ss"};
  for (uint16_t i = 0; i < 7; ++i) {
    if (four)
      b.format4(i, formats[i]);
    else
      b.format(formats[i]);
  }
  for (int i = 0; i < 15; ++i) four ? b.xf4(0) : b.xf3(0);  // the styles
  const uint8_t cell_formats[] = {0, 2, 4, 5, 6, 3};          // XF 15 to 20
  // XF 15 is General, 16 is 0.00, 17 the date, 18 the percent, 19 the time and 20 the thousands
  // format. The date XF is unlocked and the thousands XF centred, which the flag checks rely on.
  for (uint8_t f : cell_formats) four ? b.xf4(f, f == 3 ? 2 : 0, f != 4) : b.xf3(f, f == 3 ? 2 : 0, f != 4);
  b.record(0x0293, Bytes{0x00, 0x80, 0, 0xFF}).record(0x0055, Bytes{8, 0});
  b.colinfo(0, 0, 12 * 256).colinfo(1, 3, 8 * 256 + 128);
  b.record(0x0200, Bytes{0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
  b.row(0, 255).row(1, 255).row(2, 255, 0x0020);
  b.label(0, 0, 15, "Item").label(0, 1, 15, "When").label(0, 2, 15, "Rate").label(0, 3, 15, "Count");
  b.label(1, 0, 15, "first").number(1, 1, 17, 35065).rk(1, 2, 18, 0x3FE00000).rk(1, 3, 20, (1234 << 2) | 2);
  // 35096.5 is noon on 1 February 1996, 31.5 days after the 35065 in the row above; the date
  // format shows only the day.
  b.label(2, 0, 15, "second").formula(four ? 0x0406 : 0x0206, 2, 1, 17, Value8(35096.5));
  b.formula(four ? 0x0406 : 0x0206, 2, 2, 16, Special(0)).string("n/a");
  b.rk(2, 3, 19, 0x3FE00000).record(0x0201, Bytes{2, 0, 4, 0, 15, 0});  // a blank
  b.record(0x023E, Bytes(10, 0)).record(0x001D, Bytes(15, 0)).eof();
  return b.bytes;
}

TEST_F(XlsImport, GenuineExcel3And4Sheets) {
  for (uint16_t version : {3, 4}) {
    const std::string format = "XLS" + std::to_string(version);
    sheettest::Sheet s = Read(format.c_str(), GenuineSheet(version));
    ASSERT_EQ(s.result, 1) << version;
    EXPECT_EQ(s.error, 0) << version;
    EXPECT_EQ(s.rows, 3);
    // The blank in row 2 stands in column 4 and would make five columns if it counted as a cell.
    // The row count of 3 includes row 2 although its ROW record hides it.
    EXPECT_EQ(s.cols, 4);
    EXPECT_EQ(s.texts(0), (std::vector<std::string>{"Item", "When", "Rate", "Count"})) << version;
    EXPECT_EQ(s.texts(1), (std::vector<std::string>{"first", "01/01/1996", "50.00%", "1,234"})) << version;
    EXPECT_EQ(s.texts(2), (std::vector<std::string>{"second", "02/01/1996", "n/a", "12:00:00"})) << version;
    EXPECT_EQ(s.at(1, 1).flags, CELLF_DATE_MDY | CELLF_UNPROTECTED);
    EXPECT_EQ(s.at(1, 3).flags, CELLF_THOUSANDS | CELLF_CENTER);
    EXPECT_EQ(s.at(1, 3).type, CELL_SHORT);
    EXPECT_EQ(s.at(2, 1).flags, CELLF_DATE_MDY | CELLF_UNPROTECTED | CELLF_FORMULA);
    // The formula's result is the text n/a, but the cell keeps the fixed flag of its 0.00 format:
    // flags come from the XF even when the value is no number.
    EXPECT_EQ(s.at(2, 2).flags, CELLF_FIXED | CELLF_FORMULA);
    EXPECT_EQ(s.at(2, 2).type, CELL_TEXT);
    EXPECT_EQ(s.at(2, 3).dvalue, 0.5);
  }
}

}  // namespace
