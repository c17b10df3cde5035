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

using fuzzsupport::Cell;
using fuzzsupport::check;

// The next line as the line rule gives it (LF, CR LF or NUL ends a line).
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

constexpr std::initializer_list<int16_t> kReasons = {0, 14, 161};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzzsupport::TextInput in = fuzzsupport::WriteTextInput("in.dif", data, size);
  int16_t filter = -1, format = -1;
  check(FormatLookup("DIF", &filter, &format) == 1, "format registered");
  check(DIF_ISFILETHISFORMAT(in.path.c_str(), format) == (LooksLikeDif(in.bytes) ? 1 : 0),
        "detection by the first two lines");

  fuzzsupport::Sheet sheet;
  if (!fuzzsupport::ImportOrFail(in.path, "DIF", &sheet, kReasons) || in.repeated ||
      int64_t(sheet.rows) * sheet.cols > 20000)
    return 0;
  fuzzsupport::RoundTrip(sheet, "DIF", "out.dif", kReasons, [](const Cell &a, const Cell &b) {
    if (a.type == CELL_TEXT)
      check(b.type == CELL_TEXT && a.text == b.text, "the same text");
    else
      check(b.type == CELL_SHORT || b.type == CELL_DOUBLE, "a number stays a number");
  });
  return 0;
}
