#include "toolkit/filters/excel/biff_cells.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "toolkit/storage/le.h"
#include "toolkit/system/system.h"

uint16_t BiffBytesRead(uint16_t opcode, BiffLayout formula0006) {
  switch (opcode) {
    case kBiffInteger2:
      return 9;  // row, column, attributes, value
    case kBiffNumber2:
      return 15;  // row, column, attributes, double
    case kBiffLabel2:
      return 8;  // row, column, attributes, length byte
    case kBiffBoolErr2:
      return 9;  // row, column, attributes, value, error byte
    case kBiffFormula:
      return formula0006 == BiffLayout::kAttr ? 15 : 14;  // to the end of the cached value
    case kBiffFormula3:
    case kBiffFormula4:
      return 14;  // row, column, XF, cached value
    case kBiffNumber:
      return 14;  // row, column, XF, double
    case kBiffLabel:
      return 8;  // row, column, XF, 16-bit length
    case kBiffBoolErr:
      return 8;  // row, column, XF, value, error byte
    case kBiffRk:
      return 10;  // row, column, XF, RK value
    case kBiffDateMode:
      return 2;
    case kBiffColWidth:
      return 4;  // first, last, width
    case kBiffColInfo:
      return 6;  // first, last, width
    case kBiffRow:
      return 14;  // row ... height (6), options (12)
    default:
      return 0;
  }
}

double BiffRkValue(uint32_t rk) {
  double value = BiffRkIsInteger(rk) ? double(int32_t(rk) >> 2)
                                     : std::bit_cast<double>(uint64_t(rk & 0xFFFFFFFCu) << 32);
  if (rk & 1) value /= 100.0;
  return value;
}

int16_t BiffColumnWidth(uint16_t width) {
  if (width == 0) return 0;
  return int16_t((width >= 256 ? width / 256 : 1) + (width % 256 ? 1 : 0));
}

BiffCells::BiffCells(FILECTX *ctx, CELLREC *cell, FilterRecordReader &in, const XLSXFTable *xf,
                     const BiffReadOptions &options)
    : ctx_(ctx), cell_(cell), in_(in), xf_(xf), options_(options) {}

void BiffCells::datemode(const uint8_t *data) { date1904_ = GetU16(data) == 1; }

// Row, column and display form of an Excel 2.x cell.
void BiffCells::place2(const uint8_t *data, bool format_fallback) {
  FilterClearCell(cell_, GetU16(data), int16_t(GetU16(data + 2)));
  const uint8_t xf = data[4] & 0x3F;
  XLS_XFToCell(xf_, xf, &cell_->dwFlags, &cell_->iDecimals);
  if (format_fallback && xf == 0) XLS_FormatFallback2(formats2_, data[5], &cell_->dwFlags, &cell_->iDecimals);
}

void BiffCells::place(const uint8_t *data) {
  FilterClearCell(cell_, GetU16(data), int16_t(GetU16(data + 2)));
  XLS_XFToCell(xf_, GetU16(data + 4), &cell_->dwFlags, &cell_->iDecimals);
}

// A double cell: a date's day count becomes a serial; other numbers get
// their display width. Date and time cells keep width 0.
void BiffCells::number_value(double value) {
  cell_->iType = CELL_DOUBLE;
  cell_->dValue = XLS_ValueToSerial(value, cell_->dwFlags, date1904_);
  if (!CellIsDateTime(cell_->dwFlags) && CellIsEmpty(cell_)) CellComputeWidth(cell_);
}

// A text cell of n characters (cut to what a cell holds); its width is
// the length of the text kept.
void BiffCells::text(const uint8_t *chars, size_t n) {
  char buf[TX_CELL_TEXT];
  if (n > sizeof buf - 1) n = sizeof buf - 1;
  std::memcpy(buf, chars, n);
  buf[n] = '\0';
  cell_->iType = CELL_TEXT;
  CellSetText(cell_, buf);
  cell_->iDecimals = 0;
  cell_->iWidth = int16_t(std::strlen(cell_->szText));
}

void BiffCells::boolean_or_error(uint8_t value, uint8_t error) {
  cell_->iType = CELL_SHORT;
  cell_->iValue = value;
  cell_->dwFlags |= error ? CELLF_ERROR : CELLF_BOOL;
  store();
}

