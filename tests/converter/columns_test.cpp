// Column-format inference, number tests, value printing, date stamps and
// the small text helpers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/columns.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

// Feeds values to column 0 as a scan pass does; returns the last result.
int Feed(std::initializer_list<const char *> values) {
  // Starting from a fresh column keeps formats set by an earlier case from leaking into this one.
  InitColumnFormats(1);
  // An empty list would leave this 1, the same result as a column whose values were all accepted.
  int r = 1;
  for (const char *v : values) {
    // IsNotNumber picks the path, so a value such as "1,5" counts as text here and never reaches
    // TextToNumber.
    r = IsNotNumber(v) ? SetAlphaFormat(v, 0, static_cast<int>(std::strlen(v)))
                       : SetNumericFormat(TextToNumber(v), 0);
    // Stopping at the first refusal keeps the -1; a later value that fits would otherwise
    // overwrite it.
    if (r < 0) break;
  }
  return r;
}

}  // namespace

TEST(ColumnFormats, InferenceExamples) {
  struct Case {
    std::initializer_list<const char *> values;
    const char *format;
    int width, decimals;
  };
  // For numbers, width covers the sign and the digits before the point, and the F total adds the
  // point and decimals: "-12.5" has width 3 and 1 decimal, so 3 + 1 + 1 = 5. Width and decimals
  // are maximised separately: "0.5" and "1234.25" give 4 and 2, hence F7.2. Without decimals no
  // point is counted, so "3" is F1.0.
  const Case cases[] = {
      {{"3"}, "F1.0", 1, 0},
      {{"-12.5"}, "F5.1", 3, 1},
      {{"0.0015"}, "F6.4", 1, 4},
      {{"3", "-12.5"}, "F5.1", 3, 1},
      {{"2500000"}, "G14.6", 7, 6},
      {{"0.0005", "3"}, "G14.6", 7, 6},  // G for good
      {{"0", "0"}, "F1.0", 1, 0},
      {{"0.5", "1234.25"}, "F7.2", 4, 2},
      {{"New York"}, "A8", 8, 0},
      {{"*abc"}, "A4", 4, 0},  // a text starting with "*" is a text
      {{"ab", "*abcdef", "abcd"}, "A7", 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(*c.values.begin());
    EXPECT_EQ(Feed(c.values), 1);
    EXPECT_STREQ(ColumnFormat[0], c.format);
    EXPECT_EQ(ColumnWidth[0], c.width);
    EXPECT_EQ(ColumnDecimals[0], c.decimals);
  }
  InitColumnFormats(1);
  // The last case left a text width of 7, so a 1 here shows that the reset took effect.
  EXPECT_EQ(TotalWidth(0), 1);
}

TEST(ColumnFormats, TextsBeginningWithStar) {
  // They make a text column and count towards its width (they used to be
  // passed over, and were then written as the number 0 or cut); next to
  // numbers they are passed over as before; a lone "*" and a blank text
  // leave the column alone.
  struct Case {
    std::initializer_list<const char *> values;
    int result;
    const char *format;
  };
  // Order matters. A starred text before the first number is dropped ("*abc", "3" gives F1.0), but
  // one after a number is refused. A plain text such as "ab" settles the column as text, so a
  // number after it fails.
  const Case cases[] = {
      {{"*abc", "*x"}, 1, "A4"},  {{"*x", "abc"}, 1, "A3"},     {{"*abc", "3"}, 1, "F1.0"},
      {{"*", " ", "3"}, 1, "F1.0"}, {{"*", " ", "ab"}, 1, "A2"}, {{"3", "*abc"}, -1, nullptr},
      {{"*abc", "ab", "3"}, -1, nullptr}, {{"*abc", "3", "*x"}, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(*c.values.begin());
    EXPECT_EQ(Feed(c.values), c.result);
    // Refused columns have a null format here, because what the buffer holds after a failure is
    // not part of the contract.
    if (c.format) {
      EXPECT_STREQ(ColumnFormat[0], c.format);
    }
  }
}

// The refusal must work in both orders, and also once a large number has moved the column to the G
// format.
TEST(ColumnFormats, MixedColumnsFail) {
  EXPECT_EQ(Feed({"1", "abc"}), -1);
  EXPECT_EQ(Feed({"abc", "1"}), -1);
  EXPECT_EQ(Feed({"2500000", "abc"}), -1);
  // The column number is printed as passed, without an offset, so callers must supply the number
  // the user should see.
  SetMixedColumnMessage(3);
  EXPECT_EQ(MessageBuffer,
            "ERROR - Both alpha-numeric data and numeric data are not allowed in the\nsame column  (at column = 3).");
}

TEST(CheckRange, FloatBitPatternLimits) {
  float huge, tiny;
  // The limits are given as float bits because a decimal literal could round to a neighbouring
  // value. They are about 3.2e32 and 3.1e-33, and widening them to double is exact.
  uint32_t hb = 0x757FFFFDu, tb = 0x09800001u;
  std::memcpy(&huge, &hb, 4);
  std::memcpy(&tiny, &tb, 4);
  double h = huge, t = tiny;
  EXPECT_EQ(CheckRange(h), 1);
  EXPECT_EQ(CheckRange(-h), 1);
  // Both limits are themselves out of range; one double step towards the allowed side must already
  // give 0.
  EXPECT_EQ(CheckRange(std::nextafter(h, 0.0)), 0);
  EXPECT_EQ(CheckRange(t), -1);
  EXPECT_EQ(CheckRange(std::nextafter(t, 1.0)), 0);
  // Zero lies below the small limit in magnitude but is still a valid value, so it needs its own
  // exception.
  EXPECT_EQ(CheckRange(0.0), 0);
  EXPECT_EQ(CheckRange(4e32), 1);
  EXPECT_EQ(CheckRange(1e-40), -1);
  EXPECT_EQ(CheckRange(INFINITY), 1);
  EXPECT_EQ(CheckRange("4e32"), 1);
  EXPECT_EQ(CheckRange("-1e-40"), -1);
  // Texts that are no number read as 0; "nan", "inf" and hexadecimal are
  // texts too (a value "Nancy" must not turn into "0").
  for (const char *s : {"abc", "Nancy", "nan", "infinity", "0x1p200", ""}) EXPECT_EQ(CheckRange(s), 0) << s;
}

TEST(IsNotNumber, Table) {
  const char *numbers[] = {"1.5E3", "-2e-3", "12 ", "12", "+.5", " 7", "1e5", "3\t"};
  // An exponent needs digits before and after it, and "1.E3" fails because no digit follows the
  // point. The byte "\xe9" is negative where plain char is signed, which matters to any character
  // lookup.
  const char *texts[] = {"E5", "1.5E", "1-2x", ".", "1-2", "abc", "1,5", "inf", "nan", "0x10", "1.E3", "",
                         "-", "\xe9", "1.5e+"};
  for (const char *s : numbers) EXPECT_EQ(IsNotNumber(s), 0) << s;
  for (const char *s : texts) EXPECT_EQ(IsNotNumber(s), 1) << s;
}

TEST(IsMissingToken, Table) {
  EXPECT_EQ(IsMissingToken("*"), 1);
  EXPECT_EQ(IsMissingToken("."), 1);
  // Leading blanks are skipped and only the first token decides, so the "x" after the blank does
  // not matter. In "*x" and ".5" the sign is joined to more text and is no missing value.
  EXPECT_EQ(IsMissingToken("  * x"), 1);
  EXPECT_EQ(IsMissingToken("*x"), 0);
  EXPECT_EQ(IsMissingToken(".5"), 0);
  EXPECT_EQ(IsMissingToken(""), 0);
}

TEST(FormatCell, PrintsByColumnFormat) {
  InitColumnFormats(4);
  std::strcpy(ColumnFormat[0], "A8");
  ColumnWidth[0] = 8;
  std::strcpy(ColumnFormat[1], "F8.2");
  std::strcpy(ColumnFormat[2], "G14.6");
  std::strcpy(ColumnFormat[3], "X5");
  std::string out;
  EXPECT_EQ(FormatCell(0, "Oslo", out), 1);
  EXPECT_EQ(out, "Oslo    ");
  EXPECT_EQ(FormatCell(0, "Longer than eight", out), 1);
  // A text wider than its column is written whole; the width pads but does not cut.
  EXPECT_EQ(out, "Longer than eight");
  EXPECT_EQ(FormatCell(1, "-3.14159", out), 1);
  EXPECT_EQ(out, "   -3.14");
  EXPECT_EQ(FormatCell(2, "2500000", out), 1);
  // The exponent has three digits even where the C library prints two, which makes the field
  // exactly 14 wide: one blank, 8 characters for "2.500000" and 5 for "E+006".
  EXPECT_EQ(out, " 2.500000E+006");
  EXPECT_EQ(FormatCell(2, "-1e-300", out), 1);
  EXPECT_EQ(out, "-1.000000E-300");
  // Only the format letter is wrong here; the value "1" is a good number, so the -1 comes from the
  // "X".
  EXPECT_EQ(FormatCell(3, "1", out), -1);
}

TEST(FormatCell, FormatTextIsNeverAPrintFormat) {
  // Formats can come from a file: width and decimals are read as bounded
  // numbers and anything else in the text is ignored.
  InitColumnFormats(1);
  std::string out;
  std::strcpy(ColumnFormat[0], "F%n%s");
  // No digits follow the "F", so width and decimals act as 0 and 1.5 is rounded to "2".
  EXPECT_EQ(FormatCell(0, "1.5", out), 1);
  EXPECT_EQ(out, "2");
  std::strcpy(ColumnFormat[0], "F99999.999");
  EXPECT_EQ(FormatCell(0, "1.5", out), 1);
  // The huge width is held to 255 characters, which bounds the output whatever the format asks
  // for.
  EXPECT_EQ(out.size(), 255u);
  std::strcpy(ColumnFormat[0], "G5.1");
  // A width of 5 is only a minimum: one decimal and the three-digit exponent need 8 characters,
  // and all are kept.
  FormatNumber(123.0, ColumnFormat[0], out);
  EXPECT_EQ(out, "1.2E+002");
}

TEST(FormatCell, CLocaleWhateverTheProcessUses) {
  // A locale with a decimal comma: the system's, or one built for the test.
  vtest::TempDir dir;
  const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!set) {
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      // LOCPATH has to be set before the second setlocale call, which searches that folder for the
      // locale just built.
      setenv("LOCPATH", dir.path().c_str(), 1);
      set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
  }
  if (!set) GTEST_SKIP() << "no locale with a decimal comma (de_DE.UTF-8) available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // This proves that the decimal comma is active; without it the checks below could pass in a
  // plain C locale.
  ASSERT_STREQ(probe, "1,5");
  std::string out;
  FormatNumber(1.5, "F5.2", out);
  EXPECT_EQ(out, " 1.50");
  FormatNumber(2500000, "G14.6", out);
  EXPECT_EQ(out, " 2.500000E+006");
  EXPECT_DOUBLE_EQ(TextToNumber("2.25"), 2.25);
  EXPECT_EQ(IsNotNumber("2.25"), 0);
  InitColumnFormats(1);
  SetNumericFormat(-12.5, 0);
  EXPECT_STREQ(ColumnFormat[0], "F5.1");
  // Locale and environment belong to the whole process, so they are put back for the tests that
  // follow.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

TEST(TextHelpers, MissingFieldsAndBlanks) {
  InitColumnFormats(2);
  std::strcpy(ColumnFormat[0], "G14.6");
  ColumnWidth[0] = 7;
  ColumnDecimals[0] = 6;
  std::strcpy(ColumnFormat[1], "A3");
  ColumnWidth[1] = 3;
  std::string f;
  MakeMissingField(f, 0);
  // The star has half the field width before it, rounded down: 14 gives 7 blanks, and the A3
  // column below gives 1.
  EXPECT_EQ(f, "       *      ");
  MakeMissingField(f, 1);
  EXPECT_EQ(f, " * ");

  std::string t = "  New York City  ";
  // Only blanks between words are filled; those at either end stay for trimming.
  FillInnerBlanks(t, '_');
  EXPECT_EQ(t, "  New_York_City  ");
  TrimRight(t);
  EXPECT_EQ(t, "  New_York_City");
  EXPECT_EQ(IsBlankString("   "), 1);
  EXPECT_EQ(IsBlankString(""), 1);
  EXPECT_EQ(IsBlankString(" x"), 0);
  EXPECT_STREQ(FindAnyChar("abc*d", "*."), "*d");
  EXPECT_EQ(FindAnyChar("abc", "*."), nullptr);
}

TEST(GetDateTime, FixedForms) {
  std::tm tm = vtest::ExampleDate();
  SetClockForTest(&tm);
  std::string t, d;
  GetDateTime(&t, 1, &d, 1);
  EXPECT_EQ(t, "13:02:53");
  EXPECT_EQ(d, "04/08/91");
  GetDateTime(&t, 2, &d, 2);
  EXPECT_EQ(t, "130253");
  EXPECT_EQ(d, "08APR91");
  // A null pointer with form 0 leaves out that half of the stamp.
  GetDateTime(nullptr, 0, &d, 3);
  EXPECT_EQ(d, "19910408");
  // tm_year counts from 1900, so 103 is 2003 and must print as "03", not "103".
  tm.tm_year = 103;
  SetClockForTest(&tm);
  GetDateTime(nullptr, 0, &d, 1);
  EXPECT_EQ(d, "04/08/03");
  GetDateTime(nullptr, 0, &d, 2);
  EXPECT_EQ(d, "08APR03");
  // Null drops the fixed date, also for later tests. The time is then unpredictable, so only the
  // length of HH:MM:SS is checked.
  SetClockForTest(nullptr);
  GetDateTime(&t, 1, nullptr, 0);
  EXPECT_EQ(t.size(), 8u);
}

TEST(GetBaseName8, SplitsOnEitherSeparator) {
  EXPECT_EQ(GetBaseName8("c:\\data\\survey.por"), "survey");
  EXPECT_EQ(GetBaseName8("c:\\data\\verylongname.txt"), "verylong");
  EXPECT_EQ(GetBaseName8("/home/me/survey.xpt"), "survey");
  // The dot belongs to a folder, so it must not be taken for the start of an extension.
  EXPECT_EQ(GetBaseName8("./a.dir/name"), "name");
  EXPECT_EQ(GetBaseName8("plain"), "plain");
  // Only the last extension is removed.
  EXPECT_EQ(GetBaseName8("x.tar.gz"), "x.tar");
}
