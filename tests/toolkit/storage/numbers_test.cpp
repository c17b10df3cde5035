/*
 * Checks the number routines of the toolkit: reading integers and decimals from text, absolute
 * value, power and mantissa split, the numeric-text test and the print width of a double. Tables
 * pair a text or value with what must come back, and output variables often start at an impossible
 * value so that an untouched output shows up. Decimal reading is also compared with strtod on
 * generated texts, where ScanBareDecimal must agree with W_ATOF whenever it accepts a text. The
 * last test switches the numeric locale of the whole process, so it puts "C" back before it checks
 * its results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "toolkit/storage/portable.h"
#include "tx26wd16.h"

TEST(Numbers, AtoiAtol) {
  struct Case {
    const char *text;
    int32_t atoi, atol;
  };
  // W_ATOI keeps only the low 16 bits as a signed value: 70000 - 65536 = 4464 and 40000 - 65536 =
  // -25536. W_ATOL does the same at 32 bits, so 2147483648 turns into INT32_MIN, while its low 16
  // bits are 0. Reading ends at the first byte that is no digit, and a blank between sign and
  // digits gives 0.
  const std::vector<Case> cases = {
      {"70000", 4464, 70000},      {"40000", -25536, 40000}, {"  -12x", -12, -12},
      {"+7", 7, 7},                {"\t\n 42", 42, 42},      {"abc", 0, 0},
      {"", 0, 0},                  {"- 5", 0, 0},            {"2147483648", 0, INT32_MIN},
      {"-70000", -4464, -70000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(W_ATOI(c.text), c.atoi) << c.text;
    EXPECT_EQ(W_ATOL(c.text), c.atol) << c.text;
  }
  EXPECT_EQ(W_ATOI(nullptr), 0);
  EXPECT_EQ(W_ATOL(nullptr), 0);
}

// Decimal syntax only: the longest decimal number at the start, after
// blanks; hexadecimal, infinity and NaN texts read as nothing (0.0).
TEST(Numbers, AtofReadsDecimalsOnly) {
  struct Case {
    const char *text;
    double value;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5},        {"  -2.25e2xyz", -225.0}, {"+.5", 0.5},      {"7.", 7.0},
      {"1e", 1.0},         {"1e+", 1.0},             {"3E-2", 0.03},    {"0x1A", 0.0},
      {"inf", 0.0},        {"-infinity", 0.0},       {"nan", 0.0},      {"NAN(1)", 0.0},
      {".", 0.0},          {"-", 0.0},               {"", 0.0},         {"1,5", 1.0},
      {"0.1", 0.1},        {"1e-400", 0.0},          {"12 34", 12.0},   {"\v\f\r 9", 9.0},
      // Correctly rounded, denormals and halfway cases included.
      {"4.9e-324", 4.9e-324}, {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"9007199254740993", 9007199254740992.0}, {"0.30000000000000004", 0.1 + 0.2},
  };
  for (const Case &c : cases) {
    // Starting at -99.0 tells a stored 0.0 from a result that was never written, which matters
    // because texts without a number must store 0.0 and still return 1.
    double v = -99.0;
    EXPECT_EQ(W_ATOF(c.text, &v), 1) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double v = 0;
  // Overflow is no failure: the call returns 1 and stores an infinity with the sign of the text.
  EXPECT_EQ(W_ATOF("1e999", &v), 1);
  EXPECT_EQ(v, HUGE_VAL);
  EXPECT_EQ(W_ATOF("-1e999", &v), 1);
  EXPECT_EQ(v, -HUGE_VAL);
  EXPECT_EQ(W_ATOF("-0.0", &v), 1);
  // -0.0 compares equal to 0.0, so the sign bit needs its own check.
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
  // The digit 1 stands at decimal place 501, so the value is 1e-501 times 1e501, which is exactly
  // 1. Neither factor fits a double, so digits and exponent have to be combined before any
  // conversion.
  std::string many = "0." + std::string(500, '0') + "1e501";
  EXPECT_EQ(W_ATOF(many.c_str(), &v), 1);
  EXPECT_EQ(v, 1.0);
  // A missing text returns 0, but a missing result pointer is accepted and the call still returns
  // 1.
  EXPECT_EQ(W_ATOF(nullptr, &v), 0);
  EXPECT_EQ(W_ATOF("5", nullptr), 1);
}

// Plain decimals of every length around the fast path's limits (19
// digits, 2^53, 22 decimals) read as the C library reads them, by W_ATOF
// and by ScanBareDecimal where it takes them.
TEST(Numbers, AtofOfPlainDecimalsIsStrtods) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937_64 rnd(20261220);
  // Hand-picked neighbours of the limits: 2^53 and 2^53 + 1, of which the second has no exact
  // double, small values one decimal apart, and numbers of 19 and 20 digits.
  std::vector<std::string> texts = {"9007199254740992", "9007199254740993", "-9007199254740993.0",
                                    "0.0000000000000000000001", "0.00000000000000000000001", "1234567890123456789",
                                    "12345678901234567890", "  +0.1", "-0", "000000000000000000001.5"};
  for (int i = 0; i < 50000; ++i) {
    std::string t = rnd() % 4 == 0 ? "-" : "";
    // Up to 17 whole digits and up to 24 decimals, so the generated texts fall on both sides of
    // the limits.
    const int whole = int(rnd() % 18), fraction = int(rnd() % 25);
    for (int k = 0; k < whole; ++k) t += char('0' + rnd() % 10);
    if (fraction > 0 || whole == 0) t += '.';
    // With no whole digits the loop still adds one digit after the point, so a text such as "-.7"
    // can occur but never a bare "-" or ".".
    for (int k = 0; k < fraction || (whole == 0 && k == 0); ++k) t += char('0' + rnd() % 10);
    texts.push_back(t);
  }
  size_t bare = 0;
  for (const std::string &t : texts) {
    double v = -99.0;
    ASSERT_EQ(W_ATOF(t.c_str(), &v), 1) << t;
    // strtod obeys LC_NUMERIC, so the comparison holds only while the decimal sign of the process
    // is a point.
    const double want = std::strtod(t.c_str(), nullptr);
    ASSERT_TRUE(v == want && std::signbit(v) == std::signbit(want)) << t;
    size_t point = 0;
    if (ScanBareDecimal(t.data(), t.size(), &v, &point)) {
      ++bare;
      ASSERT_TRUE(v == want && std::signbit(v) == std::signbit(want)) << t;
      // The reported position is the index of the point, 3 for "-12.5", or the length of the text
      // when it has none; min turns npos into that length.
      ASSERT_EQ(point, std::min(t.find('.'), t.size())) << t;
    }
  }
  // Without this bound the comparison would also pass if ScanBareDecimal refused all the texts.
  EXPECT_GT(bare, texts.size() / 4);  // the ones of at most 19 digits
  // Only the bare form is taken: no blank, '+', exponent, second point or
  // other byte, and at least one digit.
  for (const char *t : {"+5", " 5", "5 ", "1e5", "", "-", ".", "-.", "1.2.3", "--1", "1,000", "5-", "0x1"}) {
    // Both outputs must keep these starting values, since a refused text may not change them.
    double v = -99.0;
    size_t point = 99;
    EXPECT_FALSE(ScanBareDecimal(t, std::strlen(t), &v, &point)) << t;
    EXPECT_TRUE(v == -99.0 && point == 99) << t;
  }
  for (const char *t : {"5.", "-.5", ".5", "007", "-0"}) {
    double v = 0;
    size_t point = 0;
    EXPECT_TRUE(ScanBareDecimal(t, std::strlen(t), &v, &point)) << t;
    EXPECT_TRUE(v == std::strtod(t, nullptr) && std::signbit(v) == (t[0] == '-')) << t;
  }
}

TEST(Numbers, IabsPowFrexp) {
  EXPECT_EQ(W_IABS(-5), 5);
  EXPECT_EQ(W_IABS(7), 7);
  double x = 2, y = 10, r = 0;
  EXPECT_EQ(W_POW(&x, &y, &r), 1);
  EXPECT_EQ(r, 1024.0);
  EXPECT_EQ(W_POW(nullptr, &x, &r), 1);  // a missing x is 0
  EXPECT_EQ(r, 0.0);
  // A missing y and a missing result are both accepted.
  EXPECT_EQ(W_POW(&x, nullptr, nullptr), 1);
  double m = -1;
  int16_t e = -1;
  x = 12.0;
  // 12 is 0.75 * 2^4, with the mantissa in the range from 0.5 up to but not including 1.
  EXPECT_EQ(W_FREXP(&x, &m, &e), 1);
  EXPECT_EQ(m, 0.75);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(W_FREXP(nullptr, &m, &e), 1);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(e, 0);
}

TEST(Numbers, StrIsNumeric) {
  struct Case {
    const char *text;
    int16_t result, sign, exponent, decimals;
  };
  // sign stays -1 unless set: the routine only ever sets it to 1.
  const std::vector<Case> cases = {
      {"-1.25E+3", 1, 1, 1, 3}, {"12a", 0, -1, 0, 0}, {"E5", 0, -1, 0, 0}, {"1.2.3", 1, -1, 0, 3},
      {"12", 1, -1, 0, 0},      {"1e5", 1, -1, 1, 0}, {"1E", 0, -1, 0, 0}, {"1-2+", 1, 1, 0, 0},
      {".", 1, -1, 0, 0},       {"1.5 ", 0, -1, 0, 1}, {"1Ex", 0, -1, 0, 0}, {"0.001", 1, -1, 0, 3},
  };
  for (const Case &c : cases) {
    // For a non-empty text the last three are overwritten even when the text is refused; only sign
    // may keep its -1.
    int16_t sign = -1, exponent = -1, reserved = -1, decimals = -1;
    EXPECT_EQ(W_STRISNUMERIC(c.text, &sign, &exponent, &reserved, &decimals), c.result) << c.text;
    EXPECT_EQ(sign, c.sign) << c.text;
    EXPECT_EQ(exponent, c.exponent) << c.text;
    EXPECT_EQ(reserved, 0) << c.text;
    EXPECT_EQ(decimals, c.decimals) << c.text;
  }
  int16_t sign = -1, exponent = -1, reserved = -1, decimals = -1;
  EXPECT_EQ(W_STRISNUMERIC("", &sign, &exponent, &reserved, &decimals), 0);
  EXPECT_EQ(exponent, -1);  // an empty text touches nothing
  EXPECT_EQ(decimals, -1);
  // 40000 decimals exceed what an int16_t holds, so the count stops at 32766.
  std::string many = "1." + std::string(40000, '5');
  EXPECT_EQ(W_STRISNUMERIC(many.c_str(), &sign, &exponent, &reserved, &decimals), 1);
  EXPECT_EQ(decimals, 0x7FFE);  // saturated, never wrapped
}

TEST(Numbers, DoubleFormatInfo) {
  struct Case {
    double value;
    uint16_t width_in, decimals_in, width, decimals;
  };
  // The width covers sign, digits and point: -12.5 takes 5, and 123456789.125 takes 9 + 1 + 3 =
  // 13. A decimals_in other than 0 fixes the decimals, so 3 with 2 decimals is "3.00" and 4 wide.
  // A given width survives only for the value 0, where 7 stays 7; for -12.5 the given 9 is
  // replaced by 5.
  const std::vector<Case> cases = {
      {12.5, 0, 0, 4, 1}, {3, 0, 2, 4, 2},     {0, 0, 3, 5, 3},   {100, 0, 0, 3, 0},
      {0.125, 0, 2, 4, 2}, {0, 7, 3, 7, 3},    {0, 0, 0, 1, 0},   {-12.5, 9, 0, 5, 1},
      {1.5, 0, 4, 6, 4},  {1e-10, 0, 0, 1, 0}, {123456789.125, 0, 0, 13, 3},
  };
  for (const Case &c : cases) {
    // Both variables are input and output, so each case works on copies of its table values.
    uint16_t width = c.width_in, decimals = c.decimals_in;
    EXPECT_EQ(W_GETDOUBLEFORMATINFO(&c.value, &width, &decimals), 1) << c.value;
    EXPECT_EQ(width, c.width) << c.value;
    EXPECT_EQ(decimals, c.decimals) << c.value;
  }
  double big = 1e300;
  uint16_t width = 0, decimals = 0;
  EXPECT_EQ(W_GETDOUBLEFORMATINFO(&big, &width, &decimals), 1);
  // 1e300 has 301 digits before the point.
  EXPECT_EQ(width, 301);
  EXPECT_EQ(decimals, 0);
}

namespace {
// A German LC_NUMERIC (decimal comma) for the whole process: the system's
// own when installed, else one compiled from the system's locale sources
// into a temporary folder. Empty when neither is possible.
std::string german_numeric_locale(testfiles::TempDir &dir) {
  // A successful setlocale leaves the locale active for the whole process, so the caller must set
  // it back.
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro"})
    if (std::setlocale(LC_NUMERIC, name)) return name;
  std::string cmd = "localedef -i de_DE -f UTF-8 -c '" + dir.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return "";
  // The C library looks for a folder named de_DE.UTF-8 below LOCPATH, which is why the compiled
  // locale has that name. The variable is needed only during the setlocale call.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const char *set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  unsetenv("LOCPATH");
  return set ? "de_DE.UTF-8" : "";
}
}  // namespace

TEST(Numbers, GermanNumericLocaleStillUsesPoint) {
  testfiles::TempDir dir;
  std::string name = german_numeric_locale(dir);
  // An empty name means that no setlocale call succeeded, so the locale is unchanged and needs no
  // reset.
  if (name.empty()) GTEST_SKIP() << "no German locale available (none installed, and localedef failed)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  double v = 0;
  W_ATOF("1.5", &v);
  double twelve = 12.5;
  uint16_t width = 0, decimals = 0;
  W_GETDOUBLEFORMATINFO(&twelve, &width, &decimals);
  char text[32];
  StrFormat(text, sizeof text, "%.2f", 2.5);
  double scanned = 0;
  int items = StrScan("3.75", "%lf", &scanned);
  // Results are only collected up to here, so the checks below and later tests run with the
  // decimal point again. Under the comma, plain C library calls would read "1.5" as 1 and print
  // 2.5 as "2,50".
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(decimals, 1);
  EXPECT_STREQ(text, "2.50");
  EXPECT_EQ(items, 1);
  EXPECT_EQ(scanned, 3.75);
}
