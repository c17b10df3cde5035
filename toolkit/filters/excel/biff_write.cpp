/*
 * Writes the records of Excel 2.x to 5.0 worksheet files to a FilterOutput: file start, fonts,
 * formats, XFs, window and page settings, column widths, rows, cells and the sheet index. Records
 * of fixed shape are collected in a BiffFields and sent through XLS_WriteRecord; those ending in
 * text announce their length first and then put the fields one by one. BiffVersion picks the
 * opcode and layout. Writers mostly return the state of the output, 1 or 0. The index needs a set
 * order: BiffSheetIndex prepares it, XLS_WriteIndex reserves its place, and XLS_PatchIndex
 * rewrites it once the positions are known.
 */
#include "toolkit/filters/excel/biff_write.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "toolkit/storage/le.h"

namespace {

// The result of the writers: 1 while the output holds.
int16_t Written(const FilterOutput &out) { return out.failed() ? 0 : 1; }

// A text of a record with a length byte: at most 255 characters.
size_t Length8(const char *text) {
  // A null text counts as empty. The cut at 255 keeps the count within the single length byte.
  const size_t n = text ? std::strlen(text) : 0;
  return n < 255 ? n : 255;
}

// Length byte and characters.
void PutText8(FilterOutput &out, const char *text, size_t n) {
  // n must come from Length8: a larger count would be truncated here while the record length still
  // included all the characters.
  out.put_byte(uint8_t(n));
  out.put(text, n);
}

// Tells style XFs from cell XFs; XLS_WriteXF gives the two a different type bit and parent.
bool IsStyle(XLSXFRole role) {
  return role == XLSXFRole::kNormalStyle || role == XLSXFRole::kFontStyle || role == XLSXFRole::kNumberStyle;
}

// The used-attribute flags of an XF in bits 2-7: number format, font,
// alignment, border, background, protection.
uint8_t UsedAttributes(XLSXFRole role) {
  // The flags mean opposite things in the two kinds of XF: in a style a set bit marks an attribute
  // to ignore, in a cell one that overrides the parent style. So a font style sets everything but
  // the font (0xFC without 0x08 is 0xF4), while an alignment cell sets only 0x10.
  constexpr uint8_t kFormat = 0x04, kFont = 0x08, kAlign = 0x10, kBorder = 0x20, kBackground = 0x40, kProtection = 0x80;
  constexpr uint8_t kAll = kFormat | kFont | kAlign | kBorder | kBackground | kProtection;
  switch (role) {
    case XLSXFRole::kFontStyle:
      return kAll & ~kFont;
    case XLSXFRole::kNumberStyle:
      return kAll & ~kFormat;
    case XLSXFRole::kAlignCell:
      return kAlign;
    case XLSXFRole::kFormatCell:
      return kFormat;
    case XLSXFRole::kNormalStyle:
    case XLSXFRole::kDefaultCell:
      break;
  }
  // Zero makes the normal style define every attribute and the default cell inherit every one from
  // its parent.
  return 0;
}

// Row and column of a cell record.
void PutPlace(FilterOutput &out, const CELLREC &cell) {
  // Both go out as 16-bit words, so the caller must keep rows below 65536.
  out.put_u16(uint16_t(cell.lRow));
  out.put_u16(uint16_t(cell.iCol));
}

// Truth values pass this test too, as they are numbers with CELLF_BOOL set. The cell writers
// therefore check that flag before they choose a numeric record.
bool IsNumber(const CELLREC &cell) { return cell.iType == CELL_SHORT || cell.iType == CELL_DOUBLE; }

// The value of a number cell as written: a date cell's serial as Excel's
// day number; shorts as they are.
double NumberValue(const CELLREC &cell) {
  return cell.iType == CELL_SHORT ? double(cell.iValue) : XLS_SerialToValue(cell.dValue, cell.dwFlags);
}

// Reduces either numeric type to exactly 0 or 1: a short 5 gives 1, a double 0.0 gives 0.
uint8_t TruthByte(const CELLREC &cell) {
  return (cell.iType == CELL_SHORT ? cell.iValue != 0 : cell.dValue != 0) ? 1 : 0;
}

// The text of a LABEL: the cell's text cut to 255 characters.
size_t LabelText(const CELLREC &cell, char (&text)[TX_CELL_TEXT]) {
  // Starting from an empty string gives Length8 a terminated text even if CellGetText stores
  // nothing.
  text[0] = '\0';
  CellGetText(&cell, text, sizeof text);
  return Length8(text);
}

}  // namespace

