#include "tools/tx26/cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/tx26/codepage.h"

namespace tx26 {

bool ReadCursorCell(FILECTX *ctx, Cell *cell) {
  int16_t plane = 0;
  if (!TFILEGETCURSOR(ctx, &cell->row, &cell->col, &plane)) return false;
  if (!TFILECELLGETATTRIBUTES(ctx, &cell->type, &cell->width, &cell->decimals, &cell->flags)) return false;
  cell->text[0] = '\0';
  switch (cell->type) {
    case CELL_SHORT: return TFILECELLGETSHORT(ctx, &cell->short_value) != 0;
    case CELL_DOUBLE: return TFILECELLGETDOUBLE(ctx, &cell->double_value) != 0;
    case CELL_TEXT: return TFILECELLGETALPHA(ctx, cell->text, sizeof cell->text) != 0;
    default: return true;
  }
}

void WriteCursorCell(FILECTX *out, const Cell &cell) {
  const bool empty = cell.type != CELL_SHORT && cell.type != CELL_DOUBLE && cell.type != CELL_TEXT;
  if (empty && cell.flags == 0) return;
  // Outside the active size the move answers 0, which is no error: the
  // cell is set there all the same and stored at the next move.
  TFILESETCURSOR(out, cell.row, cell.col, 0);
  SetCursorCell(out, cell);
}

void SetCursorCell(FILECTX *out, const Cell &cell) {
  // An empty cell that carries a format keeps it (a format given apart
  // from its value).
  const bool empty = cell.type != CELL_SHORT && cell.type != CELL_DOUBLE && cell.type != CELL_TEXT;
  TFILECELLSETATTRIBUTES(out, empty ? int16_t(CELL_EMPTY) : cell.type, cell.width, cell.decimals, cell.flags);
  switch (cell.type) {
    case CELL_SHORT: TFILECELLSETSHORT(out, cell.short_value); break;
    case CELL_DOUBLE: TFILECELLSETDOUBLE(out, &cell.double_value); break;
    case CELL_TEXT: TFILECELLSETALPHA(out, cell.text); break;
    default: break;
  }
}

FileAttributes ReadFileAttributes(FILECTX *in) {
  FileAttributes a;
  TFILEGETACTIVESIZE(in, &a.rows, &a.cols, &a.planes);
  for (uint16_t col = 0; col < a.cols; ++col) {
    FileAttributes::Column c{col, 0, 0, 0, 0, ""};
    if (TFILECOLGETATTRIBUTES(in, col, &c.type, &c.width, &c.decimals, &c.flags, c.name, sizeof c.name))
      a.columns.push_back(c);
  }
  a.has_header = TFILEGETPRINTHEADER(in, a.header, sizeof a.header) != 0;
  a.has_footer = TFILEGETPRINTFOOTER(in, a.footer, sizeof a.footer) != 0;
  return a;
}

void WriteFileAttributes(const FileAttributes &a, FILECTX *out, Transcoder *texts) {
  for (const FileAttributes::Column &c : a.columns) {
    char name[sizeof c.name];
    std::memcpy(name, c.name, sizeof name);
    if (texts) texts->ConvertInPlace(name, sizeof name);
    if (out) TFILECOLSETATTRIBUTES(out, c.col, c.type, c.width, c.decimals, c.flags, name);
  }
  char text[sizeof a.header];
  if (a.has_header) {
    std::memcpy(text, a.header, sizeof text);
    if (texts) texts->ConvertInPlace(text, sizeof text);
    if (out) TFILESETPRINTHEADER(out, text);
  }
  if (a.has_footer) {
    std::memcpy(text, a.footer, sizeof text);
    if (texts) texts->ConvertInPlace(text, sizeof text);
    if (out) TFILESETPRINTFOOTER(out, text);
  }
  // Also keeps empty rows and columns at the end, which no cell marks.
  if (out) TFILESETACTIVESIZE(out, a.rows, a.cols, a.planes);
}

void CopyFileAttributes(FILECTX *in, FILECTX *out, Transcoder *texts) {
  WriteFileAttributes(ReadFileAttributes(in), out, texts);
}

std::string DisplayText(FILECTX *ctx) {
  char buf[1024];
  if (!TFILECELLGETASSTRING(ctx, buf, sizeof buf)) return std::string();
  return buf;
}

std::string DisplayText(const Cell &cell) {
  CELLREC rec;
  std::memset(&rec, 0, sizeof rec);
  rec.lRow = cell.row;
  rec.iCol = cell.col;
  rec.iType = cell.type;
  rec.iWidth = cell.width;
  rec.iDecimals = cell.decimals;
  rec.dwFlags = cell.flags;
  rec.iValue = cell.short_value;
  rec.dValue = cell.double_value;
  if (cell.type == CELL_TEXT) std::memcpy(rec.szText, cell.text, sizeof rec.szText);
  return DisplayText(TFILE_CELL(&rec));
}

void MakeNumberExact(int16_t type, double value, int16_t *decimals, uint32_t *flags) {
  // A form that shows a text of its own keeps it.
  constexpr uint32_t kTextForms = CELLF_DATE_MASK | CELLF_TIME_MASK | CELLF_PERCENT | CELLF_CURRENCY | CELLF_BOOL;
  if (*flags & kTextForms) return;
  if (type == CELL_SHORT) {
    *flags &= ~CELLF_THOUSANDS;
    return;
  }
  if (type != CELL_DOUBLE || !std::isfinite(value)) return;
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
  // The fewest decimals whose rounded text reads back as the value, found
  // without printing while the scaled value stays far below 2^53: the
  // scaled value rounded to a whole number is then that text's digits
  // (where rounding it is in doubt, the text is a half away and fails
  // either way), and the division, rounded as reading the text rounds,
  // tells whether it reads back the same.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool power_of_two = (bits & ((uint64_t(1) << 52) - 1)) == 0;
  if (plain) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // 0: does not read back; 1: reads back; -1: too many digits to tell here.
    auto reads_back = [&](int d) {
      const double m = magnitude * kPow10[d];
      if (!(m < 17592186044416.0)) return -1;  // 2^44
      // Adding 2^52 rounds to a whole number, half to even, as the
      // default rounding does (nearbyint, without its library call).
      const double whole = (m + 4503599627370496.0) - 4503599627370496.0;
      return whole / kPow10[d] == magnitude ? 1 : 0;
    };
    auto found = [&](int d) {
      *decimals = int16_t(d);
      *flags &= ~(CELLF_THOUSANDS | CELLF_SCIENTIFIC);
    };
    // The decimals the cell came with are mostly the answer: they read
    // back and one fewer does not. Fewer still then cannot either, except
    // beside a power of two, whose rounding interval is narrower below.
    const int given = *decimals;
    if (given > 0 && given < 23 && !power_of_two && reads_back(given) == 1 && reads_back(given - 1) == 0) {
      found(given);
      return;
    }
    for (int d = 0; d < 23; ++d) {
      const int r = reads_back(d);
      if (r < 0) break;
      if (r) {
        found(d);
        return;
      }
    }
  }
  const auto form = plain ? std::chars_format::fixed : std::chars_format::scientific;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, form);
  // The digits after the point (before the exponent).
  int digits = 0;
  const char *point = std::find(buf, r.ptr, '.');
  for (const char *p = point + (point != r.ptr); p < r.ptr && *p >= '0' && *p <= '9'; ++p) ++digits;
  // Printed with that many digits, rounded as the display rounds, it reads
  // back the same: the rounded text is no farther from the value than the
  // shortest one, which lies within the value's rounding interval. Only a
  // power of two has an interval narrower below than above it, where the
  // rounded text may fall out; there one digit more does.
  for (; power_of_two && digits < 30; ++digits) {
    auto p = std::to_chars(buf, buf + sizeof buf, value, form, digits);
    double back = 0;
    std::from_chars(buf, p.ptr, back);
    if (back == value) break;
  }
  *decimals = int16_t(digits);
  *flags &= ~(CELLF_THOUSANDS | CELLF_SCIENTIFIC);
  if (!plain) *flags |= CELLF_SCIENTIFIC;
}

