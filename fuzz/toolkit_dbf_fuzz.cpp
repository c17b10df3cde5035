// dBASE tables over arbitrary bytes, through the real open and close
// calls: detection for the four formats, the import as III Plus (and as
// dBASE II when the first byte says so), and a round trip. Besides the
// sanitizers: detection answers by the version byte; a failed import names
// 14 or 161; a table that imports is written again as III Plus with its
// column attributes and read back with the same extent, the same texts (up
// to trailing blanks), truth values, deleted marks and dates (those of
// four-digit years), and numbers equal up to the field's decimals (or
// read as 0 where the field overflowed).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/files/cellvalue.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::check;

struct Column {
  int16_t type = 0, width = 0, decimals = 0;
  uint32_t flags = 0;
  char name[20] = "";
};

struct Table {
  int32_t rows = 0;
  uint16_t cols = 0;
  std::vector<Column> columns;
  std::vector<CELLREC> cells;  // row by row
};

// Imports the file with the format into t; false when the open failed
// (its reason checked).
bool Import(const std::string &path, const char *format, Table *t) {
  FILECTX *ctx = nullptr;
  TSYSCLEARERRORCODE();
  if (!TFILEOPENREAD(&ctx, path.c_str(), format, 0)) {
    const int16_t code = fuzzsupport::ErrorCode();
    check(code == 14 || code == 161, "a failed import names its reason");
    return false;
  }
  TFILEGETACTIVESIZE(ctx, &t->rows, &t->cols, nullptr);
  check(t->rows >= 0 && t->rows <= TX_MAX_ROWS && t->cols <= TX_MAX_COLS, "extent");
  for (uint16_t c = 0; c < t->cols; ++c) {
    Column col;
    check(TFILECOLGETATTRIBUTES(ctx, c, &col.type, &col.width, &col.decimals, &col.flags, col.name, sizeof col.name) ==
              1,
          "column attributes");
    check(col.width >= 0 && col.width <= 255 && col.decimals >= 0 && col.decimals <= 255, "a field's width");
    t->columns.push_back(col);
  }
  if (int64_t(t->rows) * t->cols <= 20000) {
    for (int32_t r = 0; r < t->rows; ++r)
      for (uint16_t c = 0; c < t->cols; ++c) {
        CELLREC cell = {};
        cell.lRow = r;
        cell.iCol = int16_t(c);
        check(TFILESETCURSOR(ctx, r, int16_t(c), 0) == 1, "a place inside the extent");
        TFILECELLGETATTRIBUTES(ctx, &cell.iType, &cell.iWidth, &cell.iDecimals, &cell.dwFlags);
        if (cell.iType == CELL_SHORT) TFILECELLGETSHORT(ctx, &cell.iValue);
        if (cell.iType == CELL_DOUBLE) TFILECELLGETDOUBLE(ctx, &cell.dValue);
        if (cell.iType == CELL_TEXT) {
          check(TFILECELLGETALPHA(ctx, cell.szText, sizeof cell.szText) == 1, "text");
          check(std::strlen(cell.szText) <= 255, "a text within its field");
        }
        char shown[1024];
        check(TFILECELLGETASSTRING(ctx, shown, sizeof shown) == 1, "text form");
        t->cells.push_back(cell);
      }
  }
  TFILECLOSE(ctx);
  return true;
}

