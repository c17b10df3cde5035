// Excel number formats: classification of format strings, the XF and
// FORMAT tables of every version, the date offsets, and the export maps
// with their FORMAT and XF lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/sheet_test.h"
#include "toolkit/filters/excel/xls_formats.h"

namespace {

using sheettest::Bytes;

struct Classified {
  uint32_t flags;
  int16_t decimals;
};
Classified Classify(const char *s, uint32_t flags = 0) {
  Classified c{flags, -1};
  EXPECT_EQ(XLS_ClassifyFormat(s, &c.flags, &c.decimals), 1);
  return c;
}

TEST(XlsClassify, CharactersDecideFlagsAndDecimals) {
  struct Case {
    const char *format;
    uint32_t flags;
    int16_t decimals;
  } cases[] = {
      {"General", CELLF_GENERAL, 0},
      {"m/d/yy", CELLF_DATE_MDY, 0},
      {"d-mmm", CELLF_DATE_MD, 0},
      {"mmm-yy", CELLF_DATE_MY, 0},
      {"h:mm:ss", CELLF_TIME_HMS, 0},
      {"m/d/yy h:mm:ss", CELLF_DATETIME, 0},
      {"$#,##0.00_);($#,##0.00)", CELLF_CURRENCY | CELLF_THOUSANDS | CELLF_FIXED, 2},
      {"0.00E+00", CELLF_SCIENTIFIC | CELLF_FIXED, 2},
      {"#,##0.00_);(#,##0)", CELLF_THOUSANDS | CELLF_FIXED, 2},
      {"mm:ss.0", CELLF_TIME_HMS | CELLF_FIXED, 1},
      {"0.#", CELLF_FIXED, 0},  // a point with no zero after it
      {"0.#0", CELLF_FIXED, 1},  // the first run of zeros after the point
      {"0.00%", CELLF_PERCENT | CELLF_FIXED, 2},
      {"# ?/?", 0, 0},
      {"d-mmm-yy", CELLF_DATE_MDY, 0},
      {"mmm", 0, 0},
      {"[h]:mm:ss", CELLF_TIME_HMS, 0},
      {"m//d//yy h:mm", CELLF_DATETIME, 0},
      {"h:mm AM/PM", CELLF_TIME_HMS, 0},
      {"$#,##0_);[Red]($#,##0)", CELLF_CURRENCY | CELLF_THOUSANDS, 0},  // the d of [Red] alone is no date
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    Classified got = Classify(c.format);
    EXPECT_EQ(got.flags, c.flags) << c.format;
    EXPECT_EQ(got.decimals, c.decimals) << c.format;
  }
  // The flags given are kept; the decimals are always set.
  Classified kept = Classify("0", CELLF_LEFT | CELLF_FIXED);
  EXPECT_EQ(kept.flags, CELLF_LEFT | CELLF_FIXED);
  EXPECT_EQ(kept.decimals, 0);
}

// ---- XF records and the format tables --------------------------------------

XLSFormatTable Formats(std::initializer_list<const char *> strings) {
  XLSFormatTable t{};
  XLS_ClearFormats(&t);
  for (const char *s : strings) {
    Bytes d{uint8_t(std::strlen(s))};
    d.insert(d.end(), s, s + std::strlen(s));
    XLS_StoreFormat(&t, 0x001E, d.data(), uint16_t(d.size()));
  }
  return t;
}

TEST(XlsXF, EachVersionReadsItsBytes) {
  const XLSFormatTable formats = Formats({"General", "0.00", "m/d/yy"});
  XLSXFTable xf{};
  XLS_ClearXFTable(&xf);
  const uint8_t xf2[] = {0, 0, 0x40 | 1, 3};        // locked, format 1, right
  const uint8_t xf2b[] = {0, 0, 0x80 | 2, 4};       // unlocked, hidden, format 2, fill
  const uint8_t xf3[] = {0, 2, 0x01, 0, 0x12, 0};   // format 2, locked, centred (parent bits beside)
  const uint8_t xf3b[] = {0, 9, 0x02, 0, 0x01, 0};  // format 9 not read yet: none; unlocked, hidden, left
  const uint8_t xf4[] = {0, 1, 0xF1, 0xFF, 0x03, 0x04};  // locked (parent bits in the word), right
  XLS_ReadXF2(&xf, &formats, xf2);
  XLS_ReadXF2(&xf, &formats, xf2b);
  XLS_ReadXF3(&xf, &formats, xf3);
  XLS_ReadXF3(&xf, &formats, xf3b);
  XLS_ReadXF4(&xf, &formats, xf4);
  ASSERT_EQ(xf.wXFCount, 5);
  const Classified want[] = {
      {CELLF_FIXED | CELLF_RIGHT, 2},
      {CELLF_DATE_MDY | CELLF_REPEAT | CELLF_UNPROTECTED | CELLF_HIDDEN, 0},
      {CELLF_DATE_MDY | CELLF_CENTER, 0},
      {CELLF_LEFT | CELLF_UNPROTECTED | CELLF_HIDDEN, 0},
      {CELLF_FIXED | CELLF_RIGHT, 2},
  };
  for (uint16_t i = 0; i < 5; ++i) {
    uint32_t flags = 0;
    int16_t decimals = 0;
    EXPECT_EQ(XLS_XFToCell(&xf, i, &flags, &decimals), 1);
    EXPECT_EQ(flags, want[i].flags) << i;
    EXPECT_EQ(decimals, want[i].decimals) << i;
  }
}

class XlsXFTable : public sheettest::ToolkitTest {};

// An index beyond the XFs read reports 124 and leaves the cell as it was;
// the 257th XF is dropped.
TEST_F(XlsXFTable, IndexBeyondTheTableAndTheFullTable) {
  XLSXFTable xf{};
  XLS_ClearXFTable(&xf);
  const uint8_t unlocked[] = {0, 0, 0, 0};
  for (int i = 0; i < 300; ++i) XLS_ReadXF2(&xf, nullptr, unlocked);
  EXPECT_EQ(xf.wXFCount, 256);
  uint32_t flags = CELLF_BOOL;
  int16_t decimals = 3;
  TSYSCLEARERRORCODE();
  XLS_XFToCell(&xf, 255, &flags, &decimals);
  EXPECT_EQ(flags, CELLF_UNPROTECTED);
  EXPECT_EQ(decimals, 0);
  EXPECT_EQ(sheettest::ErrorCode(), 0);
  flags = CELLF_BOOL;
  EXPECT_EQ(XLS_XFToCell(&xf, 256, &flags, &decimals), 1);
  EXPECT_EQ(sheettest::ErrorCode(), TX26_ERR_FILTER);
  EXPECT_EQ(flags, CELLF_BOOL);
}

// The FORMAT records of Excel 2.x to 4.0 go by position: 64 of them, each
// cut to 39 characters and to its record; the 65th is ignored.
TEST(XlsFormats, SixtyFourSlotsByPosition) {
  XLSFormatTable t{};
  XLS_ClearFormats(&t);
  for (int i = 0; i < 65; ++i) {
    std::string s = i == 64 ? "m/d/yy" : "0.0" + std::string(size_t(i % 5), '0');
    Bytes d{uint8_t(s.size())};
    d.insert(d.end(), s.begin(), s.end());
    XLS_StoreFormat(&t, 0x001E, d.data(), uint16_t(d.size()));
  }
  EXPECT_EQ(t.wFormatCount, 64);
  EXPECT_STREQ(t.aszFormat[63], "0.0000");
  XLS_ClearFormats(&t);
  std::string long_text(50, '0');
  Bytes d4{7, 0, 60};  // number 7 (not used), a length beyond the record
  d4.insert(d4.end(), long_text.begin(), long_text.end());
  XLS_StoreFormat(&t, 0x041E, d4.data(), uint16_t(d4.size()));
  Bytes cut{200, 'a', 'b'};
  XLS_StoreFormat(&t, 0x001E, cut.data(), uint16_t(cut.size()));
  XLS_StoreFormat(&t, 0x001E, cut.data(), 0);  // no length byte: nothing
  ASSERT_EQ(t.wFormatCount, 2);
  EXPECT_EQ(std::string(t.aszFormat[0]), std::string(39, '0'));
  EXPECT_STREQ(t.aszFormat[1], "ab");
  // The 2.x fallback classifies by the format index of attribute byte 1.
  const XLSFormatTable two = Formats({"General", "0.00"});
  uint32_t flags = CELLF_LEFT;
  int16_t decimals = 0;
  XLS_FormatFallback2(&two, 0xC1, &flags, &decimals);  // font bits 6-7 aside
  EXPECT_EQ(flags, CELLF_LEFT | CELLF_FIXED);
  EXPECT_EQ(decimals, 2);
  XLS_FormatFallback2(&two, 2, &flags, &decimals);  // not read yet: no change
  EXPECT_EQ(decimals, 2);
}

Bytes Format5(int16_t number, const std::string &s) {
  Bytes d(3 + s.size());
  d[0] = uint8_t(number);
  d[1] = uint8_t(uint16_t(number) >> 8);
  d[2] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), d.begin() + 3);
  return d;
}

