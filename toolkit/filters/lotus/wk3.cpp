// Lotus 1-2-3 release 3 and 4 worksheets: the record frame of releases 1
// and 2 with other records. Cell addresses carry a sheet (sheet 0 is read,
// one sheet is written), numbers are 10-byte extended reals or packed
// 16-bit small numbers, and the formats of a row's cells travel apart from
// the values, in cell formats records.
#include <cstring>
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/lotus/lotus_format.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "toolkit/system/system.h"
#include "tx26/core.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"WK3", "Lotus 123 (Ver 3.X)"},
    {"WK4", "Lotus 123 (Ver 4.X)"},
};
// The version word of the first record of each format, in the order
// above. Both formats are written as release 3.
constexpr uint16_t kVersions[] = {0x1000, 0x1002};
static_assert(std::size(kVersions) == std::size(kFormats));
constexpr uint16_t kWrittenVersion = 0x1000;

const FilterRegistration kRegistration = {
    .name = "WK3",
    .description = "Lotus 123 (Ver 3.X and above)",
    .capabilities = 0x160,
    .work_area_size = 2064,  // the export's format entries of one row
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

enum Opcode : uint16_t {
  kBof = 0x00,
  kEof = 0x01,
  kPassword = 0x02,
  kRecord4 = 0x04,
  kDefaultWidth = 0x06,
  kColWidths = 0x07,
  kCellFormats = 0x13,
  kErrorCell = 0x14,
  kNaCell = 0x15,
  kLabel = 0x16,
  kNumber = 0x17,
  kSmallNumber = 0x18,
  kFormula = 0x19,
  kFormulaText = 0x1A,
};

constexpr uint16_t kBofLength = 26;
constexpr LotusRelease kRelease = LotusRelease::k3and4;

// A cell address: row (16-bit), sheet (8-bit), column (8-bit).
constexpr uint16_t kAddress = 4;
constexpr size_t kSheetByte = 2;
constexpr uint16_t kRealBytes = 10;

// The bytes of each record the import reads; a record shorter than that is
// corrupt (TX26_ERR_DATA_CORRUPT). Texts run to their NUL or to the end of
// the record, whichever comes first.
uint16_t BytesRead(uint16_t opcode) {
  switch (opcode) {
    case kDefaultWidth:
      return 5;  // sheet, three bytes, width
    case kColWidths:
    case kCellFormats:
      return 4;  // sheet, three bytes / sheet, kind, row
    case kErrorCell:
    case kNaCell:
    case kFormulaText:
      return kAddress;
    case kLabel:
      return kAddress + 1;  // prefix
    case kSmallNumber:
      return kAddress + 2;
    case kNumber:
    case kFormula:
      return kAddress + kRealBytes;  // the formula itself is not read
    default:
      return 0;
  }
}
// A cell formats record of kind 2 also holds its source row (bytes 6-7).
constexpr uint16_t kCopyFormatsBytes = 8;

constexpr int kColumnSlots = 256;
// Rows are 16-bit numbers in the file.
constexpr int32_t kMaxExportRows = 65536;
constexpr int kMaxLabelText = 255;
constexpr int16_t kDefaultColWidth = 10;
// A small number with bit 0 clear is an integer times 2, from -16384 to 16383.
constexpr int16_t kSmallMin = -16384;
constexpr int16_t kSmallMax = 16383;
constexpr uint16_t kEntryBytes = 4;  // a cell formats entry

// The special values of a 10-byte real: its sign and exponent word is
// 0xFFFF and the top byte of the significand tells which.
enum class Special { None, Error, String, Empty };
Special SpecialOf(const uint8_t *real) {
  if (GetU16(real + 8) != 0xFFFF) return Special::None;
  switch (real[7]) {
    case 0xC0:
    case 0xD0:
      return Special::Error;
    case 0xE0:
      return Special::String;
    default:
      return Special::Empty;
  }
}

double LongReal(const uint8_t *real) {
  double v = 0;
  W_LONGREALTODOUBLE(&v, real);
  return v;
}

// A small number with bit 0 set: a 12-bit integer (bits 4-15) and a
// factor (bits 1-3). The fractions are divisions, so that each value is the
// double nearest to the decimal one (m x 0.05 would not be).
double ScaledSmallNumber(uint16_t v) {
  const double m = double(int16_t(v) >> 4);
  switch ((v >> 1) & 7) {
    case 0:
      return m * 5000;
    case 1:
      return m * 500;
    case 2:
      return m / 20;
    case 3:
      return m / 200;
    case 4:
      return m / 2000;
    case 5:
      return m / 20000;
    case 6:
      return m / 16;
    default:
      return m / 64;
  }
}

// ---- import -------------------------------------------------------------

const RecordRules kRules = {kLotusMaxRecordLength, 0, BytesRead};

class Importer {
 public:
  Importer(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell)
      : ctx_(ctx), in_(in), cell_(cell), merge_((ctx->dwFlags & TXF_LOTUS3) == 0) {}

  RecordStep record(uint16_t opcode, const uint8_t *data, uint16_t length) {
    switch (opcode) {
      case kEof:
        return RecordStep::Done;
      case kPassword:
        SysReportError(TX26_ERR_PASSWORD);
        return RecordStep::Failed;
      case kDefaultWidth:
        if (data[0] == 0) default_width(data[4]);
        break;
      case kColWidths:
        if (data[0] == 0) {
          for (size_t at = 4; at + 2 <= length; at += 2) ctx_->aColAttr[data[at]].iWidth = data[at + 1];
        }
        break;
      case kCellFormats:
        // With TXF_LOTUS3 the application takes the cells as they come.
        if (data[0] == 0 && merge_) return cell_formats(data, length);
        break;
      case kErrorCell:
      case kNaCell:
      case kLabel:
      case kNumber:
      case kSmallNumber:
      case kFormula:
        if (data[kSheetByte] == 0) return cell_record(opcode, data, length);
        break;
      default:  // every other record (a string value not after a formula too)
        break;
    }
    return RecordStep::Next;
  }

 private:
  void default_width(uint8_t width) {
    for (COLATTR &col : ctx_->aColAttr) {
      col.iWidth = width;
      col.dwFlags = CELLF_DEFAULT | CELLF_LEFT;
    }
  }

  void store() { FileStoreCell(ctx_, cell_); }

  // The cell at (row, column) as stored so far, so that a format stored
  // earlier by a cell formats record stays; an empty cell when nothing is
  // there (false). In callback mode the application is asked first and
  // what its cursor cell holds is taken: the cursor is made an empty cell
  // at that place, so that an application that answers without supplying
  // a cell does not hand back the cell delivered last.
  bool fetch(int32_t row, int16_t col) {
    FilterClearCell(cell_, row, col);
    if (ctx_->dwFlags & TXF_CALLBACK) {
      FilterClearCell(&ctx_->cellCursor, row, col);
      ctx_->cellCursor.iType = CELL_EMPTY;
    }
    const bool fetched = FileFetchCell(ctx_, cell_) != 0;
    if (!fetched) cell_->iType = CELL_EMPTY;
    cell_->lRow = row;
    cell_->iCol = col;
    return fetched;
  }

  // The date adjustment of a value read from the file: a short of a date
  // or time form becomes a double, and a date gains the day offset.
  void to_serial() {
    if (!CellIsDateTime(cell_->dwFlags)) return;
    if (cell_->iType == CELL_SHORT) {
      cell_->iType = CELL_DOUBLE;
      cell_->dValue = cell_->iValue;
    }
    if (cell_->iType == CELL_DOUBLE) cell_->dValue = LotusValueToSerial(cell_->dValue, cell_->dwFlags);
  }

  // A new display form for a cell whose value stays, which makes the same
  // cell as the format given before the value. A value already taken as a
  // date carries the day offset: it keeps it under another date form and
  // loses it under a form that is no date, so that a second format for the
  // same cell does not add the offset twice. A number that is no date or
  // time gets its width and decimals again from its value and the new
  // decimals (General's 0 leaves them free), as a number read into a
  // formatted place does; the format's decimals alone would cut 3.25 to 3.
  void reformat(uint32_t flags, int16_t decimals) {
    const bool was_date = cell_->iType == CELL_DOUBLE && CellIsDate(cell_->dwFlags);
    cell_->dwFlags = flags;
    cell_->iDecimals = decimals;
    if (!was_date)
      to_serial();
    else if (!CellIsDate(flags))
      cell_->dValue -= kSerialSpreadsheetBase;
    if ((cell_->iType == CELL_SHORT || cell_->iType == CELL_DOUBLE) && !CellIsDateTime(flags)) {
      cell_->iWidth = 0;
      CellComputeWidth(cell_);
    }
  }

  RecordStep cell_formats(const uint8_t *data, uint16_t length) {
    const int32_t row = GetU16(data + 2);
    switch (data[1]) {
      case 0:
        expand_formats(row, data, length);
        break;
      case 2:
        if (length < kCopyFormatsBytes) return RecordCorrupt();
        copy_formats(row, GetU16(data + 6));
        break;
      default:
        break;
    }
    return RecordStep::Next;
  }

  // The abort rule inside a record that touches many cells: the record
  // loop asks (and reports) before the next record.
  bool aborted() const { return ctx_->iAbort != 0; }

  // Kind 0: entries of 4 bytes from byte 4, one per column from column 0;
  // an entry whose byte 3 has bit 7 set is followed by a count byte and
  // stands for count + 1 columns. The entries end with the record (an
  // entry whose count byte is missing stands for its own column) and with
  // the last column.
  void expand_formats(int32_t row, const uint8_t *data, uint16_t length) {
    int col = 0;
    size_t at = 4;
    while (col < kColumnSlots && at + kEntryBytes <= length) {
      const uint8_t *entry = data + at;
      at += kEntryBytes;
      int count = 1;
      if (entry[3] & 0x80) {
        if (at < length) count = data[at] + 1;
        ++at;
      }
      const LotusCellFormat f = LotusFormatToFlags(entry[0], kRelease);
      for (int n = 0; n < count && col < kColumnSlots; ++n, ++col) {
        if (aborted()) return;
        fetch(row, int16_t(col));
        reformat(f.flags, f.decimals);
        store();
      }
    }
  }

  // Kind 2: the formats of the source row's cells, column by column; a
  // column that cannot be fetched there takes those of the column before.
  void copy_formats(int32_t row, int32_t source) {
    uint32_t flags = 0;
    int16_t decimals = 0;
    const int cols = ctx_->wActiveCols;
    for (int col = 0; col < cols; ++col) {
      if (aborted()) return;
      if (fetch(source, int16_t(col))) {
        flags = cell_->dwFlags;
        decimals = cell_->iDecimals;
      }
      fetch(row, int16_t(col));
      reformat(flags, decimals);
      store();
    }
  }

  RecordStep cell_record(uint16_t opcode, const uint8_t *data, uint16_t length) {
    const int32_t row = GetU16(data);
    const int16_t col = data[3];
    if (merge_) {
      fetch(row, col);
    } else {
      cell_->lRow = row;
      cell_->iCol = col;
    }
    const bool was_empty = CellIsEmpty(cell_) != 0;
    switch (opcode) {
      case kErrorCell:
      case kNaCell:
        cell_->iType = CELL_EMPTY;
        cell_->iWidth = 0;
        cell_->dwFlags |= CELLF_ERROR;
        break;
      case kLabel:
        cell_->iType = CELL_TEXT;
        cell_->iDecimals = 0;
        cell_->dwFlags |= LotusPrefixToFlag(data[kAddress]);
        text(data, length, kAddress + 1);
        break;
      case kNumber:
        number(data + kAddress, was_empty);
        break;
      case kSmallNumber:
        small_number(GetU16(data + kAddress), was_empty);
        break;
      case kFormula:
        return formula(data, length, was_empty);
    }
    store();
    return RecordStep::Next;
  }

  // The cell's text from data[from], bounded by the record; the width is
  // the length of the text in the file.
  void text(const uint8_t *data, uint16_t length, size_t from) {
    cell_->iWidth = int16_t(LotusRecordText(data, length, from, cell_->szText, sizeof cell_->szText));
  }

  // A number read from the file: the date adjustment, and the width of a
  // number that is no date or time in a place that was empty.
  void numeric(bool was_empty) {
    to_serial();
    if (!CellIsDateTime(cell_->dwFlags) && was_empty) CellComputeWidth(cell_);
  }

  void number(const uint8_t *real, bool was_empty) {
    switch (SpecialOf(real)) {
      case Special::None:
        cell_->iType = CELL_DOUBLE;
        cell_->dValue = LongReal(real);
        numeric(was_empty);
        break;
      case Special::Error:
        cell_->iType = CELL_DOUBLE;
        cell_->dwFlags |= CELLF_ERROR;
        cell_->dValue = 0;
        break;
      case Special::String:
        cell_->iType = CELL_TEXT;
        cell_->iWidth = 0;
        cell_->szText[0] = '\0';
        break;
      case Special::Empty:
        cell_->iType = CELL_EMPTY;
        break;
    }
  }

  void small_number(uint16_t v, bool was_empty) {
    if (v & 1) {
      cell_->iType = CELL_DOUBLE;
      cell_->dValue = ScaledSmallNumber(v);
    } else {
      cell_->iType = CELL_SHORT;
      cell_->iValue = int16_t(int16_t(v) >> 1);
    }
    numeric(was_empty);
  }

  RecordStep formula(const uint8_t *data, uint16_t length, bool was_empty) {
    cell_->dwFlags |= CELLF_FORMULA;
    const uint8_t *real = data + kAddress;
    const Special special = SpecialOf(real);
    if (special == Special::None) {
      cell_->iType = CELL_DOUBLE;
      cell_->dValue = LongReal(real);
      to_serial();
      if (!CellIsDateTime(cell_->dwFlags)) {
        // A formula that is only the constant TRUE (0x34) or FALSE (0x33).
        const int first = length > kAddress + kRealBytes ? data[kAddress + kRealBytes] : -1;
        if (first == 0x34 || first == 0x33) {
          cell_->iType = CELL_SHORT;
          cell_->iValue = first == 0x34 ? 1 : 0;
          cell_->dwFlags |= CELLF_BOOL;
        } else if (was_empty) {
          CellComputeWidth(cell_);
        }
      }
      store();
      return RecordStep::Next;
    }
    // The value is a text, an error or nothing. A text is in the string
    // value record right after the formula; writers mark such formulas
    // with other special values too, so that record is taken after any of
    // them. (The formula's data is not used after this look-ahead.)
    bool found = false;
    const RecordStep step = formula_text(&found);
    if (step != RecordStep::Next) return step;
    if (!found) {
      switch (special) {
        case Special::Error:
          cell_->iType = CELL_DOUBLE;
          cell_->dwFlags |= CELLF_ERROR;
          cell_->dValue = 0;
          break;
        case Special::String:  // its string record is missing
          cell_->iType = CELL_DOUBLE;
          cell_->dValue = 0;
          break;
        default:
          cell_->iType = CELL_EMPTY;
          break;
      }
    }
    store();
    return RecordStep::Next;
  }

  // The string value of a formula in the record right after it: the cell
  // becomes that text. Any other record is left for the main loop.
  RecordStep formula_text(bool *found) {
    const uint8_t *data = nullptr;
    uint16_t length = 0;
    switch (in_.next_if(kFormulaText, kLotusMaxRecordLength, &data, &length)) {
      case FilterRecordReader::Peek::Found:
        if (length < BytesRead(kFormulaText)) return RecordCorrupt();
        cell_->iType = CELL_TEXT;
        text(data, length, kAddress);
        *found = true;
        break;
      case FilterRecordReader::Peek::Absent:
        break;
      case FilterRecordReader::Peek::Failed:
        return RecordCorrupt();
    }
    return RecordStep::Next;
  }

  FILECTX *ctx_;
  FilterRecordReader &in_;
  CELLREC *cell_;
  const bool merge_;  // cells are merged with what is stored at their place
};

// ---- export -------------------------------------------------------------

// Sheet settings before the cells: the same for every file but for the
// size and the column widths.
void PutPrologue(FilterOutput &out, const FILECTX *ctx) {
  out.put_record(kBof, kBofLength);
  out.put_u16(kWrittenVersion);
  out.put_u16(4);
  out.put_u16(0);
  out.put_byte(0);
  out.put_byte(0);
  out.put_u16(uint16_t(ctx->lActiveRows));
  out.put_byte(0);
  out.put_byte(uint8_t(ctx->wActiveCols));
  out.put_zeros(4);
  out.put_byte(1);
  out.put_byte(2);
  out.put_zeros(8);

  static const uint8_t kRecord4Data[12] = {1, 1, 1, 0, 0, 0, 10, 29, 92, 4, 4, 0};
  out.put_record(kRecord4, 28);
  out.put(kRecord4Data, sizeof kRecord4Data);
  out.put_zeros(16);

  out.put_record(kDefaultWidth, 5);
  out.put_zeros(4);  // sheet 0
  out.put_byte(uint8_t(kDefaultColWidth));

  const int cols = ctx->wActiveCols < kColumnSlots ? ctx->wActiveCols : kColumnSlots;
  int pairs = 0;
  for (int c = 0; c < cols; ++c) pairs += ctx->aColAttr[c].iWidth != kDefaultColWidth;
  out.put_record(kColWidths, uint16_t(4 + 2 * pairs));
  out.put_zeros(4);  // sheet 0
  for (int c = 0; c < cols; ++c) {
    if (ctx->aColAttr[c].iWidth == kDefaultColWidth) continue;
    out.put_byte(uint8_t(c));
    out.put_byte(uint8_t(ctx->aColAttr[c].iWidth));
  }
}

void PutAddress(FilterOutput &out, const CELLREC &cell) {
  out.put_u16(uint16_t(cell.lRow));
  out.put_byte(0);
  out.put_byte(uint8_t(cell.iCol));
}

void PutNumber(FilterOutput &out, const CELLREC &cell, double value) {
  const double v = LotusSerialToValue(value, cell.dwFlags);
  uint8_t real[kRealBytes];
  W_DOUBLETOLONGREAL(&v, real);
  out.put_record(kNumber, kAddress + kRealBytes);
  PutAddress(out, cell);
  out.put(real, sizeof real);
}

void PutCell(FilterOutput &out, const CELLREC &cell) {
  switch (cell.iType) {
    case CELL_SHORT:
      if (cell.iValue < kSmallMin || cell.iValue > kSmallMax) {
        PutNumber(out, cell, cell.iValue);
        break;
      }
      out.put_record(kSmallNumber, kAddress + 2);
      PutAddress(out, cell);
      out.put_u16(uint16_t(cell.iValue * 2));
      break;
    case CELL_DOUBLE:
      PutNumber(out, cell, cell.dValue);
      break;
    case CELL_TEXT:
      LotusPutLabel(out, kLabel, cell, kMaxLabelText, kAddress, [&] { PutAddress(out, cell); });
      break;
    default:  // empty cells write nothing
      break;
  }
}

// The format entries of the row being written, in the work area: the
// format byte of each column's cell and three zero bytes.
class RowFormats {
 public:
  RowFormats(uint8_t *entries, int cols) : entries_(entries), cols_(cols) { clear(); }

  // Every column as an empty cell (a place that is not fetched).
  void clear() {
    std::memset(entries_, 0, size_t(cols_) * kEntryBytes);
    const uint8_t empty = LotusFormatFromFlags(0, 0, kRelease);
    for (int c = 0; c < cols_; ++c) entries_[c * kEntryBytes] = empty;
  }
  // (A callback's cell carries the place the application gave it: one
  // outside the row's columns has no entry.)
  void note(const CELLREC &cell) {
    if (cell.iCol < 0 || cell.iCol >= cols_) return;
    entries_[cell.iCol * kEntryBytes] = LotusFormatFromFlags(cell.dwFlags, cell.iDecimals, kRelease);
  }
  // The cell formats record of kind 0 for the row, one entry per column.
  void put(FilterOutput &out, int32_t row) const {
    out.put_record(kCellFormats, uint16_t(4 + cols_ * kEntryBytes));
    out.put_byte(0);  // sheet
    out.put_byte(0);  // kind
    out.put_u16(uint16_t(row));
    out.put(entries_, size_t(cols_) * kEntryBytes);
  }

 private:
  uint8_t *entries_;
  int cols_;
};
static_assert(kColumnSlots * kEntryBytes <= 2064, "a row's entries fit in the work area");

}  // namespace

