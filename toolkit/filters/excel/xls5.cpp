// Excel 5.0 workbooks: the BIFF5 record stream either as the "Book" stream
// of a compound file (XLS5) or as a plain file (XLS5NonOle), read by one
// record loop through the stream layer (xls5_stream.h). The import takes
// the first worksheet: its cells (formulas as the values Excel stored with
// them), the number formats and XF records of the workbook, the column
// widths, hidden rows and the print header and footer. The records of the
// workbook globals and of any sheet before the first worksheet are read on
// the way; the import ends at the end of the stream or at the BOF of the
// second worksheet. The export is in xls5_export.cpp.
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/excel/biff_cells.h"
#include "toolkit/filters/excel/xls5_stream.h"
#include "toolkit/filters/excel/xls_formats.h"
#include "toolkit/filters/records.h"
#include "toolkit/filters/registration.h"
#include "toolkit/system/system.h"
#include "tx26/filters.h"

namespace {

const FilterFormatRow kFormats[] = {
    {"XLS5", "Excel (Ver 5.0)"},
    {"XLS5NonOle", "Excel (Ver 5.0) - Non Ole"},
};
const FilterRegistration kRegistration = {
    .name = "XLS5",
    .description = "Micorsoft Excel 5.0",
    .capabilities = 0x160,
    .work_area_size = 12463,
    .formats = kFormats,
    .format_count = int16_t(std::size(kFormats)),
};
FilterIndices g_indices;

// BOF sheet types.
constexpr uint16_t kGlobals = 0x0005;
constexpr uint16_t kWorksheet = 0x0010;
constexpr uint16_t kBof5Length = 8;

// The filter's work area: the tables and the substream state of one
// import.
struct XLS5WORK {
  XLSXFTable xf;
  XLS5FormatTable formats;
  int16_t bInGlobals;   // after a BOF of the workbook globals
  int16_t bInSheet;     // after a BOF of a worksheet
  int16_t iSheetCount;  // worksheet BOFs met - 1
};
static_assert(sizeof(XLS5WORK) <= 12463, "the registered work area holds the tables");

// As in the Excel 2.x to 4.0 import: the record buffer holds the longest
// record many times over.
constexpr size_t kReadBuffer = 32768;

// The bytes the import takes from the records it reads; HEADER, FOOTER
// and MULRK are read as far as their length goes.
uint16_t BytesRead(uint16_t opcode) {
  switch (opcode) {
    case kBiffBof5:
      return 4;  // version, type
    case kBiffFormat4:
      return 3;  // number, length byte
    case kBiffXF5:
      return kXF5Bytes;
    case kBiffDefColWidth:
      return 2;
    case kBiffFormula:
    case kBiffNumber:
    case kBiffLabel:
    case kBiffBoolErr:
    case kBiffRk:
    case kBiffColInfo:
    case kBiffRow:
    case kBiffDateMode:
      return BiffBytesRead(opcode, BiffLayout::kXF);
    case kBiffRString:
      return BiffBytesRead(kBiffLabel, BiffLayout::kXF);
    default:
      return 0;
  }
}
constexpr RecordRules kRules = BiffRecordRules(BytesRead);

class Importer {
 public:
  Importer(FILECTX *ctx, FilterRecordReader &in, CELLREC *cell, XLS5WORK *work)
      : ctx_(ctx), in_(in), cell_(cell), work_(work), cells_(ctx, cell, in, &work->xf, kBiffXLS5Options) {
    XLS_ClearXFTable(&work_->xf);
    XLS5_ResetFormats(&work_->formats);
  }

  int16_t run() {
    return FilterRecordLoop(ctx_, in_, cell_, kRules, [this](uint16_t opcode, const uint8_t *data, uint16_t length) {
      return record(opcode, data, length);
    });
  }