// Goes through u8 so that the eight bytes are counted in the record length like any other field.
BiffFields &BiffFields::f64(double v) {
  uint8_t b[8];
  PutDouble(b, v);
  for (uint8_t x : b) u8(x);
  return *this;
}

// The length is the number of bytes collected, so it cannot disagree with the fields.
int16_t BiffFields::write(FilterOutput &out, uint16_t opcode) const { return XLS_WriteRecord(out, opcode, n_, buf_); }

// data must hold length bytes; with a length of 0 it is not touched and may be null.
int16_t XLS_WriteRecord(FilterOutput &out, uint16_t opcode, uint16_t length, const void *data) {
  out.put_record(opcode, length);
  if (length) out.put(data, length);
  return Written(out);
}

int16_t XLS_WriteWord(FilterOutput &out, uint16_t opcode, uint16_t value) {
  return BiffFields().u16(value).write(out, opcode);
}

int16_t XLS_WriteDouble(FilterOutput &out, uint16_t opcode, double value) {
  return BiffFields().f64(value).write(out, opcode);
}

// The record length includes the length byte: "ab" makes a record of 3 bytes, a null text one of 1
// byte holding 0.
int16_t XLS_WriteText8(FilterOutput &out, uint16_t opcode, const char *text) {
  const size_t n = Length8(text);
  out.put_record(opcode, uint16_t(1 + n));
  PutText8(out, text, n);
  return Written(out);
}

int16_t XLS_WriteBof(FilterOutput &out, BiffVersion v, uint16_t sheet_type) {
  switch (v) {
    case BiffVersion::k2:
      return BiffFields().u16(7).u16(sheet_type).write(out, kBiffBof2);
    case BiffVersion::k3:
      return BiffFields().u16(0).u16(sheet_type).u16(0).write(out, kBiffBof3);
    case BiffVersion::k4:
      return BiffFields().u16(0).u16(sheet_type).u16(0).write(out, kBiffBof4);
    case BiffVersion::k5:
      // 5.0 leaves the switch so that the function ends in a return for every value of v.
      break;
  }
  return BiffFields().u16(0x0500).u16(sheet_type).u16(2412).u16(1993).write(out, kBiffBof5);
}

// The record has a fixed 32 bytes: a length byte, up to 31 characters, then spaces. "abc" gives 3,
// the three letters and 28 spaces; a null name gives 0 and 31 spaces.
int16_t XLS_WriteWriteAccess(FilterOutput &out, const char *name) {
  constexpr size_t kLength = 32;
  size_t n = name ? std::strlen(name) : 0;
  if (n > kLength - 1) n = kLength - 1;
  uint8_t data[kLength];
  std::memset(data, ' ', sizeof data);
  data[0] = uint8_t(n);
  if (n) std::memcpy(data + 1, name, n);
  return XLS_WriteRecord(out, kBiffWriteAccess, kLength, data);
}

// The length is announced before the name is put, so the constant in each case must equal the
// fixed fields plus the length byte: 2+2+1 = 5, 2+2+2+1 = 7, and 2+2+2+2+2+4+1 = 15. Adding a
// field means raising its constant.
int16_t XLS_WriteFont(FilterOutput &out, BiffVersion v, uint16_t style, const char *name) {
  constexpr uint16_t kHeight = 200;        // twips: 10 points
  constexpr uint16_t kAutomatic = 0x7FFF;  // colour
  const size_t n = Length8(name);
  switch (v) {
    case BiffVersion::k2:
      out.put_record(kBiffFont2, uint16_t(5 + n));
      out.put_u16(kHeight);
      out.put_u16(style);
      break;
    case BiffVersion::k3:
    case BiffVersion::k4:
      out.put_record(kBiffFont3, uint16_t(7 + n));
      out.put_u16(kHeight);
      out.put_u16(style);
      out.put_u16(kAutomatic);
      break;
    case BiffVersion::k5:
      out.put_record(kBiffFont2, uint16_t(15 + n));
      out.put_u16(kHeight);
      out.put_u16(style & 0x0002);  // italic; bold is the weight
      out.put_u16(kAutomatic);
      // Bit 0 of style is bold. A style of 3 gives the style word 2 and the weight 700.
      out.put_u16((style & 0x0001) ? 700 : 400);
      out.put_u16(0);    // escapement
      out.put_zeros(4);  // underline, family, character set, reserved
      break;
  }
  PutText8(out, name, n);
  return Written(out);
}

