// Excel number formats, XF records and date values, for every Excel
// filter (2.x to 5.0, import and export).
//
// A cell of an Excel file names an XF, the XF names a number-format string
// and the string is a pattern ("#,##0.00", "d-mmm-yy"). Our cells carry the
// display form as CELLF_ flags and decimals instead. On import each format
// string is classified by the characters it holds, each XF record becomes
// an entry of an XF table and each cell takes the entry its XF index names.
// On export a cell's type, flags and decimals choose an entry of fixed
// format and XF lists, which every export writes as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "toolkit/files/filectx.h"

// ---- import tables (they live in the filters' work areas) ---------------

constexpr int kXLSMaxXF = 256;

// Flags and decimals of the XF records read so far, in file order.
struct XLSXFTable {
  uint32_t alXFFlags[kXLSMaxXF];
  int16_t awXFDecimals[kXLSMaxXF];
  uint16_t wXFCount;
};

// Excel 2.x to 4.0: the n-th FORMAT record is format n.
constexpr int kXLSFormatSlots = 64;
constexpr int kXLSFormatSize = 40;  // 39 characters
struct XLSFormatTable {
  char aszFormat[kXLSFormatSlots][kXLSFormatSize];
  uint16_t wFormatCount;
};

// Excel 5.0: formats are found by their number; -1 marks a free entry.
constexpr int kXLS5FormatSlots = 75;
constexpr int kXLS5FormatSize = 75;  // 74 characters
struct XLS5FormatTable {
  int16_t aiFormatNum[kXLS5FormatSlots];
  char aszFormat5[kXLS5FormatSlots][kXLS5FormatSize];
  uint16_t wFormat5Count;
};

// ---- classification and the import side ---------------------------------

// ORs into *flags what the format string implies and sets *decimals (the
// run of zeros after the first "."). Only which characters occur counts.
// Result 1.
int16_t XLS_ClassifyFormat(const char *format, uint32_t *flags, int16_t *decimals);

// Empties the table (start of an import).
void XLS_ClearXFTable(XLSXFTable *table);
void XLS_ClearFormats(XLSFormatTable *table);
// Empties the table and loads Excel 5.0's built-in formats, which XF
// records may name without the file defining them.
void XLS5_ResetFormats(XLS5FormatTable *table);

// FORMAT records into the tables. The text is taken from the record (its
// length byte, bounded by the record's length) and cut to the slot. A
// record too short for its length byte stores nothing; the record loops
// refuse those before.
//   0x001E (2.x, 3.x): length byte, characters.
//   0x041E (4.0): 16-bit number (not used: formats go by position),
//   length byte, characters. A FORMAT past the 64th is ignored.
void XLS_StoreFormat(XLSFormatTable *table, uint16_t opcode, const uint8_t *data, uint16_t length);
//   0x041E (5.0): 16-bit number, length byte, characters. A known number
//   gets the new string; a new one is appended while there is room.
void XLS5_StoreFormat(XLS5FormatTable *table, const uint8_t *data, uint16_t length);
// The string of an Excel 5.0 format number, or null.
const char *XLS5_FindFormat(const XLS5FormatTable *table, int16_t number);

// The bytes of each XF record that are read.
constexpr uint16_t kXF2Bytes = 4;   // 0x0043
constexpr uint16_t kXF34Bytes = 5;  // 0x0243, 0x0443
constexpr uint16_t kXF5Bytes = 7;   // 0x00E0

// XF records into the XF table (the 257th and later are dropped):
// number format, horizontal alignment, protection.
void XLS_ReadXF2(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data);  // 0x0043
void XLS_ReadXF3(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data);  // 0x0243
void XLS_ReadXF4(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data);  // 0x0443
void XLS5_ReadXF(XLSXFTable *xf, const XLS5FormatTable *formats, const uint8_t *data);  // 0x00E0

