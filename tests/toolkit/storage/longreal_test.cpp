#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tx26wd16.h"

namespace {
using Bytes = std::vector<unsigned char>;

Bytes ext(uint16_t sign_exp, uint64_t mantissa) {
  Bytes b(10);
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(mantissa >> (8 * i));
  b[8] = uint8_t(sign_exp);
  b[9] = uint8_t(sign_exp >> 8);
  return b;
}

uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

double to_double(const Bytes &b) {
  double d = -12345;
  EXPECT_EQ(W_LONGREALTODOUBLE(&d, b.data()), 1);
  return d;
}

Bytes to_ext(double d) {
  Bytes b(10, 0xEE);
  EXPECT_EQ(W_DOUBLETOLONGREAL(&d, b.data()), 1);
  return b;
}
}  // namespace

TEST(LongReal, KnownEncodings) {
  const uint64_t one = uint64_t(1) << 63;
  EXPECT_EQ(to_ext(1.0), ext(0x3FFF, one));
  EXPECT_EQ(to_ext(-0.0), ext(0x8000, 0));
  EXPECT_EQ(to_ext(-2.5), ext(0xC000, 0xA000000000000000));
  EXPECT_EQ(to_ext(HUGE_VAL), ext(0x7FFF, one));
  EXPECT_EQ(to_ext(-HUGE_VAL), ext(0xFFFF, one));
  // The smallest double denormal, 2^-1074, is a normal extended value.
  EXPECT_EQ(to_ext(std::numeric_limits<double>::denorm_min()), ext(0x3FFF - 1074, one));
  EXPECT_EQ(to_ext(DBL_MAX), ext(0x3FFF + 1023, 0xFFFFFFFFFFFFF800));
}

TEST(LongReal, RoundTripsAreExact) {
  const std::vector<double> values = {1.0,     -0.0,   0.0,      std::numeric_limits<double>::denorm_min(),
                                      -3e-310, DBL_MAX, -DBL_MAX, DBL_MIN,
                                      HUGE_VAL, -HUGE_VAL, 0.1,   -123456.789};
  for (double v : values) EXPECT_EQ(bits(to_double(to_ext(v))), bits(v)) << v;
  // NaN keeps its sign and payload, quiet or signalling.
  for (uint64_t nan : {0x7FF8000000000000ull, 0xFFF8000000000123ull, 0x7FF0000000000001ull}) {
    double d;
    std::memcpy(&d, &nan, sizeof d);
    EXPECT_EQ(bits(to_double(to_ext(d))), nan);
  }
}

TEST(LongReal, RoundsToNearestEven) {
  const uint64_t one = uint64_t(1) << 63;
  // 1 + half an ulp of a double: a tie, to the even 1.0; a bit more goes up.
  EXPECT_EQ(to_double(ext(0x3FFF, one | 0x400)), 1.0);
  EXPECT_EQ(to_double(ext(0x3FFF, one | 0x401)), std::nextafter(1.0, 2.0));
  EXPECT_EQ(to_double(ext(0x3FFF, one | 0xC00)), 1.0 + 2 * DBL_EPSILON);  // tie from odd goes up
  // All ones rounds up into the next power of two.
  EXPECT_EQ(to_double(ext(0x3FFF, ~uint64_t(0))), 2.0);
  // Past the largest double: infinity; the largest extended value too.
  EXPECT_EQ(to_double(ext(0x3FFF + 1023, ~uint64_t(0))), HUGE_VAL);
  EXPECT_EQ(to_double(ext(0xFFFE, ~uint64_t(0))), -HUGE_VAL);
  EXPECT_EQ(to_double(ext(0x7FFF, one)), HUGE_VAL);
  EXPECT_TRUE(std::isnan(to_double(ext(0x7FFF, one | 1))));  // payload below a double's
  // Down among the double denormals, and below half the smallest one.
  EXPECT_EQ(to_double(ext(0x3FFF - 1074, one)), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(to_double(ext(0x3FFF - 1075, one)), 0.0);                    // exactly half: even 0
  EXPECT_EQ(to_double(ext(0x3FFF - 1075, one | 1)), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(bits(to_double(ext(0x8001, one))), bits(-0.0));  // far too small, sign kept
  EXPECT_EQ(to_double(ext(0, 0)), 0.0);
  EXPECT_EQ(to_double(ext(0, 1)), 0.0);  // an extended denormal
}

#if defined(__x86_64__) || defined(__i386__)
// On x86 the hardware's own conversion serves as a reference for every
// valid encoding (integer bit set, or a zero or denormal exponent).
TEST(LongReal, MatchesTheHardwareOnRandomValues) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    uint64_t m = rng();
    uint16_t se = uint16_t(rng());
    unsigned e = se & 0x7FFF;
    if (i % 4 == 0) se = uint16_t((se & 0x8000) | (0x3FFF - 1100 + rng() % 2200));  // near the double range
    e = se & 0x7FFF;
    if (e != 0) m |= uint64_t(1) << 63;
    Bytes b = ext(se, m);
    long double x;
    std::memcpy(&x, b.data(), 10);
    double want = double(x);
    double got = to_double(b);
    if (std::isnan(want)) {
      ASSERT_TRUE(std::isnan(got));
    } else {
      ASSERT_EQ(bits(got), bits(want)) << std::hex << se << " " << m;
    }
  }
}
#endif