// number is written only for 4.0 and 5.0. Before that a format is known by its position alone, so
// the order of the calls is what numbers the formats.
int16_t XLS_WriteFormat(FilterOutput &out, BiffVersion v, const char *text, uint16_t number) {
  const size_t n = Length8(text);
  if (v == BiffVersion::k2 || v == BiffVersion::k3) {
    out.put_record(kBiffFormat, uint16_t(1 + n));
  } else {
    out.put_record(kBiffFormat4, uint16_t(3 + n));
    out.put_u16(number);
  }
  PutText8(out, text, n);
  return Written(out);
}

int16_t XLS_WriteBuiltinName(FilterOutput &out, uint8_t code) {
  return BiffFields().u16(0x0020).u8(0x2F).u8(1).u16(0).u8(code).write(out, kBiffName);
}

int16_t XLS_WriteXF(FilterOutput &out, BiffVersion v, const XLSExportXF &xf) {
  constexpr uint16_t kLocked = 0x0001, kStyle = 0x0004;
  const bool style = IsStyle(xf.role);
  // Style XFs have no parent, shown by 0xFFF; cell XFs inherit from XF 0, which must therefore be
  // a style. Where both share a word, a style gives 0x0005 | 0xFFF0 = 0xFFF5 and a cell gives
  // 0x0001.
  const uint16_t protection = kLocked | (style ? kStyle : 0);
  const uint16_t parent = style ? 0xFFF : 0;
  const uint8_t used = UsedAttributes(xf.role);
  const uint8_t align = xf.align & 0x07;
  // The pattern in bits 0-5 is 0, the colours sit at bits 6 and 11: 24 * 64 + 25 * 2048 = 0xCE00.
  constexpr uint16_t kNoPattern = 0xCE00;  // pattern colour 24, background 25
  switch (v) {
    case BiffVersion::k2:  // Excel 2.x exports write no XF records
      return Written(out);
    // This layout keeps the parent in the alignment word, above the low four bits. Font and format
    // are single bytes, so a format number must stay below 256 here and in 4.0.
    case BiffVersion::k3:
      return BiffFields()
          .u8(xf.font)
          .u8(uint8_t(xf.format))
          .u8(uint8_t(protection))
          .u8(used)
          .u16(uint16_t(align | (parent << 4)))
          .u16(kNoPattern)
          .u32(0)
          .write(out, kBiffXF3);
    case BiffVersion::k4:
      return BiffFields()
          .u8(xf.font)
          .u8(uint8_t(xf.format))
          .u16(uint16_t(protection | (parent << 4)))
          .u8(align)
          .u8(used)
          .u16(kNoPattern)
          .u32(0)
          .write(out, kBiffXF4);
    case BiffVersion::k5:
      break;
  }
  constexpr uint8_t kBottom = 2 << 4;    // vertical alignment
  // The colours are seven bits each here: 64 + 65 * 128 = 0x20C0.
  constexpr uint32_t kColours = 0x20C0;  // pattern colour 64, background 65
  return BiffFields()
      .u16(xf.font)
      .u16(xf.format)
      .u16(uint16_t(protection | (parent << 4)))
      .u8(uint8_t(align | kBottom))
      .u8(used)
      .u32(kColours)
      .u32(0)
      .write(out, kBiffXF5);
}

// Bit 15 marks a built-in style, so XF 1 goes out as 0x8001 and the index itself must stay below
// 0x8000.
int16_t XLS_WriteStyle(FilterOutput &out, uint16_t xf, uint8_t code) {
  return BiffFields().u16(uint16_t(xf | 0x8000)).u8(code).u8(0xFF).write(out, kBiffStyle);
}

