// Helpers of the Lotus release 3 and 4 worksheet tests: a builder of their
// record streams (10-byte reals made by the compiler's own 80-bit long
// double, not by the code under test) and a fixture that reads them as WK3.
#pragma once

#include <cfloat>
#include <cstring>
#include <string>
#include <utility>

#include "wks_test_util.h"

namespace wk3test {

using namespace wkstest;

static_assert(LDBL_MANT_DIG == 64, "the tests build 10-byte reals from an x87 long double");

// The 10 bytes of an extended real of the value.
inline Bytes Real(long double v) {
  unsigned char b[sizeof(long double)] = {};
  std::memcpy(b, &v, sizeof v);
  return Bytes(b, b + 10);
}
// A special value: sign and exponent word 0xFFFF, top significand byte as given.
inline Bytes SpecialReal(uint8_t top) {
  Bytes b(10, 0);
  b[7] = top;
  b[8] = b[9] = 0xFF;
  return b;
}

struct Wk3 : sheettest::RecordStream<Wk3> {
  Wk3 &bof(uint16_t version = 0x1000) {
    Bytes d(26, 0);
    d[0] = uint8_t(version);
    d[1] = uint8_t(version >> 8);
    return record(0x00, d);
  }
  Wk3 &eof() { return record(0x01, Bytes{}); }
  static Bytes Address(uint16_t row, uint8_t col, uint8_t sheet = 0) {
    Bytes d;
    Put16(d, row);
    d.push_back(sheet);
    d.push_back(col);
    return d;
  }
  Wk3 &label(uint16_t row, uint8_t col, char prefix, const std::string &text, uint8_t sheet = 0) {
    Bytes d = Address(row, col, sheet);
    d.push_back(uint8_t(prefix));
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return record(0x16, d);
  }
  Wk3 &real(uint16_t row, uint8_t col, const Bytes &value10, uint8_t sheet = 0) {
    Bytes d = Address(row, col, sheet);
    d.insert(d.end(), value10.begin(), value10.end());
    return record(0x17, d);
  }
  Wk3 &number(uint16_t row, uint8_t col, long double v, uint8_t sheet = 0) { return real(row, col, Real(v), sheet); }
  Wk3 &small(uint16_t row, uint8_t col, uint16_t packed, uint8_t sheet = 0) {
    Bytes d = Address(row, col, sheet);
    Put16(d, packed);
    return record(0x18, d);
  }
  Wk3 &error(uint16_t row, uint8_t col, uint16_t opcode = 0x14) { return record(opcode, Address(row, col)); }
  // A formula with the 10-byte value and the formula bytes.
  Wk3 &formula(uint16_t row, uint8_t col, const Bytes &value10, const Bytes &code = {0x01, 0x03}) {
    Bytes d = Address(row, col);
    d.insert(d.end(), value10.begin(), value10.end());
    d.insert(d.end(), code.begin(), code.end());
    return record(0x19, d);
  }
  Wk3 &formula_text(uint16_t row, uint8_t col, const std::string &text) {
    Bytes d = Address(row, col);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return record(0x1A, d);
  }
  // Cell formats of kind 0: the entry bytes as given (4 per entry, a count
  // byte after an entry whose byte 3 has bit 7 set).
  Wk3 &formats(uint16_t row, const Bytes &entries, uint8_t sheet = 0) {
    Bytes d{sheet, 0};
    Put16(d, row);
    d.insert(d.end(), entries.begin(), entries.end());
    return record(0x13, d);
  }
  // Cell formats of kind 2: the formats of the source row's cells.
  Wk3 &copy_formats(uint16_t row, uint16_t source) {
    Bytes d{0, 2};
    Put16(d, row);
    Put16(d, 0);
    Put16(d, source);
    return record(0x13, d);
  }
  Wk3 &default_width(uint8_t width, uint8_t sheet = 0) { return record(0x06, Bytes{sheet, 0, 0, 0, width}); }
  Wk3 &col_widths(const Bytes &pairs, uint8_t sheet = 0) {
    Bytes d{sheet, 0, 0, 0};
    d.insert(d.end(), pairs.begin(), pairs.end());
    return record(0x07, d);
  }
};

// A client whose reads name WK3 unless told otherwise.
class Wk3Test : public LotusTest {
 protected:
  FILECTX *Import(const Bytes &bytes, uint32_t flags = 0, const char *format = "WK3") {
    return ToolkitTest::Import(bytes, format, flags, "in.wk3");
  }
  // The active rows and columns of an open file.
  static std::pair<int32_t, uint16_t> Extent(FILECTX *ctx) {
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    return {rows, cols};
  }
  // The number of a short or double cell.
  static double Number(const Got &g) { return g.type == CELL_SHORT ? g.ivalue : g.dvalue; }
};

}  // namespace wk3test
