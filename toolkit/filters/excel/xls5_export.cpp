// Excel 5.0 export: a workbook of one worksheet, "Sheet1", written as the
// plain BIFF5 record stream (no compound file is built, so the file reads
// back as XLS5NonOle). The workbook globals (settings, fonts, formats, the
// XF and style tables, the sheet's directory entry) come first, then the
// worksheet: settings, the print header and footer, the row blocks with
// the INDEX that points at their DBCELL records, the window records.
#include <iterator>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/excel/biff_write.h"
#include "toolkit/filters/excel/xls5_stream.h"
#include "toolkit/filters/excel/xls_formats.h"
#include "toolkit/system/system.h"
#include "tx26/filters.h"

namespace {

// The most rows of a sheet: 16,384, the rows of an Excel 5.0 worksheet.
// Readers of BIFF5 stop there (xlrd refuses a file with more, Gnumeric
// drops the rest), and the INDEX of its 512 blocks (2,060 bytes) stays
// within the 2,080 bytes a BIFF5 record may hold.
constexpr int32_t kMaxRows = 16384;
constexpr uint16_t kMaxBlocks = uint16_t(BiffBlockCount(kMaxRows));
static_assert(kMaxBlocks == 512 && 12 + 4 * kMaxBlocks <= 2080 && kMaxBlocks <= kBiffIndexMaxBlocks);

// The filter's work area as an export uses it (the import's tables are
// not in use on a file opened for writing): the DBCELL position of each
// row block, for the INDEX written again at the end.
struct XLS5EXPORTWORK {
  uint32_t alBlockPos[kMaxBlocks];
};
static_assert(sizeof(XLS5EXPORTWORK) <= 12463, "the registered work area holds the block positions");

// The records are gathered and written in large pieces.
constexpr size_t kWriteBuffer = 32768;

constexpr const char *kSheetName = "Sheet1";
constexpr int32_t kBlock = int32_t(kBiffBlockRows);

int16_t WriteEmpty(FilterOutput &out, uint16_t opcode) { return XLS_WriteRecord(out, opcode, 0, nullptr); }

struct WordRecord {
  uint16_t opcode;
  uint16_t value;
};
void WriteWords(FilterOutput &out, const WordRecord *first, const WordRecord *last) {
  for (; first != last; ++first) XLS_WriteWord(out, first->opcode, first->value);
}

// ---- workbook globals -------------------------------------------------------

constexpr WordRecord kBookSettings[] = {
    {kBiffCodePage, 1252},  // Windows Latin 1
    {kBiffFnGroupCount, 14}, {kBiffWindowProtect, 0}, {kBiffProtect, 0}, {kBiffPassword, 0},
};
constexpr WordRecord kBookOptions[] = {
    {kBiffBackup, 0}, {kBiffHideObj, 0}, {kBiffDateMode, 0}, {kBiffPrecision, 1}, {kBiffBookBool, 0},
};

// Globals up to and with the EOF; the worksheet's BOF follows it at once,
// which is where BOUNDSHEET says it is.
void WriteGlobals(FilterOutput &out) {
  XLS_WriteBof(out, BiffVersion::k5, kBiffWorkbookGlobals);
  WriteEmpty(out, kBiffInterfaceHdr);
  BiffFields().u16(0).write(out, kBiffMms);
  WriteEmpty(out, kBiffToolbarHdr);
  WriteEmpty(out, kBiffToolbarEnd);
  WriteEmpty(out, kBiffInterfaceEnd);
  XLS_WriteWriteAccess(out, "Tabulex 3.0");
  WriteWords(out, std::begin(kBookSettings), std::end(kBookSettings));
  XLS5_WriteWindow1(out);
  WriteWords(out, std::begin(kBookOptions), std::end(kBookOptions));
  // Regular, bold, italic, bold italic, regular: font 4 is never used, so
  // the fifth font is font 5 to the XFs.
  constexpr uint16_t kFontStyles[] = {0, 1, 2, 3, 0};
  for (uint16_t style : kFontStyles) XLS_WriteFont(out, BiffVersion::k5, style, "Arial");
  for (const XLS5ExportFormat &f : kXLS5FormatList) XLS_WriteFormat(out, BiffVersion::k5, f.text, uint16_t(f.number));
  for (const XLSExportXF &xf : kXLS5XFList) XLS_WriteXF(out, BiffVersion::k5, xf);
  // The built-in styles: comma, comma [0], currency, currency [0],
  // Normal, percent.
  XLS_WriteStyle(out, 16, 3);
  XLS_WriteStyle(out, 17, 6);
  XLS_WriteStyle(out, 18, 4);
  XLS_WriteStyle(out, 19, 7);
  XLS_WriteStyle(out, 0, 0);
  XLS_WriteStyle(out, 20, 5);
  constexpr uint32_t kEofSize = 4;
  const uint32_t bof = uint32_t(out.position()) + XLS5_BoundSheetSize(kSheetName) + kEofSize;
  XLS5_WriteBoundSheet(out, bof, kSheetName);
  WriteEmpty(out, kBiffEof);
}

// ---- the worksheet -----------------------------------------------------------

constexpr WordRecord kCalculation[] = {
    {kBiffCalcMode, 1}, {kBiffCalcCount, 100}, {kBiffRefMode, 1}, {kBiffIteration, 0}};
constexpr WordRecord kPrinting[] = {
    {kBiffSaveRecalc, 1}, {kBiffPrintHeaders, 0}, {kBiffPrintGridlines, 1}, {kBiffGridSet, 0}};

// From the worksheet's BOF to its DIMENSIONS: the INDEX goes out first
// with its positions 0.
void WriteSheetStart(FILECTX *ctx, FilterOutput &out, BiffIndex &index) {
  XLS_WriteBof(out, BiffVersion::k5, kBiffWorksheet);
  XLS_WriteIndex(out, index);
  WriteWords(out, std::begin(kCalculation), std::end(kCalculation));
  XLS_WriteDouble(out, kBiffDelta, 0.001);
  WriteWords(out, std::begin(kPrinting), std::end(kPrinting));
  BiffFields().zeros(8).write(out, kBiffGuts);  // no outline: gutter widths, levels
  // Options and height, as in the ROW records: readers take the 4-byte
  // record (Gnumeric calls a shorter one corrupted).
  BiffFields().u16(0).u16(255).write(out, kBiffDefaultRowHeight);
  BiffFields().u16(1).u16(1).write(out, kBiffCountry);
  XLS_WriteWord(out, kBiffWsBool, 0x00C1);
  char text[kPrintTextSize] = "";
  FileGetPrintHeaderText(ctx, text, sizeof text);
  XLS_WriteText8(out, kBiffHeader, text);
  text[0] = '\0';
  FileGetPrintFooterText(ctx, text, sizeof text);
  XLS_WriteText8(out, kBiffFooter, text);
  XLS_WriteWord(out, kBiffHCenter, 0);
  XLS_WriteWord(out, kBiffVCenter, 0);
  XLS5_WriteSetup(out);
  XLS_WriteWord(out, kBiffDefColWidth, 8);
  XLS_WriteDimensions(out, BiffVersion::k5, index.rows, ctx->wActiveCols);
}

// The workbook. A row block is its (up to) 32 ROW records, the cells of
// its first row, its DBCELL, then the cells of its other rows; the INDEX
// is written again at the end with the position of each DBCELL.
int16_t Export(FILECTX *ctx, CELLREC *cell, FilterOutput &out, XLS5EXPORTWORK *work) {
  constexpr BiffVersion v = BiffVersion::k5;
  const int32_t rows = ctx->lActiveRows;
  const uint16_t cols = ctx->wActiveCols;
  BiffIndex index = BiffSheetIndex(rows, work->alBlockPos);

  WriteGlobals(out);
  WriteSheetStart(ctx, out, index);

  int64_t first_row_at = 0;  // the current block's first ROW
  const int16_t result = BiffExportRowBlocks(
      ctx, cell, out, v,
      [&](int32_t first, int32_t k) {
        first_row_at = out.position();
        XLS_WriteRowBlock(out, v, uint16_t(first), uint16_t(k), cols);
      },
      [&](int32_t row) {
        if (row % kBlock != 0) return;
        const int64_t at = out.position();
        work->alBlockPos[row / kBlock] = uint32_t(at);
        XLS5_WriteDbCell(out, uint32_t(at - first_row_at), uint16_t(BiffBlockRows(rows, row)));
      });
  return FilterFinishExport(ctx, out, result, [&] {
    XLS5_WriteWindow2(out);
    XLS_WriteSelection(out);
    WriteEmpty(out, kBiffEof);
    XLS_PatchIndex(out, index);
  });
}

}  // namespace

extern "C" {

// Only "XLS5" is written, as the plain record stream. An export as
// "XLS5NonOle" leaves an empty file and fails without a report; a format
// that is not the filter's is refused without touching the target or
// reporting. Everything else that can refuse the export is checked before
// the target is created, so a refused export leaves an existing file as it
// was.
TX26_API int16_t XLS5_EXPORTFILE(FILECTX *ctx) {
  FilterJob job(ctx);
  if (!job.ok()) return 0;
  switch (XLS5_Container(ctx->iFormat)) {
    case XLS5Container::kNone:
      return 0;
    case XLS5Container::kPlain:
      job.open(kBinaryWrite);
      return 0;
    case XLS5Container::kCompound:  // "XLS5": written as the plain stream
      break;
  }
  if (ctx->lActiveRows > kMaxRows) return SysReportError(TX26_ERR_LIMIT_EXCEEDED);
  if (!ctx->lpWork) return SysReportError(TX26_ERR_MEMORY);
  if (!job.open(kBinaryWrite)) return 0;
  FilterOutput out(job.file(), kWriteBuffer);
  if (!out.ok()) return 0;
  return Export(ctx, job.cell(), out, static_cast<XLS5EXPORTWORK *>(ctx->lpWork));
}

}  // extern "C"
