#include "toolkit/storage/portable.h"

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <string>

#include "toolkit/storage/platform.h"

int StrFormatV(char *buf, size_t size, const char *fmt, va_list ap) {
  plat::CLocaleScope c_locale;
  return std::vsnprintf(buf, size, fmt, ap);
}

int StrFormat(char *buf, size_t size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = StrFormatV(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

int StrScan(const char *str, const char *fmt, ...) {
  plat::CLocaleScope c_locale;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsscanf(str, fmt, ap);
  va_end(ap);
  return n;
}

int MsgBoxFormat(const char *fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  StrFormatV(text, sizeof text, fmt, ap);
  va_end(ap);
  plat::message_box("OUTPUT", text);
  return 1;
}

namespace {
bool is_c_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The value of a plain decimal whose digits (count of them, decimals after
// the point; the first 19 gathered) are known, when it is exact to work
// out: at most 19 digits, gathered at most 2^53, at most 22 decimals; both
// numbers of the division are then exact doubles, and the one division
// rounds to the nearest double.
bool PlainValue(uint64_t gathered, int count, int decimals, bool negative, double *value) {
  if (count == 0 || count > 19 || decimals >= int(std::size(kPowersOfTen)) || gathered > (uint64_t(1) << 53))
    return false;
  // A whole number needs no division (by 1), which would be waited for.
  const double v = decimals == 0 ? double(gathered) : double(gathered) / kPowersOfTen[decimals];
  *value = negative ? -v : v;
  return true;
}
}  // namespace

bool ScanPlainDecimal(const char *p, const char *end, double *value) {
  while (p < end && is_c_blank(*p)) ++p;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  for (; p < end && is_digit(*p) && count < 20; ++p, ++count) digits = digits * 10 + uint64_t(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && is_digit(*p) && count < 20; ++p, ++count, ++decimals)
      digits = digits * 10 + uint64_t(*p - '0');
  if (p < end && (*p == 'e' || *p == 'E')) return false;
  return PlainValue(digits, count, decimals, negative, value);
}

bool ScanBareDecimal(const char *p, size_t n, double *value, size_t *point) {
  const bool negative = n > 0 && p[0] == '-';
  size_t i = negative;
  // Past 19 digits PlainValue refuses the number, so a wrap does no harm.
  uint64_t digits = 0;
  unsigned d;
  for (; i < n && (d = unsigned(static_cast<unsigned char>(p[i])) - '0') < 10; ++i) digits = digits * 10 + d;
  size_t at = n, count = i - negative;
  if (i < n && p[i] == '.') {
    at = i++;
    const size_t from = i;
    for (; i < n && (d = unsigned(static_cast<unsigned char>(p[i])) - '0') < 10; ++i) digits = digits * 10 + d;
    count += i - from;
  }
  if (i != n || count > 19) return false;
  const int decimals = at == n ? 0 : int(n - at - 1);
  if (!PlainValue(digits, int(count), decimals, negative, value)) return false;
  *point = at;
  return true;
}

const char *ScanDecimal(const char *str, double *value) {
  const char *p = str;
  while (is_c_blank(*p)) ++p;
  const char *start = p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // The digits are gathered as they are passed (the first 19 of them),
  // for the fast path of ScanPlainDecimal without a second look.
  uint64_t gathered = 0;
  int digits = 0, decimals = 0;
  for (; is_digit(*p); ++p, ++digits)
    if (digits < 19) gathered = gathered * 10 + uint64_t(*p - '0');
  if (*p == '.') {
    for (++p; is_digit(*p); ++p, ++digits, ++decimals)
      if (digits < 19) gathered = gathered * 10 + uint64_t(*p - '0');
  }
  if (digits == 0) return nullptr;
  bool exponent = false;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q;
      p = q;
      exponent = true;
    }
  }
  // The conversion sees only the text checked above, so it cannot take
  // another syntax. Most numbers are plain decimals of few digits, read as
  // ScanPlainDecimal reads them; from_chars rounds correctly and needs no
  // locale; it takes no '+', and leaves out-of-range values (overflow,
  // underflow) to strtod, which gives HUGE_VAL, a denormal or 0 as C does.
  if (!exponent && PlainValue(gathered, digits, decimals, negative, value)) return p;
  const char *first = *start == '+' ? start + 1 : start;
  const auto made = std::from_chars(first, p, *value, std::chars_format::general);
  if (made.ec == std::errc() && made.ptr == p) return p;
  size_t len = size_t(p - start);
  char small[64];
  std::string large;
  const char *text = small;
  if (len < sizeof small) {
    std::memcpy(small, start, len);
    small[len] = '\0';
  } else {
    large.assign(start, len);
    text = large.c_str();
  }
  plat::CLocaleScope c_locale;
  *value = std::strtod(text, nullptr);
  return p;
}
