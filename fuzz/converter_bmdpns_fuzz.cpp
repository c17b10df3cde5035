// Fuzz target: the BMDP New System reader of the converter, from the source
// check through the names of /VA, the scan pass and every value of /DA.
#include <cstdlib>

#include "converter/bmdpns.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzconv::ReadSource(FMT_BMDPNS, fuzzconv::WriteScratch(data, size), [](int, int result, const std::string &text) {
    // A value fits a cell and holds no white space, quote or bell; one
    // holding "*" is missing.
    if (text.size() > 80 || text.find_first_of(" \t\r\n\v\f\"\a") != std::string::npos) abort();
    if (result == CELL_VALUE && text.find('*') != std::string::npos) abort();
  });
  return 0;
}
