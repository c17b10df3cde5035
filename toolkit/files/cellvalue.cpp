// Cell values: the date-time serial, date and time parts, the text form of
// a cell, and the display width of numeric cells.
#include "toolkit/files/cellvalue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "toolkit/files/sysapi.h"
#include "toolkit/storage/portable.h"
#include "tx26/core.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr size_t kTextFormSize = 1024;

int16_t Narrow16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return int16_t(v);
}

int ClampDecimals(int decimals) {
  if (decimals < 0) return 0;
  return decimals > kMaxDecimals ? kMaxDecimals : decimals;
}

// The integer part of a serial toward 0; a value that is not finite has
// neither day nor time.
double IntegerPart(double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; }
double FractionPart(double v) { return std::isfinite(v) ? v - std::trunc(v) : 0.0; }

// Bounded appending into a caller's buffer: the text is cut at size - 1
// and always terminated.
struct TextOut {
  char *buf;
  size_t size;
  size_t len = 0;
  TextOut(char *b, size_t s) : buf(b), size(s) {
    if (size) buf[0] = '\0';
  }
  void Put(const char *s, size_t n) {
    if (!size) return;
    size_t room = size - 1 - len;
    if (n > room) n = room;
    std::memcpy(buf + len, s, n);
    len += n;
    buf[len] = '\0';
  }
  void Put(const char *s) { Put(s, std::strlen(s)); }
};

}  // namespace

int32_t DoubleToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

int32_t DateToSerial(int16_t day, int16_t month, int16_t year) {
  int32_t d = day, m = month, y = year;
  const double c = y <= 0 ? 0.75 : 0.0;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  int32_t b = 0;
  // 14 September 1752 in the shifted year and month: the first Gregorian day.
  if (y * 10000 + m * 100 + d >= 17520914) {
    int32_t a = y / 100;
    b = 2 - a + a / 4;
  }
  double days = std::trunc(30.6001 * (m + 1) + d + 1720994 + b) + std::trunc(365.25 * y - c);
  return int32_t(days);
}

int16_t DateFromSerial(int32_t serial, int16_t *day, int16_t *month, int16_t *year) {
  int64_t j = int64_t(serial) + 1;
  int64_t a;
  if (j < 2299161) {
    a = j;
  } else {
    int64_t g = int64_t(std::trunc((double(j) - 1867216.25) / 36524.25));
    a = j + 1 + g - g / 4;
  }
  int64_t b = a + 1524;
  int64_t c = int64_t(std::trunc((double(b) - 122.1) / 365.25));
  int64_t d = int64_t(std::trunc(365.25 * double(c)));
  int64_t e = int64_t(std::trunc(double(b - d) / 30.6001));
  int64_t dd = b - d - int64_t(std::trunc(30.6001 * double(e)));
  int64_t mm = e < 13.5 ? e - 1 : e - 13;
  int64_t yy = mm > 2.5 ? c - 4716 : c - 4715;
  if (day) *day = Narrow16(dd);
  if (month) *month = Narrow16(mm);
  if (year) *year = Narrow16(yy);
  return 1;
}

int16_t DateSetSerial(double *serial, int16_t day, int16_t month, int16_t year) {
  if (!serial) return 0;
  *serial = double(DateToSerial(day, month, year)) + FractionPart(*serial);
  return 1;
}

int16_t DateGetParts(const double *serial, int16_t *day, int16_t *month, int16_t *year) {
  if (!serial) return 0;
  return DateFromSerial(DoubleToInt32(IntegerPart(*serial)), day, month, year);
}

int32_t TimeToSeconds(int16_t seconds, int16_t minutes, int16_t hours) {
  return int32_t(seconds) + 60 * int32_t(minutes) + 3600 * int32_t(hours);
}

int16_t TimeFromSeconds(int32_t secs, int16_t *seconds, int16_t *minutes, int16_t *hours) {
  if (hours) *hours = Narrow16(secs / 3600);
  if (minutes) *minutes = Narrow16((secs % 3600) / 60);
  if (seconds) *seconds = Narrow16(secs % 60);
  return 1;
}

int16_t TimeFractionToSeconds(double fraction, int32_t *secs) {
  double x = fraction * kSecondsPerDay;
  double t = std::trunc(x);
  if (x - t >= 0.5) t += 1.0;
  if (secs) *secs = DoubleToInt32(t);
  return 1;
}

int16_t TimeSecondsToFraction(int32_t secs, double *fraction) {
  if (fraction) *fraction = double(secs) / kSecondsPerDay;
  return 1;
}

