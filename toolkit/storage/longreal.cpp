// IEEE 80-bit extended reals (10 bytes, little-endian: a 64-bit
// significand with an explicit integer bit, then sign and a 15-bit exponent
// biased by 16383) to and from doubles, by their bits alone, so that the
// result is the same on every machine, whatever its long double is.
#include <cstring>

#include "tx26/core.h"

namespace {
constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;
constexpr uint64_t kDblFracMask = (uint64_t(1) << 52) - 1;
constexpr uint64_t kDblQuiet = uint64_t(1) << 51;
constexpr uint64_t kDblInf = uint64_t(0x7FF) << 52;

uint64_t double_bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

double bits_double(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// m / 2^shift rounded to nearest, ties to even (shift 1 to 127).
uint64_t shift_round(uint64_t m, int shift) {
  if (shift >= 65) return 0;  // below half of the last place
  unsigned __int128 wide = m;
  uint64_t q = uint64_t(wide >> shift);
  unsigned __int128 rest = wide & ((((unsigned __int128)1) << shift) - 1);
  unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
  if (rest > half || (rest == half && (q & 1))) ++q;
  return q;
}
}  // namespace

extern "C" {

TX26_API int16_t W_LONGREALTODOUBLE(double *out, const void *longreal10) {
  if (!longreal10) return 0;
  const unsigned char *b = static_cast<const unsigned char *>(longreal10);
  uint64_t m = 0;
  for (int i = 7; i >= 0; --i) m = (m << 8) | b[i];
  unsigned se = unsigned(b[8]) | (unsigned(b[9]) << 8);
  uint64_t sign = uint64_t(se >> 15) << 63;
  int e = int(se & 0x7FFF);
  uint64_t bits;
  if (e == 0x7FFF) {
    uint64_t frac = m & ~(uint64_t(1) << 63);
    if (frac == 0) {
      bits = sign | kDblInf;
    } else {
      // The payload's top bits; a NaN whose kept bits are all 0 stays a
      // NaN by its quiet bit.
      uint64_t payload = (frac >> 11) & kDblFracMask;
      if (payload == 0) payload = kDblQuiet;
      bits = sign | kDblInf | payload;
    }
  } else if (m == 0) {
    bits = sign;
  } else {
    // The value is m * 2^(e - bias - 63); exponent 0 counts as 1 (denormals),
    // and a significand without its integer bit is taken by its value.
    int exp2 = (e == 0 ? 1 : e) - kExtBias - 63;
    int lz = __builtin_clzll(m);
    m <<= lz;
    exp2 -= lz;
    int unbiased = exp2 + 63;  // m is 1.f * 2^unbiased now
    if (unbiased >= 1 - kDblBias) {
      uint64_t q = shift_round(m, 11);  // 53 bits, rounded
      if (q >> 53) {
        q >>= 1;
        ++unbiased;
      }
      if (unbiased > kDblBias)
        bits = sign | kDblInf;
      else
        bits = sign | (uint64_t(unbiased + kDblBias) << 52) | (q & kDblFracMask);
    } else {
      // A double denormal counts units of 2^-1074; rounding up may reach the
      // smallest normal, whose bits follow on by themselves.
      int shift = -(exp2 + 1074);
      bits = sign | shift_round(m, shift);
    }
  }
  if (out) *out = bits_double(bits);
  return 1;
}

TX26_API int16_t W_DOUBLETOLONGREAL(const double *in, void *longreal10) {
  if (!longreal10) return 0;
  uint64_t u = double_bits(in ? *in : 0.0);
  unsigned sign = unsigned(u >> 63);
  int e = int((u >> 52) & 0x7FF);
  uint64_t frac = u & kDblFracMask;
  uint64_t m;
  int ext;
  if (e == 0x7FF) {
    ext = 0x7FFF;
    m = (uint64_t(1) << 63) | (frac << 11);
  } else if (e == 0) {
    if (frac == 0) {
      ext = 0;
      m = 0;
    } else {
      int lz = __builtin_clzll(frac);
      m = frac << lz;
      ext = 63 - 1074 - lz + kExtBias;
    }
  } else {
    ext = e - kDblBias + kExtBias;
    m = (uint64_t(1) << 63) | (frac << 11);
  }
  unsigned char *b = static_cast<unsigned char *>(longreal10);
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(m >> (8 * i));
  unsigned se = (sign << 15) | unsigned(ext);
  b[8] = uint8_t(se);
  b[9] = uint8_t(se >> 8);
  return 1;
}

}  // extern "C"
