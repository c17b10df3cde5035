// Date-time serials, date and time parts, the text form of cells and
// display widths.
#include <gtest/gtest.h>

#include "tests/support/sheet_test.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/files/cellvalue.h"
#include "tx26wd16.h"

namespace {

// Proleptic Gregorian day count from 1970-01-01 (an independent reference).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// Day number (Julian day number - 1) of a Gregorian date.
int64_t GregorianSerial(int64_t y, int64_t m, int64_t d) { return DaysFromCivil(y, m, d) + 2440587; }
// Day number of a Julian-calendar date.
int64_t JulianSerial(int64_t y, int64_t m, int64_t d) {
  const int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083 - 1;
}

bool GregorianLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m, bool julian) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && (julian ? y % 4 == 0 : GregorianLeap(y))) return 29;
  return kDays[m - 1];
}

CELLREC Cell(int16_t type, double value, uint32_t flags, int16_t decimals = 0) {
  CELLREC c;
  std::memset(&c, 0, sizeof c);
  c.iType = type;
  c.dValue = value;
  c.iValue = type == CELL_SHORT ? int16_t(value) : 0;
  c.dwFlags = flags;
  c.iDecimals = decimals;
  return c;
}

std::string Text(const CELLREC &c, uint16_t size = 1024) {
  char buf[1100];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(TFILECELLGETASSTRING(TFILE_CELL(&c), buf, size), 1);
  return buf;
}

class CellValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TSYSINIT(0), 1); }
  void TearDown() override { TSYSEXIT(0); }
  static int16_t Error() { return sheettest::ErrorCode(); }
};

}  // namespace

TEST(DateSerial, FixedDays) {
  EXPECT_EQ(DateToSerial(30, 12, 1899), 2415018);
  EXPECT_EQ(DateToSerial(1, 1, 1900), 2415020);
  EXPECT_EQ(DateToSerial(1, 1, 2000), 2451544);
  EXPECT_EQ(DateToSerial(5, 10, 1582), 2299160);  // Julian 5 October = Gregorian 15 October
  EXPECT_EQ(DateToSerial(14, 9, 1752), GregorianSerial(1752, 9, 14));
}

// Every day from 1753 to 9999 comes back unchanged, and consecutive days
// have consecutive numbers that agree with an independent calendar.
TEST(DateSerial, RoundTripFrom1753To9999) {
  int64_t expected = GregorianSerial(1753, 1, 1);
  for (int y = 1753; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m, false); ++d, ++expected) {
        const int32_t n = DateToSerial(int16_t(d), int16_t(m), int16_t(y));
        ASSERT_EQ(n, expected) << y << "-" << m << "-" << d;
        int16_t dd, mm, yy;
        DateFromSerial(n, &dd, &mm, &yy);
        ASSERT_TRUE(dd == d && mm == m && yy == y) << y << "-" << m << "-" << d;
      }
}

// Dates from 5 October 1582 to 13 September 1752 are taken as Julian dates
// and come back as the Gregorian date of that day: 10 days later before
// 1 March 1700, 11 days later from then on.
TEST(DateSerial, JulianDatesBefore1752ComeBackLater) {
  bool started = false;
  for (int y = 1582; y <= 1752; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m, true); ++d) {
        const long key = y * 10000L + m * 100 + d;
        if (key < 15821005 || key > 17520913) continue;
        started = true;
        const int32_t n = DateToSerial(int16_t(d), int16_t(m), int16_t(y));
        ASSERT_EQ(n, JulianSerial(y, m, d)) << key;
        int16_t dd, mm, yy;
        DateFromSerial(n, &dd, &mm, &yy);
        // Julian 29 February 1700 counts as 1 March in the Gregorian reckoning.
        const int64_t later = DaysFromCivil(yy, mm, dd) - DaysFromCivil(y, m, d);
        ASSERT_EQ(later, key < 17000301 ? 10 : 11) << key;
        ASSERT_EQ(GregorianSerial(yy, mm, dd), n) << key;
      }
  EXPECT_TRUE(started);
  int16_t dd, mm, yy;
  DateFromSerial(DateToSerial(5, 10, 1582), &dd, &mm, &yy);
  EXPECT_EQ(dd * 10000 + mm * 100 + (yy - 1500), 151082);
}

TEST(DateSerial, EarlierDatesComeBackUnchanged) {
  const int16_t dates[][3] = {{4, 10, 1582}, {1, 1, 1000}, {29, 2, 1200}, {1, 3, 1}, {31, 12, 100}};
  for (const auto &t : dates) {
    int16_t d, m, y;
    DateFromSerial(DateToSerial(t[0], t[1], t[2]), &d, &m, &y);
    EXPECT_TRUE(d == t[0] && m == t[1] && y == t[2]) << t[2] << "-" << t[1] << "-" << t[0];
  }
}