int16_t TimeSetSerial(double *serial, int16_t seconds, int16_t minutes, int16_t hours) {
  if (!serial) return 0;
  double f;
  TimeSecondsToFraction(TimeToSeconds(seconds, minutes, hours), &f);
  f -= std::floor(f);  // modulo one day, so 24:00:00 is 0 and the day stays
  *serial = IntegerPart(*serial) + f;
  return 1;
}

int16_t TimeGetParts(const double *serial, int16_t *seconds, int16_t *minutes, int16_t *hours) {
  if (!serial) return 0;
  int32_t secs;
  TimeFractionToSeconds(FractionPart(*serial), &secs);
  return TimeFromSeconds(secs, seconds, minutes, hours);
}

uint32_t CellIsDate(uint32_t flags) { return flags & CELLF_DATE_MASK; }
uint32_t CellIsTime(uint32_t flags) { return flags & CELLF_TIME_MASK; }
uint32_t CellIsDateTime(uint32_t flags) { return flags & (CELLF_DATE_MASK | CELLF_TIME_MASK); }

int16_t NumFormatGrouped(const double *value, uint16_t decimals, char *buffer, size_t size) {
  if (!value || !buffer || !size) return 0;
  TextOut out(buffer, size);
  const double x = *value;
  if (!std::isfinite(x)) {
    char text[16];
    StrFormat(text, sizeof text, "%f", x);
    out.Put(text);
    return 1;
  }
  const int d = ClampDecimals(decimals);
  // The integer part stays a double: amounts beyond 32 bits keep their digits.
  double i = std::trunc(x);
  double f = x - i;
  if (i < 0 || f < 0) out.Put("-");
  i = std::fabs(i);
  f = std::fabs(f);
  // The fraction is printed rounded; when that reaches 1 it carries.
  char frac[kMaxDecimals + 8];
  if (d > 0) {
    StrFormat(frac, sizeof frac, "%.*f", d, f);
    if (frac[0] == '1') {
      i += 1.0;
      StrFormat(frac, sizeof frac, "%.*f", d, 0.0);
    }
  }
  char digits[400];
  const int n = StrFormat(digits, sizeof digits, "%.0f", i);
  const int l = n % 3, g = n / 3;
  out.Put(digits, size_t(l));
  if (g > 0 && l > 0) out.Put(",");
  for (int k = 0; k < g; ++k) {
    out.Put(digits + l + 3 * k, 3);
    if (k + 1 < g) out.Put(",");
  }
  if (d > 0) out.Put(frac + 1);  // without the leading zero: ".25"
  return 1;
}

int16_t NumFormatCurrency(const double *value, uint16_t decimals, char *buffer, size_t size) {
  if (!value || !buffer || size < 2) return 0;
  buffer[0] = '$';
  return NumFormatGrouped(value, decimals, buffer + 1, size - 1);
}

