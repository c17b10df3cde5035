// Fuzz target: the SPSS portable reader of the converter, from the source
// check through the scan pass, the names and every cell.
#include <cmath>
#include <cstdlib>

#include "converter/columns.h"
#include "converter/spss.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzconv::ReadSource(FMT_SPSS, fuzzconv::WriteScratch(data, size), [](int column, int result, const std::string &text) {
    if (result != CELL_VALUE || SpssVarWidth[column] != 0) return;
    // Every number read goes back out in base 30 and must read back.
    double v = TextToNumber(text.c_str());
    std::string b30;
    DoubleToBase30(v, 30, b30);
    double back = Base30ToDouble(b30.c_str());
    if (std::fabs(back - v) > std::fabs(v) * 1e-11) abort();
  });
  return 0;
}