TEST_F(CellValues, DateAndTimeOfTheCursorCell) {
  CELLREC c = Cell(CELL_DOUBLE, 0.5, 0);
  FILECTX *cell = TFILE_CELL(&c);
  ASSERT_EQ(TFILECELLSETDATE(cell, 1, 1, 2000), 1);
  EXPECT_EQ(c.dValue, 2451544.5);
  int16_t s = -1, mi = -1, h = -1;
  ASSERT_EQ(TFILECELLGETTIME(cell, &s, &mi, &h), 1);
  EXPECT_EQ(s * 10000 + mi * 100 + h, 12);

  c.dValue = 2451544.0;
  TFILECELLSETTIME(cell, 59, 59, 23);
  EXPECT_DOUBLE_EQ(c.dValue, 2451544.0 + 86399.0 / 86400.0);
  TFILECELLGETTIME(cell, &s, &mi, &h);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 235959);
  TFILECELLSETTIME(cell, 0, 0, 24);
  EXPECT_EQ(c.dValue, 2451544.0);

  int16_t d, m, y;
  TFILECELLSETDATE(cell, 2, 9, 1752);
  ASSERT_EQ(TFILECELLGETDATE(cell, &d, &m, &y), 1);
  EXPECT_EQ(y * 10000 + m * 100 + d, 17520913);
  // Nothing checks the date: 31 February is in March.
  TFILECELLSETDATE(cell, 31, 2, 2001);
  TFILECELLGETDATE(cell, &d, &m, &y);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20010303);

  EXPECT_EQ(TFILECELLSETDATE(nullptr, 1, 1, 2000), 0);
  EXPECT_EQ(Error(), 147);
  EXPECT_EQ(TFILECELLGETTIME(nullptr, &s, &mi, &h), 0);
}

TEST(TimeParts, RoundingAndSeconds) {
  int32_t secs;
  TimeFractionToSeconds(0.5 / 86400.0 + 1.0 / 86400.0, &secs);
  EXPECT_EQ(secs, 2);  // 1.5 s rounds up
  TimeFractionToSeconds(1.49 / 86400.0, &secs);
  EXPECT_EQ(secs, 1);
  int16_t s, m, h;
  TimeFromSeconds(3 * 3600 + 25 * 60 + 7, &s, &m, &h);
  EXPECT_EQ(h * 10000 + m * 100 + s, 32507);
  EXPECT_EQ(TimeToSeconds(7, 25, 3), 3 * 3600 + 25 * 60 + 7);
  // A time before midnight wraps into the day.
  double serial = 10.0;
  TimeSetSerial(&serial, -1, 0, 0);
  EXPECT_DOUBLE_EQ(serial, 10.0 + 86399.0 / 86400.0);
}

// Values that are not finite or beyond 32 bits give a defined date and
// time instead of an undefined integer conversion.
TEST(TimeParts, ValuesOutOfRangeAreSafe) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  for (double v : values) {
    int16_t a = 0, b = 0, c = 0;
    EXPECT_EQ(DateGetParts(&v, &a, &b, &c), 1);
    EXPECT_EQ(TimeGetParts(&v, &a, &b, &c), 1);
    double s = v;
    EXPECT_EQ(DateSetSerial(&s, 1, 1, 2000), 1);
    EXPECT_TRUE(std::isfinite(s));
  }
  EXPECT_EQ(DoubleToInt32(std::nan("")), 0);
  EXPECT_EQ(DoubleToInt32(1e300), INT32_MAX);
  EXPECT_EQ(DoubleToInt32(-1e300), INT32_MIN);
  EXPECT_EQ(DoubleToInt32(-2.9), -2);
}

