// Excel 2.x, 3.x and 4.0 worksheets: one record stream for three formats
// that differ in the opcode of the first record (BOF). The import reads
// the cell records (formulas as the value Excel stored with them), the
// number formats and XF records that give the cells their display form,
// the column widths and the hidden rows. The export writes a worksheet of
// the version: Excel 2.x minimal (no XF records, one font), 3.x and 4.0 in
// the shape Excel writes them, with an INDEX of the row blocks.
#include <algorithm>
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/excel/biff_cells.h"
#include "toolkit/filters/excel/biff_write.h"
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

// The filter's work area: the tables of one import, the row-block
// positions of one export.
struct XLSWORK {
  XLSXFTable xf;
  XLSFormatTable formats;
  uint32_t alBlockPos[kBiffIndexMaxBlocks];
};
static_assert(sizeof(XLSWORK) <= 9242, "the registered work area holds the tables");

// The record buffer holds the longest record with its header many times
// over, so that records come out of it without a system call each.
constexpr size_t kReadBuffer = 32768;
// The export gathers its records the same way.
constexpr size_t kWriteBuffer = 32768;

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
      case kBiffColWidth:
        cells_.colwidth(data);
        break;
      default: {  // the records read as in Excel 5.0; every BOF and all others
        RecordStep step;
        cells_.shared_record(opcode, data, length, &step);
        return step;
      }
    }
    return RecordStep::Next;
  }

  FILECTX *ctx_;
  FilterRecordReader &in_;
  CELLREC *cell_;
  XLSWORK *work_;
  BiffCells cells_;
};

// ---- export ---------------------------------------------------------------

constexpr BiffVersion kVersions[] = {BiffVersion::k2, BiffVersion::k3, BiffVersion::k4};
static_assert(std::size(kVersions) == std::size(kFormats));
// The most rows a sheet of each version holds: Excel 2.x keeps the row
// count in a word (DIMENSIONS), 3.x and 4.0 as many rows as one INDEX
// record has room for.
constexpr int32_t kMaxRows2 = 0xFFFF;
constexpr int32_t kMaxRows34 = int32_t(kBiffIndexMaxBlocks * kBiffBlockRows);

// Stops the cell loop once a write has failed.
FilterStep Continue(const FilterOutput &out) { return out.failed() ? FilterStep::Stop : FilterStep::Next; }

int16_t WriteEof(FilterOutput &out) { return XLS_WriteRecord(out, kBiffEof, 0, nullptr); }

// Excel 2.x: BOF, DIMENSIONS, column widths, the formats, one font, the
// cells, EOF. Cells name their format in their attribute bytes.
int16_t Export2(FILECTX *ctx, CELLREC *cell, FilterOutput &out) {
  constexpr BiffVersion v = BiffVersion::k2;
  XLS_WriteBof(out, v);
  XLS_WriteDimensions(out, v, uint16_t(ctx->lActiveRows), ctx->wActiveCols);
  XLS_WriteColumnWidths(out, v, ctx);
  for (const char *format : kXLS2FormatList) XLS_WriteFormat(out, v, format);
  XLS_WriteFont(out, v, 0, "Helv");
  const int16_t result = FilterExportCells(
      ctx, cell,
      [&](const CELLREC &c) {
        XLS_WriteCell2(out, c);
        return Continue(out);
      },
      [&](int32_t) { return Continue(out); });
  return FilterFinishExport(ctx, out, result, [&] { WriteEof(out); });
}

// Fixed records of one to four words.
struct WordsRecord {
  uint16_t opcode;
  uint16_t count;
  uint16_t words[4];
};
void WriteWords(FilterOutput &out, const WordsRecord &r) {
  BiffFields f;
  for (uint16_t i = 0; i < r.count; ++i) f.u16(r.words[i]);
  f.write(out, r.opcode);
}

// The fixed settings of a 3.x/4.0 sheet after its INDEX: calculation
// (DELTA after REFMODE), printing, the sheet's outline and options.
constexpr WordsRecord kCalculation34[] = {
    {kBiffCodePage, 1, {0x8001}},  // Windows ANSI
    {kBiffCalcCount, 1, {100}},
    {kBiffCalcMode, 1, {1}},
    {kBiffPrecision, 1, {1}},
    {kBiffRefMode, 1, {1}},
};
constexpr WordsRecord kSheet34[] = {
    {kBiffIteration, 1, {0}},
    {kBiffDateMode, 1, {0}},
    {kBiffPrintHeaders, 1, {0}},
    {kBiffPrintGridlines, 1, {1}},
    {kBiffSaveRecalc, 1, {1}},
    {kBiffGridSet, 1, {0}},
    {kBiffHCenter, 1, {0}},
    {kBiffVCenter, 1, {0}},
    {kBiffGuts, 4, {0, 0, 0, 0}},          // no outline: gutter widths, levels
    {kBiffDefaultRowHeight, 2, {0, 255}},  // options, height
    {kBiffCountry, 2, {1, 1}},
    {kBiffHideObj, 1, {0}},
    {kBiffWsBool, 1, {0x04C1}},
};
void WriteSettings34(FilterOutput &out) {
  for (const WordsRecord &r : kCalculation34) WriteWords(out, r);
  XLS_WriteDouble(out, kBiffDelta, 0.001);
  for (const WordsRecord &r : kSheet34) WriteWords(out, r);
}

