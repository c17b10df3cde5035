/*
 * Measures the columns of a data set and prints their cells. InitColumnFormats has to run first;
 * SetAlphaFormat and SetNumericFormat then widen the shared tables ColumnFormat, ColumnWidth and
 * ColumnDecimals value by value. FormatCell, TotalWidth and MakeMissingField read those tables, so
 * their results are final only once the scan is over. Numbers are read through ParseDecimal and
 * printed through PrintDouble, which keeps the decimal point independent of the process locale.
 * The tables are process-wide, so a new scan overwrites the last one.
 */
#include "converter/columns.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantimex {

char ColumnFormat[MAXVAR][16];
// In an F column this counts the characters before the point, sign included, while the number in
// the format text is the whole field: -12.5 gives width 3 and decimals 1, but the text "F5.1".
uint8_t ColumnWidth[MAXVAR];
uint8_t ColumnDecimals[MAXVAR];

namespace {

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Runs vsnprintf in the C locale, whatever locale the process uses.
void VFormat(std::string &out, bool append, const char *fmt, va_list ap) {
  // uselocale switches the calling thread only. The old locale must be put back before returning,
  // or the caller would carry on in the C locale.
  locale_t old = uselocale(CLocale());
  char small[256];
  va_list ap2;
  // The first vsnprintf uses up ap, so the second print of a long result needs its own copy.
  va_copy(ap2, ap);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  // A result of 256 or more characters is printed a second time after this clear, so no argument
  // may point into out.
  if (!append) out.clear();
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
  } else if (n > 0) {
    size_t at = out.size();
    // The extra character is room for the terminating zero that vsnprintf writes; the resize after
    // it takes it off again.
    out.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&out[at], static_cast<size_t>(n) + 1, fmt, ap2);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(ap2);
  uselocale(old);
}

// Fixed point or exponent form as printf's "%.*f" / "%.*E" print it in the
// C locale (std::to_chars gives the same digits, without a locale).
void PrintDouble(std::string &out, double value, int decimals, bool exponent) {
  char buf[400];
  auto fmt = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt, decimals);
  if (res.ec != std::errc()) {
    // Longer than the buffer: only huge fixed-point values.
    CFormat(out, exponent ? "%.*E" : "%.*f", decimals, value);
    return;
  }
  out.assign(buf, res.ptr);
  if (exponent)
    for (char &c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // E, and INF, NAN as %E prints them
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Width and decimals of a format text such as "F8.2", bounded.
void ParseFormatNumbers(const char *format, int *width, int *decimals) {
  const char *p = format + (format[0] ? 1 : 0);
  long w = 0, d = 0;
  while (IsDigit(static_cast<unsigned char>(*p))) {
    // Further digits are passed over but no longer added, so a long run cannot overflow: the value
    // stops at 9999 at most and is then cut to 255 (40 for decimals).
    if (w < 1000) w = w * 10 + (*p - '0');
    ++p;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(static_cast<unsigned char>(*p))) {
      if (d < 1000) d = d * 10 + (*p - '0');
      ++p;
    }
  }
  *width = static_cast<int>(std::min(w, 255L));
  *decimals = static_cast<int>(std::min(d, 40L));
}

void SetFormatText(int column, const std::string &text) {
  // Text beyond 15 characters is cut to leave room for the terminator.
  size_t n = std::min(text.size(), sizeof ColumnFormat[column] - 1);
  std::memcpy(ColumnFormat[column], text.data(), n);
  ColumnFormat[column][n] = '\0';
}

// Text columns that so far hold only texts beginning with "*" (such as
// "*abc"): a number still makes them numeric columns, as if the texts had
// not been seen.
bool g_star_texts_only[MAXVAR];

bool g_clock_fixed = false;
std::tm g_clock;