TEST_F(CellValues, TextForms) {
  struct Case {
    int16_t type;
    double value;
    uint32_t flags;
    int16_t decimals;
    const char *text;
  } cases[] = {
      {CELL_DOUBLE, 2451544.75, 0x600, 0, "01/01/2000 18:00:00"},
      {CELL_DOUBLE, 2451544.75, 0x200, 0, "01/01/2000 18:00"},
      {CELL_DOUBLE, 2451544.75, 0x100, 0, "01/2000"},
      {CELL_DOUBLE, 2451544.75, 0x400, 0, "18:00:00"},
      {CELL_DOUBLE, 2451544.75, 0x40, 0, "01/01/2000"},
      {CELL_DOUBLE, 2451544.75, 0x80, 0, "01/01"},
      {CELL_DOUBLE, 2451544.75, 0x1C0, 0, "01/01/2000"},  // the full form wins
      {CELL_DOUBLE, 2451544.75, 0x180, 0, "01/01"},
      {CELL_DOUBLE, 1722951.0, 0x40, 0, "03/09/0005"},   // zeros before a short year (Julian)
      {CELL_DOUBLE, 6104303.0, 0x40, 0, "11/30/12000"},  // and none cut from a long one
      {CELL_DOUBLE, 1234567.891, 0x10, 2, "1,234,567.89"},
      {CELL_DOUBLE, 1234567.891, 0x4, 2, "$1,234,567.89"},
      {CELL_DOUBLE, 0.125, 0x8, 1, "12.5%"},
      {CELL_DOUBLE, 1999.999, 0x10, 2, "2,000.00"},
      {CELL_DOUBLE, 2.7, 0x10, 0, "2"},
      {CELL_DOUBLE, 123.0, 0x10, 0, "123"},
      {CELL_DOUBLE, -1234.5, 0x4, 2, "$-1,234.50"},
      {CELL_DOUBLE, 1.9, 0x10000, 0, "TRUE"},
      {CELL_DOUBLE, 2.0, 0x10000, 0, "FALSE"},
      {CELL_DOUBLE, 1234.5, 0x2, 2, "1.23E+03"},
      {CELL_DOUBLE, 1234.5, 0, 3, "1234.500"},
      {CELL_DOUBLE, 0.5, 0x8, 0, "50%"},
      {CELL_SHORT, 5, 0x10000, 0, "TRUE"},
      {CELL_SHORT, 0, 0x10000, 0, "FALSE"},
      {CELL_SHORT, -1234, 0x4, 2, "$-1,234"},
      {CELL_SHORT, 12345, 0x10, 0, "12,345"},
      {CELL_SHORT, -42, 0, 0, "-42"},
      {CELL_EMPTY, 7, 0, 0, ""},
      {CELL_NONE, 7, 0, 0, ""},
  };
  for (const Case &t : cases) EXPECT_EQ(Text(Cell(t.type, t.value, t.flags, t.decimals)), t.text) << t.text;
  CELLREC text = Cell(CELL_TEXT, 0, 0);
  std::strcpy(text.szText, "plain text");
  EXPECT_EQ(Text(text), "plain text");
  EXPECT_EQ(Text(text, 6), "plain");
}

// Amounts beyond 32 bits keep their digits; decimals that nobody checked
// are held to a sane range; values that are not numbers do no harm.
TEST_F(CellValues, NumberTextMends) {
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, 1e10, 0x4, 0)), "$10,000,000,000");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, -98765432109.25, 0x10, 2)), "-98,765,432,109.25");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, 1.5, 0, -3)), "2");
  const std::string wide = Text(Cell(CELL_DOUBLE, 1.5, 0, 32000));
  EXPECT_EQ(wide, "1.5" + std::string(kMaxDecimals - 1, '0'));
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, 1e308, 0x4, 32000)).size(), 1 + 309 + 102 + 1 + kMaxDecimals);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, nan, 0x10000, 0)), "FALSE");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, inf, 0x10, 2)), "inf");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, -inf, 0x4, 2)), "$-inf");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, nan, 0x10, 2)), "nan");
  EXPECT_EQ(Text(Cell(CELL_DOUBLE, 4294967297.0, 0x10000, 0)), "FALSE");
  char small[8];
  const double big = 123456789.0;
  ASSERT_EQ(NumFormatCurrency(&big, 2, small, sizeof small), 1);
  EXPECT_STREQ(small, "$123,45");
}

// Plain numbers print as printf's "%.*f" does, rounding halves and the
// values just beside them included: random values of every size and sign,
// with every decimal count the display uses.
TEST_F(CellValues, PlainNumberTextIsPrintfs) {
  std::mt19937_64 rnd(20261220);
  std::vector<double> values = {0.125, 2.5, 3.5, -0.5, 0.005, 1.005, 2.675, -0.004, -0.0, 0.0, 1e-7,
                                123456789.125, 17592186044415.5, 17592186044416.0, 9007199254740993.0};
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-1, 1)(rnd);
    const int exponent = std::uniform_int_distribution<int>(-8, 16)(rnd);
    double v = mantissa * std::pow(10.0, exponent);
    // Values on a short decimal grid, as files hold them, and their
    // neighbours one bit away.
    if (i % 3 == 0) v = std::round(v * 1000) / 1000;
    if (i % 5 == 0) v = std::nextafter(v, 0.0);
    values.push_back(v);
  }
  char want[512];
  for (const double v : values)
    for (int16_t d = 0; d <= 16; ++d) {
      std::snprintf(want, sizeof want, "%.*f", int(d), v);
      ASSERT_EQ(Text(Cell(CELL_DOUBLE, v, 0, d)), want) << v << " with " << d;
    }
}

