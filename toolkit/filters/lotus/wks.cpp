// Lotus 1-2-3 release 1 and 2, Symphony and Quattro worksheets: one record
// layout for five formats that differ only in the version word of the
// first record. The import turns the cell records into cells and takes the
// column widths from the file; the export writes a fixed prologue of sheet
// settings, the column widths, one record per cell and the end record.
#include <cstring>
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/lotus/lotus_format.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "toolkit/system/system.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"WKS", "Lotus 123 (Ver 1.X)"}, {"WKQ", "Quattro (Ver 1.X)"},  {"WK1", "Lotus 123 (Ver 2.X)"},
    {"WR1", "Symphony (Ver 1.X)"},  {"WRK", "Symphony (Ver 2.X)"},
};
// The version word of each format's first record, in the order above.
// Release 2 and Symphony 1 share theirs, so such a file is both.
constexpr uint16_t kVersions[] = {0x0404, 0x0A0B, 0x0406, 0x0406, 0x0405};
static_assert(std::size(kVersions) == std::size(kFormats));

const FilterRegistration kRegistration = {
    .name = "WKS",
    .description = "Lotus 123 (Ver 1.X and Ver 2.X)",
    .capabilities = 0x160,
    .work_area_size = 1028,  // registered, though this filter needs none
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

enum Opcode : uint16_t {
  kBof = 0x00,
  kEof = 0x01,
  kCalcMode = 0x02,
  kRange = 0x06,
  kWindow = 0x07,
  kColWidth = 0x08,
  kInteger = 0x0D,
  kNumber = 0x0E,
  kLabel = 0x0F,
  kFormula = 0x10,
  kProtection = 0x24,
  kFooter = 0x25,
  kHeader = 0x26,
  kTitles = 0x2A,
  kIteration = 0x2F,
  kFormulaText = 0x33,
  kPassword = 0x4B,
  kHidden = 0x64,
};

// The bytes of each record the import reads; a record shorter than that is
// corrupt (TX26_ERR_DATA_CORRUPT). Texts (labels, formula strings) run to their NUL or to the
// end of the record, whichever comes first.
uint16_t BytesRead(uint16_t opcode) {
  switch (opcode) {
    case kWindow:
      return 8;  // default format (4), width (6-7)
    case kColWidth:
      return 3;  // column, width
    case kInteger:
      return 7;  // format, column, row, value (16-bit)
    case kNumber:
      return 13;  // format, column, row, value (double)
    case kLabel:
      return 6;  // format, column, row, prefix
    case kFormula:
      return 13;  // format, column, row, value (the formula is not read)
    default:
      return 0;
  }
}
// The string value of a formula, read only right after the formula.
constexpr uint16_t kFormulaTextBytes = 5;  // format, column, row

constexpr int kColumnSlots = 256;
// Rows are 16-bit numbers in the file.
constexpr int32_t kMaxExportRows = 65536;
constexpr int kMaxLabelText = 254;
constexpr uint16_t kPrintTextLength = 242;

// ---- import -------------------------------------------------------------

const RecordRules kRules = {kLotusMaxRecordLength, 0, BytesRead};

class Importer {
 public:
  Importer(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell) : ctx_(ctx), in_(in), cell_(cell) {}

  RecordStep record(uint16_t opcode, const uint8_t *data, uint16_t length) {
    switch (opcode) {
      case kEof:
        return RecordStep::Done;
      case kWindow:
        window(data);
        break;
      case kColWidth:
        if (GetU16(data) < kColumnSlots) ctx_->aColAttr[GetU16(data)].iWidth = data[2];
        break;
      case kInteger:
        integer_cell(data);
        break;
      case kNumber:
        place(data);
        number(GetDouble(data + 5));
        break;
      case kLabel:
        label(data, length);
        break;
      case kFormula:
        return formula(data);
      case kPassword:
        SysReportError(TX26_ERR_PASSWORD);
        return RecordStep::Failed;
      default:  // every other record (a string value not after a formula too)
        break;
    }
    return RecordStep::Next;
  }

 private:
  void window(const uint8_t *data) {
    LotusCellFormat f = LotusFormatToFlags(data[4]);
    int16_t width = GetI16(data + 6);
    for (COLATTR &col : ctx_->aColAttr) {
      col.dwFlags = f.flags;
      col.iDecimals = f.decimals;
      col.iWidth = width;
    }
  }

  // Row, column, display form and decimals of a cell record.
  void place(const uint8_t *data) {
    LotusCellFormat f = LotusFormatToFlags(data[0]);
    cell_->iCol = int16_t(GetU16(data + 1));
    cell_->lRow = GetU16(data + 3);
    cell_->dwFlags = f.flags;
    cell_->iDecimals = f.decimals;
  }

  void store() { FileStoreCell(ctx_, cell_); }

  void integer_cell(const uint8_t *data) {
    place(data);
    if (CellIsDateTime(cell_->dwFlags)) {
      // Day counts go up to 65,535.
      cell_->iType = CELL_DOUBLE;
      cell_->dValue = LotusValueToSerial(GetU16(data + 5), cell_->dwFlags);
    } else {
      cell_->iType = CELL_SHORT;
      cell_->iValue = GetI16(data + 5);
      CellComputeWidth(cell_);
    }
    store();
  }

  // A double cell of the place already set.
  void number(double value) {
    cell_->iType = CELL_DOUBLE;
    cell_->dValue = LotusValueToSerial(value, cell_->dwFlags);
    if (!CellIsDateTime(cell_->dwFlags)) CellComputeWidth(cell_);
    store();
  }

  void label(const uint8_t *data, uint16_t length) {
    place(data);
    cell_->iType = CELL_TEXT;
    cell_->dwFlags |= LotusPrefixToFlag(data[5]);
    text(data, length, 6);
    store();
  }

  // The cell's text from data[from], bounded by the record; the width is
  // the length of the text in the file.
  void text(const uint8_t *data, uint16_t length, size_t from) {
    size_t n = LotusRecordText(data, length, from, cell_->szText, sizeof cell_->szText);
    cell_->iWidth = int16_t(n);
  }

  RecordStep formula(const uint8_t *data) {
    place(data);
    cell_->dwFlags |= CELLF_FORMULA;
    // An infinity or not-a-number pattern: the value is a text (in the
    // next record), an error or not available.
    const bool special = (data[12] == 0x7F || data[12] == 0xFF) && (data[11] & 0xF0) == 0xF0;
    if (!special) {
      number(GetDouble(data + 5));
      return RecordStep::Next;
    }
    RecordStep step = formula_text();
    if (step != RecordStep::Next) return step;
    store();
    return RecordStep::Next;
  }

  // The string value of a formula, in the record right after it. Any other
  // record is left for the main loop and the cell becomes an error cell.
  RecordStep formula_text() {
    const uint8_t *data = nullptr;
    uint16_t length = 0;
    switch (in_.next_if(kFormulaText, kLotusMaxRecordLength, &data, &length)) {
      case FilterRecordReader::Peek::Found: {
        if (length < kFormulaTextBytes) return RecordCorrupt();
        LotusCellFormat f = LotusFormatToFlags(data[0]);
        cell_->iType = CELL_TEXT;
        cell_->dwFlags = f.flags;
        cell_->iDecimals = f.decimals;
        text(data, length, 5);
        return RecordStep::Next;
      }
      case FilterRecordReader::Peek::Absent:
        break;
      case FilterRecordReader::Peek::Failed:
        return RecordCorrupt();
    }
    cell_->iType = CELL_DOUBLE;
    cell_->dwFlags |= CELLF_ERROR;
    cell_->dValue = 0;
    return RecordStep::Next;
  }

  FILECTX *ctx_;
  FilterRecordReader &in_;
  CELLREC *cell_;
};

// ---- export -------------------------------------------------------------

void PutText(FilterOutput &out, uint16_t opcode, const char *text, uint16_t length) {
  out.put_record(opcode, length);
  size_t n = std::strlen(text);
  out.put(text, n);
  out.put_zeros(length - n);
}

// Sheet settings before the cells: the same for every file but for the
// version, the active range and the column widths.
void PutPrologue(FilterOutput &out, const FILECTX *ctx, uint16_t version) {
  out.put_record(kBof, 2);
  out.put_u16(version);
  out.put_record(kRange, 8);
  out.put_u16(0);
  out.put_u16(0);
  out.put_u16(uint16_t(ctx->wActiveCols - 1));
  out.put_u16(uint16_t(ctx->lActiveRows - 1));
  out.put_record(kCalcMode, 1);
  out.put_byte(0xFF);
  out.put_record(kIteration, 1);
  out.put_byte(50);
  out.put_record(kProtection, 1);
  out.put_byte(0);
  PutText(out, kFooter, "|&f", kPrintTextLength);
  PutText(out, kHeader, "|Page #", kPrintTextLength);
  out.put_record(kTitles, 16);
  out.put_zeros(16);

  out.put_record(kWindow, 31);
  out.put_u16(0);     // cursor column
  out.put_u16(0);     // cursor row
  out.put_byte(0xF1); // default format: protected, General
  out.put_byte(0);
  out.put_u16(15);    // default column width
  out.put_u16(7);     // columns on screen
  out.put_u16(20);    // rows on screen
  out.put_zeros(12);  // left column, top row, titles
  out.put_u16(4);     // border widths
  out.put_u16(4);
  out.put_u16(72);    // window width
  out.put_byte(0);

  for (int c = 0; c < ctx->wActiveCols && c < kColumnSlots; ++c) {
    out.put_record(kColWidth, 3);
    out.put_u16(uint16_t(c));
    out.put_byte(uint8_t(ctx->aColAttr[c].iWidth + 1));
  }
  out.put_record(kHidden, 32);
  out.put_zeros(32);
}

void PutCellPlace(FilterOutput &out, const CELLREC &cell) {
  out.put_byte(LotusFormatFromFlags(cell.dwFlags, cell.iDecimals));
  out.put_u16(uint16_t(cell.iCol));
  out.put_u16(uint16_t(cell.lRow));
}

void PutCell(FilterOutput &out, const CELLREC &cell) {
  switch (cell.iType) {
    case CELL_SHORT:
      out.put_record(kInteger, 7);
      PutCellPlace(out, cell);
      out.put_u16(uint16_t(cell.iValue));
      break;
    case CELL_DOUBLE:
      out.put_record(kNumber, 13);
      PutCellPlace(out, cell);
      out.put_double(LotusSerialToValue(cell.dValue, cell.dwFlags));
      break;
    case CELL_TEXT:
      LotusPutLabel(out, kLabel, cell, kMaxLabelText, 5, [&] { PutCellPlace(out, cell); });
      break;
    default:  // empty cells write nothing
      break;
  }
}

}  // namespace