namespace {

// "%d" of a short, without the printf machinery.
size_t IntegerText(int16_t value, char *work, size_t size) {
  char digits[8];
  const auto r = std::to_chars(digits, digits + sizeof digits, int(value));
  TextOut out(work, size);
  out.Put(digits, size_t(r.ptr - digits));
  return out.len;
}

// "%0*d" of value, without the printf machinery (every date cell of an
// export comes here): at least width characters, zeros after the sign.
void PadInt(TextOut &out, int value, int width) {
  // The common case in one piece: no sign and at most four digits.
  if (value >= 0 && value < 10000 && width <= 4) {
    char d[4];
    int n = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
    if (n < width) n = width;
    for (int i = n - 1, v = value; i >= 0; --i, v /= 10) d[i] = char('0' + v % 10);
    out.Put(d, size_t(n));
    return;
  }
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  const char *d = digits;
  if (*d == '-') {
    out.Put("-", 1);
    ++d;
    --width;
  }
  for (int n = int(r.ptr - d); n < width; ++n) out.Put("0", 1);
  out.Put(d, size_t(r.ptr - d));
}

size_t DateTimeText(const CELLREC *cell, char *work, size_t size) {
  const uint32_t flags = cell->dwFlags;
  TextOut out(work, size);
  if (CellIsDate(flags)) {
    int16_t day, month, year;
    DateGetParts(&cell->dValue, &day, &month, &year);
    PadInt(out, month, 2);
    out.Put("/", 1);
    if (flags & CELLF_DATE_MDY) {
      PadInt(out, day, 2);
      out.Put("/", 1);
      PadInt(out, year, 4);
    } else if (flags & CELLF_DATE_MD) {
      PadInt(out, day, 2);
    } else if (flags & CELLF_DATE_MY) {
      PadInt(out, year, 4);
    } else {
      PadInt(out, day, 2);
      out.Put("/", 1);
      PadInt(out, year, 4);
    }
  }
  if (CellIsTime(flags)) {
    int16_t seconds, minutes, hours;
    TimeGetParts(&cell->dValue, &seconds, &minutes, &hours);
    if (out.len) out.Put(" ", 1);
    PadInt(out, hours, 2);
    out.Put(":", 1);
    PadInt(out, minutes, 2);
    if (flags & CELLF_TIME_HMS) {
      out.Put(":", 1);
      PadInt(out, seconds, 2);
    }
  }
  return out.len;
}

// "%.*f" of x with d decimals from the scaled value rounded to a whole
// number, which is exact while x * 10^d stays far below 2^53 and is not
// within the product's rounding error of a half (there the rounding could
// go either way, and the caller's general path decides). Returns the
// length written into buf (room for 40 bytes), 0 where it does not apply.
size_t FastFixed(double x, int d, char *buf) {
  if (d < 0 || d > 15) return 0;
  const double m = std::fabs(x) * kPowersOfTen[d];
  if (!(m < 17592186044416.0)) return 0;  // 2^44: the product's error stays below 2^-9
  const double whole = std::nearbyint(m);
  if (std::fabs(std::fabs(m - std::trunc(m)) - 0.5) < 1.0 / 256) return 0;
  // The digits from the last: the decimals, the point, then the whole
  // part (at least its one digit).
  char digits[40];
  char *const end = digits + sizeof digits;
  char *p = end;
  uint64_t w = uint64_t(whole);
  for (int i = 0; i < d; ++i, w /= 10) *--p = char('0' + w % 10);
  if (d > 0) *--p = '.';
  do *--p = char('0' + w % 10);
  while (w /= 10);
  size_t len = 0;
  if (std::signbit(x)) buf[len++] = '-';  // "-0.00" too, as printf writes it
  std::memcpy(buf + len, p, size_t(end - p));
  return len + size_t(end - p);
}

size_t NumberText(const CELLREC *cell, char *work, size_t size) {
  const uint32_t flags = cell->dwFlags;
  double x = cell->dValue;
  const char *suffix = "";
  if (flags & CELLF_PERCENT) {
    x *= 100.0;
    suffix = "%";
  }
  const int d = ClampDecimals(cell->iDecimals);
  if (flags & CELLF_CURRENCY) {
    NumFormatCurrency(&x, uint16_t(d), work, size);
    return std::strlen(work);
  }
  if (flags & CELLF_THOUSANDS) {
    NumFormatGrouped(&x, uint16_t(d), work, size);
    return std::strlen(work);
  }
  {
    // The digits of "%.*f" or "%.*E", without the printf machinery (the
    // export's commonest texts); printf itself where the two could differ
    // (no digits: NaN and infinity are upper case in the "E" form).
    const bool sci = (flags & CELLF_SCIENTIFIC) != 0;
    char digits[400];
    // Straight into work: it always holds the longest such text (33 bytes
    // with the suffix and the NUL).
    if (!sci && size >= 48) {
      if (const size_t n = FastFixed(x, d, work)) {
        work[n] = suffix[0];
        work[n + 1] = '\0';
        return n + (suffix[0] != '\0');
      }
    }
    const auto r = std::to_chars(digits, digits + sizeof digits - 2, x,
                                 sci ? std::chars_format::scientific : std::chars_format::fixed, d);
    if (r.ec != std::errc() || !std::isfinite(x)) {
      StrFormat(work, size, sci ? "%.*E%s" : "%.*f%s", d, x, suffix);
      return std::strlen(work);
    }
    if (sci)
      for (char *p = digits; p < r.ptr; ++p)
        if (*p == 'e') *p = 'E';
    TextOut out(work, size);
    out.Put(digits, size_t(r.ptr - digits));
    out.Put(suffix);
    return out.len;
  }
}

// The cell's text form into work (size bytes); returns its length.
size_t CellText(const CELLREC *cell, char *work, size_t size) {
  const uint32_t flags = cell->dwFlags;
  work[0] = '\0';
  switch (cell->iType) {
    case CELL_SHORT: {
      const double x = cell->iValue;
      if (flags & CELLF_BOOL) {
        TextOut out(work, size);
        out.Put(cell->iValue != 0 ? "TRUE" : "FALSE");
        return out.len;
      }
      if (flags & CELLF_CURRENCY) {
        NumFormatCurrency(&x, 0, work, size);
        return std::strlen(work);
      }
      if (flags & CELLF_THOUSANDS) {
        NumFormatGrouped(&x, 0, work, size);
        return std::strlen(work);
      }
      return IntegerText(cell->iValue, work, size);
    }
    case CELL_DOUBLE:
      if (flags & CELLF_BOOL) {
        TextOut out(work, size);
        out.Put(std::trunc(cell->dValue) == 1.0 ? "TRUE" : "FALSE");
        return out.len;
      }
      if (CellIsDateTime(flags)) return DateTimeText(cell, work, size);
      return NumberText(cell, work, size);
    case CELL_TEXT:
      return size_t(W_STRMEMCPY(work, cell->szText, uint16_t(size < TX_CELL_TEXT ? size : TX_CELL_TEXT)) - 1);
    default:
      return 0;
  }
}

}  // namespace

