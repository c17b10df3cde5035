// SYLK files over arbitrary bytes, through the real open and close calls:
// detection, the import (cells through the no-store callback, which also
// asks for the places of the bounds) and a round trip. Besides the
// sanitizers: detection answers 1 exactly when the first line begins
// with ID;P and the next three with P;P; a failed open names 14 or 161 or
// nothing (a record without its fields); every sheet of at most 20,000
// places that imports is exported as SYLK and read again with the same
// cells: the same texts, the same numbers (truth values the same truth;
// dates within the rounding of their day offset). One input in 32 is
// repeated past 64 KiB and only imported.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/system/registry.h"
#include "tx26wd16.h"

namespace {

using fuzzsupport::Cell;
using fuzzsupport::check;
using fuzzsupport::Sheet;

// The next line: LF, CR LF, a CR alone or NUL ends it.
std::string Line(const std::string &s, size_t *at) {
  size_t end = *at;
  while (end < s.size() && s[end] != '\n' && s[end] != '\r' && s[end] != '\0') ++end;
  std::string line = s.substr(*at, end - *at);
  if (end + 1 < s.size() && s[end] == '\r' && s[end + 1] == '\n') ++end;
  *at = end + 1;
  return line;
}

bool Begins(const std::string &line, const char *prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= line.size() || (line[i] >= 'a' && line[i] <= 'z' ? line[i] - 32 : line[i]) != prefix[i]) return false;
  return true;
}

bool LooksLikeSylk(const std::string &s) {
  size_t at = 0;
  if (s.empty() || !Begins(Line(s, &at), "ID;P")) return false;
  for (int i = 0; i < 3; ++i)
    if (at >= s.size() || !Begins(Line(s, &at), "P;P")) return false;
  return true;
}

constexpr std::initializer_list<int16_t> kReasons = {0, 14, 161};

bool SylkSameNumber(const Cell &a, const Cell &b) {
  if (a.flags & CELLF_BOOL) return (a.number > 0) == (b.number > 0);
  if (a.type != b.type) return false;
  if (a.number == b.number) return true;
  // A date goes out as its day count and comes back with the offset added.
  return (a.flags & CELLF_DATE_MASK) && std::fabs(a.number - b.number) <= 1e-9 * std::fmax(1, std::fabs(a.number));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::Init(TX26_POOL_3000_2000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzzsupport::TextInput in = fuzzsupport::WriteTextInput("in.slk", data, size);
  int16_t filter = -1, format = -1;
  check(FormatLookup("SYLK", &filter, &format) == 1, "format registered");
  check(SYLK_ISFILETHISFORMAT(in.path.c_str(), format) == (LooksLikeSylk(in.bytes) ? 1 : 0),
        "detection by the first four lines");

  Sheet sheet;
  if (!fuzzsupport::ImportOrFail(in.path, "SYLK", &sheet, kReasons) || in.repeated ||
      int64_t(sheet.rows) * sheet.cols > 20000)
    return 0;
  fuzzsupport::RoundTrip(sheet, "SYLK", "out.slk", kReasons, [](const Cell &a, const Cell &b) {
    if (a.type == CELL_TEXT) {
      check(b.type == CELL_TEXT && a.text == b.text, "the same text");
    } else if (std::isfinite(a.number)) {
      check(b.type == CELL_SHORT || b.type == CELL_DOUBLE, "a number stays a number");
      check(SylkSameNumber(a, b), "the same number");
    }
  });
  return 0;
}