extern "C" {

TX26_API int16_t WKS_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

TX26_API int16_t WKS_ISFILETHISFORMAT(const char *name, int16_t format) {
  const int variant = g_indices.variant(format);
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  uint8_t bof[6];
  return probe.read(bof, sizeof bof) && variant >= 0 && GetU16(bof) == kBof && GetU16(bof + 2) == 2 &&
                 GetU16(bof + 4) == kVersions[variant]
             ? 1
             : 0;
}

TX26_API int32_t WKS_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t WKS_IMPORTFILE(FILECTX *ctx) { return LotusImport<Importer>(ctx, kRules); }

TX26_API int16_t WKS_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  // Everything that can refuse the export is checked before the target is
  // created, so a refused export leaves an existing file as it was.
  const int variant = g_indices.variant(ctx->iFormat);
  if (variant < 0) return SysReportError(TX26_ERR_FORMAT_INDEX);
  if (ctx->lActiveRows > kMaxExportRows) return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  if (!job.open(kBinaryWrite)) return 0;
  FilterOutput out(job.file());
  if (!out.ok()) return 0;
  PutPrologue(out, ctx, kVersions[variant]);
  int16_t result = FilterExportCells(
      ctx, job.cell(),
      [&](const CELLREC &c) {
        PutCell(out, c);
        return out.failed() ? FilterStep::Stop : FilterStep::Next;
      },
      [](int32_t) { return FilterStep::Next; });
  return FilterFinishExport(ctx, out, result, [&] { out.put_record(kEof, 0); });
}

}  // extern "C"