int16_t XLS_WriteSelection(FilterOutput &out) {
  // Pane 3, active cell A1, reference 0 of 1: rows 0 to 0, columns 0 to 0.
  return BiffFields().u8(3).u16(0).u16(0).u16(0).u16(1).zeros(6).write(out, kBiffSelection);
}

int16_t XLS5_WriteWindow1(FilterOutput &out) {
  constexpr uint16_t kScrollBarsAndTabs = 0x0038;
  return BiffFields()
      .u16(192)  // left, top, width, height (twips)
      .u16(48)
      .u16(11292)
      .u16(5676)
      .u16(kScrollBarsAndTabs)
      .u16(0)  // active sheet
      .u16(0)  // first visible tab
      .u16(1)  // selected sheets
      .u16(600)
      .write(out, kBiffWindow1);
}

int16_t XLS5_WriteWindow2(FilterOutput &out) {
  // Readers take the 4-byte grid colour after the top row and left column
  // (xlrd refuses the record without it).
  return BiffFields().u16(0x06B6).u16(0).u16(0).u32(0).write(out, kBiffWindow2);
}

// The fields add up to exactly that minimum: eight words, two doubles and a word are 16 + 16 + 2 =
// 34 bytes.
int16_t XLS5_WriteSetup(FilterOutput &out) {
  // Gnumeric takes a SETUP of fewer than 34 bytes for a corrupted file.
  return BiffFields()
      .u16(0)  // paper size
      .u16(1)  // scale
      .u16(1)  // first page number
      .u16(1)  // fit to width
      .u16(1)  // fit to height
      .u16(0x0044)
      .u16(0)  // print resolutions
      .u16(0)
      .f64(0.5)  // header and footer margins (inches)
      .f64(0.5)
      .u16(1)  // copies
      .write(out, kBiffSetup);
}

// Size of the whole record with its 4-byte header, for working out positions before anything is
// written. It must follow any change to XLS5_WriteBoundSheet; a six-letter name gives 4 + 7 + 6 =
// 17.
uint32_t XLS5_BoundSheetSize(const char *name) { return uint32_t(4 + 7 + Length8(name)); }

int16_t XLS5_WriteBoundSheet(FilterOutput &out, uint32_t bof_pos, const char *name) {
  const size_t n = Length8(name);
  out.put_record(kBiffBoundSheet, uint16_t(7 + n));
  out.put_u32(bof_pos);
  out.put_byte(0);  // visible
  out.put_byte(0);  // worksheet
  PutText8(out, name, n);
  return Written(out);
}

// The k row offsets are all written as 0; only the distance to the first row carries a value. For
// k = 32 the data is 4 + 64 = 68 bytes.
int16_t XLS5_WriteDbCell(FilterOutput &out, uint32_t to_first_row, uint16_t k) {
  out.put_record(kBiffDbCell, uint16_t(4 + 2 * size_t(k)));
  out.put_u32(to_first_row);
  out.put_zeros(2 * size_t(k));
  return Written(out);
}

int16_t XLS_WriteColWidth(FilterOutput &out, uint8_t first, uint8_t last, uint16_t width) {
  return BiffFields().u8(first).u8(last).u16(width).write(out, kBiffColWidth);
}

int16_t XLS_WriteColInfo(FilterOutput &out, uint16_t first, uint16_t last, uint16_t width) {
  return BiffFields().u16(first).u16(last).u16(width).u16(0).u16(0).u8(0).write(out, kBiffColInfo);
}