// Excel 5.0: the built-in formats are there before the file defines any;
// a FORMAT replaces a number or adds one, cut to 74 characters; a full
// table ignores every further record.
TEST(Xls5Formats, BuiltInsAndFormatRecords) {
  XLS5FormatTable t{};
  XLS5_ResetFormats(&t);
  EXPECT_EQ(t.wFormat5Count, 35);
  EXPECT_STREQ(XLS5_FindFormat(&t, 14), "m//d//yy");
  EXPECT_STREQ(XLS5_FindFormat(&t, 22), "m//d//yy h:mm");
  EXPECT_STREQ(XLS5_FindFormat(&t, 13), "# ?\?/?\?");
  EXPECT_STREQ(XLS5_FindFormat(&t, 43), "_(*#,##0.00_);_(*(#,##0.00);_($*\"-\"?\?_);_(@_)");
  EXPECT_EQ(XLS5_FindFormat(&t, 48), nullptr);
  EXPECT_EQ(t.aiFormatNum[74], -1);

  XLSXFTable xf{};
  XLS_ClearXFTable(&xf);
  const uint8_t names14[] = {0, 0, 14, 0, 0x01, 0, 0x02, 0};  // format 14, locked, centred
  XLS5_ReadXF(&xf, &t, names14);
  EXPECT_EQ(xf.alXFFlags[0], CELLF_DATE_MDY | CELLF_CENTER);

  Bytes five = Format5(5, "0.000");
  XLS5_StoreFormat(&t, five.data(), uint16_t(five.size()));
  EXPECT_STREQ(XLS5_FindFormat(&t, 5), "0.000");
  EXPECT_EQ(t.wFormat5Count, 35);
  Bytes added = Format5(164, std::string(80, 'y') + "d");
  XLS5_StoreFormat(&t, added.data(), uint16_t(added.size()));
  EXPECT_EQ(t.wFormat5Count, 36);
  EXPECT_EQ(std::string(XLS5_FindFormat(&t, 164)), std::string(74, 'y'));
  for (int16_t n = 200; t.wFormat5Count < 75; ++n) {
    Bytes d = Format5(n, "0");
    XLS5_StoreFormat(&t, d.data(), uint16_t(d.size()));
  }
  Bytes late = Format5(5, "0.0");
  XLS5_StoreFormat(&t, late.data(), uint16_t(late.size()));
  EXPECT_STREQ(XLS5_FindFormat(&t, 5), "0.000");
  // A reset loads the built-ins again.
  XLS5_ResetFormats(&t);
  EXPECT_STREQ(XLS5_FindFormat(&t, 5), "$#,##0_);($#,##0)");
  EXPECT_EQ(XLS5_FindFormat(&t, 164), nullptr);
}

