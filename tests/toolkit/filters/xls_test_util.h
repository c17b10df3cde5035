// Helpers of the Excel 2.x to 4.0 tests: a builder of BIFF record streams
// (the records in the layouts Excel writes them, full length) and a
// fixture on the shared one.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace xlstest {

using sheettest::Bytes;
using sheettest::Put16;
using sheettest::Put32;
using sheettest::PutF64;
using sheettest::Reported;
using Got = sheettest::Cell;
using sheettest::CellAt;

constexpr double kBase = 2415018;  // serial of Excel's day 0

// Eight bytes of a formula's cached value.
inline Bytes Value8(double v) {
  Bytes b;
  PutF64(b, v);
  return b;
}
// A special value: kind (0 text, 1 boolean, 2 error, 3 empty) and byte 2.
inline Bytes Special(uint8_t kind, uint8_t value = 0) { return {kind, 0, value, 0, 0, 0, 0xFF, 0xFF}; }

// A BIFF record stream built record by record.
struct Biff : sheettest::RecordStream<Biff> {
  // BOF of Excel 2.x (0x0009, 4 bytes) or 3.x/4.0 (0x0209, 0x0409, 6 bytes).
  Biff &bof(uint16_t opcode = 0x0009, uint16_t type = 0x0010) {
    Bytes d;
    Put16(d, opcode == 0x0009 ? 2 : 0);
    Put16(d, type);
    if (opcode != 0x0009) Put16(d, 0);
    return record(opcode, d);
  }
  Biff &eof() { return record(0x000A, Bytes{}); }

  // ---- Excel 2.x: row, column, three attribute bytes ----
  static Bytes Place2(uint16_t row, uint16_t col, uint8_t xf, uint8_t format = 0, uint8_t align = 0) {
    Bytes d;
    Put16(d, row);
    Put16(d, col);
    d.insert(d.end(), {uint8_t(xf | 0x40), format, align});
    return d;
  }
  Biff &integer2(uint16_t row, uint16_t col, uint16_t v, uint8_t xf = 0, uint8_t format = 0) {
    Bytes d = Place2(row, col, xf, format);
    Put16(d, v);
    return record(0x0002, d);
  }
  Biff &number2(uint16_t row, uint16_t col, double v, uint8_t xf = 0, uint8_t format = 0) {
    Bytes d = Place2(row, col, xf, format);
    PutF64(d, v);
    return record(0x0003, d);
  }
  Biff &label2(uint16_t row, uint16_t col, const std::string &s, uint8_t xf = 0) {
    Bytes d = Place2(row, col, xf);
    d.push_back(uint8_t(s.size()));
    sheettest::PutText(d, s);
    return record(0x0004, d);
  }
  Biff &boolerr2(uint16_t row, uint16_t col, uint8_t value, uint8_t error, uint8_t xf = 0) {
    Bytes d = Place2(row, col, xf);
    d.insert(d.end(), {value, error});
    return record(0x0005, d);
  }
  // With the option byte and a formula of one token (the integer 1).
  Biff &formula2(uint16_t row, uint16_t col, const Bytes &value8, uint8_t options = 0, uint8_t xf = 0,
                 uint8_t format = 0) {
    Bytes d = Place2(row, col, xf, format);
    d.insert(d.end(), value8.begin(), value8.end());
    d.insert(d.end(), {options, 3, 0x1E, 0x01, 0x00});
    return record(0x0006, d);
  }
  Biff &string2(const std::string &s) {
    Bytes d{uint8_t(s.size())};
    sheettest::PutText(d, s);
    return record(0x0007, d);
  }