std::tm Now() {
  // A clock fixed by SetClockForTest comes before the environment variable, and that before the
  // system time.
  if (g_clock_fixed) return g_clock;
  time_t t = time(nullptr);
  if (const char *epoch = getenv("SOURCE_DATE_EPOCH")) {
    char *end = nullptr;
    long long v = strtoll(epoch, &end, 10);
    // The variable counts only when the whole text is a number; an empty value or "12x" leaves the
    // system time in place.
    if (end != epoch && *end == '\0') t = static_cast<time_t>(v);
  }
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

void CFormat(std::string &out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VFormat(out, false, fmt, ap);
  va_end(ap);
}

void CFormatAppend(std::string &out, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VFormat(out, true, fmt, ap);
  va_end(ap);
}

void SetMessage(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  VFormat(MessageBuffer, false, fmt, ap);
  va_end(ap);
}

void InitColumnFormats(int count) {
  if (count > MAXVAR) count = MAXVAR;
  for (int i = 0; i < count; ++i) {
    // "F0.0" marks a column in which no number has been recorded. The first finite number replaces
    // it, even 0, which gives "F1.0", so the two texts must stay distinct.
    std::strcpy(ColumnFormat[i], "F0.0");
    ColumnWidth[i] = 1;
    ColumnDecimals[i] = 0;
    g_star_texts_only[i] = false;
  }
}

// The point is counted only when there are decimals: 3 and 2 give 6, but 3 and 0 give 3. A "G14.6"
// column holds 7 and 6, which gives 14.
int TotalWidth(int column) {
  int w = ColumnWidth[column];
  int d = ColumnDecimals[column];
  return d > 0 ? w + d + 1 : w;
}

void SetMixedColumnMessage(int column_from_1) {
  SetMessage("ERROR - Both alpha-numeric data and numeric data are not allowed in the\nsame column "
             " (at column = %d).",
             column_from_1);
}

int SetAlphaFormat(const char *text, int column, int length) {
  const char *f = ColumnFormat[column];
  // This test comes before the one for missing texts, so a blank or a lone "*" also returns
  // FORMAT_MIXED once the column holds numbers.
  if (f[0] == 'G' || (f[0] == 'F' && std::strcmp(f, "F0.0") != 0)) return FORMAT_MIXED;
  const char *p = text;
  while (*p == ' ') ++p;
  bool star = *p == '*';
  // A lone "*" and a blank text leave the column alone. Other texts that
  // begin with "*" make a text column and count towards its width (passed
  // over, they were lost); in a column that also holds numbers they are
  // passed over as before (SetNumericFormat).
  if (*p == '\0' || (star && IsMissingToken(text))) return RESULT_OK;
  // The flag survives only while the recorded texts all begin with "*": after "*abc" and "xyz" it
  // is false, and a later "*q" cannot set it again.
  if (f[0] == 'A')
    g_star_texts_only[column] = g_star_texts_only[column] && star;
  else
    g_star_texts_only[column] = star;
  // The width only grows, and stops at 255 because the table holds one byte per column.
  int width = std::max<int>(ColumnWidth[column], std::min(length, 255));
  ColumnWidth[column] = static_cast<uint8_t>(width);
  ColumnDecimals[column] = 0;
  std::string format;
  CFormat(format, "A%d", width);
  SetFormatText(column, format);
  return RESULT_OK;
}

int SetNumericFormat(double value, int column) {
  char *f = ColumnFormat[column];
  // The column starts over as if newly initialized, so the width of the "*" texts does not carry
  // over into the numeric format.
  if (f[0] == 'A' && g_star_texts_only[column]) {
    std::strcpy(f, "F0.0");
    ColumnWidth[column] = 1;
    ColumnDecimals[column] = 0;
    g_star_texts_only[column] = false;
  }
  if (f[0] == 'A') return FORMAT_MIXED;
  // Infinity and NaN have no digits to measure, so they leave the format as it is.
  if (!std::isfinite(value)) return RESULT_OK;
  double a = std::fabs(value);
  // Very large and very small values switch the column to exponent form. Zero is excluded by name,
  // since it would otherwise pass the test for small values.
  if (a >= 1000000.0 || (value != 0 && a <= 0.001)) {
    std::strcpy(f, "G14.6");
    ColumnWidth[column] = 7;
    ColumnDecimals[column] = 6;
    return RESULT_OK;
  }
  // Exponent form is kept for the rest of the scan; a later ordinary number does not bring back
  // fixed point.
  if (f[0] == 'G') return RESULT_OK;
  std::string s;
  PrintDouble(s, value, 6, false);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  // Only trailing zeros were removed, so the point is still there: 7 is now "7." with p = 1 and q
  // = 0.
  size_t dot = s.find('.');
  int p = static_cast<int>(dot == std::string::npos ? s.size() : dot);
  int q = dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
  // Both sides of the point grow separately, so that any value seen fits: 123.4 followed by 5.678
  // gives width 3 and decimals 3, written as "F7.3".
  int width = std::max<int>(ColumnWidth[column], p);
  int decimals = std::max<int>(ColumnDecimals[column], q);
  // "F0.0" is excepted because a one-digit whole number matches the starting width and decimals,
  // yet must still mark the column as numeric.
  if (f[0] == 'F' && width == ColumnWidth[column] && decimals == ColumnDecimals[column] &&
      std::strcmp(f, "F0.0") != 0)
    return RESULT_OK;  // nothing changed
  ColumnWidth[column] = static_cast<uint8_t>(width);
  ColumnDecimals[column] = static_cast<uint8_t>(decimals);
  std::string text;
  CFormat(text, "F%d.%d", decimals > 0 ? width + decimals + 1 : width, decimals);
  SetFormatText(column, text);
  return RESULT_OK;
}

// Both limits count as out of range themselves, and the sign does not matter. Zero is tested
// separately because it is below the lower limit but valid.
int CheckRange(double value) {
  // The limits are the single-precision values with these bit patterns.
  static const double kTooLarge = FloatFromBits(0x757FFFFDu);
  static const double kTooSmall = FloatFromBits(0x09800001u);
  double x = std::fabs(value);
  if (x >= kTooLarge) return RANGE_TOO_LARGE;
  if (x == 0 || x > kTooSmall) return RANGE_OK;
  return RANGE_TOO_SMALL;
}

// A text without a number counts as 0 and is in range. "1e999" becomes infinity and is too large,
// while "1e-999" becomes 0 and passes.
int CheckRange(const char *text) { return CheckRange(TextToNumber(text)); }

// Finds the extent of the number by hand and leaves only the conversion to the library. On failure
// neither *value nor *end is written. "5." and ".5" are numbers; "." and "-" are not.
bool ParseDecimal(const char *s, double *value, const char **end) {
  const char *p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char *start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (IsDigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(static_cast<unsigned char>(*p))) ++p, ++digits;
  }
  if (digits == 0) return false;
  // The exponent is taken only when a digit follows: "12E+" gives 12, with the end at the "E".
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(static_cast<unsigned char>(*q))) {
      while (IsDigit(static_cast<unsigned char>(*q))) ++q;
      p = q;
    }
  }
  // strtod would read more than this (hexadecimal, infinity), so it gets
  // exactly the characters found above.
  const char *from = *start == '+' ? start + 1 : start;
  double v = 0;
  // from_chars does not accept a leading plus sign, which is why from starts behind it.
  auto res = std::from_chars(from, p, v);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod gives inf or 0.
    std::string number(from, static_cast<size_t>(p - from));
    v = strtod_l(number.c_str(), nullptr, CLocale());
  }
  *value = v;
  if (end) *end = p;
  return true;
}