// ---- date values ---------------------------------------------------------------

TEST(XlsDates, DateCellsMoveByTheEpochTimeCellsDoNot) {
  EXPECT_EQ(XLS_ValueToSerial(35000, CELLF_DATE_MDY), 35000 + 2415018.0);
  EXPECT_EQ(XLS_SerialToValue(35000 + 2415018.0, CELLF_DATE_MDY), 35000);
  EXPECT_EQ(XLS_ValueToSerial(35000, CELLF_DATETIME, true), 35000 + 2415018.0 + 1462);
  EXPECT_EQ(XLS_ValueToSerial(0.75, CELLF_TIME_HMS, true), 0.75);
  EXPECT_EQ(XLS_SerialToValue(0.75, CELLF_TIME_HMS), 0.75);
  EXPECT_EQ(XLS_ValueToSerial(35000, CELLF_FIXED), 35000);
}

// ---- export maps -------------------------------------------------------------------

TEST(XlsExportMaps, EdgeCases) {
  Classified sci = Classify("0.00E+00");
  EXPECT_EQ(XLS_CellXF(sci.flags, CELL_DOUBLE, sci.decimals), 23);
  EXPECT_EQ(kXLS3XFList[23].format, 11);
  EXPECT_EQ(XLS5_CellXF(sci.flags, CELL_DOUBLE, sci.decimals), 25);
  EXPECT_EQ(XLS_CellFormatIndex2(sci.flags, CELL_DOUBLE, sci.decimals), 9);

  EXPECT_EQ(XLS_CellXF(CELLF_FIXED, CELL_DOUBLE, 0), 36);
  EXPECT_STREQ(kXLS3FormatList[kXLS3XFList[36].format], "0.00");
  EXPECT_EQ(XLS_CellFormatIndex2(CELLF_FIXED, CELL_DOUBLE, 0), 2);
  EXPECT_STREQ(kXLS2FormatList[2], "0.0");

  EXPECT_EQ(XLS_CellXF(CELLF_LEFT | CELLF_CURRENCY, CELL_DOUBLE, 0), 25);  // not 19
  EXPECT_EQ(XLS_CellXF(CELLF_REPEAT, CELL_TEXT, 0), 22);
  EXPECT_EQ(XLS5_CellXF(CELLF_REPEAT, CELL_TEXT, 0), 24);
  EXPECT_EQ(XLS_CellXF(CELLF_REPEAT, CELL_DOUBLE, 0), 15);  // no fill for numbers
  for (int16_t type : {CELL_SHORT, CELL_DOUBLE}) {
    EXPECT_EQ(XLS_CellXF(CELLF_BOOL | CELLF_CURRENCY | CELLF_LEFT, type, 2), 15);
    EXPECT_EQ(XLS5_CellXF(CELLF_BOOL, type, 0), 15);
  }
  EXPECT_EQ(XLS_CellXF(CELLF_LEFT, CELL_EMPTY, 0), 15);
}

