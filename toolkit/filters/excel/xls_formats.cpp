/*
 * Translates between Excel's number formats and XF records and the cell flags with their count of
 * decimals. On import, FORMAT records fill a table, by position for Excel 2.x to 4.0 and by number
 * for 5.0; each XF record then looks up its format string, has it classified into flags, adds
 * alignment and protection, and is appended to the XF table that cells index through XLS_XFToCell.
 * The tables must therefore be cleared first, and a format must be stored before the XF that names
 * it. On export, the flags select a choice whose row in kXFPairs gives a position in the XF lists
 * at the end, so those tables must change together.
 */
#include "toolkit/filters/excel/xls_formats.h"

#include <array>
#include <cstring>
#include <iterator>

#include "toolkit/storage/le.h"
#include "toolkit/system/system.h"

namespace {

bool Has(const char *s, char c) { return std::strchr(s, c) != nullptr; }

// Copies n bytes of a record's text into a slot of size bytes, cut to
// size - 1 characters (a NUL inside ends the text).
void CopyText(char *slot, size_t size, const uint8_t *text, size_t n) {
  // size must be at least 1, or size - 1 would wrap round.
  if (n > size - 1) n = size - 1;
  std::memcpy(slot, text, n);
  slot[n] = '\0';
}

// The characters of a record's text that start with a length byte at
// data[at]: how many the record holds. -1 when the length byte is missing.
int RecordText(const uint8_t *data, uint16_t length, size_t at) {
  // This check also keeps the subtraction below from wrapping. With length 5, at 2 and a length
  // byte of 10, n is cut to 5 - 2 - 1 = 2.
  if (length <= at) return -1;
  size_t n = data[at];
  if (n > length - at - 1) n = length - at - 1;
  return int(n);
}

// Horizontal alignment 1 to 4 as flags.
uint32_t AlignFlags(unsigned align) {
  // Only the low three bits are the alignment; 0 and 5 to 7 set no flag.
  switch (align & 7) {
    case 1:
      return CELLF_LEFT;
    case 2:
      return CELLF_CENTER;
    case 3:
      return CELLF_RIGHT;
    case 4:
      return CELLF_REPEAT;
    default:
      return 0;
  }
}

// The position in the table is the XF index that cells refer to, so an XF is added even when its
// format is unknown. Skipping one would shift all later indices.
void AddXF(XLSXFTable *xf, uint32_t flags, int16_t decimals) {
  if (xf->wXFCount >= kXLSMaxXF) return;  // dropped without a report
  xf->alXFFlags[xf->wXFCount] = flags;
  xf->awXFDecimals[xf->wXFCount] = decimals;
  ++xf->wXFCount;
}

// The number format of an Excel 2.x to 4.0 XF: a position in the table.
void ClassifyByIndex(const XLSFormatTable *formats, unsigned index, uint32_t *flags, int16_t *decimals) {
  // An index outside the table, or no table, leaves the flags and decimals as the caller set them.
  if (formats && index < formats->wFormatCount) XLS_ClassifyFormat(formats->aszFormat[index], flags, decimals);
}

// Excel 3.x and 4.0 XFs differ in the place of the alignment only.
void ReadXF34(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data) {
  uint32_t flags = 0;
  int16_t decimals = 0;
  ClassifyByIndex(formats, data[1], &flags, &decimals);
  flags |= AlignFlags(data[4]);
  // The first bit means locked, the flag means the opposite. A byte of 0x01 sets neither flag,
  // 0x02 sets both unprotected and hidden.
  if (!(data[2] & 0x01)) flags |= CELLF_UNPROTECTED;
  if (data[2] & 0x02) flags |= CELLF_HIDDEN;
  AddXF(xf, flags, decimals);
}

// A format with a point but no zeros after it, such as "#.##", has CELLF_FIXED with 0 decimals and
// still counts as having decimals.
bool HasDecimals(uint32_t flags, int16_t decimals) { return (flags & CELLF_FIXED) || decimals != 0; }

// The choices of the XF maps, with their Excel 3.x/4.0 and 5.0 XF indices.
enum XFChoice {
  // The values index kXFPairs, so both must keep the same order, and kNumRight must stay last
  // because the size check counts by it.
  kTextLeft, kTextCenter, kTextRight, kTextFill, kDefault,
  kScientific, kCurrencyDec, kCurrency, kThousandsDec, kThousands, kPercentDec, kPercent,
  kDateTime, kDateMDY, kDateMD, kDateMY, kTime,
  kDec1, kDec2, kDec3, kDec4, kDec5, kDecMore,
  kNumLeft, kNumCenter, kNumRight,
};
struct XFPair {
  uint16_t xls3, xls5;
};
// Each pair holds positions in kXLS3XFList and kXLS5XFList. They differ by 2 from the alignments
// on, because the 5.0 list has two more number styles before them: scientific is 16 + 3 + 4 = 23
// in one and 16 + 5 + 4 = 25 in the other. The last three rows repeat the text alignments, since
// aligned numbers share those XFs.
constexpr XFPair kXFPairs[] = {
    {19, 21}, {20, 22}, {21, 23}, {22, 24}, {15, 15},
    {23, 25}, {24, 26}, {25, 27}, {26, 28}, {27, 29}, {28, 30}, {29, 31},
    {30, 32}, {32, 34}, {31, 33}, {33, 35}, {34, 36},
    {35, 37}, {36, 38}, {37, 39}, {38, 40}, {39, 41}, {40, 42},
    {19, 21}, {20, 22}, {21, 23},
};
// This catches a missing or extra row, but not rows in the wrong order.
static_assert(std::size(kXFPairs) == kNumRight + 1);

// A cell can carry several format flags, and the first test that matches wins. A format like
// "$#,##0.00" sets currency, thousands and fixed; currency is tested before thousands, so the
// result is kCurrencyDec and not kThousandsDec.
XFChoice ChooseXF(uint32_t flags, int16_t type, int16_t decimals) {
  if (type == CELL_TEXT) {
    if (flags & CELLF_LEFT) return kTextLeft;
    if (flags & CELLF_CENTER) return kTextCenter;
    if (flags & CELLF_RIGHT) return kTextRight;
    if (flags & CELLF_REPEAT) return kTextFill;
    return kDefault;
  }
  if (type != CELL_SHORT && type != CELL_DOUBLE) return kDefault;
  const bool dec = HasDecimals(flags, decimals);
  if (flags & CELLF_BOOL) return kDefault;
  if (flags & CELLF_SCIENTIFIC) return kScientific;
  if (flags & CELLF_CURRENCY) return dec ? kCurrencyDec : kCurrency;
  if (flags & CELLF_THOUSANDS) return dec ? kThousandsDec : kThousands;
  if (flags & CELLF_PERCENT) return dec ? kPercentDec : kPercent;
  if (flags & CELLF_DATETIME) return kDateTime;
  if (flags & CELLF_DATE_MDY) return kDateMDY;
  if (flags & CELLF_DATE_MD) return kDateMD;
  if (flags & CELLF_DATE_MY) return kDateMY;
  if (flags & CELLF_TIME_HMS) return kTime;
  // A plain number: alignment wins over the decimals.
  if (flags & CELLF_LEFT) return kNumLeft;
  if (flags & CELLF_CENTER) return kNumCenter;
  if (flags & CELLF_RIGHT) return kNumRight;
  if (!dec) return kDefault;
  // Only numbers with decimals get here, so a count of 0 means CELLF_FIXED alone, which takes the
  // two-decimal format. Counts without a case of their own, such as 6 or more, share the
  // six-decimal one.
  switch (decimals) {
    case 0:
    case 2:
      return kDec2;
    case 1:
      return kDec1;
    case 3:
      return kDec3;
    case 4:
      return kDec4;
    case 5:
      return kDec5;
    default:
      return kDecMore;
  }
}

// Excel 5.0's built-in formats (number, string), loaded before an import.
struct BuiltIn {
  int16_t number;
  const char *text;
};
constexpr BuiltIn kXLS5BuiltIns[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "$#,##0_);($#,##0)"},
    {6, "$#,##0_);[Red]($#,##0)"},
    {7, "$#,##0.00_);($#,##0.00)"},
    {8, "$#,##0.00_);[Red]($#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},
    {14, "m//d//yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m//d//yy h:mm"},
    {37, "#,##0_);(#,##0)"},
    {38, "#,##0_);[Red](#,##0)"},
    {39, "#,##0.00_);(#,##0)"},
    {40, "#,##0.00_);[Red](#,##0)"},
    {41, "_(*#,##0_);_(*(#,##0);_(*\"-\"_);_(@_)"},
    {42, "_($*#,##0_);_($*(#,##0);_($*\"-\"_);(@_)"},
    {43, "_(*#,##0.00_);_(*(#,##0.00);_($*\"-\"?\?_);_(@_)"},
    {44, "_($*#,##0.00_);_($*(#,##0.00);_($*\"-\"?\?_);_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {49, "@"},
};
// A full table drops formats silently, so the built-ins are checked at compile time to fit.
static_assert(std::size(kXLS5BuiltIns) <= kXLS5FormatSlots);

// Stores a string under a number: replaces the entry with that number, or
// takes the next free one. A full table ignores the record, even for a
// number it holds.
void StoreFormat5(XLS5FormatTable *t, int16_t number, const uint8_t *text, size_t n) {
  if (t->wFormat5Count >= kXLS5FormatSlots) return;  // ignored without a report
  // Replacing in place keeps each number in the table once, so a workbook's own format 5 takes the
  // place of the built-in 5 and XLS5_FindFormat cannot meet the old string.
  for (int i = 0; i < t->wFormat5Count; ++i) {
    if (t->aiFormatNum[i] == number) {
      CopyText(t->aszFormat5[i], kXLS5FormatSize, text, n);
      return;
    }
  }
  t->aiFormatNum[t->wFormat5Count] = number;
  CopyText(t->aszFormat5[t->wFormat5Count], kXLS5FormatSize, text, n);
  ++t->wFormat5Count;
}

}  // namespace

// Looks for characters anywhere in the string, all sections and colour names included. Flags are
// only added to *flags, so the caller starts them at 0; *decimals is set afresh. The d of "[Red]"
// counts as a day letter, but alone it sets no date flag.
int16_t XLS_ClassifyFormat(const char *s, uint32_t *flags, int16_t *decimals) {
  *decimals = 0;
  if (Has(s, 'G')) *flags |= CELLF_GENERAL;
  if (Has(s, 'E')) *flags |= CELLF_SCIENTIFIC;
  if (Has(s, ',')) *flags |= CELLF_THOUSANDS;
  if (Has(s, '%')) *flags |= CELLF_PERCENT;
  if (Has(s, '$')) *flags |= CELLF_CURRENCY;
  // The letter m stands for months or minutes. It counts as a month only without h and s, and the
  // time tests ignore it: "d-mmm" is a month-day date, "h:mm" and "mm:ss" are times, and "m/d/yy
  // h:mm" sets only the date-time flag.
  const bool d = Has(s, 'd'), m = Has(s, 'm'), y = Has(s, 'y'), h = Has(s, 'h'), sec = Has(s, 's');
  if (d && m && !y && !sec && !h) *flags |= CELLF_DATE_MD;
  if (m && y && !d && !sec && !h) *flags |= CELLF_DATE_MY;
  if (d && m && y && !sec && !h) *flags |= CELLF_DATE_MDY;
  if ((d || y) && (h || sec)) *flags |= CELLF_DATETIME;
  if ((sec || h) && !d && !y) *flags |= CELLF_TIME_HMS;
  if (const char *point = std::strchr(s, '.')) {
    *flags |= CELLF_FIXED;
    const char *zero = std::strchr(point, '0');
    // Counts the first run of zeros after the first point: "0.00E+00" gives 2, since the run stops
    // at the E, and "mm:ss.0" gives 1.
    if (zero) *decimals = int16_t(std::strspn(zero, "0"));
  }
  return 1;
}

// Resetting the count is enough, because entries at or past it are not looked up.
void XLS_ClearXFTable(XLSXFTable *table) { table->wXFCount = 0; }

void XLS_ClearFormats(XLSFormatTable *table) { table->wFormatCount = 0; }

void XLS5_ResetFormats(XLS5FormatTable *table) {
  for (int i = 0; i < kXLS5FormatSlots; ++i) {
    table->aiFormatNum[i] = -1;
    table->aszFormat5[i][0] = '\0';
  }
  // The count must be 0 before the built-ins are stored, because StoreFormat5 searches and appends
  // by it. They go in ahead of the workbook's records, so that those can replace them.
  table->wFormat5Count = 0;
  for (const BuiltIn &b : kXLS5BuiltIns)
    StoreFormat5(table, b.number, reinterpret_cast<const uint8_t *>(b.text), std::strlen(b.text));
}

void XLS_StoreFormat(XLSFormatTable *table, uint16_t opcode, const uint8_t *data, uint16_t length) {
  // With opcode 0x041E two bytes stand before the length byte; with other opcodes the record
  // starts with it.
  const size_t at = opcode == 0x041E ? 2 : 0;
  const int n = RecordText(data, length, at);
  // Formats past the last slot are dropped, and XFs that name them get no number flags.
  if (n < 0 || table->wFormatCount >= kXLSFormatSlots) return;
  CopyText(table->aszFormat[table->wFormatCount], kXLSFormatSize, data + at + 1, size_t(n));
  ++table->wFormatCount;
}

void XLS5_StoreFormat(XLS5FormatTable *table, const uint8_t *data, uint16_t length) {
  const int n = RecordText(data, length, 2);
  if (n < 0) return;
  // RecordText has found a length byte at offset 2, so the two bytes of the number are present as
  // well.
  StoreFormat5(table, GetI16(data), data + 3, size_t(n));
}

// Gives null for an unknown number. The pointer leads into the table, so its text changes when
// that entry is replaced.
const char *XLS5_FindFormat(const XLS5FormatTable *table, int16_t number) {
  for (int i = 0; i < table->wFormat5Count; ++i)
    if (table->aiFormatNum[i] == number) return table->aszFormat5[i];
  return nullptr;
}

void XLS_ReadXF2(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data) {
  uint32_t flags = 0;
  int16_t decimals = 0;
  // One byte packs the format index in its low six bits, with 0x40 for locked and 0x80 for hidden:
  // 0x45 is format 5, locked and not hidden.
  ClassifyByIndex(formats, data[2] & 0x3F, &flags, &decimals);
  flags |= AlignFlags(data[3]);
  if (!(data[2] & 0x40)) flags |= CELLF_UNPROTECTED;
  if (data[2] & 0x80) flags |= CELLF_HIDDEN;
  AddXF(xf, flags, decimals);
}

void XLS_ReadXF3(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data) { ReadXF34(xf, formats, data); }

void XLS_ReadXF4(XLSXFTable *xf, const XLSFormatTable *formats, const uint8_t *data) { ReadXF34(xf, formats, data); }

// Reads as far as data[6], so the record must hold at least seven bytes. The format is classified
// at once, so a FORMAT record that comes later does not change an XF already read.
void XLS5_ReadXF(XLSXFTable *xf, const XLS5FormatTable *formats, const uint8_t *data) {
  uint32_t flags = 0;
  int16_t decimals = 0;
  if (const char *format = formats ? XLS5_FindFormat(formats, GetI16(data + 2)) : nullptr)
    XLS_ClassifyFormat(format, &flags, &decimals);
  flags |= AlignFlags(data[6]);
  if (!(data[4] & 0x01)) flags |= CELLF_UNPROTECTED;
  if (data[4] & 0x02) flags |= CELLF_HIDDEN;
  AddXF(xf, flags, decimals);
}

int16_t XLS_XFToCell(const XLSXFTable *xf, uint16_t index, uint32_t *flags, int16_t *decimals) {
  if (index < xf->wXFCount) {
    *flags = xf->alXFFlags[index];
    *decimals = xf->awXFDecimals[index];
  } else {
    // An index past the table is reported, but the result is still 1 and the caller's flags and
    // decimals stay as they were.
    SysReportError(TX26_ERR_FILTER);
  }
  return 1;
}

void XLS_FormatFallback2(const XLSFormatTable *formats, uint8_t attr1, uint32_t *flags, int16_t *decimals) {
  ClassifyByIndex(formats, attr1 & 0x3F, flags, decimals);
}

bool XLS_IsDateCell(uint32_t flags) { return CellIsDateTime(flags) && CellIsDate(flags); }

double XLS_ValueToSerial(double value, uint32_t flags, bool date1904) {
  if (!XLS_IsDateCell(flags)) return value;
  // Values of a 1904 workbook count from a later day, so they need the extra days to reach the
  // same serial.
  return value + kSerialSpreadsheetBase + (date1904 ? kXLSDays1904 : 0);
}

// Reverses XLS_ValueToSerial for the 1900 date system only; the 5.0 export matches this by writing
// a date mode of 0.
double XLS_SerialToValue(double serial, uint32_t flags) {
  return XLS_IsDateCell(flags) ? serial - kSerialSpreadsheetBase : serial;
}

// The results are positions in kXLS2FormatList. As in ChooseXF the first match wins, but the order
// differs: scientific is tested near the end here.
uint8_t XLS_CellFormatIndex2(uint32_t flags, int16_t, int16_t decimals) {
  const bool dec = HasDecimals(flags, decimals);
  if (flags & CELLF_CURRENCY) return dec ? 6 : 5;
  if (flags & CELLF_THOUSANDS) return dec ? 4 : 3;
  if (flags & CELLF_PERCENT) return dec ? 8 : 7;
  if (flags & CELLF_DATE_MDY) return 10;
  if (flags & CELLF_DATE_MD) return 11;
  if (flags & CELLF_DATE_MY) return 12;
  if (flags & CELLF_DATETIME) return 13;
  if (flags & CELLF_TIME_HMS) return 14;
  if (flags & CELLF_SCIENTIFIC) return 9;
  if (flags & CELLF_FIXED) return 2;
  return 0;
}

// A left-aligned, unprotected month-day-year cell gives 0, 10, 1. The first byte is 0x40, locked,
// unless the cell is flagged unprotected.
void XLS_CellAttrBytes2(uint32_t flags, int16_t type, int16_t decimals, uint8_t out[3]) {
  out[0] = (flags & CELLF_UNPROTECTED) ? 0 : 0x40;
  out[1] = XLS_CellFormatIndex2(flags, type, decimals) & 0x3F;
  out[2] = (flags & CELLF_LEFT)     ? 1
           : (flags & CELLF_CENTER) ? 2
           : (flags & CELLF_RIGHT)  ? 3
           : (flags & CELLF_REPEAT) ? 4
                                    : 0;
}

// For a double with currency, fixed and 2 decimals the choice is kCurrencyDec: XF 24 here and XF
// 26 from XLS5_CellXF.
uint16_t XLS_CellXF(uint32_t flags, int16_t type, int16_t decimals) {
  return kXFPairs[ChooseXF(flags, type, decimals)].xls3;
}

uint16_t XLS5_CellXF(uint32_t flags, int16_t type, int16_t decimals) {
  return kXFPairs[ChooseXF(flags, type, decimals)].xls5;
}

// XLS_CellFormatIndex2 returns positions in this list, so entries cannot be moved or inserted
// without changing it.
const char *const kXLS2FormatList[kXLS2FormatCount] = {
    "General", "0", "0.0", "#,##0", "#,##0.00", "$#,##0_);($#,##0)", "$#,##0.00_);($#,##0.00)", "0%",
    "0.00%", "0.00E+00", "m/d/yy", "d-mmm", "mmm-yy", "m/d/yy h:mm:ss", "h:mm:ss",
};

// The position is the format number that the XFs name. Entries 24 to 29 hold the same strings as
// numbers 24 to 29 of the 5.0 list, which lets both versions share kCellXFs.
const char *const kXLS3FormatList[kXLS3FormatCount] = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "\"$\"#,##0_);\\(\"$\"#,##0\\)",
    "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
    "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
    "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
    "0%",
    "0.00%",
    "0.00E+00",
    "#\\ ?/?",
    "#\\ ?\?/?\?",
    "m/d/yy",
    "d\\-mmm\\-yy",
    "d\\-mmm",
    "mmm\\-yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "h:mm",
    "h:mm:ss",
    "m/d/yy\\ h:mm",
    "#,###0\\ ;\\(#,##0\\)",
    "m/d/yy h:mm:ss",
    "0.0",
    "0.000",
    "0.0000",
    "0.00000",
    "0.000000",
};

