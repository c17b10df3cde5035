#include "toolkit/storage/portable.h"

#include <cstdio>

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
