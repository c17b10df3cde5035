// Lotus release 1 and 2 worksheets over arbitrary bytes, through the real
// open and close calls: detection for the five formats, the import, and a
// round trip. Besides the sanitizers, every sheet that imports is exported
// as WK1 and imported again, and must come back with the same cells (the
// same numbers, the texts up to the 254 characters a label record holds).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::Cell;
using fuzzsupport::check;
using fuzzsupport::Sheet;

// Imports a file as WK1; false when the open failed (its code checked).
bool import(const std::string &path, Sheet *sheet) {
  int16_t code = 0;
  if (!fuzzsupport::Import(path, "WK1", 0, sheet, &code)) {
    check(code == 14 || code == 16 || code == 123 || code == 161, "a failed import names its reason");
    return false;
  }
  check(sheet->rows <= 65536, "extent of a sheet with 16-bit rows");
  for (const auto &entry : sheet->cells) check(entry.first.first < 65536, "a delivered cell has a 16-bit row");
  return true;
}

// Writes the imported cells as WK1 and reads them back.
void round_trip(const Sheet &first) {
  std::string out = fuzzsupport::WorkDir() + "/out.wk1";
  check(fuzzsupport::Export(out, "WK1", first.cells) == 0, "export of an imported sheet");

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
    if (a_num) check(fuzzsupport::SameNumber(a, b), "same number");
    if (a.type == CELL_TEXT) check(a.text.substr(0, 254) == b.text, "same text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string in = fuzzsupport::WriteInputHead("in.wk1", data, &size, 16384);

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