// Fonts, print header and footer, margins of a 3.x/4.0 sheet. Font 4 is
// never used in these versions, so the fifth font is font 5 to the XFs.
void WritePage34(FilterOutput &out, BiffVersion v) {
  constexpr uint16_t kFontStyles[] = {0, 1, 2, 3, 0};  // regular, bold, italic, bold italic, regular
  for (uint16_t style : kFontStyles) XLS_WriteFont(out, v, style, "MS Sans Serif");
  XLS_WriteText8(out, kBiffHeader, "&f");
  XLS_WriteText8(out, kBiffFooter, "Page &p");
  XLS_WriteDouble(out, kBiffLeftMargin, 0.75);
  XLS_WriteDouble(out, kBiffRightMargin, 0.75);
  XLS_WriteDouble(out, kBiffTopMargin, 1.0);
  XLS_WriteDouble(out, kBiffBottomMargin, 1.0);
  XLS_WriteWord(out, kBiffBackup, 0);
  XLS_WriteWord(out, kBiffBuiltinFmtCount, kXLS3FormatCount);
}

constexpr WordsRecord kProtection34[] = {
    {kBiffProtect, 1, {0}}, {kBiffWindowProtect, 1, {0}}, {kBiffObjectProtect, 1, {0}}, {kBiffPassword, 1, {0}}};

void WriteWindow34(FilterOutput &out) {
  BiffFields().u16(0).u16(135).u16(11355).u16(5730).u8(0).write(out, kBiffWindow1);
  BiffFields().u16(0x00B6).zeros(8).write(out, kBiffWindow2);
  XLS_WriteSelection(out);
  BiffFields().u16(1).u16(2).u8(0xFF).u8(0xFF).write(out, 0x0094);
}

// Excel 3.x and 4.0: the sheet in the shape Excel writes it. The INDEX
// goes out first with its positions 0 and is written again at the end,
// when the positions of the first NAME, the first XF and each row block's
// first ROW are known. A row block is its (up to) 32 ROW records followed
// by the cells of those rows.
int16_t Export34(FILECTX *ctx, CELLREC *cell, FilterOutput &out, BiffVersion v, XLSWORK *work) {
  const int32_t rows = ctx->lActiveRows;
  const uint16_t cols = ctx->wActiveCols;
  BiffIndex index = BiffSheetIndex(rows, work->alBlockPos);

  XLS_WriteBof(out, v);
  XLS_WriteWriteAccess(out, "TABULEX");
  XLS_WriteIndex(out, index);
  WriteSettings34(out);
  WritePage34(out, v);
  for (const char *format : kXLS3FormatList) XLS_WriteFormat(out, v, format);
  index.name_pos = uint32_t(out.position());
  constexpr uint8_t kBuiltinNames[] = {5, 4, 9, 6, 7, 8};
  for (uint8_t code : kBuiltinNames) XLS_WriteBuiltinName(out, code);
  for (const WordsRecord &r : kProtection34) WriteWords(out, r);
  index.xf_pos = uint32_t(out.position());
  for (const XLSExportXF &xf : kXLS3XFList) XLS_WriteXF(out, v, xf);
  // The built-in styles: comma, currency, Normal, percent.
  XLS_WriteStyle(out, 16, 3);
  XLS_WriteStyle(out, 17, 4);
  XLS_WriteStyle(out, 0, 0);
  XLS_WriteStyle(out, 18, 5);
  XLS_WriteWord(out, kBiffDefColWidth, 10);
  XLS_WriteColumnWidths(out, v, ctx);
  XLS_WriteDimensions(out, v, uint16_t(rows), cols);

  const int16_t result = BiffExportRowBlocks(
      ctx, cell, out, v,
      [&](int32_t first, int32_t k) {
        work->alBlockPos[first / int32_t(kBiffBlockRows)] = uint32_t(out.position());
        XLS_WriteRowBlock(out, v, uint16_t(first), uint16_t(k), cols);
      },
      [](int32_t) {});
  return FilterFinishExport(ctx, out, result, [&] {
    WriteWindow34(out);
    WriteEof(out);
    XLS_PatchIndex(out, index);
  });
}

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

// Everything that can refuse the export is checked before the target is
// created, so a refused export leaves an existing file as it was. A format
// that is none of the three is refused without a report.
TX26_API int16_t XLS_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  const int variant = g_indices.variant(ctx->iFormat);
  if (variant < 0) return 0;
  const BiffVersion v = kVersions[variant];
  if (ctx->lActiveRows > (v == BiffVersion::k2 ? kMaxRows2 : kMaxRows34))
    return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  if (v != BiffVersion::k2 && !ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  if (!job.open(kBinaryWrite)) return 0;
  FilterOutput out(job.file(), kWriteBuffer);
  if (!out.ok()) return 0;
  if (v == BiffVersion::k2) return Export2(ctx, job.cell(), out);
  return Export34(ctx, job.cell(), out, v, static_cast<XLSWORK *>(ctx->lpWork));
}

}  // extern "C"
