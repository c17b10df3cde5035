// Fuzz target: the BMDP portable reader of the converter under each line
// option, from the source check through the format statement, the names and
// every cell; and the byte check of a record on the raw bytes.
#include <cstdlib>
#include <cstring>

#include "converter/bmdp.h"
#include "converter/columns.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The check keeps the record's length; what it passes holds no zero byte.
  const std::string raw(reinterpret_cast<const char *>(data), std::min<size_t>(size, 1000));
  for (int option = 0; option < 3; ++option) {
    std::string record = raw;
    if (CheckBmdpLine(record, option) != RESULT_OK) continue;
    if (record.size() != raw.size() || record.find('\0') != std::string::npos) abort();
  }
  const std::string &path = fuzzconv::WriteScratch(data, size);
  for (int option = 0; option < 3; ++option) {
    fuzzconv::ReadSource(
        FMT_BMDP, path,
        [](int column, int result, const std::string &text) {
          // Every field comes from the statement: F, G or A of 1 to 80.
          const char *f = ColumnFormat[column];
          if (!std::strchr("FGA", f[0]) || ColumnWidth[column] < 1 || ColumnWidth[column] > 80) abort();
          if (text.size() > ColumnWidth[column] || text.find('\0') != std::string::npos) abort();
          if (result == CELL_VALUE && text.find('*') != std::string::npos) abort();
        },
        200000, option);
    FreeBmdpLayout();
  }
  return 0;
}
