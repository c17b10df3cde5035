#include "toolkit/storage/portable.h"

#include <charconv>
#include <cstdio>
#include <cstring>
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
}  // namespace

const char *ScanDecimal(const char *str, double *value) {
  const char *p = str;
  while (is_c_blank(*p)) ++p;
  const char *start = p;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  while (is_digit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return nullptr;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q;
      p = q;
    }
  }
  // The conversion sees only the text checked above, so it cannot take
  // another syntax. from_chars rounds correctly and needs no locale; it
  // takes no '+', and leaves out-of-range values (overflow, underflow) to
  // strtod, which gives HUGE_VAL, a denormal or 0 as C does.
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