void BiffCells::integer2(const uint8_t *data) {
  place2(data, true);
  const uint16_t value = GetU16(data + 7);
  if (CellIsDateTime(cell_->dwFlags)) {
    cell_->iType = CELL_DOUBLE;
    cell_->dValue = XLS_ValueToSerial(value, cell_->dwFlags, date1904_);
  } else {
    if (value <= 32767) {
      cell_->iType = CELL_SHORT;
      cell_->iValue = int16_t(value);
    } else {
      cell_->iType = CELL_DOUBLE;
      cell_->dValue = value;
    }
    CellComputeWidth(cell_);
  }
  store();
}

void BiffCells::number2(const uint8_t *data) {
  place2(data, true);
  number_value(GetDouble(data + 7));
  store();
}

void BiffCells::label2(const uint8_t *data, uint16_t length) {
  place2(data, false);
  size_t n = data[7];
  if (n > size_t(length - 8)) n = length - 8;
  text(data + 8, n);
  store();
}

void BiffCells::boolerr2(const uint8_t *data) {
  place2(data, false);
  boolean_or_error(data[7], data[8]);
}

void BiffCells::number(const uint8_t *data) {
  place(data);
  number_value(GetDouble(data + 6));
  store();
}

void BiffCells::label(const uint8_t *data, uint16_t length) {
  place(data);
  size_t n = GetU16(data + 6);
  if (n > size_t(length - 8)) n = length - 8;
  text(data + 8, n);
  store();
}

void BiffCells::boolerr(const uint8_t *data) {
  place(data);
  boolean_or_error(data[6], data[7]);
}

void BiffCells::rk(const uint8_t *data) {
  place(data);
  number_value(BiffRkValue(GetU32(data + 6)));
  store();
}

void BiffCells::rk_cell(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk, bool integer_has_no_decimals) {
  FilterClearCell(cell_, row, int16_t(col));
  XLS_XFToCell(xf_, xf, &cell_->dwFlags, &cell_->iDecimals);
  if (integer_has_no_decimals && BiffRkIsInteger(rk)) cell_->iDecimals = 0;
  number_value(BiffRkValue(rk));
  store();
}

void BiffCells::mulrk(const uint8_t *data, uint16_t length) {
  if (length < 12) return;
  const size_t n = size_t(length - 6) / 6;
  const uint16_t row = GetU16(data), first = GetU16(data + 2);
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && FilterAborted(ctx_)) return;  // the loop then ends the import
    const uint8_t *entry = data + 4 + 6 * k;
    rk_cell(row, uint16_t(first + k), GetU16(entry), GetU32(entry + 2), true);
  }
}

RecordStep BiffCells::formula(const uint8_t *data, BiffLayout layout) {
  const uint8_t *result;
  if (layout == BiffLayout::kAttr) {
    place2(data, true);
    result = data + 7;
  } else {
    place(data);
    result = data + 6;
  }
  cell_->dwFlags |= CELLF_FORMULA;
  // Bytes 6 and 7 of the value both 0xFF: no double but a kind (byte 0)
  // with its boolean (byte 2).
  if (result[6] != 0xFF || result[7] != 0xFF) {
    number_value(GetDouble(result));
  } else {
    switch (result[0]) {
      case 0: {  // a text, in the STRING record that follows
        RecordStep step = string_result(layout);
        if (step != RecordStep::Next) return step;
        break;
      }
      case 1:
        cell_->iType = CELL_SHORT;
        cell_->iValue = result[2];
        cell_->iDecimals = 0;
        cell_->dwFlags |= CELLF_BOOL;
        break;
      default:  // an error, or an empty result
        cell_->iType = CELL_DOUBLE;
        cell_->dValue = 0;
        cell_->dwFlags |= CELLF_ERROR;
        break;
    }
  }
  store();
  return RecordStep::Next;
}