  // ---- Excel 3.x and 4.0: row, column, XF word ----
  static Bytes Place(uint16_t row, uint16_t col, uint16_t xf) {
    Bytes d;
    Put16(d, row);
    Put16(d, col);
    Put16(d, xf);
    return d;
  }
  Biff &number(uint16_t row, uint16_t col, uint16_t xf, double v) {
    Bytes d = Place(row, col, xf);
    PutF64(d, v);
    return record(0x0203, d);
  }
  Biff &label(uint16_t row, uint16_t col, uint16_t xf, const std::string &s) {
    Bytes d = Place(row, col, xf);
    Put16(d, uint16_t(s.size()));
    sheettest::PutText(d, s);
    return record(0x0204, d);
  }
  Biff &boolerr(uint16_t row, uint16_t col, uint16_t xf, uint8_t value, uint8_t error) {
    Bytes d = Place(row, col, xf);
    d.insert(d.end(), {value, error});
    return record(0x0205, d);
  }
  Biff &rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk) {
    Bytes d = Place(row, col, xf);
    Put32(d, rk);
    return record(0x027E, d);
  }
  // 0x0206 (3.x) or 0x0406 (4.0): value, option word, a one-token formula.
  Biff &formula(uint16_t opcode, uint16_t row, uint16_t col, uint16_t xf, const Bytes &value8) {
    Bytes d = Place(row, col, xf);
    d.insert(d.end(), value8.begin(), value8.end());
    Put16(d, 0x0002);  // options: calculate on load
    Put16(d, 3);
    d.insert(d.end(), {0x1E, 0x01, 0x00});
    return record(opcode, d);
  }
  Biff &string(const std::string &s) {
    Bytes d;
    Put16(d, uint16_t(s.size()));
    sheettest::PutText(d, s);
    return record(0x0207, d);
  }

  // ---- number formats and XF records ----
  Biff &format(const std::string &s) {  // 2.x, 3.x
    Bytes d{uint8_t(s.size())};
    sheettest::PutText(d, s);
    return record(0x001E, d);
  }
  Biff &format4(uint16_t number, const std::string &s) {
    Bytes d;
    Put16(d, number);
    d.push_back(uint8_t(s.size()));
    sheettest::PutText(d, s);
    return record(0x041E, d);
  }
  // Excel 2.x XF (4 bytes): font, -, format with the locked (0x40) and
  // hidden (0x80) bits, alignment.
  Biff &xf2(uint8_t format, uint8_t align = 0, bool locked = true, bool hidden = false) {
    return record(0x0043, Bytes{0, 0, uint8_t(format | (locked ? 0x40 : 0) | (hidden ? 0x80 : 0)), align});
  }
  // Excel 3.x XF (12 bytes), as Excel writes a cell XF: parent 0 in the
  // word at 4 beside the alignment, the pattern word at 6.
  Biff &xf3(uint8_t format, uint8_t align = 0, bool locked = true, bool hidden = false) {
    Bytes d{0, format, uint8_t((locked ? 1 : 0) | (hidden ? 2 : 0)), 0x04, align, 0, 0x00, 0xCE, 0, 0, 0, 0};
    return record(0x0243, d);
  }
  // Excel 4.0 XF (12 bytes): the parent beside the protection bits, the
  // alignment alone in byte 4.
  Biff &xf4(uint8_t format, uint8_t align = 0, bool locked = true, bool hidden = false) {
    Bytes d{0, format, uint8_t((locked ? 1 : 0) | (hidden ? 2 : 0)), 0x00, align, 0x04, 0x00, 0xCE, 0, 0, 0, 0};
    return record(0x0443, d);
  }

  // ---- sheet records ----
  Biff &colwidth(uint8_t first, uint8_t last, uint16_t width) {
    Bytes d{first, last};
    Put16(d, width);
    return record(0x0024, d);
  }
  Biff &colinfo(uint16_t first, uint16_t last, uint16_t width) {
    Bytes d;
    Put16(d, first);
    Put16(d, last);
    Put16(d, width);
    Put16(d, 15);  // XF
    Put16(d, 0);   // options
    d.push_back(0);
    return record(0x007D, d);
  }
  // ROW (16 bytes): height word, option word (0x20 hidden).
  Biff &row(uint16_t r, uint16_t height, uint16_t options = 0) {
    Bytes d;
    Put16(d, r);
    Put16(d, 0);
    Put16(d, 10);
    Put16(d, height);
    Put16(d, 0);
    Put16(d, 0);
    Put16(d, options);
    Put16(d, 15);
    return record(0x0208, d);
  }
  Biff &datemode(uint16_t mode) {
    Bytes d;
    Put16(d, mode);
    return record(0x0022, d);
  }
  Biff &filepass() { return record(0x002F, Bytes{0x12, 0x34, 0x56, 0x78}); }
};

// A client whose reads name an Excel format (XLS2 unless given).
class XlsTest : public sheettest::ToolkitTest {
 protected:
  static int16_t Error() { return sheettest::ErrorCode(); }
  FILECTX *Import(const Bytes &bytes, const char *format = "XLS2", uint32_t flags = 0) {
    return ToolkitTest::Import(bytes, format, flags, "in.xls");
  }
};

// A client that writes sheets: cells set through the cursor, exported at
// the close, and the records of the file written.
class XlsExportTest : public XlsTest {
 protected:
  FILECTX *Create(const char *format, const std::string &name = "out.xls") {
    FILECTX *ctx = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&ctx, Path(name).c_str(), format, 0), 1) << Error();
    return ctx;
  }
  // Closes (which exports) and gives the export's error code (0: none).
  static int16_t Close(FILECTX *ctx) {
    TFILESETCURSOR(ctx, 0, 0, 0);
    TSYSCLEARERRORCODE();
    Reported().clear();
    TFILECLOSE(ctx);
    return Error();
  }
  // Writes the cells (and column widths, when given) as the format,
  // expecting success; gives the file's path.
  std::string Export(const char *format, const std::vector<sheettest::Out> &cells,
                     const std::vector<int16_t> &widths = {}, const std::string &name = "out.xls") {
    FILECTX *ctx = Create(format, name);
    if (!ctx) return "";
    for (size_t c = 0; c < widths.size(); ++c)
      TFILECOLSETATTRIBUTES(ctx, uint16_t(c), CELL_DOUBLE, widths[c], 0, 0, nullptr);
    for (const sheettest::Out &o : cells) sheettest::SetCell(ctx, o);
    EXPECT_EQ(Close(ctx), 0) << format;
    return Path(name);
  }
};

}  // namespace xlstest
