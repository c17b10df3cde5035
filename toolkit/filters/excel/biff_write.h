// Writers of the BIFF records that the Excel exports share (Excel 2.x to
// 5.0). Each writer forms one record field by field (little-endian) and
// puts it on the export's FilterOutput; where the versions lay a record out
// differently, the version is a parameter. Every writer gives 1, or 0 once
// the output has failed (the failure itself is reported by FilterOutput, and
// FilterFinishExport then makes the export fail).
//
// Which records an export writes, in which order, is the export's own
// (xls.cpp for 2.x to 4.0, xls5_export.cpp for 5.0); the format and XF
// lists the records refer to, and the choice of a cell's format index or
// XF, are in xls_formats.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "toolkit/filters/conventions.h"
#include "toolkit/filters/excel/biff_cells.h"
#include "toolkit/filters/excel/xls_formats.h"

enum class BiffVersion : uint8_t { k2 = 2, k3 = 3, k4 = 4, k5 = 5 };

// Opcodes written and not read (those read are in biff_cells.h).
enum BiffWriteOpcode : uint16_t {
  kBiffDimensions2 = 0x0000,
  kBiffBof2 = 0x0009,
  kBiffCalcCount = 0x000C,
  kBiffCalcMode = 0x000D,
  kBiffPrecision = 0x000E,
  kBiffRefMode = 0x000F,
  kBiffDelta = 0x0010,
  kBiffIteration = 0x0011,
  kBiffProtect = 0x0012,
  kBiffPassword = 0x0013,
  kBiffWindowProtect = 0x0019,
  kBiffSelection = 0x001D,
  kBiffLeftMargin = 0x0026,
  kBiffRightMargin = 0x0027,
  kBiffTopMargin = 0x0028,
  kBiffBottomMargin = 0x0029,
  kBiffPrintHeaders = 0x002A,
  kBiffPrintGridlines = 0x002B,
  kBiffFont2 = 0x0031,  // also the Excel 5.0 FONT
  kBiffWindow1 = 0x003D,
  kBiffBackup = 0x0040,
  kBiffCodePage = 0x0042,
  kBiffBuiltinFmtCount = 0x0056,
  kBiffWriteAccess = 0x005C,
  kBiffSaveRecalc = 0x005F,
  kBiffObjectProtect = 0x0063,
  kBiffGuts = 0x0080,
  kBiffWsBool = 0x0081,
  kBiffGridSet = 0x0082,
  kBiffHCenter = 0x0083,
  kBiffVCenter = 0x0084,
  kBiffBoundSheet = 0x0085,  // 5.0 on
  kBiffCountry = 0x008C,
  kBiffHideObj = 0x008D,
  kBiffFnGroupCount = 0x009C,  // 5.0 on
  kBiffSetup = 0x00A1,
  kBiffToolbarHdr = 0x00BF,  // 5.0: the interface records
  kBiffToolbarEnd = 0x00C0,
  kBiffMms = 0x00C1,
  kBiffDbCell = 0x00D7,  // 5.0 on
  kBiffBookBool = 0x00DA,
  kBiffInterfaceHdr = 0x00E1,
  kBiffInterfaceEnd = 0x00E2,
  kBiffDimensions = 0x0200,
  kBiffBof3 = 0x0209,
  kBiffIndex = 0x020B,
  kBiffName = 0x0218,
  kBiffDefaultRowHeight = 0x0225,
  kBiffFont3 = 0x0231,  // 3.x, 4.0
  kBiffWindow2 = 0x023E,
  kBiffStyle = 0x0293,
  kBiffBof4 = 0x0409,
};

// BOF sheet types.
constexpr uint16_t kBiffWorksheet = 0x0010;
constexpr uint16_t kBiffWorkbookGlobals = 0x0005;