int16_t XLS_WriteColumnWidths(FilterOutput &out, BiffVersion v, const FILECTX *ctx) {
  constexpr uint16_t kTenCharacters = 10 * 256;
  const int cols = ctx->wActiveCols < TX_MAX_COLS ? ctx->wActiveCols : TX_MAX_COLS;
  // The slot's width in 1/256 of a character, as a word.
  auto width = [ctx](int col) { return uint16_t(ctx->aColAttr[col].iWidth * 256); };
  // The blanket record must come first, since the later ones replace its width for the columns in
  // use. Neighbours of equal width share a record: widths 8, 8, 12 give columns 0-1 with 2048 and
  // column 2 with 3072.
  if (v == BiffVersion::k2) {
    XLS_WriteColWidth(out, 0, 255, kTenCharacters);
    for (int first = 0; first < cols;) {
      int last = first;
      while (last + 1 < cols && ctx->aColAttr[last + 1].iWidth == ctx->aColAttr[first].iWidth) ++last;
      XLS_WriteColWidth(out, uint8_t(first), uint8_t(last), width(first));
      first = last + 1;
    }
    return Written(out);
  }
  // Each record also names the next column, which the following record then sets again. With three
  // columns the ranges are 0-1, 1-2, 2-3 and finally 3-255 at ten characters, so the ascending
  // order matters.
  for (int col = 0; col < cols; ++col) XLS_WriteColInfo(out, uint16_t(col), uint16_t(col + 1), width(col));
  return XLS_WriteColInfo(out, uint16_t(cols), 255, kTenCharacters);
}

// rows and cols are one past the last used index, counted from 0: three rows are written as 0 and
// 3.
int16_t XLS_WriteDimensions(FilterOutput &out, BiffVersion v, uint16_t rows, uint16_t cols) {
  BiffFields f;
  f.u16(0).u16(rows).u16(0).u16(cols);
  if (v == BiffVersion::k2) return f.write(out, kBiffDimensions2);
  return f.u16(0).write(out, kBiffDimensions);
}

// Both layouts hold 16 bytes, and only the one for 3.x and 4.0 carries block_offset. The word at
// byte 12 is 0 and the height has bit 15 clear, so BiffCells::row reads a visible row of height
// 255.
int16_t XLS_WriteRow(FilterOutput &out, BiffVersion v, uint16_t row, uint16_t cols, uint16_t block_offset) {
  constexpr uint16_t kHeight = 255;
  BiffFields f;
  f.u16(row).u16(0).u16(cols).u16(kHeight).u16(0);
  if (v == BiffVersion::k5) return f.u16(0).u8(0).u8(0).u16(0x082C).write(out, kBiffRow);
  return f.u16(block_offset).u16(0).u16(0).write(out, kBiffRow);
}

int16_t XLS_WriteRowBlock(FilterOutput &out, BiffVersion v, uint16_t first, uint16_t k, uint16_t cols) {
  for (uint16_t i = 0; i < k; ++i)
    XLS_WriteRow(out, v, uint16_t(first + i), cols, i == 0 ? uint16_t(16 * (k - 1)) : uint16_t(0));
  return Written(out);
}

int16_t XLS_WriteCell2(FilterOutput &out, const CELLREC &cell) {
  if (!IsNumber(cell) && cell.iType != CELL_TEXT) return 0;  // empty: nothing written
  uint8_t attr[3];
  XLS_CellAttrBytes2(cell.dwFlags, cell.iType, cell.iDecimals, attr);
  // Text is tested first, so a CELLF_BOOL flag on a text cell has no effect.
  if (cell.iType == CELL_TEXT) {
    char text[TX_CELL_TEXT];
    const size_t n = LabelText(cell, text);
    out.put_record(kBiffLabel2, uint16_t(8 + n));
    PutPlace(out, cell);
    out.put(attr, 3);
    PutText8(out, text, n);
  } else if (cell.dwFlags & CELLF_BOOL) {
    out.put_record(kBiffBoolErr2, 9);
    PutPlace(out, cell);
    out.put(attr, 3);
    out.put_byte(TruthByte(cell));
    out.put_byte(0);  // a truth value, not an error
  } else if (cell.iType == CELL_SHORT && cell.iValue >= 0) {
    // INTEGER holds 0 to 65535: a negative short would come back as a
    // large number, so only 0 to 32767 is written this way.
    out.put_record(kBiffInteger2, 9);
    PutPlace(out, cell);
    out.put(attr, 3);
    out.put_u16(uint16_t(cell.iValue));
  } else {
    out.put_record(kBiffNumber2, 15);
    PutPlace(out, cell);
    out.put(attr, 3);
    out.put_double(NumberValue(cell));
  }
  return Written(out);
}

