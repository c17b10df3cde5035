// The BIFF records that the Excel readers share (Excel 2.x to 5.0): the
// cell records (INTEGER, NUMBER, LABEL, BOOLERR, FORMULA with its STRING,
// RK, and Excel 5.0's MULRK), the column widths (COLWIDTH, COLINFO,
// DEFCOLWIDTH), hidden rows (ROW), the print header and footer (HEADER,
// FOOTER) and the date system (DATEMODE). Each filter keeps its own
// record loop and its switch on opcodes and calls these for the records
// it reads; where the versions differ, the difference is a parameter (the
// layout of a record, BiffReadOptions).
//
// Record framing: a 16-bit opcode, a 16-bit length, the data. A record of
// kBiffRecordLimit bytes or more ends the import (TX26_ERR_RECORD_LENGTH,
// the cells read so far kept: result 1); a record too short for the bytes
// the reader takes from it (BiffBytesRead) is corrupt (TX26_ERR_DATA_CORRUPT,
// result 0). Texts are taken at most to the end of their record.
#pragma once

#include <cstdint>

#include "toolkit/filters/excel/xls_formats.h"
#include "toolkit/filters/records.h"

constexpr uint16_t kBiffRecordLimit = 4096;

// The rules of every BIFF record loop, with the filter's table of the
// bytes each record it reads must hold.
constexpr RecordRules BiffRecordRules(uint16_t (*min_length)(uint16_t)) {
  return RecordRules{kBiffRecordLimit, 1, min_length};
}

enum BiffOpcode : uint16_t {
  kBiffInteger2 = 0x0002,
  kBiffNumber2 = 0x0003,
  kBiffLabel2 = 0x0004,
  kBiffBoolErr2 = 0x0005,
  kBiffFormula = 0x0006,  // 2.x layout in Excel 2.x files, XF-word layout in Excel 5.0
  kBiffString2 = 0x0007,
  kBiffEof = 0x000A,
  kBiffHeader = 0x0014,
  kBiffFooter = 0x0015,
  kBiffFormat = 0x001E,
  kBiffDateMode = 0x0022,
  kBiffColWidth = 0x0024,
  kBiffFilePass = 0x002F,
  kBiffXF2 = 0x0043,
  kBiffDefColWidth = 0x0055,
  kBiffColInfo = 0x007D,
  kBiffShrFmla5 = 0x00BC,  // SHRFMLA as some writers number it
  kBiffMulRk = 0x00BD,
  kBiffRString = 0x00D6,
  kBiffXF5 = 0x00E0,
  kBiffNumber = 0x0203,
  kBiffLabel = 0x0204,
  kBiffBoolErr = 0x0205,
  kBiffFormula3 = 0x0206,
  kBiffString = 0x0207,
  kBiffRow = 0x0208,
  kBiffArray = 0x0221,
  kBiffTable = 0x0236,
  kBiffXF3 = 0x0243,
  kBiffRk = 0x027E,
  kBiffFormula4 = 0x0406,
  kBiffShrFmla = 0x04BC,
  kBiffFormat4 = 0x041E,  // 4.0: by position; 5.0: by number
  kBiffXF4 = 0x0443,
  kBiffBof5 = 0x0809,
};

// Cell records of Excel 2.x carry three attribute bytes after row and
// column (XF index in bits 0-5 of the first); later ones a 16-bit XF index.
enum class BiffLayout : uint8_t { kAttr, kXF };

// The bytes the readers below take from the records they serve (0 for any
// other opcode); formula0006 is the layout of FORMULA 0x0006 in the file
// family. A filter's RecordRules table answers for the opcodes it reads
// and may fall back on this.
uint16_t BiffBytesRead(uint16_t opcode, BiffLayout formula0006);

// What differs between the Excel readers.
struct BiffReadOptions {
  // Bytes (length field and text) taken from the STRING record after a
  // formula: 257 for Excel 2.x, 2030 for 3.x/4.0, 1026 for 5.0. A longer
  // text is cut (and then to the 511 characters a cell holds).
  uint16_t string_buffer_attr;  // after an attribute-byte FORMULA (STRING 0x0007)
  uint16_t string_buffer_xf;    // after an XF-word FORMULA (STRING 0x0207)
  // COLINFO: a last column above 255 is taken as this column (255 for
  // Excel 2.x to 4.0, 0 for 5.0).
  uint16_t colinfo_last_above_255;
  // Excel 5.0: a formula that is part of a shared, array or table formula
  // has its SHRFMLA, ARRAY or TABLE record right after it and the STRING
  // of a text value after that; those records (read without effect) are
  // passed over to find the STRING.
  bool string_after_formula_records = false;
};
constexpr BiffReadOptions kBiffXLSOptions = {257, 2030, 255};
constexpr BiffReadOptions kBiffXLS5Options = {257, 1026, 0, true};