extern "C" {

TX26_API int16_t WK3_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t WK3_ISFILETHISFORMAT(const char *name, int16_t format) {
  const int variant = g_indices.variant(format);
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  uint8_t head[4 + kBofLength];
  return probe.read(head, sizeof head) && variant >= 0 && GetU16(head) == kBof && GetU16(head + 2) == kBofLength &&
                 GetU16(head + 4) == kVersions[variant]
             ? 1
             : 0;
}

TX26_API int32_t WK3_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t WK3_IMPORTFILE(FILECTX *ctx) { return LotusImport<Importer>(ctx, kRules); }

TX26_API int16_t WK3_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  // Everything that can refuse the export is checked before the target is
  // created, so a refused export leaves an existing file as it was.
  if (g_indices.variant(ctx->iFormat) < 0) return SysReportError(TX26_ERR_FORMAT_INDEX);
  if (ctx->lActiveRows > kMaxExportRows) return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  if (!ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  if (!job.open(kBinaryWrite)) return 0;
  FilterOutput out(job.file());
  if (!out.ok()) return 0;
  PutPrologue(out, ctx);
  RowFormats formats(static_cast<uint8_t *>(ctx->lpWork),
                     ctx->wActiveCols < kColumnSlots ? ctx->wActiveCols : kColumnSlots);
  int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        PutCell(out, c);
        formats.note(c);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      },
      [&](int32_t row) {
        formats.put(out, row);
        formats.clear();
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      });
  return FilterFinishExport(ctx, out, result, [&] { out.put_record(kEof, 0); });
}

}  // extern "C"