// Plain numbers: by decimals, then alignment over them.
TEST(XlsExportMaps, PlainNumbersByDecimalsAndAlignment) {
  struct Case {
    uint32_t flags;
    int16_t decimals;
    uint16_t xf3, xf5;
  } cases[] = {
      {0, 0, 15, 15},           {CELLF_FIXED, 0, 36, 38},  {0, 2, 36, 38},
      {0, 1, 35, 37},           {0, 3, 37, 39},            {0, 4, 38, 40},
      {0, 5, 39, 41},           {0, 9, 40, 42},            {0, -1, 40, 42},
      {CELLF_LEFT, 2, 19, 21},  {CELLF_CENTER, 0, 20, 22}, {CELLF_RIGHT | CELLF_CENTER, 0, 20, 22},
      {CELLF_RIGHT, 3, 21, 23}, {CELLF_DATETIME | CELLF_DATE_MDY, 0, 30, 32},
      {CELLF_DATE_MD | CELLF_DATE_MY, 0, 31, 33},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(XLS_CellXF(c.flags, CELL_DOUBLE, c.decimals), c.xf3) << c.flags << "/" << c.decimals;
    EXPECT_EQ(XLS5_CellXF(c.flags, CELL_SHORT, c.decimals), c.xf5) << c.flags << "/" << c.decimals;
  }
}

