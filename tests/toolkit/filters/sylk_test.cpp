// The SYLK filter through the real open and close calls: detection, the
// export's lines, the import of each record with its carried state, the
// format tables of other programs and of our own files, exact numbers,
// texts with semicolons, quotes and line ends, records of any length,
// coordinates out of range and the empty cells within the bounds.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace {

using sheettest::Cell;
using sheettest::ErrorCode;
using sheettest::Out;
using sheettest::Sheet;
using Lines = std::vector<std::string>;

std::string Join(const Lines &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\r\n";
  return s;
}

Lines Split(const std::string &text) {
  Lines out;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back(line);
      line.clear();
      ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The lines of our export after its fixed start (ID, the 33 P records,
// the default format, the bounds) and the column widths, without the
// closing E.
Lines CellLines(const std::string &file) {
  Lines all = Split(file);
  Lines out;
  for (size_t i = 36; i < all.size(); ++i)
    if (all[i].rfind("F;W", 0) != 0 && all[i] != "E") out.push_back(all[i]);
  return out;
}

std::string DataFile(const char *name) {
  const char *dir = std::getenv("TX26_TEST_DATA");
  return std::string(dir ? dir : "tests/data") + "/sylk/" + name;
}

constexpr double kBase = 2415018;

// Callback events of a no-store import whose application has no cell to
// give when asked.
struct Events {
  int fetches = 0;
  std::vector<Cell> stored;
};
Events &Seen() {
  static Events e;
  return e;
}
int16_t NoCells(int16_t event, intptr_t param) {
  if (event == TXE_FETCH) {
    ++Seen().fetches;
    return 0;
  }
  if (event == TXE_STORE) {
    auto *ctx = reinterpret_cast<FILECTX *>(param);
    Cell c;
    TFILEGETCURSOR(ctx, &c.row, &c.col, nullptr);
    TFILECELLGETATTRIBUTES(ctx, &c.type, &c.width, &c.decimals, &c.flags);
    Seen().stored.push_back(c);
  }
  return 1;
}

class Sylk : public sheettest::ToolkitTest {
 protected:
  Sheet ReadSlk(const Lines &lines, uint32_t flags = 0) { return Read("SYLK", Join(lines), flags, "in.slk"); }

  // Writes the cells as SYLK, with these column widths (else the
  // attribute's 0); returns the file.
  std::string WriteSlk(const std::vector<Out> &cells, const std::vector<int16_t> &widths = {}) {
    std::string path = Path("out.slk");
    FILECTX *h = nullptr;
    EXPECT_EQ(TFILEOPENWRITE(&h, path.c_str(), "SYLK", 0), 1);
    if (!h) return "";
    for (size_t c = 0; c < widths.size(); ++c) TFILECOLSETATTRIBUTES(h, uint16_t(c), CELL_TEXT, widths[c], 0, 0, nullptr);
    for (const Out &o : cells) sheettest::SetCell(h, o);
    TFILESETCURSOR(h, 0, 0, 0);
    TSYSCLEARERRORCODE();
    TFILECLOSE(h);
    EXPECT_EQ(ErrorCode(), 0);
    return testfiles::read_bytes(path);
  }
};

TEST_F(Sylk, RegistersAndDetects) {
  char buf[64];
  ASSERT_EQ(TSYSGETFORMATNAME(17, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "SYLK");
  ASSERT_EQ(TSYSGETFORMATINFO("sylk", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Microsoft SYLK");

  const std::string ours = WriteSlk({sheettest::Short(0, 0, 1)});
  struct Case {
    std::string bytes;
    bool sylk;
  } cases[] = {
      {ours, true},
      {"id;pX\np;p\nP;PGeneral\np;p0\nE\n", true},
      {"ID;PWXL;N;E\rP;PGeneral\rP;P0\rP;P0.00\rE\r", true},  // Macintosh line ends
      {"ID;PWXL\r\nP;PGeneral\r\nF;P0;DG0G8\r\nP;P0\r\n", false},
      {"ID;PWXL\r\nP;PGeneral\r\nP;P0\r\n", false},
      {"ID;\r\nP;P\r\nP;P\r\nP;P\r\n", false},
      {" ID;P\r\nP;P\r\nP;P\r\nP;P\r\n", false},
      {"", false},
  };
  for (const Case &c : cases) {
    testfiles::write_bytes(Path("probe"), c.bytes);
    const std::string format = GuessedFormat(Path("probe"));
    EXPECT_EQ(format == "SYLK", c.sylk) << c.bytes << " taken for " << format;
  }
  // Capabilities 0x188 give open flag 0x1000.
  testfiles::write_bytes(Path("a.slk"), ours);
  FILECTX *h = Open(Path("a.slk"), "SYLK");
  ASSERT_NE(h, nullptr);
  uint32_t flags = 0;
  TFILEGETINFO(h, nullptr, nullptr, nullptr, &flags);
  EXPECT_EQ(flags, TXF_READ | TXF_CAPS_08);
  TFILECLOSE(h);
}

TEST_F(Sylk, ExportsTheFormatTableBoundsAndCells) {
  const std::string file = WriteSlk({sheettest::Short(0, 0, 5), sheettest::Text(1, 1, "x", 0)}, {8, 8});
  Lines lines = Split(file);
  ASSERT_EQ(lines.size(), 36u + 3u);
  const std::pair<size_t, const char *> want[] = {
      {0, "ID;PTabulex"},
      {1, "P;PGeneral"},
      {6, "P;P#,##0_);;\\(#,##0\\)"},
      {10, "P;P\"$\"#,##0_);\\(\"$\"#,##0\\)"},
      {18, "P;P#\\ ?\?/?\?"},
      {28, "P;Pm/d/yy h:mm:ss"},
      {33, "P;P0.000000"},
      {34, "F;P0;DG0G8"},
      {35, "B;Y2;X2"},
      {36, "C;Y1;X1;K5"},
      {37, "C;Y2;X2;K\"x\""},
      {38, "E"},
  };
  for (const auto &[at, line] : want) EXPECT_EQ(lines[at], line) << at;
}

TEST_F(Sylk, ExportsColumnWidthsAsRuns) {
  EXPECT_EQ(CellLines(WriteSlk({sheettest::Short(0, 2, 1)}, {15, 15, 8})), Lines{"C;Y1;X3;K1"});
  std::string file = WriteSlk({sheettest::Short(0, 4, 1)}, {8, 12, 12, 8, 9});
  EXPECT_NE(file.find("\r\nF;W2 3 12\r\nF;W5 5 9\r\nC;"), std::string::npos) << file;
  file = WriteSlk({sheettest::Short(0, 2, 1)}, {15, 15, 8});
  EXPECT_NE(file.find("\r\nB;Y1;X3\r\nF;W1 2 15\r\nC;"), std::string::npos) << file;
  // Widths never set (0) keep the default rather than hide the columns.
  file = WriteSlk({sheettest::Short(0, 3, 1)}, {0, 0, 12});
  EXPECT_NE(file.find("\r\nB;Y1;X4\r\nF;W3 3 12\r\nC;"), std::string::npos) << file;
}

// The format record (when one is needed) and the cell record of a cell.
TEST_F(Sylk, ExportsCellFormatsAndValues) {
  using sheettest::Double;
  using sheettest::Short;
  using sheettest::Text;
  struct Case {
    Out cell;
    Lines lines;
  } cases[] = {
      {Double(0, 0, 3.25, 2, CELLF_FIXED), {"F;P2;FF2G;Y1;X1", "C;K3.250000"}},
      {Double(0, 0, 3.25, 1, CELLF_FIXED), {"F;P28;FF1G;Y1;X1", "C;K3.250000"}},
      {Double(0, 0, 3.25, 6, CELLF_FIXED), {"F;P32;FF6G;Y1;X1", "C;K3.250000"}},
      {Short(0, 0, 1, CELLF_BOOL), {"F;P1;FI0G;Y1;X1", "C;KTRUE"}},
      {Short(0, 0, 0, CELLF_BOOL | CELLF_CENTER), {"F;P1;FI0C;Y1;X1", "C;KFALSE"}},
      {Double(0, 0, 1234.5, 2, CELLF_CURRENCY | CELLF_RIGHT), {"F;P11;F$2R;Y1;X1", "C;K1234.500000"}},
      {Short(0, 0, 12, CELLF_PERCENT), {"F;P13;F%0G;Y1;X1", "C;K12"}},
      {Double(0, 0, kBase + 34000.5, 0, CELLF_DATE_MDY), {"F;P18;FG0G;Y1;X1", "C;K34000.500000"}},
      {Short(0, 0, 5, CELLF_UNPROTECTED | CELLF_HIDDEN | CELLF_ERROR), {"C;Y1;X1;N;H;K#5"}},
      {Text(0, 0, "a;b"), {"F;P0;FG0L;Y1;X1", "C;K\"a;;b\""}},
      {Text(0, 0, "say \"hi\"", 0), {"C;Y1;X1;K\"say \"hi\"\""}},
      {Double(0, 0, 2.5, 0, CELLF_TEXTFORM | CELLF_REPEAT), {"F;P0;FG0X;Y1;X1", "C;K\"2.500000\""}},
  };
  for (const Case &c : cases) EXPECT_EQ(CellLines(WriteSlk({c.cell})), c.lines) << c.lines[0];
  // The row goes on the first record of each row only.
  EXPECT_EQ(CellLines(WriteSlk({Short(0, 0, 1), Double(0, 1, 0.5, 1, CELLF_FIXED), Short(0, 2, 3), Short(1, 1, 4)})),
            (Lines{"C;Y1;X1;K1", "F;P28;FF1G;X2", "C;K0.500000", "C;X3;K3", "C;Y2;X2;K4"}));
}

TEST_F(Sylk, ImportsCellsWithTheCarriedPlaceAndFormat) {
  Sheet s = ReadSlk({"ID;PWXL;N;E", "F;P0;DG2G12", "B;Y4;X3", "F;W3 3 20", "C;Y3;X2;K12", "C;X1;K12.5", "C;X3;K70000",
                     "C;Y1;X1;K\"a;;b\"", "C;X2;KTRUE", "F;P18;FG0G;Y2;X1", "C;K34000", "C;Y4;X3;K1E5", "C;K-7", "E",
                     "C;Y1;X3;K99"});
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 4);
  ASSERT_EQ(s.cols, 3);
  using sheettest::ExpectCell;
  constexpr uint32_t G = CELLF_GENERAL;
  ExpectCell(s.at(2, 1), {CELL_SHORT, 12, 12, 2, G}, "C;Y3;X2;K12");
  ExpectCell(s.at(2, 0), {CELL_DOUBLE, 12.5, 12, 2, G}, "C;X1;K12.5");
  ExpectCell(s.at(2, 2), {CELL_DOUBLE, 70000, 20, 2, G}, "C;X3;K70000");
  EXPECT_EQ(s.at(0, 0).text, "a;b");
  ExpectCell(s.at(0, 1), {CELL_SHORT, 1, 12, 2, G | CELLF_BOOL}, "KTRUE");
  ExpectCell(s.at(1, 0), {CELL_DOUBLE, 34000 + kBase, 12, 0, CELLF_DATE_MDY | G}, "date");
  // The C record without X and Y wrote where the one before it did.
  ExpectCell(s.at(3, 2), {CELL_SHORT, -7, 20, 2, G}, "C;K-7");
  // Columns take the default width from the B record.
  int16_t width = 0;
  FILECTX *h = Open(Path("in.slk"), "SYLK");
  ASSERT_NE(h, nullptr);
  char name[20];
  ASSERT_EQ(TFILECOLGETATTRIBUTES(h, 1, nullptr, &width, nullptr, nullptr, name, sizeof name), 1);
  EXPECT_EQ(width, 12);
  EXPECT_STREQ(name, "COL1");
  TFILECLOSE(h);
}

// Format numbers mean what other programs' tables (Excel's numbering)
// make them, except in files with our own table, which come back as they
// were written.
TEST_F(Sylk, FormatNumbersOfOtherProgramsAndOfOurTable) {
  Lines ours_by_table{"ID;PSomeone"};
  {
    Lines table = Split(WriteSlk({sheettest::Short(0, 0, 1)}));
    ours_by_table.insert(ours_by_table.end(), table.begin() + 1, table.begin() + 34);
  }
  Lines ours_by_id{"ID;PTabulex", "P;PGeneral"};
  Lines foreign{"ID;PWXL;N;E", "P;PGeneral", "P;P0", "P;P0.00"};
  Lines almost = ours_by_table;
  almost[20] = "P;Pd\\-mmm\\-yyyy";
  struct Case {
    int number;
    uint32_t foreign, ours;
  } cases[] = {
      {1, CELLF_BOOL | CELLF_THOUSANDS, CELLF_BOOL},
      {19, CELLF_DATE_MDY, CELLF_DATE_MDY},
      {20, CELLF_DATE_MDY, CELLF_DATE_MD},
      {21, CELLF_DATE_MD, CELLF_DATE_MY},
      {22, CELLF_DATE_MY, CELLF_TIME_HMS},
      {26, CELLF_TIME_HMS, CELLF_DATETIME},
      {27, CELLF_DATETIME, CELLF_DATETIME | CELLF_TIME_HMS},
      {28, CELLF_TIME_HMS, CELLF_FIXED},
      {29, CELLF_TIME_HMS, CELLF_FIXED},
      {30, CELLF_FIXED, CELLF_FIXED},
      {31, CELLF_TIME_HMS, CELLF_FIXED},
      {33, CELLF_FIXED, CELLF_GENERAL},
      {40, CELLF_GENERAL, CELLF_GENERAL},
  };
  for (const Case &c : cases) {
    const std::string format = "F;P" + std::to_string(c.number) + ";FD;Y1;X1";
    for (const Lines *head : {&foreign, &almost, &ours_by_table, &ours_by_id}) {
      Lines file = *head;
      file.push_back(format);
      file.push_back("C;K1.5");
      Sheet s = ReadSlk(file);
      ASSERT_EQ(s.result, 1) << format;
      const uint32_t want = (head == &foreign || head == &almost) ? c.foreign : c.ours;
      EXPECT_EQ(s.at(0, 0).flags, want | CELLF_GENERAL) << format << " after " << (*head)[0] << " " << head->size();
    }
  }
}

// Each row of the export's format table, written and read back: the same
// value, the display form it stands for, and the same file again.
TEST_F(Sylk, EveryFormatOfTheExportComesBack) {
  using sheettest::Double;
  using sheettest::Short;
  struct Case {
    Out cell;
    int number;
    uint32_t form;
  } cases[] = {
      {Short(0, 0, 1, CELLF_BOOL), 1, CELLF_BOOL},
      {Short(0, 0, 1234, CELLF_THOUSANDS), 3, CELLF_THOUSANDS},
      {Short(0, 0, 12, CELLF_CURRENCY), 9, CELLF_CURRENCY},
      {Short(0, 0, 50, CELLF_PERCENT), 13, CELLF_PERCENT},
      {Double(0, 0, 1234.5, 1, CELLF_THOUSANDS), 4, CELLF_THOUSANDS},
      {Double(0, 0, -3.75, 2, CELLF_CURRENCY), 11, CELLF_CURRENCY},
      {Double(0, 0, 0.125, 1, CELLF_PERCENT), 14, CELLF_PERCENT},
      {Double(0, 0, 0.5, 1, CELLF_FIXED), 28, CELLF_FIXED},
      {Double(0, 0, 0.125, 3, CELLF_FIXED), 29, CELLF_FIXED},
      {Double(0, 0, 0.0625, 4, CELLF_FIXED), 30, CELLF_FIXED},
      {Double(0, 0, 0.03125, 5, CELLF_FIXED), 31, CELLF_FIXED},
      {Double(0, 0, 1.0 / 3, 6, CELLF_FIXED), 32, CELLF_FIXED},
      {Double(0, 0, 2.5, 2, CELLF_FIXED), 2, CELLF_FIXED},
      {Double(0, 0, 6.02e23, 2, CELLF_SCIENTIFIC), 15, CELLF_SCIENTIFIC},
      {Double(0, 0, kBase + 41689, 0, CELLF_DATE_MDY), 18, CELLF_DATE_MDY},
      {Double(0, 0, kBase + 41689, 0, CELLF_DATE_MD), 20, CELLF_DATE_MD},
      {Double(0, 0, kBase + 41689, 0, CELLF_DATE_MY), 21, CELLF_DATE_MY},
      {Double(0, 0, 0.75, 0, CELLF_TIME_HMS), 23, CELLF_TIME_HMS},
      {Double(0, 0, kBase + 41689.75, 0, CELLF_DATETIME), 26, CELLF_DATETIME},
      {Double(0, 0, 42.5, 0, CELLF_RIGHT), 0, CELLF_RIGHT},
      // A date form that gives way to an earlier row keeps its serial; a
      // date with the time in seconds has the entry of its own.
      {Double(0, 0, kBase + 1.1588, 3, CELLF_FIXED | CELLF_DATE_MDY), 29, CELLF_FIXED},
      {Double(0, 0, kBase + 41689.75, 0, CELLF_DATETIME | CELLF_TIME_HMS), 27, CELLF_DATETIME | CELLF_TIME_HMS},
  };
  for (const Case &c : cases) {
    const std::string first = WriteSlk({c.cell});
    const Lines lines = CellLines(first);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("F;P" + std::to_string(c.number) + ";", 0), 0u) << lines[0];
    Sheet s = Read("SYLK", first, 0, "back.slk");
    ASSERT_EQ(s.result, 1) << lines[0];
    const Cell &got = s.at(0, 0);
    EXPECT_EQ(got.type, c.cell.type) << lines[0];
    EXPECT_EQ(got.flags & c.form, c.form) << lines[0];
    EXPECT_EQ(got.flags & CELLF_DATE_MASK & ~c.form, 0u) << lines[0];
    EXPECT_EQ(got.decimals, c.cell.decimals) << lines[0];
    if (c.cell.type == CELL_SHORT) {
      EXPECT_EQ(got.ivalue, c.cell.value) << lines[0];
    } else {
      EXPECT_EQ(got.dvalue, c.cell.value) << lines[0];
    }
    // Written again from what was read, the file is the same.
    EXPECT_EQ(WriteSlk({{0, 0, got.type, got.type == CELL_SHORT ? double(got.ivalue) : got.dvalue, "", got.decimals,
                         got.flags}}),
              first)
        << lines[0];
  }
}

// Numbers are written so that they read back exactly; "%lf" stays where it
// already does.
TEST_F(Sylk, NumbersReadBackExactly) {
  struct Case {
    double value;
    uint32_t flags;
    const char *text;  // nullptr: any text with a full stop
  } cases[] = {
      {3.25, 0, "3.250000"},
      {-0.5, 0, "-0.500000"},
      {123456789.0, 0, "123456789.000000"},
      {1e20, 0, "100000000000000000000.000000"},
      {1e-9, 0, "1.0e-09"},
      {0.1 + 0.2, 0, "0.30000000000000004"},
      {1.0 / 3, 0, "0.3333333333333333"},
      {-2.5e-300, 0, nullptr},
      {5e-324, 0, nullptr},
      {123456.789012345, 0, nullptr},
      {kBase + 41689.5, CELLF_DATE_MDY, "41689.500000"},
      {kBase + 41689 + 1.0 / 3, CELLF_DATETIME, nullptr},
      {kBase - 1e-7, CELLF_DATE_MDY, nullptr},
  };
  for (const Case &c : cases) {
    const Lines lines = CellLines(WriteSlk({sheettest::Double(0, 0, c.value, 0, c.flags)}));
    ASSERT_FALSE(lines.empty());
    const std::string &record = lines.back();
    const std::string text = record.substr(record.find(";K") + 2);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_NE(text.find('.'), std::string::npos) << text;
    Sheet s = Read("SYLK", testfiles::read_bytes(Path("out.slk")), 0, "back.slk");
    ASSERT_EQ(s.result, 1) << text;
    EXPECT_EQ(s.at(0, 0).type, CELL_DOUBLE) << text;
    EXPECT_EQ(s.at(0, 0).dvalue, c.value) << text;
  }
}

TEST_F(Sylk, TextsKeepSemicolonsQuotesAndLineEnds) {
  const std::string texts[] = {"a;b", ";;", ";", "say \"hi\"", "\"", "\"quoted\"", "a\nb", "x\r\ny\n", ";X9;K1",
                               "tail\nE", std::string(511, ';')};
  std::vector<Out> cells;
  for (size_t i = 0; i < std::size(texts); ++i) cells.push_back(sheettest::Text(int32_t(i), 0, texts[i], 0));
  const std::string file = WriteSlk(cells);
  EXPECT_EQ(CellLines(file).size(), std::size(texts)) << "a record per cell";
  Sheet s = Read("SYLK", file, 0, "back.slk");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, int32_t(std::size(texts)));
  ASSERT_EQ(s.cols, 1);
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(s.at(int32_t(i), 0).text, texts[i]);

  // Others' files: exactly one pair of quotes goes; a doubled semicolon is
  // one; Excel's line-end escapes become line ends.
  s = ReadSlk({"ID;PWXL", "C;Y1;X1;K\"say \"hi\"\"", "C;X2;K\"\"\"x\"\"\"", "C;X3;K\"a\x1b :b\x1b =c\"", "C;X4;K\"open",
               "C;X5;K\"\"", "C;X6;K\"", "C;X7;K\"a;;;;b\";EFORMULA()"});
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"say \"hi\"", "\"\"x\"\"", "a\nb\rc", "open", "", "", "a;;b"}));
}