// Rows per row block (ROW records, then the cells of those rows) and the
// number of blocks of a sheet.
constexpr uint32_t kBiffBlockRows = 32;
constexpr uint32_t BiffBlockCount(uint32_t rows) { return (rows + kBiffBlockRows - 1) / kBiffBlockRows; }
// The rows of the block that starts at row first of a sheet of rows.
constexpr int32_t BiffBlockRows(int32_t rows, int32_t first) {
  return std::min(int32_t(kBiffBlockRows), rows - first);
}

// ---- any record ----------------------------------------------------------

// Opcode, length and, when the length is not 0, the data.
int16_t XLS_WriteRecord(FilterOutput &out, uint16_t opcode, uint16_t length, const void *data);
// The data of a record of fixed layout, formed field by field
// (little-endian): BiffFields().u16(0).u16(135).u8(0).write(out, opcode).
// It holds up to 64 bytes (no fixed record is longer).
class BiffFields {
 public:
  BiffFields &u8(uint8_t v) {
    if (n_ < sizeof buf_) buf_[n_++] = v;
    return *this;
  }
  BiffFields &u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  BiffFields &u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  BiffFields &f64(double v);
  BiffFields &zeros(size_t n) {
    while (n--) u8(0);
    return *this;
  }
  int16_t write(FilterOutput &out, uint16_t opcode) const;

 private:
  uint8_t buf_[64];
  uint16_t n_ = 0;
};
// Records of one word, one double, or a length byte and text (HEADER,
// FOOTER: the text cut to 255 characters).
int16_t XLS_WriteWord(FilterOutput &out, uint16_t opcode, uint16_t value);
int16_t XLS_WriteDouble(FilterOutput &out, uint16_t opcode, double value);
int16_t XLS_WriteText8(FilterOutput &out, uint16_t opcode, const char *text);

// ---- workbook records ----------------------------------------------------

// BOF: 2.x 0x0009 (word 7, type); 3.x 0x0209 and 4.0 0x0409 (word 0,
// type, word 0); 5.0 0x0809 (word 0x0500, type, build 2412, year 1993).
int16_t XLS_WriteBof(FilterOutput &out, BiffVersion v, uint16_t sheet_type = kBiffWorksheet);
// WRITEACCESS (32 bytes): a length byte, the user name, blanks to the end.
int16_t XLS_WriteWriteAccess(FilterOutput &out, const char *name);

// FONT of 200 twips. style: bit 0 bold, bit 1 italic.
//   2.x 0x0031: height, options (= style), length byte, name.
//   3.x, 4.0 0x0231: height, options (= style), colour 0x7FFF, length byte, name.
//   5.0 0x0031: height, options (bit 1 italic), colour 0x7FFF, weight
//   (700 bold, 400), escapement 0, underline, family, character set and a
//   reserved byte 0, length byte, name.
int16_t XLS_WriteFont(FilterOutput &out, BiffVersion v, uint16_t style, const char *name);
// FORMAT: 2.x, 3.x 0x001E (length byte, characters); 4.0 and 5.0 0x041E
// (word number, length byte, characters). The 4.0 export numbers every
// format 0 (formats go by position there); 5.0 formats go by number.
int16_t XLS_WriteFormat(FilterOutput &out, BiffVersion v, const char *text, uint16_t number = 0);
// NAME 0x0218 (3.x, 4.0) of a built-in name without a formula: options
// 0x0020, shortcut 0x2F, length 1, formula size 0, the built-in code.
int16_t XLS_WriteBuiltinName(FilterOutput &out, uint8_t code);
// XF of an export list (xls_formats.h): 3.x 0x0243 and 4.0 0x0443 (12
// bytes), 5.0 0x00E0 (16 bytes). The role gives the style flag, the parent
// (0xFFF for styles, 0 for cells) and the used-attribute bits (number
// format, font, alignment, border, background, protection from bit 2 on).
int16_t XLS_WriteXF(FilterOutput &out, BiffVersion v, const XLSExportXF &xf);
// STYLE 0x0293: a built-in style (XF index with bit 15 set), its code,
// level 0xFF.
int16_t XLS_WriteStyle(FilterOutput &out, uint16_t xf, uint8_t code);
// SELECTION 0x001D: pane 3, the cell A1 active and selected.
int16_t XLS_WriteSelection(FilterOutput &out);