// An RK value: bit 0 divides by 100; bit 1 set: bits 2-31 are a signed
// integer, clear: the 30 high bits of a double whose other bits are 0.
double BiffRkValue(uint32_t rk);
inline bool BiffRkIsInteger(uint32_t rk) { return (rk & 2) != 0; }

// A column width in characters from a width in 1/256 of a character:
// 0 for 0, else the whole characters (at least 1) and one more for a part.
int16_t BiffColumnWidth(uint16_t width);

// Reads cell records into cells and hands each to FileStoreCell; reads the
// sheet records into the context. The cell record is cleared for every
// cell. Every data pointer holds at least BiffBytesRead(opcode) bytes.
class BiffCells {
 public:
  // xf: the filter's XF table, filled by its XF records as they come.
  BiffCells(FILECTX *ctx, CELLREC *cell, FilterRecordReader &in, const XLSXFTable *xf,
            const BiffReadOptions &options);

  // The Excel 2.x format table: 2.x INTEGER, NUMBER and FORMULA cells
  // that name XF 0 take their number format from their attribute bytes.
  void set_formats2(const XLSFormatTable *formats) { formats2_ = formats; }
  // The workbook's date system (DATEMODE 0x0022 word: 1 for 1904).
  void datemode(const uint8_t *data);
  bool date1904() const { return date1904_; }

  // Excel 2.x cells.
  void integer2(const uint8_t *data);                 // 0x0002: an unsigned 16-bit value
  void number2(const uint8_t *data);                  // 0x0003
  void label2(const uint8_t *data, uint16_t length);  // 0x0004
  void boolerr2(const uint8_t *data);                 // 0x0005
  // Excel 3.x and later.
  void number(const uint8_t *data);                   // 0x0203
  void label(const uint8_t *data, uint16_t length);   // 0x0204
  void boolerr(const uint8_t *data);                  // 0x0205
  void rk(const uint8_t *data);                       // 0x027E
  // One number cell from an RK value (an entry of a MULRK record: there an
  // integer RK gets 0 decimals).
  void rk_cell(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk, bool integer_has_no_decimals = false);
  // MULRK (0x00BD): row, first column, entries of (XF word, RK value),
  // last column; entry k is the column first + k, and an integer RK gets
  // 0 decimals. The entries are those that fit before the last-column
  // word: none in a record of fewer than 12 bytes, the whole ones in a
  // length that is no 6k + 6. The abort rule is asked before every entry
  // after the first (the record loop asks before the record).
  void mulrk(const uint8_t *data, uint16_t length);
  // FORMULA: its cached value. A text result is in the STRING record right
  // after it, which is taken with it; any other record is left to the
  // loop. Failed only when the file cannot be read back (reported).
  RecordStep formula(const uint8_t *data, BiffLayout layout);

  void colwidth(const uint8_t *data);  // 0x0024
  void colinfo(const uint8_t *data);   // 0x007D
  void row(const uint8_t *data);       // 0x0208

  // The records the Excel 3.x-4.0 and 5.0 imports read alike: the NUMBER,
  // LABEL, BOOLERR and RK cells, DATEMODE, COLINFO, ROW, and FILEPASS
  // (TX26_ERR_PASSWORD). True when opcode is one of them, with *step the
  // import's next step.
  bool shared_record(uint16_t opcode, const uint8_t *data, uint16_t length, RecordStep *step);
  // DEFCOLWIDTH (0x0055): every column gets the width word (characters).
  void defcolwidth(const uint8_t *data);
  // HEADER (0x0014), FOOTER (0x0015): a length byte and the characters
  // (bounded by the record; an empty record is an empty text) become the
  // file's print header or footer.
  void header(const uint8_t *data, uint16_t length);
  void footer(const uint8_t *data, uint16_t length);

 private:
  void place2(const uint8_t *data, bool format_fallback);
  void place(const uint8_t *data);
  void number_value(double value);
  void text(const uint8_t *chars, size_t n);
  void boolean_or_error(uint8_t value, uint8_t error);
  RecordStep string_result(BiffLayout layout);
  bool pass_formula_records();
  void store() { FileStoreCell(ctx_, cell_); }

  FILECTX *ctx_;
  CELLREC *cell_;
  FilterRecordReader &in_;
  const XLSXFTable *xf_;
  const XLSFormatTable *formats2_ = nullptr;
  BiffReadOptions options_;
  bool date1904_ = false;
};