// A record is one line whatever its length: a tail beyond the old limit
// of 1,044 bytes is neither a record of its own nor the end.
TEST_F(Sylk, LongRecordsStayOneRecord) {
  const std::string padding(1034, 'x');
  Sheet s = ReadSlk({"ID;PWXL", "C;Y1;X1;K\"" + padding + "E;C;Y9;X9;K9\"", "C;Y2;X1;K2",
                     "C;Y3;X1;K1.5;E" + std::string(5000, '1') + ";N"});
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 3);
  ASSERT_EQ(s.cols, 1);
  EXPECT_EQ(s.at(0, 0).text, padding.substr(0, 511));
  EXPECT_EQ(s.at(1, 0).ivalue, 2);
  EXPECT_EQ(s.at(2, 0).flags & CELLF_UNPROTECTED, CELLF_UNPROTECTED);
}

TEST_F(Sylk, CoordinatesOutOfRangeFailTheImport) {
  const char *records[] = {"B;Y262145;X1", "B;Y1;X257",        "F;P0;FG0G;Y1;X257", "F;P0;FG0G;Y0;X1", "F;X0",
                           "C;Y1;X0;K1",   "C;Y262145;X1;K1", "C;X300;K1",        "F;W0 1 10",       "F;W1 257 10",
                           "F;W2"};
  for (const char *record : records) {
    for (uint32_t flags : {0u, TXF_ABORTOK}) {
      Sheet s = ReadSlk({"ID;PWXL", "C;Y1;X1;K1", record, "C;Y2;X2;K2"}, flags);
      EXPECT_EQ(s.result, 0) << record;
      EXPECT_EQ(s.error, TX26_ERR_LIMIT_EXCEEDED) << record;
    }
  }
  // The last place of the grid; an empty sheet's bounds.
  testfiles::write_bytes(Path("edge.slk"), Join({"ID;PWXL", "B;Y0;X0", "C;Y262144;X256;K1", "F;W256 256 3"}));
  FILECTX *h = Open(Path("edge.slk"), "SYLK");
  ASSERT_NE(h, nullptr);
  int32_t rows = 0;
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(h, &rows, &cols, nullptr);
  EXPECT_EQ(rows, TX_MAX_ROWS);
  EXPECT_EQ(cols, TX_MAX_COLS);
  EXPECT_EQ(sheettest::CellAt(h, 262143, 255).ivalue, 1);
  TFILECLOSE(h);
}

