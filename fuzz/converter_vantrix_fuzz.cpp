// Fuzz target: the title/data pair reader of the converter. The bytes up
// to the first zero byte are the title file NAME.ti, the rest the data file
// NAME.da; the pair is read as a writer reads it (the source check, the
// scan pass, every name and cell) under the line options 0 and 1. Besides
// the sanitizers: a value in a numeric column is a number (texts that begin
// with "*" aside: beside numbers they leave their column as it is).
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter/columns.h"
#include "fuzz/converter_support.h"

using namespace vantimex;

namespace {

// The pair's base name in a folder of this process's own.
const std::string &Base() {
  static const std::string base = [] {
    char tmpl[] = "/tmp/converter_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl) + "/pair";
  }();
  return base;
}

void Write(const std::string &path, const char *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *bytes = reinterpret_cast<const char *>(data);
  const char *zero = static_cast<const char *>(memchr(bytes, '\0', size));
  const size_t title = zero ? size_t(zero - bytes) : size;
  Write(Base() + ".ti", bytes, title);
  Write(Base() + ".da", zero ? zero + 1 : bytes + size, zero ? size - title - 1 : 0);
  for (int option = 0; option < 2; ++option) {
    fuzzconv::ReadSource(
        FMT_VANTRIX, Base(),
        [](int column, int result, const std::string &text) {
          // (A zero byte ends a value's text as the writers see it.)
          const std::string seen = text.c_str();
          const size_t first = seen.find_first_not_of(' ');
          if (result == CELL_VALUE && ColumnFormat[column][0] != 'A' && first != std::string::npos &&
              seen[first] != '*' && IsNotNumber(seen.c_str()))
            abort();
        },
        200000, option);
  }
  return 0;
}