// Every number-format XF of the export lists is the one its own format
// string classifies back to; the 2.x format indices likewise.
TEST(XlsExportMaps, ListsAgreeWithTheClassification) {
  XLS5FormatTable five{};
  XLS5_ResetFormats(&five);
  for (const XLS5ExportFormat &f : kXLS5FormatList) {
    Bytes d = Format5(f.number, f.text);
    XLS5_StoreFormat(&five, d.data(), uint16_t(d.size()));
  }
  int checked = 0;
  for (uint16_t i = 0; i < kXLS3XFCount; ++i) {
    if (kXLS3XFList[i].role != XLSXFRole::kFormatCell) continue;
    Classified c = Classify(kXLS3FormatList[kXLS3XFList[i].format]);
    EXPECT_EQ(XLS_CellXF(c.flags, CELL_DOUBLE, c.decimals), i) << kXLS3FormatList[kXLS3XFList[i].format];
    ++checked;
  }
  for (uint16_t i = 0; i < kXLS5XFCount; ++i) {
    if (kXLS5XFList[i].role != XLSXFRole::kFormatCell) continue;
    const char *s = XLS5_FindFormat(&five, int16_t(kXLS5XFList[i].format));
    ASSERT_NE(s, nullptr) << i;
    Classified c = Classify(s);
    EXPECT_EQ(XLS5_CellXF(c.flags, CELL_DOUBLE, c.decimals), i) << s;
    ++checked;
  }
  EXPECT_EQ(checked, 2 * 18);
  for (uint8_t i = 0; i < kXLS2FormatCount; ++i) {
    if (i == 1) continue;  // "0" classifies as nothing, as General does
    Classified c = Classify(kXLS2FormatList[i]);
    EXPECT_EQ(XLS_CellFormatIndex2(c.flags, CELL_TEXT, c.decimals), i) << kXLS2FormatList[i];
  }
  // The alignment XFs and the styles.
  for (uint16_t i = 19; i <= 22; ++i) EXPECT_EQ(kXLS3XFList[i].align, i - 18);
  for (uint16_t i = 21; i <= 24; ++i) EXPECT_EQ(kXLS5XFList[i].align, i - 20);
  EXPECT_EQ(kXLS3XFList[15].role, XLSXFRole::kDefaultCell);
  EXPECT_EQ(kXLS5XFList[17].format, 41);
  EXPECT_EQ(kXLS5XFList[19].format, 42);
  EXPECT_EQ(kXLS3XFList[17].format, 8);
  EXPECT_EQ(kXLS3XFList[17].font, 5);
  EXPECT_STREQ(kXLS3FormatList[13], "#\\ ?\?/?\?");
  EXPECT_STREQ(kXLS3FormatList[23], "#,###0\\ ;\\(#,##0\\)");
}

TEST(XlsExportMaps, AttributeBytesOfExcel2) {
  uint8_t b[3];
  XLS_CellAttrBytes2(0, CELL_DOUBLE, 0, b);
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x40, 0, 0}));
  XLS_CellAttrBytes2(CELLF_UNPROTECTED | CELLF_CURRENCY | CELLF_FIXED | CELLF_RIGHT, CELL_DOUBLE, 2, b);
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x00, 6, 3}));
  XLS_CellAttrBytes2(CELLF_LEFT | CELLF_CENTER, CELL_TEXT, 0, b);
  EXPECT_EQ(b[2], 1);
  XLS_CellAttrBytes2(CELLF_CENTER | CELLF_RIGHT | CELLF_TIME_HMS, CELL_TEXT, 0, b);
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x40, 14, 2}));
  XLS_CellAttrBytes2(CELLF_REPEAT | CELLF_DATE_MY, CELL_TEXT, 0, b);
  EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x40, 12, 4}));
}

}  // namespace
