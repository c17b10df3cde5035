// DIF files over arbitrary bytes, through the real open and close calls:
// detection, the import (cells through the no-store callback) and a round
// trip. Besides the sanitizers: detection answers 1 exactly when the first
// line is TABLE and the second begins with 0; a failed open names 14 or
// 161 or nothing (a file that ends early); every sheet of at most 20,000
// places that imports is exported as DIF and read again with every text
// the same and every number a number. One input in 32 is repeated past
// 64 KiB (long lines, refills) and only imported.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::check;
using fuzzsupport::Sheet;

// The first lines as the line rule gives them (LF, CR LF or NUL ends a line).
std::string Line(const std::string &s, size_t *at) {
  size_t end = *at;
  while (end < s.size() && s[end] != '\n' && s[end] != '\0') ++end;
  std::string line = s.substr(*at, end - *at);
  if (end < s.size() && s[end] == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  *at = end + 1;
  return line;
}

bool LooksLikeDif(const std::string &s) {
  if (s.empty()) return false;
  size_t at = 0;
  std::string first = Line(s, &at);
  if (first.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i)
    if ((first[i] | 0x20) != "table"[i]) return false;
  if (at > s.size()) return false;
  return Line(s, &at).rfind('0', 0) == 0;
}

bool Import(const std::string &path, Sheet *sheet) {
  int16_t code = 0;
  if (fuzzsupport::Import(path, "DIF", TXF_NOSTORE, sheet, &code)) return true;
  check(code == 0 || code == 14 || code == 161, "a failed import names its reason");
  return false;
}

void RoundTrip(const Sheet &first) {
  const std::string out = fuzzsupport::WorkDir() + "/out.dif";
  check(fuzzsupport::Export(out, "DIF", first.cells) == 0, "export of an imported sheet");
  Sheet second;
  check(Import(out, &second), "the export imports");
  for (const auto &[at, a] : first.cells) {
    if (a.type == CELL_EMPTY) continue;
    auto it = second.cells.find(at);
    check(it != second.cells.end(), "a cell at the same place");
    const fuzzsupport::Cell &b = it->second;
    if (a.type == CELL_TEXT) check(b.type == CELL_TEXT && a.text == b.text, "the same text");
    else check(b.type == CELL_SHORT || b.type == CELL_DOUBLE, "a number stays a number");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  const bool repeated = size > 0 && data[size - 1] % 32 == 1;
  if (repeated)
    while (bytes.size() < 70000) bytes.append(reinterpret_cast<const char *>(data), size);
  const std::string in =
      fuzzsupport::WriteInput("in.dif", reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());

  int16_t filter = -1, format = -1;
  check(FormatLookup("DIF", &filter, &format) == 1, "format registered");
  const int16_t r = DIF_ISFILETHISFORMAT(in.c_str(), format);
  check(r == (LooksLikeDif(bytes) ? 1 : 0), "detection by the first two lines");

  Sheet sheet;
  if (Import(in, &sheet) && !repeated && int64_t(sheet.rows) * sheet.cols <= 20000) RoundTrip(sheet);
  return 0;
}