// ---- records of Excel 5.0 only ---------------------------------------------

// WINDOW1 0x003D (18 bytes): the window at (192, 48), 11292 x 5676,
// options 0x0038 (both scroll bars, sheet tabs), sheet 0 active and the
// first tab shown, one sheet selected, tab bar ratio 600.
int16_t XLS5_WriteWindow1(FilterOutput &out);
// WINDOW2 0x023E (10 bytes): options 0x06B6 (grid lines, headers, zero
// values, automatic grid colour, outline symbols, sheet selected and
// shown), top row 0, left column 0, grid colour 0 (RGB).
int16_t XLS5_WriteWindow2(FilterOutput &out);
// SETUP 0x00A1 (34 bytes): paper size 0, scale 1, first page 1, fit to 1
// page wide and 1 high, options 0x0044 (no printer data, no
// orientation), then what readers of BIFF5 require as well: print
// resolutions 0 and 0, header and footer margins 0.5 inch, 1 copy.
int16_t XLS5_WriteSetup(FilterOutput &out);
// BOUNDSHEET 0x0085: the stream position of the sheet's BOF, a visible
// worksheet (two bytes 0), length byte, name (cut to 255 characters).
int16_t XLS5_WriteBoundSheet(FilterOutput &out, uint32_t bof_pos, const char *name);
// The length of the BOUNDSHEET record of a name, header included: the
// sheet's BOF that follows it and an EOF starts this much later.
uint32_t XLS5_BoundSheetSize(const char *name);
// DBCELL 0x00D7 (4 + 2 x k bytes): the distance back from this record to
// the first ROW of its block, then k zero words (the cell offsets of its
// rows, not kept).
int16_t XLS5_WriteDbCell(FilterOutput &out, uint32_t to_first_row, uint16_t k);

// ---- sheet records -------------------------------------------------------

// Column widths in 1/256 of a character.
//   COLWIDTH 0x0024 (2.x): first and last column bytes, width.
//   COLINFO 0x007D (3.x on): first and last column words, width, XF 0,
//   options 0, a zero byte.
int16_t XLS_WriteColWidth(FilterOutput &out, uint8_t first, uint8_t last, uint16_t width);
int16_t XLS_WriteColInfo(FilterOutput &out, uint16_t first, uint16_t last, uint16_t width);
// The width records of the context's columns (0 to the column count - 1),
// each its slot's width in characters x 256:
//   2.x: COLWIDTH for columns 0 to 255 at 10 characters, then one COLWIDTH
//   per run of equal widths;
//   3.x on: COLINFO (i, i + 1, width) for each column i, then (column
//   count, 255) at 10 characters.
int16_t XLS_WriteColumnWidths(FilterOutput &out, BiffVersion v, const FILECTX *ctx);
// DIMENSIONS: 2.x 0x0000 (word 0, rows, word 0, columns); 3.x on 0x0200
// with a word 0 more.
int16_t XLS_WriteDimensions(FilterOutput &out, BiffVersion v, uint16_t rows, uint16_t cols);
// ROW 0x0208 (3.x on, 16 bytes): row, first column 0, column count,
// height 255, then 3.x/4.0: word 0, block_offset, options 0, XF 0;
// 5.0: words 0 and 0, option bytes 0 and 0, word 0x082C (block_offset is
// not used).
int16_t XLS_WriteRow(FilterOutput &out, BiffVersion v, uint16_t row, uint16_t cols, uint16_t block_offset);
// The k ROW records of the row block starting at first: the first carries
// 16 x (k - 1) as its block offset, the others 0.
int16_t XLS_WriteRowBlock(FilterOutput &out, BiffVersion v, uint16_t first, uint16_t k, uint16_t cols);

