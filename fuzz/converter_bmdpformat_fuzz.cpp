// Fuzz target: the Fortran-style format statement of BMDP portable files on
// its own. A fixed header of four variables (two numbers, a text, a number)
// is followed by the input as the statement (up to its first line end, then
// the rest as data records), so every run reaches the statement's parser:
// repeat counts, X, "/", items split across lines, format reversion.
// Besides the sanitizers: every field the layout gives is 1 to 80 wide and
// no value read is wider than its field.
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter/bmdp.h"
#include "converter/columns.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

namespace {

const char kHeader[] =
    "   3   4EXAMPLE DATA    04/08/91                13:02:53           0   0   5   4\r\n"
    "   3   1   2   3   4\r\n"
    "AGE     WEIGHT  CITY    SCORE   \r\n"
    "   5   1   0  16\r\n"
    "  82  82 -40  61\r\n"
    "   0   0   0   0\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string file = kHeader;
  file.append(reinterpret_cast<const char *>(data), size < 4000 ? size : 4000);
  const std::string &path = fuzzconv::WriteScratch(reinterpret_cast<const uint8_t *>(file.data()), file.size());
  for (int option = 0; option < 3; ++option) {
    fuzzconv::ReadSource(
        FMT_BMDP, path,
        [](int column, int, const std::string &text) {
          const int width = ColumnWidth[column];
          if (width < 1 || width > 80 || text.size() > size_t(width)) abort();
        },
        20000, option);
    FreeBmdpLayout();
  }
  return 0;
}
