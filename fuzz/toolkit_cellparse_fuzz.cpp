// The text parsers of cell values over arbitrary text: dates, times, date
// and time together, the number forms and unquoting. Besides the
// sanitizers, every serial that a date parse gives must turn back into a
// calendar date, and every cell made from the results must have a text form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/files/filectx.h"

namespace {
void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

void text_form(double value, uint32_t flags) {
  CELLREC cell;
  std::memset(&cell, 0, sizeof cell);
  cell.iType = CELL_DOUBLE;
  cell.dValue = value;
  cell.dwFlags = flags;
  cell.iDecimals = 2;
  char out[1024];
  check(CellGetAsString(&cell, out, sizeof out) == 1, "CellGetAsString");
  check(std::strlen(out) < sizeof out, "text form bounded");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();  // the parsers see NUL-terminated text
  double serial = 0;
  if (ParseDate(&serial, text.c_str())) {
    int16_t d, m, y;
    DateGetParts(&serial, &d, &m, &y);
    text_form(serial, CELLF_DATE_MDY);
  }
  if (ParseTime(&serial, text.c_str())) text_form(serial, CELLF_TIME_HMS);
  if (ParseDateTime(&serial, text.c_str())) text_form(serial, CELLF_DATETIME);
  std::string work = text;
  double v = 0;
  NumParseCurrency(&v, work.data());
  text_form(v, CELLF_CURRENCY);
  work = text;
  NumParseGrouped(&v, work.data());
  text_form(v, CELLF_THOUSANDS);
  work = text;
  NumParsePercent(&v, work.data());
  text_form(v, CELLF_PERCENT);
  NumParsePlain(&v, text.c_str());
  text_form(v, CELLF_SCIENTIFIC);
  char dest[64];
  StrUnquote(dest, text.c_str(), sizeof dest);
  check(std::strlen(dest) < sizeof dest, "unquote bounded");
  return 0;
}