// ---- cells -----------------------------------------------------------------

// A cell from FileFetchCell as its record. Row (low 16 bits) and column;
// a double date cell is written as Excel's day number (serial - 2415018);
// a double or short with the boolean flag as BOOLERR (value 1 when not 0);
// a text as LABEL, cut to 255 characters; an empty cell as nothing.
//   XLS_WriteCell2 (2.x, three attribute bytes): INTEGER for shorts from 0
//   to 32767 (its value is unsigned), NUMBER for other shorts and doubles.
//   Result 0 for an empty cell, which is no failure.
//   XLS_WriteCell (3.x, 4.0: XLS_CellXF; 5.0: XLS5_CellXF): NUMBER for
//   shorts and doubles. Result 1 for an empty cell.
int16_t XLS_WriteCell2(FilterOutput &out, const CELLREC &cell);
int16_t XLS_WriteCell(FilterOutput &out, const CELLREC &cell, BiffVersion v = BiffVersion::k3);

// ---- the row index ---------------------------------------------------------

// INDEX 0x020B (3.x on), 12 + 4 x blocks bytes: the position of the first
// NAME (0 in 5.0), word 0, the row count, the position of the first XF (0
// in 5.0), then the position of each row block (3.x, 4.0: its first ROW;
// 5.0: its DBCELL). The export writes it before the positions are known
// (XLS_WriteIndex notes where and writes it as it stands, normally all 0)
// and writes it again over the first at the end (XLS_PatchIndex), with the
// same length. block_pos holds room for the sheet's blocks, kept by the
// caller (in its work area).
struct BiffIndex {
  int64_t at = -1;  // where the record starts
  uint32_t name_pos = 0;
  uint32_t xf_pos = 0;
  uint16_t rows = 0;
  uint16_t blocks = 0;
  uint32_t *block_pos = nullptr;
};
// The most row blocks an INDEX record holds: readers (ours among them)
// take records below kBiffRecordLimit bytes, so 1020 blocks, 32,640 rows.
constexpr uint16_t kBiffIndexMaxBlocks = (kBiffRecordLimit - 1 - 12) / 4;
static_assert(kBiffIndexMaxBlocks == 1020);
// The INDEX of a sheet of rows (16-bit; the caller has checked them) with
// its block positions, at block_pos, all 0.
BiffIndex BiffSheetIndex(int32_t rows, uint32_t *block_pos);
int16_t XLS_WriteIndex(FilterOutput &out, BiffIndex &index);
int16_t XLS_PatchIndex(FilterOutput &out, const BiffIndex &index);

// ---- the cells of a sheet in row blocks -------------------------------------

// The export's cell loop (FilterExportCells) over row blocks: before the
// cells of the first row of each block, on_block(first, k) with the k rows
// of the block (it writes the block's ROW records); each cell fetched as
// its record (XLS_WriteCell); after the cells of each row, on_row_end(row).
// The loop stops once the output has failed. Result as FilterExportCells.
template <class OnBlock, class OnRowEnd>
int16_t BiffExportRowBlocks(FILECTX *ctx, CELLREC *cell, FilterOutput &out, BiffVersion v, OnBlock &&on_block,
                            OnRowEnd &&on_row_end) {
  const int32_t rows = ctx->lActiveRows;
  const auto step = [&out] { return out.failed() ? FilterStep::Stop : FilterStep::Next; };
  if (rows > 0) on_block(int32_t(0), BiffBlockRows(rows, 0));
  return FilterExportCells(
      ctx, cell,
      [&](const CELLREC &c) {
        XLS_WriteCell(out, c, v);
        return step();
      },
      [&](int32_t row) {
        on_row_end(row);
        const int32_t next = row + 1;
        if (next < rows && next % int32_t(kBiffBlockRows) == 0) on_block(next, BiffBlockRows(rows, next));
        return step();
      });
}