double TextToNumber(const char *text) {
  double v = 0;
  if (!ParseDecimal(text, &v, nullptr)) return 0;
  return v;
}

// The width is a minimum: short output is filled with blanks on the left, longer output is never
// cut.
void FormatNumber(double value, const char *format, std::string &out) {
  int width, decimals;
  ParseFormatNumbers(format, &width, &decimals);
  char letter = format[0];
  std::string s;
  if (letter != 'G' && letter != 'E') {
    PrintDouble(s, value, decimals, false);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    out = s;
    return;
  }
  PrintDouble(s, value, decimals, true);
  size_t e = s.find('E');
  // Printing 12.5 by "G14.6" starts as "1.250000E+01"; one zero makes it "1.250000E+001", and one
  // blank in front fills the 14 places. INF and NAN have no "E" and skip this.
  if (e != std::string::npos && e + 2 < s.size()) {
    size_t digits = s.size() - (e + 2);
    if (digits < 3) s.insert(e + 2, 3 - digits, '0');
  }
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  out = s;
}

// Texts are filled on the right and numbers on the left. In a numeric column a text without a
// number prints as 0, so missing cells need MakeMissingField instead.
int FormatCell(int column, const std::string &text, std::string &out) {
  const char *f = ColumnFormat[column];
  switch (f[0]) {
    case 'A':
      out = text;
      if (out.size() < ColumnWidth[column]) out.append(ColumnWidth[column] - out.size(), ' ');
      return RESULT_OK;
    case 'F':
    case 'G':
      FormatNumber(TextToNumber(text.c_str()), f, out);
      return RESULT_OK;
    default:
      WriteMessageFile("****** None of the the Formats (A,F,G) defined\n");
      out = text;
      return FORMAT_UNKNOWN;
  }
}

