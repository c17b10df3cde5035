// Lotus release 1 and 2 worksheets over arbitrary bytes, through the real
// open and close calls: detection for the five formats, the import, and a
// round trip. Besides the sanitizers, every sheet that imports is exported
// as WK1 and imported again, and must come back with the same cells (the
// same numbers, the texts up to the 254 characters a label record holds).
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

std::string g_dir;

void write_file(const std::string &path, const uint8_t *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "fixture file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

struct Cell {
  int16_t type = CELL_EMPTY;
  int16_t decimals = 0;
  uint32_t flags = 0;
  double number = 0;
  std::string text;
};

using Cells = std::map<std::pair<int32_t, int16_t>, Cell>;

struct Sheet {
  int32_t rows = 0;
  uint16_t cols = 0;
  Cells cells;  // as delivered to the callback; a later cell replaces one before
};

Cells *g_collect = nullptr;

// Every cell the import delivers, read through the cursor cell, with its
// text form.
int16_t Collect(int16_t event, intptr_t param, int32_t, int32_t) {
  if (event != TXE_STORE || !g_collect) return 1;
  auto *ctx = reinterpret_cast<FILECTX *>(param);
  Cell cell;
  int32_t row;
  int16_t col, width;
  TFILEGETCURSOR(ctx, &row, &col, nullptr);
  check(row >= 0 && row < 65536 && col >= 0 && col < 256, "a delivered cell lies in the sheet");
  TFILECELLGETATTRIBUTES(ctx, &cell.type, &width, &cell.decimals, &cell.flags);
  check(cell.type >= CELL_SHORT && cell.type <= CELL_TEXT, "cell type");
  if (cell.type == CELL_SHORT) {
    int16_t v = 0;
    check(TFILECELLGETSHORT(ctx, &v) == 1, "short value");
    cell.number = v;
  } else if (cell.type == CELL_DOUBLE) {
    check(TFILECELLGETDOUBLE(ctx, &cell.number) == 1, "double value");
  } else {
    char text[TX_CELL_TEXT];
    check(TFILECELLGETALPHA(ctx, text, sizeof text) == 1, "text value");
    check(std::strlen(text) < sizeof text, "text bounded");
    cell.text = text;
  }
  char shown[1024];
  check(TFILECELLGETASSTRING(ctx, shown, sizeof shown) == 1, "text form");
  (*g_collect)[{row, col}] = cell;
  return 1;
}

// Imports a file as WK1; false when the open failed (its code checked).
bool import(const std::string &path, Sheet *sheet) {
  FILECTX *ctx = nullptr;
  g_collect = &sheet->cells;
  TSYSCLEARERRORCODE();
  int16_t ok = TFILEOPENIMPORTCB(&ctx, path.c_str(), "WK1", 0, Collect);
  g_collect = nullptr;
  if (!ok) {
    int16_t code = 0;
    TSYSGETERRORCODE(&code);
    check(code == 14 || code == 16 || code == 123 || code == 161, "a failed import names its reason");
    return false;
  }
  TFILEGETACTIVESIZE(ctx, &sheet->rows, &sheet->cols, nullptr);
  check(sheet->rows >= 0 && sheet->rows <= 65536 && sheet->cols <= 256, "extent of a sheet with 16-bit rows");
  TFILECLOSE(ctx);
  return true;
}

bool same_number(const Cell &a, const Cell &b) {
  if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) && std::isnan(b.number);
  if (a.number == b.number) return true;
  // A date goes out as its day count (serial - 2415018) and comes back
  // with the offset added again, which may round in the last place.
  return (a.flags & CELLF_DATE_MASK) && std::fabs(a.number - b.number) <= std::fabs(a.number) * 1e-15;
}

// Writes the imported cells as WK1 and reads them back.
void round_trip(const Sheet &first) {
  std::string out = g_dir + "/out.wk1";
  FILECTX *w = nullptr;
  check(TFILEOPENWRITE(&w, out.c_str(), "WK1", 0) == 1, "open for writing");
  for (const auto &[at, cell] : first.cells) {
    TFILESETCURSOR(w, at.first, at.second, 0);
    TFILECELLSETATTRIBUTES(w, cell.type, 0, cell.decimals, cell.flags);
    if (cell.type == CELL_SHORT) TFILECELLSETSHORT(w, int16_t(cell.number));
    if (cell.type == CELL_DOUBLE) TFILECELLSETDOUBLE(w, &cell.number);
    if (cell.type == CELL_TEXT) TFILECELLSETALPHA(w, cell.text.c_str());
  }
  TFILESETCURSOR(w, 0, 0, 0);
  TSYSCLEARERRORCODE();
  TFILECLOSE(w);
  int16_t code = -1;
  TSYSGETERRORCODE(&code);
  check(code == 0, "export of an imported sheet");

  Sheet second;
  check(import(out, &second), "the export imports");
  check(second.rows == first.rows && second.cols == first.cols, "same extent");
  check(second.cells.size() == first.cells.size(), "same cells");
  for (const auto &[at, a] : first.cells) {
    auto it = second.cells.find(at);
    check(it != second.cells.end(), "a cell at the same place");
    const Cell &b = it->second;
    const bool a_num = a.type == CELL_SHORT || a.type == CELL_DOUBLE;
    const bool b_num = b.type == CELL_SHORT || b.type == CELL_DOUBLE;
    check(a.type == b.type || (a_num && b_num), "same kind of cell");
    if (a_num) check(same_number(a, b), "same number");
    if (a.type == CELL_TEXT) check(a.text.substr(0, 254) == b.text, "same text");
  }
}

void remove_dir() {
  std::string cmd = "rm -rf '" + g_dir + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char tmpl[] = "/tmp/tx26-wks-fuzz-XXXXXX";
  check(::mkdtemp(tmpl) != nullptr, "fuzz directory");
  g_dir = tmpl;
  std::string temp = g_dir + "/temp";
  check(::mkdir(temp.c_str(), 0700) == 0, "temp directory");
  ::setenv("TEMP", temp.c_str(), 1);
  ::unsetenv("TMP");
  check(TSYSINIT(TX26_POOL_3000_2000) == 1, "TSYSINIT");
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The large samples among the seeds would make every run slow; their
  // first 16 KiB hold every kind of record they have.
  if (size > 16384) size = 16384;
  std::string in = g_dir + "/in.wk1";
  write_file(in, data, size);

  bool lotus = false;
  for (const char *name : {"WKS", "WKQ", "WK1", "WR1", "WRK"}) {
    int16_t filter = -1, format = -1;
    check(FormatLookup(name, &filter, &format) == 1, "format registered");
    int16_t r = WKS_ISFILETHISFORMAT(in.c_str(), format);
    check(r == 0 || r == 1, "detection answer");
    lotus = lotus || r == 1;
  }
  const bool bof = size >= 6 && data[0] == 0 && data[1] == 0 && data[2] == 2 && data[3] == 0;
  const uint16_t version = size >= 6 ? uint16_t(data[4] | (data[5] << 8)) : 0;
  check(lotus == (bof && (version == 0x0404 || version == 0x0A0B || version == 0x0406 || version == 0x0405)),
        "detection by the version word");

  // The import reads any record stream, whatever its first record. The
  // export visits every place of the extent, so only small extents make
  // the round trip.
  Sheet sheet;
  if (import(in, &sheet) && int64_t(sheet.rows) * sheet.cols <= 20000) round_trip(sheet);
  return 0;
}