// A text as a character field of at most 254 bytes keeps it, without
// the blanks that fill the field.
std::string Trimmed(const char *s) {
  std::string t = std::string(s).substr(0, 254);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

void RoundTrip(const Table &a) {
  const std::string out = fuzzsupport::WorkDir() + "/out.dbf";
  FILECTX *w = nullptr;
  check(TFILEOPENWRITE(&w, out.c_str(), "DBF3PLUS", 0) == 1, "open for writing");
  for (const CELLREC &cell : a.cells) {
    TFILESETCURSOR(w, cell.lRow, cell.iCol, 0);
    TFILECELLSETATTRIBUTES(w, cell.iType, cell.iWidth, cell.iDecimals, cell.dwFlags);
    if (cell.iType == CELL_SHORT) TFILECELLSETSHORT(w, cell.iValue);
    if (cell.iType == CELL_DOUBLE) TFILECELLSETDOUBLE(w, &cell.dValue);
    if (cell.iType == CELL_TEXT) TFILECELLSETALPHA(w, cell.szText);
  }
  TFILESETCURSOR(w, 0, 0, 0);
  TFILESETACTIVESIZE(w, a.rows, a.cols, 1);
  for (uint16_t c = 0; c < a.cols; ++c) {
    const Column &col = a.columns[c];
    TFILECOLSETATTRIBUTES(w, c, col.type, col.width, col.decimals, col.flags, col.name);
  }
  TSYSCLEARERRORCODE();
  TFILECLOSE(w);
  check(fuzzsupport::ErrorCode() == 0, "export of an imported table");

  Table b;
  check(Import(out, "DBF3PLUS", &b), "the export imports");
  check(b.rows == a.rows && b.cols == a.cols, "same extent");
  check(b.cells.size() == a.cells.size(), "same cells");
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const CELLREC &x = a.cells[i], &y = b.cells[i];
    const Column &col = a.columns[size_t(x.iCol)];
    check((x.dwFlags & CELLF_DELETED) == (y.dwFlags & CELLF_DELETED), "same deleted mark");
    switch (col.type) {
      case CELL_TEXT:
        check(x.iType == CELL_TEXT && y.iType == CELL_TEXT, "text fields");
        check(Trimmed(x.szText) == Trimmed(y.szText), "same text");
        break;
      case CELL_SHORT:
        check(x.iValue == y.iValue, "same truth value");
        break;
      case CELL_DOUBLE:
        if (CellIsDateTime(col.flags)) {
          if (col.width < 8) break;  // a cut date reads as another one
          if (x.iType == CELL_TEXT) {
            // A date field that holds no date is read as its text, and goes
            // out cut to the width of the field written (a date field is no
            // wider than a number's): blanks and zeros read back as nothing,
            // other characters as a text or a date.
            const size_t written = size_t(b.columns[size_t(x.iCol)].width);
            const bool blank = std::string(x.szText).substr(0, written).find_first_not_of(" 0") == std::string::npos;
            check(blank ? y.iType == CELL_EMPTY || y.iType == CELL_NONE : y.iType == CELL_TEXT || y.iType == CELL_DOUBLE,
                  "a text in a date field keeps what its field holds");
            break;
          }
          int16_t day = 0, month = 0, year = 0;
          if (x.iType == CELL_DOUBLE) DateGetParts(&x.dValue, &day, &month, &year);
          // A year of more than four digits goes out as the overflow mark.
          if (year >= 0 && year <= 9999) check(x.iType == y.iType, "a date stays a date, no date stays empty");
          // Four-digit years after the calendar reform come back the same.
          if (x.iType == CELL_DOUBLE && year > 1752 && year <= 9999) check(x.dValue == y.dValue, "same date");
        } else if (!(col.flags & CELLF_MEMO) && y.dValue != 0) {
          const int d = col.decimals > kMaxDecimals ? kMaxDecimals : col.decimals;
          check(std::fabs(x.dValue - y.dValue) <= 0.5000001 * std::pow(10.0, -d) + 1e-12 * std::fabs(x.dValue),
                "same number up to the decimals");
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) size = 65536;
  const std::string in = fuzzsupport::WriteInput("in.dbf", data, size);
  const char *formats[] = {"DBF3", "DBF3PLUS", "DBF4", "DBF2"};
  for (int i = 0; i < 4; ++i) {
    int16_t filter = -1, format = -1;
    check(FormatLookup(formats[i], &filter, &format) == 1, "format registered");
    const int16_t r = DBF_ISFILETHISFORMAT(in.c_str(), format);
    check(r == 0 || r == 1, "detection answer");
    if (r == 0) continue;
    const uint8_t v = data[0];
    if (i == 3)
      check(size >= 521 && v == 0x02 && (data[520] == 0 || data[520] == 0x0D), "dBASE II by its header");
    else if (i == 2)
      check(v == 0x8B || v == 0x63 || v == 0x43, "dBASE IV by its version byte");
    else
      check(v == 0x03 || v == 0x83, "dBASE III by its version byte");
  }
  Table t;
  if (Import(in, "DBF3PLUS", &t) && !t.cells.empty()) RoundTrip(t);
  if (size > 0 && data[0] == 0x02) {
    Table t2;
    if (Import(in, "DBF2", &t2) && !t2.cells.empty()) RoundTrip(t2);
  }
  return 0;
}