TEST_F(CellValues, TextFormArguments) {
  char buf[8];
  EXPECT_EQ(TFILECELLGETASSTRING(nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(Error(), 147);
  TSYSCLEARERRORCODE();
  CELLREC c = Cell(CELL_SHORT, 1, 0);
  EXPECT_EQ(TFILECELLGETASSTRING(TFILE_CELL(&c), nullptr, 8), 0);
  EXPECT_EQ(Error(), 147);
}

TEST_F(CellValues, ComputeWidth) {
  CELLREC c = Cell(CELL_DOUBLE, 1234.5, 0x10);
  CellComputeWidth(&c);
  EXPECT_EQ(c.iType, CELL_DOUBLE);
  EXPECT_EQ(c.iWidth, 7);
  EXPECT_EQ(c.iDecimals, 1);

  c = Cell(CELL_DOUBLE, 42.0, 0);
  CellComputeWidth(&c);
  EXPECT_EQ(c.iType, CELL_SHORT);
  EXPECT_EQ(c.iValue, 42);
  EXPECT_EQ(c.iWidth, 2);
  EXPECT_EQ(c.iDecimals, 0);

  c = Cell(CELL_SHORT, 7, 0, 2);
  CellComputeWidth(&c);
  EXPECT_EQ(c.iType, CELL_DOUBLE);
  EXPECT_EQ(c.dValue, 7.0);
  EXPECT_EQ(c.iWidth, 4);

  c = Cell(CELL_DOUBLE, -3.25, 0x2);
  CellComputeWidth(&c);
  EXPECT_EQ(c.iWidth, 9);
  EXPECT_EQ(c.iDecimals, 2);

  c = Cell(CELL_DOUBLE, 0.12345, 0x8);  // percent: 5 decimals become 2, width shrinks
  CellComputeWidth(&c);
  EXPECT_EQ(c.iDecimals, 2);
  EXPECT_EQ(c.iWidth, 7 + 1 - 2);

  c = Cell(CELL_DOUBLE, 1234567.0, 0x4);
  CellComputeWidth(&c);
  EXPECT_EQ(c.iType, CELL_DOUBLE);  // currency stays a double
  EXPECT_EQ(c.iWidth, 8 + (8 - 0 - 1) / 3);

  // Values whose printed form has no decimals keep their value.
  for (double v : {3.999999999, 1e-10, -0.000000004}) {
    c = Cell(CELL_DOUBLE, v, 0);
    CellComputeWidth(&c);
    EXPECT_EQ(c.iType, CELL_DOUBLE) << v;
    EXPECT_EQ(c.dValue, v);
  }

  EXPECT_EQ(CellComputeWidth(nullptr), 0);
  EXPECT_EQ(Error(), 147);
}

TEST(CellConversions, DoubleToShortBounds) {
  struct Case {
    double value;
    uint32_t flags;
    int16_t decimals;
    bool becomes_short;
    int16_t short_value;
  } cases[] = {
      {32767.0, 0, 0, true, 32767},  {-32768.0, 0, 0, true, -32768}, {-7.0, 0, 0, true, -7},
      {-7.9, 0, 0, false, 0},  // a fraction stays a double: a short would lose it
      {32767.5, 0, 0, false, 0},     {-32768.5, 0, 0, false, 0},     {12.0, 0x2, 0, false, 0},
      {12.0, 0x4, 0, false, 0},      {12.0, 0, 1, false, 0},         {std::nan(""), 0, 0, false, 0},
  };
  for (const Case &t : cases) {
    CELLREC c = Cell(CELL_DOUBLE, t.value, t.flags, t.decimals);
    CellDoubleToShort(&c);
    EXPECT_EQ(c.iType == CELL_SHORT, t.becomes_short) << t.value;
    if (t.becomes_short) {
      EXPECT_EQ(c.iValue, t.short_value);
    }
  }
  CELLREC b = Cell(CELL_SHORT, 1, CELLF_BOOL, 2);
  CellShortToDouble(&b);
  EXPECT_EQ(b.iType, CELL_SHORT);
}

TEST(CellKinds, DateAndTimeMasks) {
  EXPECT_TRUE(CellIsDate(0x200) && CellIsTime(0x200));
  EXPECT_TRUE(CellIsDate(0x40) && !CellIsTime(0x40));
  EXPECT_TRUE(!CellIsDate(0x400) && CellIsTime(0x400) && CellIsDateTime(0x400));
  EXPECT_FALSE(CellIsDateTime(0x10));
}
