#include "tools/tx26/cells.h"

#include <charconv>
#include <cmath>
#include <cstdio>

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

void CopyCursorCell(FILECTX *in, FILECTX *out) {
  int16_t type = CELL_NONE, width = 0, decimals = 0;
  uint32_t flags = 0;
  if (!TFILECELLGETATTRIBUTES(in, &type, &width, &decimals, &flags)) return;
  const bool empty = type != CELL_SHORT && type != CELL_DOUBLE && type != CELL_TEXT;
  // An empty cell is kept only for a format it carries (given apart from
  // its value, which comes later and is joined with it).
  if (empty && flags == 0) return;
  int32_t row = 0;
  int16_t col = 0;
  TFILEGETCURSOR(in, &row, &col, nullptr);
  TFILESETCURSOR(out, row, col, 0);
  TFILECELLSETATTRIBUTES(out, empty ? int16_t(CELL_EMPTY) : type, width, decimals, flags);
  if (empty) return;
  if (type == CELL_SHORT) {
    int16_t v = 0;
    TFILECELLGETSHORT(in, &v);
    TFILECELLSETSHORT(out, v);
  } else if (type == CELL_DOUBLE) {
    double v = 0;
    TFILECELLGETDOUBLE(in, &v);
    TFILECELLSETDOUBLE(out, &v);
  } else {
    char text[TX_CELL_TEXT];
    text[0] = '\0';
    TFILECELLGETALPHA(in, text, sizeof text);
    TFILECELLSETALPHA(out, text);
  }
}

void CopyFileAttributes(FILECTX *in, FILECTX *out) {
  int32_t rows = 0;
  uint16_t cols = 0, planes = 0;
  TFILEGETACTIVESIZE(in, &rows, &cols, &planes);
  for (uint16_t col = 0; col < cols; ++col) {
    int16_t type = 0, width = 0, decimals = 0;
    uint32_t flags = 0;
    char name[20] = "";
    if (TFILECOLGETATTRIBUTES(in, col, &type, &width, &decimals, &flags, name, sizeof name))
      TFILECOLSETATTRIBUTES(out, col, type, width, decimals, flags, name);
  }
  char text[256];
  if (TFILEGETPRINTHEADER(in, text, sizeof text)) TFILESETPRINTHEADER(out, text);
  if (TFILEGETPRINTFOOTER(in, text, sizeof text)) TFILESETPRINTFOOTER(out, text);
  // Also keeps empty rows and columns at the end, which no cell marks.
  TFILESETACTIVESIZE(out, rows, cols, planes);
}

std::string DisplayText(FILECTX *ctx) {
  char buf[1024];
  if (!TFILECELLGETASSTRING(ctx, buf, sizeof buf)) return std::string();
  return buf;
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

// Length of the valid UTF-8 sequence at p (1 to 4), or 0.
int Utf8Length(const unsigned char *p) {
  const unsigned c = p[0];
  int n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  unsigned cp = c & (0x3F >> (n - 1));
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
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
    } else if (int n = Utf8Length(p)) {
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