// Each entry carries its number, so the order here does not matter to the XFs. Other numbers that
// kCellXFs uses, such as 2, 11 and 21, are Excel's built-ins and are not written.
const XLS5ExportFormat kXLS5FormatList[kXLS5FormatCount] = {
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {9, "0%"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)"},
    {24, "m/d/yy h:mm:ss"},
    {25, "0.0"},
    {26, "0.000"},
    {27, "0.0000"},
    {28, "0.00000"},
    {29, "0.000000"},
};

namespace {

using R = XLSXFRole;

// The style XFs 0 to 14 (Normal, the font variants) and the default cell
// XF 15, alike in both lists.
constexpr XLSExportXF kStylesAndDefault[] = {
    {R::kNormalStyle, 0, 0, 0},
    {R::kFontStyle, 1, 0, 0}, {R::kFontStyle, 1, 0, 0}, {R::kFontStyle, 2, 0, 0}, {R::kFontStyle, 2, 0, 0},
    {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0},
    {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0},
    {R::kFontStyle, 0, 0, 0}, {R::kFontStyle, 0, 0, 0},
    {R::kDefaultCell, 0, 0, 0},
};
// The built-in number styles: 3.x/4.0 comma, currency, percent (formats
// by position); 5.0 with two more (formats by number).
constexpr XLSExportXF kNumberStyles3[] = {{R::kNumberStyle, 5, 4, 0}, {R::kNumberStyle, 5, 8, 0}, {R::kNumberStyle, 5, 9, 0}};
// These become XFs 16 to 20, which the STYLE records of the export name by number: 16 is comma
// with format 43, 20 is percent with format 9. A new order here needs the same change there.
constexpr XLSExportXF kNumberStyles5[] = {{R::kNumberStyle, 5, 43, 0}, {R::kNumberStyle, 5, 41, 0},
                                          {R::kNumberStyle, 5, 44, 0}, {R::kNumberStyle, 5, 42, 0},
                                          {R::kNumberStyle, 5, 9, 0}};
// The cell XFs after the styles: the alignments, then the number formats
// (the positions of the 3.x/4.0 list are the numbers of the 5.0 formats).
constexpr XLSExportXF kCellXFs[] = {
    {R::kAlignCell, 0, 0, 1}, {R::kAlignCell, 0, 0, 2}, {R::kAlignCell, 0, 0, 3}, {R::kAlignCell, 0, 0, 4},
    {R::kFormatCell, 0, 11, 0}, {R::kFormatCell, 0, 7, 0}, {R::kFormatCell, 0, 5, 0},
    {R::kFormatCell, 0, 4, 0}, {R::kFormatCell, 0, 3, 0}, {R::kFormatCell, 0, 10, 0},
    {R::kFormatCell, 0, 9, 0}, {R::kFormatCell, 0, 24, 0}, {R::kFormatCell, 0, 16, 0},
    {R::kFormatCell, 0, 15, 0}, {R::kFormatCell, 0, 17, 0}, {R::kFormatCell, 0, 21, 0},
    {R::kFormatCell, 0, 25, 0}, {R::kFormatCell, 0, 2, 0}, {R::kFormatCell, 0, 26, 0},
    {R::kFormatCell, 0, 27, 0}, {R::kFormatCell, 0, 28, 0}, {R::kFormatCell, 0, 29, 0},
};

// N is given by the caller and S is deduced. Too many entries would fail to compile, as a constant
// expression cannot write past the array; too few would leave zeroed XFs at the end, which the
// size checks below rule out.
template <size_t N, size_t S>
constexpr std::array<XLSExportXF, N> JoinXFs(const XLSExportXF (&styles)[S]) {
  std::array<XLSExportXF, N> out{};
  size_t n = 0;
  for (const XLSExportXF &x : kStylesAndDefault) out[n++] = x;
  for (const XLSExportXF &x : styles) out[n++] = x;
  for (const XLSExportXF &x : kCellXFs) out[n++] = x;
  return out;
}

}  // namespace

constexpr std::array<XLSExportXF, kXLS3XFCount> kXLS3XFList = JoinXFs<kXLS3XFCount>(kNumberStyles3);
// Styles come first and cells last, so the first alignment XF is 16 + 5 = 21, the value kXFPairs
// holds for left-aligned text. An XF added before the cells shifts that whole column.
constexpr std::array<XLSExportXF, kXLS5XFCount> kXLS5XFList = JoinXFs<kXLS5XFCount>(kNumberStyles5);
static_assert(std::size(kStylesAndDefault) + std::size(kNumberStyles3) + std::size(kCellXFs) == kXLS3XFCount);
static_assert(std::size(kStylesAndDefault) + std::size(kNumberStyles5) + std::size(kCellXFs) == kXLS5XFCount);
