// Helpers of the Excel 5.0 tests: a builder of BIFF5 record streams (the
// records new in Excel 5.0; the cell and sheet records it shares with
// Excel 3.x and 4.0 come from the Excel builder, xlstest::Biff), the
// stream as the "Book" of a compound file, and a fixture.
#pragma once

#include <string>

#include "tests/olefile/builder.h"
#include "xls_test_util.h"

namespace xls5test {

using namespace xlstest;

constexpr uint16_t kGlobals = 0x0005, kWorksheet = 0x0010, kChart = 0x0020;

struct Biff5 : sheettest::RecordStream<Biff5> {
  // BOF (8 bytes): version 0x0500, the substream type, build, year.
  Biff5 &bof(uint16_t type) {
    Bytes d;
    Put16(d, 0x0500);
    Put16(d, type);
    Put16(d, 0x0DBB);
    Put16(d, 0x07CC);
    return record(0x0809, d);
  }
  Biff5 &eof() { return record(0x000A, Bytes{}); }
  // Records of the Excel 2.x to 4.0 builder (cells, COLINFO, ROW, ...).
  Biff5 &with(const Biff &records) {
    bytes.insert(bytes.end(), records.bytes.begin(), records.bytes.end());
    return *this;
  }
  // FORMAT: number, length byte, characters.
  Biff5 &format(uint16_t number, const std::string &s) {
    Bytes d;
    Put16(d, number);
    d.push_back(uint8_t(s.size()));
    sheettest::PutText(d, s);
    return record(0x041E, d);
  }
  // A cell XF (16 bytes): font 0, the format number, locked, alignment.
  Biff5 &xf(uint16_t format, uint8_t align = 0) {
    Bytes d;
    Put16(d, 0);
    Put16(d, format);
    Put16(d, 0x0001);
    d.insert(d.end(), {align, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return record(0x00E0, d);
  }
  // MULRK: row, first column, (XF, RK) entries, last column.
  Biff5 &mulrk(uint16_t row, uint16_t first, std::initializer_list<std::pair<uint16_t, uint32_t>> entries) {
    Bytes d;
    Put16(d, row);
    Put16(d, first);
    for (const auto &[xf, rk] : entries) {
      Put16(d, xf);
      Put32(d, rk);
    }
    Put16(d, uint16_t(first + entries.size() - 1));
    return record(0x00BD, d);
  }
  // FORMULA (0x0006): row, column, XF, the value, options, 4 reserved
  // bytes, a formula of one token (the integer 1).
  Biff5 &formula(uint16_t row, uint16_t col, uint16_t xf, const Bytes &value8) {
    Bytes d = Biff::Place(row, col, xf);
    d.insert(d.end(), value8.begin(), value8.end());
    Put16(d, 0x0002);
    Put32(d, 0);
    Put16(d, 3);
    d.insert(d.end(), {0x1E, 0x01, 0x00});
    return record(0x0006, d);
  }
  // HEADER (0x0014), FOOTER (0x0015): length byte, characters.
  Biff5 &print_text(uint16_t opcode, const std::string &s) {
    Bytes d{uint8_t(s.size())};
    sheettest::PutText(d, s);
    return record(opcode, d);
  }
  Biff5 &defcolwidth(uint16_t width) {
    Bytes d;
    Put16(d, width);
    return record(0x0055, d);
  }
  // The globals of a workbook with XF 0 (General) and XF 1 (format given).
  Biff5 &globals(uint16_t format1 = 2) { return bof(kGlobals).xf(0).xf(format1).eof(); }
};

// The stream as the "Book" of a compound file (in the mini stream when
// under 4096 bytes, as Excel writes small workbooks).
inline Bytes Compound(const Bytes &book, const std::string &name = "Book") {
  const std::string file = cfbtest::Build({cfbtest::Stream(name, std::string(book.begin(), book.end()))}).bytes;
  return Bytes(file.begin(), file.end());
}

class Xls5Test : public XlsTest {
 protected:
  // Reads the stream as a compound file ("XLS5") or as a plain file.
  sheettest::Sheet ReadBook(const Bytes &book, const char *format = "XLS5", uint32_t flags = 0) {
    const bool compound = std::string(format) == "XLS5";
    return Read(format, compound ? Compound(book) : book, flags, "in.xls");
  }
  FILECTX *ImportBook(const Bytes &book, const char *format = "XLS5", uint32_t flags = 0) {
    const bool compound = std::string(format) == "XLS5";
    return Import(compound ? Compound(book) : book, format, flags);
  }
};

}  // namespace xls5test
