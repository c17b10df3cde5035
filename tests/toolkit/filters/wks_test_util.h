// Helpers of the Lotus worksheet tests: a builder of Lotus record streams
// and a fixture on the shared one.
#pragma once

#include <string>

#include "tests/support/sheet_test.h"

namespace wkstest {

using sheettest::Bytes;
using sheettest::Get16;
using sheettest::GetF64;
using sheettest::Put16;
using sheettest::PutF64;
using sheettest::Record;
using sheettest::Reported;
using sheettest::WriteFile;
using testfiles::read_csv;
using Got = sheettest::Cell;
using sheettest::CellAt;

inline std::string ReadFile(const std::string &path) { return testfiles::read_bytes(path); }
inline std::vector<Record> Records(const std::string &path) { return sheettest::ParseRecords(path); }

// A Lotus record stream built record by record.
struct Sheet : sheettest::RecordStream<Sheet> {
  Sheet &bof(uint16_t version = 0x0406) {
    Bytes d;
    Put16(d, version);
    return record(0x00, d);
  }
  Sheet &eof() { return record(0x01, Bytes{}); }
  static Bytes Place(uint8_t format, uint16_t col, uint16_t row) {
    Bytes d{format};
    Put16(d, col);
    Put16(d, row);
    return d;
  }
  Sheet &integer(uint8_t format, uint16_t col, uint16_t row, int16_t value) {
    Bytes d = Place(format, col, row);
    Put16(d, uint16_t(value));
    return record(0x0D, d);
  }
  Sheet &number(uint8_t format, uint16_t col, uint16_t row, double value) {
    Bytes d = Place(format, col, row);
    PutF64(d, value);
    return record(0x0E, d);
  }
  Sheet &label(uint8_t format, uint16_t col, uint16_t row, char prefix, const std::string &text,
               bool terminated = true) {
    Bytes d = Place(format, col, row);
    d.push_back(uint8_t(prefix));
    d.insert(d.end(), text.begin(), text.end());
    if (terminated) d.push_back(0);
    return record(0x0F, d);
  }
  // A formula cell whose value is the 8 bytes given, with a 3-byte formula.
  Sheet &formula(uint8_t format, uint16_t col, uint16_t row, const Bytes &value8) {
    Bytes d = Place(format, col, row);
    d.insert(d.end(), value8.begin(), value8.end());
    Put16(d, 3);
    d.insert(d.end(), {0x01, 0x02, 0x03});
    return record(0x10, d);
  }
  Sheet &formula(uint8_t format, uint16_t col, uint16_t row, double value) {
    Bytes v;
    PutF64(v, value);
    return formula(format, col, row, v);
  }
  Sheet &formula_text(uint8_t format, uint16_t col, uint16_t row, const std::string &text) {
    Bytes d = Place(format, col, row);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return record(0x33, d);
  }
  Sheet &col_width(uint16_t col, uint8_t width) {
    Bytes d;
    Put16(d, col);
    d.push_back(width);
    return record(0x08, d);
  }
  // Window settings with the default format and width (31 bytes).
  Sheet &window(uint8_t format, uint16_t width) {
    Bytes d(31, 0);
    d[4] = format;
    d[6] = uint8_t(width);
    d[7] = uint8_t(width >> 8);
    return record(0x07, d);
  }
};

// A client whose reads name a Lotus format (WK1 unless given).
class LotusTest : public sheettest::ToolkitTest {
 protected:
  static int16_t Error() { return sheettest::ErrorCode(); }
  FILECTX *Import(const Bytes &bytes, const char *format = "WK1", uint32_t flags = 0) {
    return ToolkitTest::Import(bytes, format, flags, "in.wk1");
  }
};

}  // namespace wkstest
