// Excel 2.x, 3.x and 4.0 worksheets: one record stream for three formats
// that differ in the opcode of the first record (BOF). The import reads
// the cell records (formulas as the value Excel stored with them), the
// number formats and XF records that give the cells their display form,
// the column widths and the hidden rows. The export is not built yet.
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/excel/biff_cells.h"
#include "toolkit/filters/excel/xls_formats.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "toolkit/system/system.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"XLS2", "Excel (Ver 2.X)"},
    {"XLS3", "Excel (Ver 3.X)"},
    {"XLS4", "Excel (Ver 4.0)"},
};
// The opcode of each format's BOF record, in the order above.
constexpr uint16_t kBofOpcodes[] = {0x0009, 0x0209, 0x0409};
static_assert(std::size(kBofOpcodes) == std::size(kFormats));
constexpr uint16_t kWorksheet = 0x0010;  // BOF sheet type

const FilterRegistration kRegistration = {
    .name = "XLS",
    .description = "Micorsoft Excel",
    .capabilities = 0x160,
    .work_area_size = 9242,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// The filter's work area: the tables of one import.
struct XLSWORK {
  XLSXFTable xf;
  XLSFormatTable formats;
};
static_assert(sizeof(XLSWORK) <= 9242, "the registered work area holds the tables");

// The record buffer holds the longest record with its header many times
// over, so that records come out of it without a system call each.
constexpr size_t kReadBuffer = 32768;

uint16_t BytesRead(uint16_t opcode) {
  switch (opcode) {
    case kBiffFormat:
      return 1;  // length byte
    case kBiffFormat4:
      return 3;  // number, length byte
    case kBiffXF2:
      return kXF2Bytes;
    case kBiffXF3:
    case kBiffXF4:
      return kXF34Bytes;
    default:
      return BiffBytesRead(opcode, BiffLayout::kAttr);
  }
}
constexpr RecordRules kRules = BiffRecordRules(BytesRead);

class Importer {
 public:
  Importer(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell, XLSWORK *work)
      : ctx_(ctx), in_(in), cell_(cell), work_(work), cells_(ctx, cell, in, &work->xf, kBiffXLSOptions) {
    XLS_ClearXFTable(&work_->xf);
    XLS_ClearFormats(&work_->formats);
    cells_.set_formats2(&work_->formats);
  }

  int16_t run() {
    return FilterRecordLoop(ctx_, in_, cell_, kRules, [this](uint16_t opcode, const uint8_t *data, uint16_t length) {
      return record(opcode, data, length);
    });
  }

 private:
  RecordStep record(uint16_t opcode, const uint8_t *data, uint16_t length) {
    switch (opcode) {
      case kBiffInteger2:
        cells_.integer2(data);
        break;
      case kBiffNumber2:
        cells_.number2(data);
        break;
      case kBiffLabel2:
        cells_.label2(data, length);
        break;
      case kBiffBoolErr2:
        cells_.boolerr2(data);
        break;
      case kBiffFormula:
        return cells_.formula(data, BiffLayout::kAttr);
      case kBiffFormula3:
      case kBiffFormula4:
        return cells_.formula(data, BiffLayout::kXF);
      case kBiffNumber:
        cells_.number(data);
        break;
      case kBiffLabel:
        cells_.label(data, length);
        break;
      case kBiffBoolErr:
        cells_.boolerr(data);
        break;
      case kBiffRk:
        cells_.rk(data);
        break;
      case kBiffEof:
        return RecordStep::Done;
      case kBiffFormat:
      case kBiffFormat4:
        XLS_StoreFormat(&work_->formats, opcode, data, length);
        break;
      case kBiffXF2:
        XLS_ReadXF2(&work_->xf, &work_->formats, data);
        break;
      case kBiffXF3:
        XLS_ReadXF3(&work_->xf, &work_->formats, data);
        break;
      case kBiffXF4:
        XLS_ReadXF4(&work_->xf, &work_->formats, data);
        break;
      case kBiffDateMode:
        cells_.datemode(data);
        break;
      case kBiffColWidth:
        cells_.colwidth(data);
        break;
      case kBiffColInfo:
        cells_.colinfo(data);
        break;
      case kBiffRow:
        cells_.row(data);
        break;
      case kBiffFilePass:
        SysReportError(TX26_ERR_PASSWORD);
        return RecordStep::Failed;
      default:  // every BOF, the default row heights, and all others
        break;
    }
    return RecordStep::Next;
  }

  FILECTX *ctx_;
  FilterRecordReader &in_;
  CELLREC *cell_;
  XLSWORK *work_;
  BiffCells cells_;
};

}  // namespace

extern "C" {

TX26_API int16_t XLS_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

// The first record must be the BOF of the format's version, of a
// worksheet: workbooks and other sheet types are none of these formats.
TX26_API int16_t XLS_ISFILETHISFORMAT(const char *name, int16_t format) {
  const int variant = g_indices.variant(format);
  FilterProbe probe(name);
  if (!probe.ok()) return 0;
  uint8_t head[4], bof[6];
  if (!probe.read(head, sizeof head)) return 0;
  const uint16_t length = GetU16(head + 2);
  if ((length != 4 && length != 6) || !probe.read(bof, length)) return 0;
  return variant >= 0 && GetU16(head) == kBofOpcodes[variant] && GetU16(bof + 2) == kWorksheet ? 1 : 0;
}

TX26_API int32_t XLS_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t XLS_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok() || !job.open(kBinaryRead)) return 0;
  FilterRecordReader in(job.file(), kReadBuffer);
  if (!in.ok()) return 0;
  if (!ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  FileSetAllColAttributes(ctx, CELL_TEXT, 10, 0, CELLF_LEFT, nullptr);
  return Importer(ctx, in, job.cell(), static_cast<XLSWORK *>(ctx->lpWork)).run();
}

TX26_API int16_t XLS_EXPORTFILE(FILECTX *) { return FilterNotBuilt(); }

}  // extern "C"
