// Number, date and time text parsers and quote stripping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "toolkit/files/cellvalue.h"

// Checks the text parsers on fixed examples, then on overlong and random text. The parsers write
// their number through a pointer and return 1 when the text has the shape they look for, which
// does not mean that every part of it could be read. Dates are whole day numbers and times
// fractions of a day, so a date and a time join by addition.
TEST(ParseDate, MonthDayYearAndMonthYear) {
  double s = -1;
  ASSERT_EQ(ParseDate(&s, "12/25/95"), 1);
  EXPECT_EQ(s, DateToSerial(25, 12, 1995));
  ASSERT_EQ(ParseDate(&s, "12/95"), 1);
  // Without a day the day counts as 0, so 12/95 is the day before 1 December 1995.
  EXPECT_EQ(s, DateToSerial(30, 11, 1995));
  ASSERT_EQ(ParseDate(&s, " 1/ 2/2000"), 1);
  EXPECT_EQ(s, 2451545.0);
  // A refused text also overwrites the serial of the call before with 0.
  EXPECT_EQ(ParseDate(&s, "1995-12-25"), 0);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(ParseDate(&s, "1/2/3/4"), 0);
  // What cannot be read stays 0: year 0 becomes 1900.
  ASSERT_EQ(ParseDate(&s, "12/xx/"), 1);
  EXPECT_EQ(s, DateToSerial(0, 12, 1900));
}

TEST(ParseTime, HoursMinutesSeconds) {
  double s = -1;
  ASSERT_EQ(ParseTime(&s, "18:30"), 1);
  EXPECT_NEAR(s, 0.7708333333, 1e-9);
  ASSERT_EQ(ParseTime(&s, "6:05:07"), 1);
  EXPECT_DOUBLE_EQ(s, (6 * 3600 + 5 * 60 + 7) / 86400.0);
  EXPECT_EQ(ParseTime(&s, "1830"), 0);
  EXPECT_EQ(s, 0.0);
}

TEST(ParseDateTime, DateAndTimeWords) {
  double s = -1;
  ASSERT_EQ(ParseDateTime(&s, "1/2/2000 12:00"), 1);
  // 2 January 2000 is day 2451545, and noon adds half a day.
  EXPECT_EQ(s, 2451545.5);
  EXPECT_EQ(ParseDateTime(&s, "1/2/2000"), 0);
  EXPECT_EQ(s, 0.0);
  // A word that does not parse gives 0 for its part; the result is still 1.
  ASSERT_EQ(ParseDateTime(&s, "noon 12:00"), 1);
  EXPECT_EQ(s, 0.5);
}

TEST(NumParse, StripsMarksThenReads) {
  // Writable arrays, because the marks are stripped in place: "$1,234.50" is left as "1234.50".
  char currency[] = "$1,234.50", grouped[] = "-1,234,567", percent[] = "12.5%";
  double v = 0;
  ASSERT_EQ(NumParseCurrency(&v, currency), 1);
  EXPECT_EQ(v, 1234.5);
  EXPECT_STREQ(currency, "1234.50");
  ASSERT_EQ(NumParseGrouped(&v, grouped), 1);
  EXPECT_EQ(v, -1234567.0);
  ASSERT_EQ(NumParsePercent(&v, percent), 1);
  EXPECT_EQ(v, 12.5);
  ASSERT_EQ(NumParsePlain(&v, "  2.5e3"), 1);
  EXPECT_EQ(v, 2500.0);
  // A value other than 0 shows that unreadable text really stores 0.
  v = 9;
  ASSERT_EQ(NumParsePlain(&v, "abc"), 1);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(NumParsePlain(&v, nullptr), 0);
}

TEST(StrUnquote, QuotesAtBothEnds) {
  // The opening quote decides: without one a closing quote stays, and doubled quotes inside are
  // kept as they are.
  struct Case {
    const char *in, *out;
  } cases[] = {{"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc\""}, {"\"", ""}, {"", ""},
               {"\"a\"\"b\"", "a\"\"b"}};
  char buf[16];
  for (const Case &t : cases) {
    ASSERT_EQ(StrUnquote(buf, t.in, sizeof buf), 1);
    EXPECT_STREQ(buf, t.out) << t.in;
  }
  // Size 4 leaves room for three characters and the terminator.
  ASSERT_EQ(StrUnquote(buf, "\"abcdef\"", 4), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(StrUnquote(nullptr, "x", 4), 0);
}

// Outside text of any shape: long fields, huge numbers, stray separators.
TEST(Parsers, ArbitraryTextIsSafe) {
  double s;
  EXPECT_EQ(ParseDate(&s, "99999999999999999999/99999999999/-99999999999"), 1);
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_EQ(ParseTime(&s, "99999999999:99999999999:99999999999"), 1);
  EXPECT_TRUE(std::isfinite(s));
  const std::string long_word(200, '1');
  EXPECT_EQ(ParseDateTime(&s, (long_word + "/1/1 " + long_word + ":1").c_str()), 1);
  // The fixed seed repeats the same texts in each run.
  std::mt19937 rng(5);
  const char alphabet[] = "0123456789/:$,%.- \t\"eE+x";
  for (int i = 0; i < 20000; ++i) {
    std::string t(rng() % 48, ' ');
    for (char &ch : t) ch = alphabet[rng() % (sizeof alphabet - 1)];
    // Stripping edits its text, so it gets a copy.
    std::string m = t;
    ParseDate(&s, t.c_str());
    ParseTime(&s, t.c_str());
    ParseDateTime(&s, t.c_str());
    NumParseCurrency(&s, m.data());
    char out[8];
    StrUnquote(out, t.c_str(), sizeof out);
  }
}
