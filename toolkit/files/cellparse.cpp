// Parsers of number, date and time text, and quote stripping. They keep
// no state and report nothing: a text that does not parse gives 0.
#include <cmath>
#include <cstring>

#include "toolkit/files/cellvalue.h"
#include "tx26/core.h"

namespace {

// Dates and times are read from a copy of at most this many characters.
constexpr size_t kFieldChars = 31;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads up to count blank-separated decimal integers as "%d %d ..." would,
// stopping at the first that cannot be read (those stay 0). Values beyond
// a short are held at its limits. Returns how many were read.
int ReadInts(const char *s, int16_t *out, int count) {
  int got = 0;
  for (; got < count; ++got) {
    while (IsSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') break;
    int32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
      if (v < 100000) v = v * 10 + (*s - '0');
    if (negative) v = -v;
    out[got] = int16_t(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
  }
  return got;
}

// Copies at most kFieldChars characters of text and turns every sep into
// a blank; returns how many there were.
int SplitCopy(const char *text, char sep, char (&copy)[kFieldChars + 1]) {
  W_STRMEMCPY(copy, text, sizeof copy);
  int n = 0;
  for (char *p = copy; *p; ++p)
    if (*p == sep) {
      *p = ' ';
      ++n;
    }
  return n;
}

// The next blank-separated word of *s, cut to kFieldChars characters.
bool NextWord(const char *&s, char (&word)[kFieldChars + 1]) {
  while (IsSpace(*s)) ++s;
  if (!*s) return false;
  size_t n = 0;
  for (; *s && !IsSpace(*s); ++s)
    if (n < kFieldChars) word[n++] = *s;
  word[n] = '\0';
  return true;
}

int16_t StripThenRead(double *value, char *text, const char *set) {
  if (!value || !text) return 0;
  W_STRCHRSTRIP(text, set);
  W_ATOF(text, value);
  return 1;
}

}  // namespace

int16_t NumParseCurrency(double *value, char *text) { return StripThenRead(value, text, "$,"); }
int16_t NumParseGrouped(double *value, char *text) { return StripThenRead(value, text, ","); }
int16_t NumParsePercent(double *value, char *text) { return StripThenRead(value, text, "%"); }

int16_t NumParsePlain(double *value, const char *text) {
  if (!value || !text) return 0;
  W_ATOF(text, value);
  return 1;
}

int16_t ParseDate(double *serial, const char *text) {
  if (!serial) return 0;
  *serial = 0.0;
  if (!text) return 0;
  char copy[kFieldChars + 1];
  int16_t v[3] = {0, 0, 0};
  int16_t day = 0, month, year;
  switch (SplitCopy(text, '/', copy)) {
    case 2:
      ReadInts(copy, v, 3);
      month = v[0];
      day = v[1];
      year = v[2];
      break;
    case 1:
      ReadInts(copy, v, 2);
      month = v[0];
      year = v[1];
      break;
    default:
      return 0;
  }
  if (year < 100) year = int16_t(year + 1900);
  return DateSetSerial(serial, day, month, year);
}

int16_t ParseTime(double *serial, const char *text) {
  if (!serial) return 0;
  *serial = 0.0;
  if (!text) return 0;
  char copy[kFieldChars + 1];
  int16_t v[3] = {0, 0, 0};
  switch (SplitCopy(text, ':', copy)) {
    case 2:
      ReadInts(copy, v, 3);
      break;
    case 1:
      ReadInts(copy, v, 2);
      break;
    default:
      return 0;
  }
  return TimeSetSerial(serial, v[2], v[1], v[0]);
}

int16_t ParseDateTime(double *serial, const char *text) {
  if (!serial) return 0;
  *serial = 0.0;
  if (!text) return 0;
  char date[kFieldChars + 1], time[kFieldChars + 1];
  const char *s = text;
  if (!NextWord(s, date) || !NextWord(s, time)) return 0;
  double d, t;
  ParseDate(&d, date);
  ParseTime(&t, time);
  *serial = std::trunc(d) + (t - std::trunc(t));
  return 1;
}

int16_t StrUnquote(char *dest, const char *src, uint16_t size) {
  if (!dest || !size) return 0;
  if (!src) src = "";
  const bool quoted = src[0] == '"';
  W_STRMEMCPY(dest, quoted ? src + 1 : src, size);
  if (quoted) {
    size_t n = std::strlen(dest);
    if (n > 0 && dest[n - 1] == '"') dest[n - 1] = '\0';
  }
  return 1;
}