void CellAdapter::Apply(Cell *cell) const {
  if (cell->type == CELL_TEXT && texts) texts->ConvertInPlace(cell->text, sizeof cell->text);
  if (exact_numbers) MakeNumberExact(cell->type, cell->double_value, &cell->decimals, &cell->flags);
}

std::string TypeName(int16_t type) {
  switch (type) {
    case CELL_EMPTY: return "empty";
    case CELL_SHORT: return "short";
    case CELL_DOUBLE: return "double";
    case CELL_TEXT: return "text";
    default: return "type " + std::to_string(type);
  }
}

std::string FormatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Plain digits where they are readable, the exponent form elsewhere;
  // either way the shortest text that reads back as the same double.
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e15);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, plain ? std::chars_format::fixed : std::chars_format::scientific);
  return std::string(buf, r.ptr);
}

namespace {

void AppendHex(std::string *out, const char *prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
  *out += buf;
}

}  // namespace

void AppendTsvEscaped(std::string *out, const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    switch (*p) {
      case '\\': *out += "\\\\"; break;
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      default:
        if (*p < 0x20 || *p == 0x7F)
          AppendHex(out, "\\x", *p, 2);
        else
          *out += char(*p);
    }
  }
}

void AppendJsonString(std::string *out, const char *text) {
  *out += '"';
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p;) {
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += char(c);
      ++p;
    } else if (c == '\n') {
      *out += "\\n";
      ++p;
    } else if (c == '\r') {
      *out += "\\r";
      ++p;
    } else if (c == '\t') {
      *out += "\\t";
      ++p;
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, "\\u", c, 4);
      ++p;
    } else if (c < 0x80) {
      *out += char(c);
      ++p;
    } else if (int n = Utf8Length(p, 4)) {
      out->append(reinterpret_cast<const char *>(p), size_t(n));
      p += n;
    } else {
      AppendHex(out, "\\u", c, 4);
      ++p;
    }
  }
  *out += '"';
}

}  // namespace tx26
