// The portable number routines: number text in the C locale, powers,
// mantissa and exponent, and the test and display width of number text.
#include <charconv>
#include <cmath>
#include <cstring>

#include "toolkit/storage/portable.h"
#include "tx26/core.h"

namespace {
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
unsigned char upper_az(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Blanks, a sign and decimal digits, up to the first other character;
// the value wraps around in 32 bits as the interface's long does.
int32_t decimal_value(const char *str) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(str);
  while (is_blank(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint32_t v = 0;
  while (is_digit(*p)) v = v * 10u + uint32_t(*p++ - '0');
  return int32_t(negative ? 0u - v : v);
}
}  // namespace

extern "C" {

TX26_API int16_t W_ATOF(const char *str, double *value) {
  if (!str) return 0;
  double v = 0.0;
  ScanDecimal(str, &v);
  if (value) *value = v;
  return 1;
}

// The 16-bit value, sign-extended to a long ('70000' gives 4464).
TX26_API int32_t W_ATOI(const char *str) {
  if (!str) return 0;
  return int16_t(uint16_t(uint32_t(decimal_value(str)) & 0xFFFFu));
}

TX26_API int32_t W_ATOL(const char *str) {
  if (!str) return 0;
  return decimal_value(str);
}

TX26_API int16_t W_IABS(int16_t value) { return int16_t(value < 0 ? -int32_t(value) : value); }

TX26_API int16_t W_POW(const double *x, const double *y, double *result) {
  double vx = x ? *x : 0.0, vy = y ? *y : 0.0;
  if (result) *result = std::pow(vx, vy);
  return 1;
}

TX26_API int16_t W_FREXP(const double *x, double *mantissa, int16_t *exponent) {
  double v = x ? *x : 0.0;
  if (mantissa) {
    int e = 0;
    *mantissa = std::frexp(v, &e);
    if (exponent) *exponent = int16_t(e);
  }
  return 1;
}

TX26_API int16_t W_STRISNUMERIC(const char *str, int16_t *sign, int16_t *exponent, int16_t *reserved,
                                int16_t *decimals) {
  if (!str || !*str) return 0;
  int16_t unused_sign, unused_exponent, unused_reserved;
  if (!sign) sign = &unused_sign;
  if (!exponent) exponent = &unused_exponent;
  if (!reserved) reserved = &unused_reserved;
  *exponent = 0;
  *reserved = 0;
  // Counted wide and stored saturated, so a very long text cannot wrap it.
  int32_t dec = 0;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(str);
  size_t i = 0;
  for (; s[i]; ++i) {
    unsigned char c = upper_az(s[i]);
    if (is_digit(c)) {
      if (dec > 0) ++dec;
    } else if (c == '.') {
      ++dec;
    } else if (c == '+' || c == '-') {
      *sign = 1;
    } else if (c == 'E') {
      unsigned char next = upper_az(s[i + 1]);
      if (i == 0 || !is_digit(s[i - 1]) || !(is_digit(next) || next == '+' || next == '-')) break;
      *exponent = 1;
    } else {
      break;
    }
    if (dec > 0x7FFF) dec = 0x7FFF;
  }
  if (dec > 0) --dec;
  if (decimals) *decimals = int16_t(dec);
  return s[i] == '\0' ? 1 : 0;
}

TX26_API int16_t W_GETDOUBLEFORMATINFO(const double *value, uint16_t *width, uint16_t *decimals) {
  uint16_t unused_width = 0, unused_decimals = 0;
  if (!width) width = &unused_width;
  if (!decimals) decimals = &unused_decimals;
  double v = value ? *value : 0.0;
  // The fixed-point text with 8 decimals (what "%19.8f" prints, without its
  // padding), made without printf: every number cell of an import comes
  // here. Room for the widest such text of a double (309 digits and 8
  // decimals).
  char text[400];
  const auto made = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 8);
  // Trailing zeros, then a bare point, go; the lengths are kept as we go
  // rather than measured again.
  size_t len = size_t(made.ptr - text);
  while (len > 0 && text[len - 1] == '0') --len;
  if (len == 0) return 1;
  if (text[len - 1] == '.') --len;
  if (v == 0.0) {
    if (*width == 0) *width = uint16_t(*decimals > 0 ? *decimals + 2 : 1);
    return 1;
  }
  const char *point = static_cast<const char *>(std::memchr(text, '.', len));
  size_t d = point ? len - size_t(point + 1 - text) : 0;
  if (*decimals > 0 && point && d > *decimals) {
    d = *decimals;
    len = size_t(point + 1 - text) + d;
  }
  *width = uint16_t(len);
  if (point) {
    if (*decimals == 0)
      *decimals = uint16_t(d);
    else if (*decimals > d)
      *width = uint16_t(*width + (*decimals - d));
  } else if (*decimals > 0) {
    *width = uint16_t(*width + *decimals + 1);
  }
  return 1;
}

}  // extern "C"