// The record after a formula with a text result: when it is the STRING of
// the formula's kind, the cell takes its text; otherwise the cell is the
// number 0 and the record is left for the loop.
RecordStep BiffCells::string_result(BiffLayout layout) {
  const bool attr = layout == BiffLayout::kAttr;
  const uint16_t opcode = attr ? kBiffString2 : kBiffString;
  const size_t field = attr ? 1 : 2;  // the length field
  const size_t buffer = attr ? options_.string_buffer_attr : options_.string_buffer_xf;
  cell_->iType = CELL_DOUBLE;
  cell_->dValue = 0;
  const uint8_t *data = nullptr;
  uint16_t length = 0;
  if (options_.string_after_formula_records && !pass_formula_records()) return RecordCorrupt();
  switch (in_.next_if(opcode, kBiffRecordLimit, &data, &length)) {
    case FilterRecordReader::Peek::Found: {
      if (length < field) return RecordCorrupt();
      size_t n = attr ? data[0] : GetU16(data);
      if (n > length - field) n = length - field;
      if (n > buffer - field) n = buffer - field;
      text(data + field, n);
      return RecordStep::Next;
    }
    case FilterRecordReader::Peek::Absent:
      return RecordStep::Next;
    case FilterRecordReader::Peek::Failed:
      break;
  }
  return RecordCorrupt();
}

// Reads past the SHRFMLA, ARRAY and TABLE records after a formula; false
// when the file cannot be positioned back before the first other record.
bool BiffCells::pass_formula_records() {
  for (;;) {
    const int64_t mark = in_.tell();
    uint16_t opcode = 0, length = 0;
    const bool passed = in_.header(&opcode, &length) &&
                        (opcode == kBiffShrFmla || opcode == kBiffShrFmla5 || opcode == kBiffArray ||
                         opcode == kBiffTable) &&
                        length < kBiffRecordLimit && in_.data(length);
    if (!passed) return in_.seek(mark);
  }
}

void BiffCells::colwidth(const uint8_t *data) {
  const int16_t width = BiffColumnWidth(GetU16(data + 2));
  for (int c = data[0]; c <= data[1]; ++c) ctx_->aColAttr[c].iWidth = width;
}

void BiffCells::colinfo(const uint8_t *data) {
  const uint16_t first = GetU16(data);
  uint16_t last = GetU16(data + 2);
  if (last > TX_MAX_COLS - 1) last = options_.colinfo_last_above_255;
  const int16_t width = BiffColumnWidth(GetU16(data + 4));
  for (int c = first; c <= last; ++c) ctx_->aColAttr[c].iWidth = width;
}

void BiffCells::defcolwidth(const uint8_t *data) {
  const int16_t width = int16_t(std::min<uint16_t>(GetU16(data), INT16_MAX));
  for (COLATTR &col : ctx_->aColAttr) col.iWidth = width;
}

namespace {

// The text of a HEADER or FOOTER record: a length byte, the characters.
void PrintText(const uint8_t *data, uint16_t length, char out[256]) {
  size_t n = length > 0 ? std::min<size_t>(data[0], length - 1) : 0;
  std::memcpy(out, data + 1, n);
  out[n] = '\0';
}

}  // namespace

void BiffCells::header(const uint8_t *data, uint16_t length) {
  char text[256];
  PrintText(data, length, text);
  FileSetPrintHeaderText(ctx_, text);
}

void BiffCells::footer(const uint8_t *data, uint16_t length) {
  char text[256];
  PrintText(data, length, text);
  FileSetPrintFooterText(ctx_, text);
}

void BiffCells::row(const uint8_t *data) {
  const uint16_t height = GetU16(data + 6);
  int16_t value;
  if (GetU16(data + 12) & 0x0020)
    value = 0;  // hidden
  else if (height & 0x8000)
    value = 20;  // the default height
  else
    value = int16_t(height);
  TFILEROWSETATTRIBUTES(ctx_, GetU16(data), value);
}

bool BiffCells::shared_record(uint16_t opcode, const uint8_t *data, uint16_t length, RecordStep *step) {
  *step = RecordStep::Next;
  switch (opcode) {
    case kBiffNumber:
      number(data);
      return true;
    case kBiffLabel:
      label(data, length);
      return true;
    case kBiffBoolErr:
      boolerr(data);
      return true;
    case kBiffRk:
      rk(data);
      return true;
    case kBiffDateMode:
      datemode(data);
      return true;
    case kBiffColInfo:
      colinfo(data);
      return true;
    case kBiffRow:
      row(data);
      return true;
    case kBiffFilePass:
      SysReportError(TX26_ERR_PASSWORD);
      *step = RecordStep::Failed;
      return true;
    default:
      return false;
  }
}
