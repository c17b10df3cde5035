// Lotus release 3 and 4 worksheets over arbitrary bytes (the first 4 KiB),
// through the real open and close calls: detection for both formats, the
// import (cells merged with the formats stored before them, through the
// callback; one input in eight also without a grid), and a round trip.
// Besides the sanitizers, every sheet that imports is exported as WK3 and
// imported again, and must come back with the same cells: the same
// numbers, the texts up to the 255 characters a label record holds,
// nothing where it had no value.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::Cell;
using fuzzsupport::check;
using fuzzsupport::Sheet;

// Imports a file as WK3; false when the open failed (its code checked).
bool import(const std::string &path, uint32_t flags, Sheet *sheet) {
  int16_t code = 0;
  if (!fuzzsupport::Import(path, "WK3", flags, sheet, &code)) {
    // 90: the pool is full (cell formats records make many cells of a few bytes).
    check(code == 14 || code == 16 || code == 90 || code == 123, "a failed import names its reason");
    return false;
  }
  // Rows are 16-bit and columns 8-bit in the file.
  check(sheet->rows <= 65536 && sheet->cols <= 256, "extent of a sheet");
  return true;
}

bool numeric(const Cell &c) { return c.type == CELL_SHORT || c.type == CELL_DOUBLE; }

// Writes the imported cells as WK3 and reads them back.
void round_trip(const Sheet &first) {
  const std::string out = fuzzsupport::WorkDir() + "/out.wk3";
  check(fuzzsupport::Export(out, "WK3", first.cells) == 0, "export of an imported sheet");

  Sheet second;
  check(import(out, 0, &second), "the export imports");
  check(second.rows == first.rows && second.cols == first.cols, "same extent");
  for (const auto &[at, a] : first.cells) {
    // Minus infinity (a number too large for a double) has the bit pattern
    // of the file's special values, which read as no value.
    if (a.type == CELL_DOUBLE && std::isinf(a.number) && a.number < 0) continue;
    auto it = second.cells.find(at);
    const bool a_value = numeric(a) || a.type == CELL_TEXT;
    if (it == second.cells.end()) {
      check(!a_value, "a value at the same place");
      continue;
    }
    const Cell &b = it->second;
    check(numeric(a) == numeric(b) && (a.type == CELL_TEXT) == (b.type == CELL_TEXT), "same kind of cell");
    if (numeric(a)) check(fuzzsupport::SameNumber(a, b), "same number");
    if (a.type == CELL_TEXT) check(a.text.substr(0, 255) == b.text, "same text");
  }
  // The row formats give every place of the sheet a cell: an empty one
  // where the first import had no value.
  for (const auto &[at, b] : second.cells) {
    auto it = first.cells.find(at);
    if (it == first.cells.end()) check(b.type == CELL_EMPTY, "no value where there was none");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Pages for the many cells that cell formats records make: the smallest
  // pool keeps 4 pages in memory, and fetching a row's cells to copy their
  // formats to the next would go to its file all the time.
  fuzzsupport::Init(TX26_POOL_32000_3000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // 4 KiB: a cell formats record of 12 bytes may stand for 256 cells.
  const std::string in = fuzzsupport::WriteInputHead("in.wk3", data, &size, 4096);

  const bool bof = size >= 30 && data[0] == 0 && data[1] == 0 && data[2] == 26 && data[3] == 0;
  const uint16_t version = size >= 6 ? uint16_t(data[4] | (data[5] << 8)) : 0;
  const struct {
    const char *name;
    uint16_t version;
  } formats[] = {{"WK3", 0x1000}, {"WK4", 0x1002}};
  for (const auto &f : formats) {
    int16_t filter = -1, format = -1;
    check(FormatLookup(f.name, &filter, &format) == 1, "format registered");
    check(WK3_ISFILETHISFORMAT(in.c_str(), format) == (bof && version == f.version ? 1 : 0),
          "detection by the first record");
  }

  // The import reads any record stream, whatever its first record. The
  // export visits every place of the extent, so only small extents make
  // the round trip.
  Sheet sheet;
  if (import(in, 0, &sheet) && int64_t(sheet.rows) * sheet.cols <= 20000) round_trip(sheet);
  if (size % 8 == 0) {
    Sheet streamed;
    import(in, TXF_NOSTORE, &streamed);
  }
  return 0;
}
