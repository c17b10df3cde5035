// What the toolkit's fuzz targets share: checks that abort with a message
// (libFuzzer then keeps the input), a work directory that TEMP points at
// (so pool files land there) and that is removed at exit, the input written
// to a file, the error code, and the cells an import delivers, collected
// through the callback with every value read back through the public
// calls, and written out again for round trips.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "tx26wd16.h"

namespace fuzzsupport {

inline void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The work directory: made once, TEMP pointing at its "temp" folder.
inline const std::string &WorkDir() {
  // Never destroyed: the exit handler that removes it runs after static
  // destructors.
  static const std::string &dir = *new std::string([] {
    char tmpl[] = "/tmp/tx26-fuzz-XXXXXX";
    check(::mkdtemp(tmpl) != nullptr, "work directory");
    std::string d = tmpl;
    std::string temp = d + "/temp";
    check(::mkdir(temp.c_str(), 0700) == 0, "temp directory");
    ::setenv("TEMP", temp.c_str(), 1);
    ::unsetenv("TMP");
    std::atexit([] {
      std::string cmd = "rm -rf '" + WorkDir() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", WorkDir().c_str());
    });
    return d;
  }());
  return dir;
}

// The work directory and a client of the toolkit with these options.
inline void Init(uint32_t options = 0x800) {
  WorkDir();
  check(TSYSINIT(options) == 1, "TSYSINIT");
}

inline std::string WriteInput(const std::string &name, const uint8_t *data, size_t size) {
  std::string path = WorkDir() + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "write the input");
  check(size == 0 || std::fwrite(data, 1, size, f) == size, "write the input");
  std::fclose(f);
  return path;
}

// The input written as name, cut to its first max bytes: the large samples
// among the seeds would make every run slow, and their first part holds
// every kind of record they have. *size becomes the length written.
inline std::string WriteInputHead(const std::string &name, const uint8_t *data, size_t *size, size_t max) {
  if (*size > max) *size = max;
  return WriteInput(name, data, *size);
}

inline int16_t ErrorCode() {
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  return code;
}

struct Cell {
  int16_t type = CELL_EMPTY;
  int16_t width = 0, decimals = 0;
  uint32_t flags = 0;
  double number = 0;  // of a short or double cell
  std::string text;   // of a text cell
};
using Cells = std::map<std::pair<int32_t, int16_t>, Cell>;

struct Sheet {
  int32_t rows = 0;
  uint16_t cols = 0;
  Cells cells;  // as delivered; a later cell at a place replaces one before
  size_t delivered = 0;  // cells delivered, each place counted as often as it came
};

inline Cells *&Collecting() {
  static Cells *cells = nullptr;
  return cells;
}
inline size_t &DeliveredCount() {
  static size_t count = 0;
  return count;
}

// The import callback (long form): every delivered cell read through the
// cursor, checked to lie in the grid with a valid type, a bounded text and
// a text form, and kept in Collecting() when set.
inline int16_t Collect(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_STORE) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  Cell cell;
  int32_t row = -1;
  int16_t col = -1;
  check(TFILEGETCURSOR(ctx, &row, &col, nullptr) == 1, "cursor");
  check(row >= 0 && row < TX_MAX_ROWS && col >= 0 && col < TX_MAX_COLS, "a delivered cell lies in the grid");
  check(TFILECELLGETATTRIBUTES(ctx, &cell.type, &cell.width, &cell.decimals, &cell.flags) == 1, "attributes");
  check(cell.type >= CELL_EMPTY && cell.type <= CELL_TEXT, "cell type");
  if (cell.type == CELL_SHORT) {
    int16_t v = 0;
    check(TFILECELLGETSHORT(ctx, &v) == 1, "short value");
    cell.number = v;
  } else if (cell.type == CELL_DOUBLE) {
    check(TFILECELLGETDOUBLE(ctx, &cell.number) == 1, "double value");
  } else if (cell.type == CELL_TEXT) {
    char text[TX_CELL_TEXT];
    check(TFILECELLGETALPHA(ctx, text, sizeof text) == 1, "text value");
    check(std::strlen(text) < sizeof text, "text bounded");
    cell.text = text;
  }
  char shown[1024];
  check(TFILECELLGETASSTRING(ctx, shown, sizeof shown) == 1, "text form");
  if (Collecting()) (*Collecting())[{row, col}] = cell;
  ++DeliveredCount();
  return 1;
}