// From 3.x on an XF index replaces the attribute bytes, and every short is written as a double,
// there being no INTEGER branch. The LABEL length is a 16-bit word, yet LabelText still cuts the
// text to 255 characters.
int16_t XLS_WriteCell(FilterOutput &out, const CELLREC &cell, BiffVersion v) {
  if (v == BiffVersion::k2) return XLS_WriteCell2(out, cell);
  if (!IsNumber(cell) && cell.iType != CELL_TEXT) return Written(out);  // empty: nothing written
  const uint16_t xf = v == BiffVersion::k5 ? XLS5_CellXF(cell.dwFlags, cell.iType, cell.iDecimals)
                                           : XLS_CellXF(cell.dwFlags, cell.iType, cell.iDecimals);
  if (cell.iType == CELL_TEXT) {
    char text[TX_CELL_TEXT];
    const size_t n = LabelText(cell, text);
    out.put_record(kBiffLabel, uint16_t(8 + n));
    PutPlace(out, cell);
    out.put_u16(xf);
    out.put_u16(uint16_t(n));
    out.put(text, n);
  } else if (cell.dwFlags & CELLF_BOOL) {
    out.put_record(kBiffBoolErr, 8);
    PutPlace(out, cell);
    out.put_u16(xf);
    out.put_byte(TruthByte(cell));
    out.put_byte(0);
  } else {
    out.put_record(kBiffNumber, 14);
    PutPlace(out, cell);
    out.put_u16(xf);
    out.put_double(NumberValue(cell));
  }
  return Written(out);
}

namespace {

// The INDEX record with its header, as it stands: its size in bytes, 0
// when it would hold more blocks than a record may.
constexpr size_t kIndexMaxBytes = 4 + 12 + 4 * size_t(kBiffIndexMaxBlocks);
// Builds the same bytes for writing and for patching. Two blocks give a length of 12 + 8 = 20 and
// a result of 24, with the positions at bytes 16 and 20. Blocks without a position array also give
// 0.
size_t FormIndex(const BiffIndex &index, std::array<uint8_t, kIndexMaxBytes> &b) {
  if (index.blocks > kBiffIndexMaxBlocks || (index.blocks && !index.block_pos)) return 0;
  const uint16_t length = uint16_t(12 + 4 * index.blocks);
  PutU16(b.data(), kBiffIndex);
  PutU16(b.data() + 2, length);
  PutU32(b.data() + 4, index.name_pos);
  PutU16(b.data() + 8, 0);  // first row
  PutU16(b.data() + 10, index.rows);
  PutU32(b.data() + 12, index.xf_pos);
  for (uint16_t i = 0; i < index.blocks; ++i) PutU32(b.data() + 16 + 4 * i, index.block_pos[i]);
  return 4 + size_t(length);
}

}  // namespace

// block_pos stays the caller's: it needs room for BiffBlockCount(rows) entries and must live until
// the index is patched. The zeros are placeholders for the caller to fill in.
BiffIndex BiffSheetIndex(int32_t rows, uint32_t *block_pos) {
  BiffIndex index;
  index.rows = uint16_t(rows);
  index.blocks = uint16_t(BiffBlockCount(uint32_t(rows)));
  index.block_pos = block_pos;
  std::fill_n(block_pos, index.blocks, 0u);
  return index;
}

int16_t XLS_WriteIndex(FilterOutput &out, BiffIndex &index) {
  std::array<uint8_t, kIndexMaxBytes> b;
  const size_t n = FormIndex(index, b);
  if (!n) return 0;
  // The position is taken before the bytes go out, so it points at the record header, where
  // XLS_PatchIndex starts.
  index.at = out.position();
  out.put(b.data(), n);
  return Written(out);
}

// Rewrites the whole record in place. The number of blocks must be the same as when it was
// written, or the patch would differ in size and run into the next record or fall short. A
// negative position is refused.
int16_t XLS_PatchIndex(FilterOutput &out, const BiffIndex &index) {
  std::array<uint8_t, kIndexMaxBytes> b;
  const size_t n = FormIndex(index, b);
  if (!n || index.at < 0) return 0;
  return out.patch(index.at, b.data(), n) ? 1 : 0;
}