size_t CellFormatText(const CELLREC *cell, char *buffer, size_t size) {
  if (!cell || !buffer || !size) return 0;
  if (cell->iType == CELL_TEXT) {
    // The text itself, as the form below would copy it twice; its length
    // comes with the copy.
    const size_t room = size < kTextFormSize ? size : kTextFormSize;
    return size_t(W_STRMEMCPY(buffer, cell->szText, uint16_t(room < TX_CELL_TEXT ? room : TX_CELL_TEXT)) - 1);
  }
  if (size >= kTextFormSize) return CellText(cell, buffer, kTextFormSize);
  char work[kTextFormSize];
  CellText(cell, work, kTextFormSize);
  return size_t(W_STRMEMCPY(buffer, work, uint16_t(size)) - 1);
}

int16_t CellGetAsString(const CELLREC *cell, char *buffer, uint16_t size) {
  if (!cell || !buffer) return SysReportError(TX26_ERR_ARGUMENT);
  if (size) CellFormatText(cell, buffer, size);
  return 1;
}

int16_t CellGetAsStringWork(const CELLREC *cell, char *buffer, uint16_t size) {
  if (!cell || !buffer) return SysReportError(TX26_ERR_ARGUMENT);
  // The exported call keeps its work buffer, and so its answer when the
  // buffer cannot be had.
  char *work = static_cast<char *>(COREALLOCPTR(kTextFormSize, 0, nullptr, 0));
  if (!work) return SysReportError(TX26_ERR_MEMORY);
  CellText(cell, work, kTextFormSize);
  W_STRMEMCPY(buffer, work, size < kTextFormSize ? size : uint16_t(kTextFormSize));
  COREFREEPTR(work);
  return 1;
}

int16_t CellDoubleToShort(CELLREC *cell) {
  if (!cell) return SysReportError(TX26_ERR_ARGUMENT);
  const double v = cell->dValue;
  if (cell->iType == CELL_DOUBLE && !(cell->dwFlags & (CELLF_SCIENTIFIC | CELLF_CURRENCY)) &&
      cell->iDecimals == 0 && v >= -32768.0 && v <= 32767.0 && v == std::trunc(v)) {
    cell->iType = CELL_SHORT;
    cell->iValue = int16_t(std::trunc(v));
  }
  return 1;
}

int16_t CellShortToDouble(CELLREC *cell) {
  if (!cell) return SysReportError(TX26_ERR_ARGUMENT);
  if (cell->iType == CELL_SHORT && !(cell->dwFlags & CELLF_BOOL) && cell->iDecimals > 0) {
    cell->iType = CELL_DOUBLE;
    cell->dValue = cell->iValue;
  }
  return 1;
}

int16_t CellComputeWidth(CELLREC *cell) {
  if (!cell) return SysReportError(TX26_ERR_ARGUMENT);
  const uint32_t flags = cell->dwFlags;
  const double value = cell->iType == CELL_SHORT ? double(cell->iValue) : cell->dValue;
  uint16_t w = uint16_t(cell->iWidth);
  uint16_t d = uint16_t(ClampDecimals(cell->iDecimals));
  W_GETDOUBLEFORMATINFO(&value, &w, &d);
  int32_t width = int16_t(w), dec = d;
  if (flags & CELLF_SCIENTIFIC) {
    width = value < 0 ? 9 : 8;
    dec = 2;
  }
  if (cell->iType == CELL_DOUBLE && dec == 0 && (flags & CELLF_PERCENT)) dec = 2;
  if (flags & CELLF_CURRENCY) width += 1;
  if (flags & CELLF_PERCENT) {
    width += 1;
    if (dec > 3) {
      width -= dec - 3;
      dec = 2;
    }
  }
  // Room for the thousands separators.
  if (flags & (CELLF_CURRENCY | CELLF_THOUSANDS)) width += (width - dec - 1) / 3;
  cell->iWidth = Narrow16(width);
  cell->iDecimals = Narrow16(dec);
  CellDoubleToShort(cell);
  CellShortToDouble(cell);
  return 1;
}