// A cell's flags and decimals from its XF index. An index beyond the XF
// records read so far reports TX26_ERR_FILTER and leaves both as they are
// (the cell is still stored). Result 1.
int16_t XLS_XFToCell(const XLSXFTable *xf, uint16_t index, uint32_t *flags, int16_t *decimals);

// Excel 2.x INTEGER, NUMBER and FORMULA cells that name XF 0 carry their
// format index in attribute byte 1 (bits 0-5): its string is classified
// into the flags (ORed) and sets the decimals.
void XLS_FormatFallback2(const XLSFormatTable *formats, uint8_t attr1, uint32_t *flags, int16_t *decimals);

// ---- date values -----------------------------------------------------------

// A date cell (one of the date flags) holds the toolkit's date serial,
// the file the day count from Excel's epoch: they differ by
// kSerialSpreadsheetBase days. Workbooks of the 1904 date system (DATEMODE
// 1) count from 1 January 1904, kXLSDays1904 days later. Time-only cells
// keep their value.
constexpr double kXLSDays1904 = 1462;
bool XLS_IsDateCell(uint32_t flags);
double XLS_ValueToSerial(double value, uint32_t flags, bool date1904 = false);
double XLS_SerialToValue(double serial, uint32_t flags);

// ---- export maps -----------------------------------------------------------

// Excel 2.x: the format index (0 to 14, in kXLS2FormatList) of a cell.
// The type plays no part.
uint8_t XLS_CellFormatIndex2(uint32_t flags, int16_t type, int16_t decimals);
// Excel 2.x: the three attribute bytes of a cell record (locked bit,
// format index, horizontal alignment; XF index 0).
void XLS_CellAttrBytes2(uint32_t flags, int16_t type, int16_t decimals, uint8_t out[3]);
// The XF index of a cell record: into kXLS3XFList (Excel 3.x, 4.0) or
// kXLS5XFList (Excel 5.0).
uint16_t XLS_CellXF(uint32_t flags, int16_t type, int16_t decimals);
uint16_t XLS5_CellXF(uint32_t flags, int16_t type, int16_t decimals);

// The FORMAT records an export writes, in this order; a position is the
// format index the attribute bytes (2.x) or the XF records (3.x, 4.0)
// name.
constexpr int kXLS2FormatCount = 15;
constexpr int kXLS3FormatCount = 30;
extern const char *const kXLS2FormatList[kXLS2FormatCount];
extern const char *const kXLS3FormatList[kXLS3FormatCount];  // 3.x and 4.0
// Excel 5.0 FORMAT records carry their number; the other numbers the XF
// list names are Excel's built-in formats and are not written.
struct XLS5ExportFormat {
  int16_t number;
  const char *text;
};
constexpr int kXLS5FormatCount = 15;
extern const XLS5ExportFormat kXLS5FormatList[kXLS5FormatCount];

// What an XF of the export lists is for; the record writers take the
// used-attribute bits and the parent from it.
enum class XLSXFRole : uint8_t {
  kNormalStyle,  // XF 0, the Normal style: no used-attribute bits
  kFontStyle,    // the other built-in styles of the font variants
  kNumberStyle,  // the built-in number styles (comma, currency, percent)
  kDefaultCell,  // XF 15, every cell that names no format or alignment
  kAlignCell,    // a cell XF that sets the horizontal alignment only
  kFormatCell,   // a cell XF that sets the number format only
};
struct XLSExportXF {
  XLSXFRole role;
  uint8_t font;     // position in the export's FONT records
  uint16_t format;  // 3.x/4.0: position in kXLS3FormatList; 5.0: format number
  uint8_t align;    // 0 general, 1 left, 2 centred, 3 right, 4 fill
};
constexpr int kXLS3XFCount = 41;
constexpr int kXLS5XFCount = 43;
extern const std::array<XLSExportXF, kXLS3XFCount> kXLS3XFList;
extern const std::array<XLSExportXF, kXLS5XFCount> kXLS5XFList;
