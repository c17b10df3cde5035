// Helpers of the separated-value tests, on the shared sheet fixture.
#pragma once

#include <string>

#include "tests/support/sheet_test.h"

namespace asvtest {

using sheettest::Cell;
using sheettest::ErrorCode;
using sheettest::ReadCells;
using sheettest::Sheet;

// Bytes pass through unchanged, so a test sees line ends exactly as stored.
inline std::string ReadAll(const std::string &path) { return testfiles::read_bytes(path); }
inline void WriteAll(const std::string &path, const std::string &text) { testfiles::write_bytes(path, text); }

class AsvTest : public sheettest::ToolkitTest {
 protected:
  using Out = sheettest::Out;
  static Out Text(int32_t r, int16_t c, const std::string &s) { return sheettest::Text(r, c, s); }
  static Out Short(int32_t r, int16_t c, int16_t v) { return sheettest::Short(r, c, v); }
  // A test names decimals and flags just where the expected cell departs from 2 and 0.
  static Out Double(int32_t r, int16_t c, double v, int16_t decimals = 2, uint32_t flags = 0) {
    return sheettest::Double(r, c, v, decimals, flags);
  }
  static void SetCell(FILECTX *h, const Out &o) { sheettest::SetCell(h, o); }
  // Being static, this has no fixture object, so ReadSheet must be callable without one too; flags
  // go on to the open unchanged.
  static Sheet ReadFile(const std::string &path, const char *format, uint32_t flags = 0) {
    return ReadSheet(path, format, flags);
  }
};

}  // namespace asvtest
