// Fuzz target: the SAS transport reader of the converter, from the source
// check through the scan pass, the names and every cell; and the IBM
// floating-point conversions on the raw bytes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/columns.h"
#include "converter/sas.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every 8 bytes that are a number read as a double that goes back to the
  // same double (the form holds every double of its range exactly; from
  // 2^249 on the writer gives the largest value, as published).
  for (size_t at = 0; at + 8 <= size && at < 4096; at += 8) {
    double v, back;
    if (HexFloatToIeee(data + at, 8, &v) == CELL_MISSING || std::fabs(v) >= std::ldexp(1.0, 249)) continue;
    unsigned char b[8];
    IeeeToHexFloat(v, b, 0, 8);
    HexFloatToIeee(b, 8, &back);
    if (back != v) abort();
  }
  fuzzconv::ReadSource(FMT_SAS, fuzzconv::WriteScratch(data, size), [](int column, int result, const std::string &text) {
    // A text never exceeds what a cell holds; a number is one.
    if (text.size() > 80) abort();
    if (result == CELL_VALUE && SasVarType[column] == 1 && IsNotNumber(text.c_str())) abort();
  });
  return 0;
}