TEST_F(Sylk, RecordsWithoutTheirFields) {
  // A bounds record without X or Y, a cell record without a value.
  for (const char *record : {"B;Y2", "B;X2", "C;Y1;X1;AComment"}) {
    Sheet s = ReadSlk({"ID;PWXL", record, "E"});
    EXPECT_EQ(s.result, 0) << record;
    EXPECT_EQ(s.error, TX26_ERR_DATA_CORRUPT) << record;
  }
  // Format records without P or F (column formats, row heights, places)
  // are used for what they hold.
  Sheet s = ReadSlk({"ID;PWXL;N;E", "F;P0;DG0G8", "B;Y2;X2", "F;P0;SM1;C1", "F;M680;R1", "F;SDM6;R1", "F;Y1;X1",
                     "C;K\"Normal\"", "F;X2", "C;K\"second\"", "F;FF2G;Y2;X1", "C;K1.5", "E"});
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"Normal", "second"}));
  EXPECT_EQ(s.at(1, 0).dvalue, 1.5);
  EXPECT_EQ(s.at(1, 0).flags, CELLF_FIXED | CELLF_GENERAL);
  EXPECT_EQ(s.at(1, 0).decimals, 2);
}

// The empty cells stored for the places of the bounds that cannot be
// fetched lie within the cells the file has.
TEST_F(Sylk, EmptyCellsOfTheBoundsAreBoundedByTheCells) {
  auto run = [&](const Lines &lines) {
    testfiles::write_bytes(Path("cb.slk"), Join(lines));
    Seen() = Events();
    FILECTX *h = nullptr;
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILEOPENREADEX(&h, Path("cb.slk").c_str(), "SYLK", TXF_NOSTORE, NoCells), 1);
    if (h) TFILECLOSE(h);
  };
  // The open and the close load the cursor cell too: those fetches are
  // counted by a file without cells.
  run({"ID;PWXL", "B;Y1;X1", "E"});
  const int others = Seen().fetches;
  run({"ID;PWXL", "B;Y262144;X256", "E"});
  EXPECT_EQ(Seen().fetches, others);
  EXPECT_TRUE(Seen().stored.empty());

  // Cells in row 2 up to column 3 and in row 4 at column 1 (1-based): the
  // places asked for are those up to the last cell of each of those rows,
  // each filled as the application has none of them.
  run({"ID;PWXL", "F;P0;DG0G8", "B;Y10;X5", "F;W1 1 3", "C;Y2;X3;K1", "C;Y4;X1;K2", "E"});
  EXPECT_EQ(Seen().fetches, others + 4);
  ASSERT_EQ(Seen().stored.size(), 2u + 4u);
  EXPECT_EQ(Seen().stored[0].type, CELL_SHORT);
  std::map<std::pair<int32_t, int16_t>, Cell> fills;
  for (size_t i = 2; i < Seen().stored.size(); ++i) fills[{Seen().stored[i].row, Seen().stored[i].col}] = Seen().stored[i];
  const std::pair<int32_t, int16_t> places[] = {{1, 0}, {1, 1}, {1, 2}, {3, 0}};
  ASSERT_EQ(fills.size(), std::size(places));
  for (const auto &at : places) {
    ASSERT_EQ(fills.count(at), 1u) << at.first << "," << at.second;
    const Cell &c = fills[at];
    EXPECT_EQ(c.type, CELL_EMPTY);
    EXPECT_EQ(c.flags, CELLF_GENERAL);
    EXPECT_EQ(c.width, at.second == 0 ? 3 : 8);
  }
  // Cells far apart: only their own rows.
  run({"ID;PWXL", "B;Y262144;X256", "C;Y1;X1;K1", "C;Y262144;X256;K2", "E"});
  EXPECT_EQ(Seen().fetches, others + 1 + 256);
}