// Works in two passes. The first rejects foreign characters anywhere in the text, which the second
// would miss in "12 abc" because it stops at the blank. The second rejects wrong order, such as
// "1-2". A blank text is not a number.
int IsNotNumber(const char *text) {
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  for (size_t i = 0; t[i]; ++i) {
    unsigned char c = t[i];
    if (IsDigit(c) || c == '.' || c == ' ' || c == '+' || c == '-' || c < 0x20 || c == 0x7f) continue;
    if (c == 'E' || c == 'e') {
      // An "E" must stand between digits, with an optional sign after it. The byte two places on
      // is read only after a sign, so the test never runs past the terminator.
      bool ok = i > 0 && IsDigit(t[i - 1]) &&
                (IsDigit(t[i + 1]) || ((t[i + 1] == '+' || t[i + 1] == '-') && IsDigit(t[i + 2])));
      if (ok) continue;
    }
    return 1;  // a letter, punctuation, or a byte above 127
  }
  double v;
  const char *end;
  if (!ParseDecimal(text, &v, &end)) return 1;
  unsigned char next = static_cast<unsigned char>(*end);
  if (next == '\0' || next == ' ' || (next >= '\t' && next <= '\r')) return 0;
  return 1;
}

int IsMissingToken(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (IsBlank(*p)) ++p;
  if (*p != '*' && *p != '.') return 0;
  // Only the character right after the symbol is looked at, so "*abc" is not missing but "* abc"
  // is.
  return (p[1] == '\0' || IsBlank(p[1])) ? 1 : 0;
}

// An empty text counts as blank; a tab does not.
int IsBlankString(const char *text) {
  for (const char *p = text; *p; ++p)
    if (*p != ' ') return 0;
  return 1;
}

void TrimRight(std::string &text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  text.resize(n);
}

const char *FindAnyChar(const char *text, const char *set) {
  for (const char *p = text; *p; ++p)
    if (std::strchr(set, *p)) return p;
  return nullptr;
}

// Leading and trailing blanks stay: "  a b " filled with "_" becomes "  a_b ".
void FillInnerBlanks(std::string &text, char ch) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return;
  size_t last = text.find_last_not_of(' ');
  for (size_t i = first; i < last; ++i)
    if (text[i] == ' ') text[i] = ch;
}

void MakeMissingField(std::string &out, int column) {
  // At least one place is needed to hold the "*". A field of 5 gets it at index 2.
  int total = std::max(TotalWidth(column), 1);
  out.assign(static_cast<size_t>(total), ' ');
  out[static_cast<size_t>(total / 2)] = '*';
}

void SetClockForTest(const std::tm *fixed) {
  g_clock_fixed = fixed != nullptr;
  if (fixed) g_clock = *fixed;
}

void GetDateTime(std::string *time_out, int time_form, std::string *date_out, int date_form) {
  static const char *const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::tm tm = Now();
  int year = tm.tm_year + 1900;
  // The second modulo keeps the result within 0 to 99 even for a negative year.
  int year2 = ((year % 100) + 100) % 100;
  if (time_out) {
    if (time_form == 2)
      CFormat(*time_out, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    else
      CFormat(*time_out, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  }
  if (date_out) {
    if (date_form == 2)
      CFormat(*date_out, "%02d%3s%02d", tm.tm_mday, kMonths[tm.tm_mon % 12], year2);
    else if (date_form == 3)
      CFormat(*date_out, "%4d%02d%02d", year, tm.tm_mon + 1, tm.tm_mday);
    else
      CFormat(*date_out, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, year2);
  }
}

std::string GetBaseName8(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  // The dot is searched for in the name alone, so one in a directory does not count:
  // "old.d/survival2.por" gives "survival", cut to 8 characters.
  const char *dot = std::strrchr(name, '.');
  size_t n = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  return std::string(name, std::min<size_t>(n, 8));
}

}  // namespace vantimex