 private:
  RecordStep record(uint16_t opcode, const uint8_t *data, uint16_t length) {
    switch (opcode) {
      case kBiffBof5:
        return bof(GetU16(data + 2));
      case kBiffFormula:  // the 3.x/4.0 layout
        return cells_.formula(data, BiffLayout::kXF);
      case kBiffRString:  // a LABEL with its formatting runs after the text
        cells_.label(data, length);
        break;
      case kBiffMulRk:
        cells_.mulrk(data, length);
        break;
      case kBiffFormat4:
        XLS5_StoreFormat(&work_->formats, data, length);
        break;
      case kBiffXF5:
        XLS5_ReadXF(&work_->xf, &work_->formats, data);
        break;
      case kBiffDefColWidth:
        cells_.defcolwidth(data);
        break;
      case kBiffHeader:
        cells_.header(data, length);
        break;
      case kBiffFooter:
        cells_.footer(data, length);
        break;
      default: {  // the records read as in Excel 3.x-4.0; EOF does not end the
                  // import (the next substream follows), nor do all others
        RecordStep step;
        cells_.shared_record(opcode, data, length, &step);
        return step;
      }
    }
    return RecordStep::Next;
  }

  // Only worksheet BOFs count: the second one ends the import, before any
  // record of its sheet is read.
  RecordStep bof(uint16_t type) {
    work_->bInGlobals = type == kGlobals ? 1 : 0;
    if (type != kWorksheet) {
      work_->bInSheet = 0;
      return RecordStep::Next;
    }
    work_->bInSheet = 1;
    ++work_->iSheetCount;
    return work_->iSheetCount > 0 ? RecordStep::Done : RecordStep::Next;
  }

  FILECTX *ctx_;
  FilterRecordReader &in_;
  CELLREC *cell_;
  XLS5WORK *work_;
  BiffCells cells_;
};

}  // namespace

XLS5Container XLS5_Container(int16_t format) {
  switch (g_indices.variant(format)) {
    case 0:
      return XLS5Container::kCompound;
    case 1:
      return XLS5Container::kPlain;
    default:
      return XLS5Container::kNone;
  }
}

extern "C" {

TX26_API int16_t XLS5_INITFILTER(int16_t mode) { return FilterInitFromTable(mode, kRegistration, g_indices); }

// The first record must be the 8-byte BOF of the workbook globals. A file
// that is no compound file with a "Book" stream is not XLS5, and answers
// 0 without a report, so that guessing goes on to the other formats.
TX26_API int16_t XLS5_ISFILETHISFORMAT(const char *name, int16_t format) {
  if (XLS5_Container(format) == XLS5Container::kNone) return 0;
  XLS5Stream stream(format, name, kBinaryRead);
  if (!stream.opened()) return SysReportError(TX26_ERR_FILE_OPEN);
  uint8_t head[4], bof[kBof5Length];
  if (!stream.read(head, sizeof head) || GetU16(head + 2) != kBof5Length || !stream.read(bof, sizeof bof)) return 0;
  return GetU16(head) == kBiffBof5 && GetU16(bof + 2) == kGlobals ? 1 : 0;
}

TX26_API int32_t XLS5_GETFILECAPS(int16_t, int16_t, int16_t) { return -1; }

TX26_API int16_t XLS5_IMPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  if (!ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  auto *work = static_cast<XLS5WORK *>(ctx->lpWork);
  work->bInGlobals = 0;
  work->bInSheet = 0;
  work->iSheetCount = -1;
  XLS5Stream stream(ctx->iFormat, ctx->szFileName, kBinaryRead, ctx);
  // A compound file without a "Book" stream is opened with a null handle:
  // it cannot be imported either.
  if (!stream.opened() || !stream.handle()) return SysReportError(TX26_ERR_FILE_OPEN);
  FilterRecordReader in(stream.source(), kReadBuffer);
  if (!in.ok()) return 0;
  FileSetAllColAttributes(ctx, CELL_TEXT, 10, 0, CELLF_LEFT, nullptr);
  return Importer(ctx, in, job.cell(), work).run();
}

// XLS5_EXPORTFILE is in xls5_export.cpp.

}  // extern "C"