TEST_F(Sylk, MacintoshLineEnds) {
  Sheet s = ReadSheet(DataFile("mac_lines.slk"), "");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 3);
  ASSERT_EQ(s.cols, 2);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"Normal", "abc\ndef"}));
  EXPECT_EQ(s.at(1, 0).dvalue, 41689 + kBase);
  EXPECT_EQ(s.at(1, 0).flags & CELLF_DATE_MDY, CELLF_DATE_MDY);
  EXPECT_EQ(s.at(1, 1).dvalue, 0.3);
  EXPECT_EQ(s.at(2, 0).ivalue, 1);
  EXPECT_EQ(s.at(2, 0).flags & CELLF_BOOL, CELLF_BOOL);
  EXPECT_EQ(s.at(2, 1).flags & CELLF_ERROR, CELLF_ERROR);
}

// Found by fuzzing: an error value's flag carries over to a text cell of
// the same place, which is then written with the error mark before its
// quote; the text must come back without the mark.
TEST_F(Sylk, ATextWithTheErrorFlagComesBack) {
  Sheet s = ReadSheet(DataFile("carried_error.slk"), "SYLK");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"TOTAL", "#N/A"}));
  EXPECT_EQ(s.at(0, 0).flags & CELLF_ERROR, CELLF_ERROR);
  const std::string file = WriteSlk({sheettest::Text(0, 0, "TOTAL", CELLF_ERROR), sheettest::Short(0, 1, 7, CELLF_ERROR)});
  EXPECT_EQ(CellLines(file), (Lines{"C;Y1;X1;K#\"TOTAL\"", "C;X2;K#7"}));
  s = Read("SYLK", file, 0, "back.slk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, "TOTAL");
  EXPECT_EQ(s.at(0, 0).flags & CELLF_ERROR, CELLF_ERROR);
  EXPECT_EQ(s.at(0, 1).ivalue, 7);
  EXPECT_EQ(s.at(0, 1).flags & CELLF_ERROR, CELLF_ERROR);
}

// Found by fuzzing: a date whose format record also makes it fixed goes
// out under the fixed entry, which the import adds no day offset for.
TEST_F(Sylk, ADateUnderAnotherFormatKeepsItsValue) {
  Sheet s = ReadSheet(DataFile("date_and_fixed.slk"), "SYLK");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).flags, CELLF_DATE_MDY | CELLF_FIXED | CELLF_CENTER);
  EXPECT_EQ(s.at(0, 0).dvalue, kBase + 1.1588);
  std::vector<Out> cells;
  for (const Cell &c : s.cells) cells.push_back({c.row, c.col, c.type, c.dvalue, "", c.decimals, c.flags});
  Sheet back = Read("SYLK", WriteSlk(cells), 0, "back.slk");
  ASSERT_EQ(back.result, 1);
  EXPECT_EQ(back.at(0, 0).dvalue, kBase + 1.1588);
  EXPECT_EQ(back.at(0, 1).dvalue, kBase + 41689.75);
}

TEST_F(Sylk, AFailedWriteFailsTheExport) {
  EXPECT_EQ(WriteError("/dev/full", "SYLK", {sheettest::Short(0, 0, 1)}), TX26_ERR_DISK_SPACE);
}

}  // namespace