// Imports a file with the format through Collect (flags added, e.g.
// TXF_NOSTORE): true with the sheet, or false when the open failed (then
// *code holds the reason).
inline bool Import(const std::string &path, const char *format, uint32_t flags, Sheet *sheet, int16_t *code) {
  FILECTX *ctx = nullptr;
  Collecting() = sheet ? &sheet->cells : nullptr;
  DeliveredCount() = 0;
  TSYSCLEARERRORCODE();
  const int16_t ok = TFILEOPENIMPORTCB(&ctx, path.c_str(), format, flags, Collect);
  Collecting() = nullptr;
  *code = ErrorCode();
  if (sheet) sheet->delivered = DeliveredCount();
  if (!ok) return false;
  int32_t rows = 0;
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
  check(rows >= 0 && rows <= TX_MAX_ROWS && cols <= TX_MAX_COLS, "active size");
  if (sheet) {
    sheet->rows = rows;
    sheet->cols = cols;
  }
  TFILECLOSE(ctx);
  return true;
}

// The numbers of two cells agree: both NaN, or equal, or, for a date, as
// near as a round trip through a file allows (a date goes out as its day
// count, serial - 2415018, and comes back with the offset added again,
// which may round in the last place).
inline bool SameNumber(const Cell &a, const Cell &b) {
  if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) && std::isnan(b.number);
  if (a.number == b.number) return true;
  return (a.flags & CELLF_DATE_MASK) && std::fabs(a.number - b.number) <= std::fabs(a.number) * 1e-15;
}

// Writes the cells with the format; the error code after the close.
inline int16_t Export(const std::string &path, const char *format, const Cells &cells) {
  FILECTX *w = nullptr;
  check(TFILEOPENWRITE(&w, path.c_str(), format, 0) == 1, "open for writing");
  for (const auto &[at, cell] : cells) {
    TFILESETCURSOR(w, at.first, at.second, 0);
    TFILECELLSETATTRIBUTES(w, cell.type, cell.width, cell.decimals, cell.flags);
    if (cell.type == CELL_SHORT) TFILECELLSETSHORT(w, int16_t(cell.number));
    if (cell.type == CELL_DOUBLE) TFILECELLSETDOUBLE(w, &cell.number);
    if (cell.type == CELL_TEXT) TFILECELLSETALPHA(w, cell.text.c_str());
  }
  TFILESETCURSOR(w, 0, 0, 0);
  TSYSCLEARERRORCODE();
  TFILECLOSE(w);
  return ErrorCode();
}

// The input of a text format's target: one input in 32 (by its last byte)
// is repeated past 64 KiB, so that long lines and the line reader's
// refills are reached; written to a file of that name.
struct TextInput {
  std::string bytes, path;
  bool repeated = false;
};
inline TextInput WriteTextInput(const std::string &name, const uint8_t *data, size_t size) {
  TextInput in;
  in.bytes.assign(reinterpret_cast<const char *>(data), size);
  in.repeated = size > 0 && data[size - 1] % 32 == 1;
  if (in.repeated)
    while (in.bytes.size() < 70000) in.bytes.append(reinterpret_cast<const char *>(data), size);
  in.path = WriteInput(name, reinterpret_cast<const uint8_t *>(in.bytes.data()), in.bytes.size());
  return in;
}

// Imports a file through Collect in no-store mode; a failed open must
// name one of the codes (0: none reported).
inline bool ImportOrFail(const std::string &path, const char *format, Sheet *sheet, std::initializer_list<int16_t> codes) {
  int16_t code = 0;
  if (Import(path, format, TXF_NOSTORE, sheet, &code)) return true;
  bool named = false;
  for (int16_t c : codes) named = named || c == code;
  check(named, "a failed import names its reason");
  return false;
}

// Exports an imported sheet with the format and imports it again: every
// non-empty cell must come back at its place, alike by same(first, back).
template <class Same>
void RoundTrip(const Sheet &first, const char *format, const std::string &name, std::initializer_list<int16_t> codes,
               Same same) {
  const std::string out = WorkDir() + "/" + name;
  check(Export(out, format, first.cells) == 0, "export of an imported sheet");
  Sheet second;
  check(ImportOrFail(out, format, &second, codes), "the export imports");
  for (const auto &[at, a] : first.cells) {
    if (a.type == CELL_EMPTY) continue;
    auto it = second.cells.find(at);
    check(it != second.cells.end(), "a cell at the same place");
    same(a, it->second);
  }
}

}  // namespace fuzzsupport
