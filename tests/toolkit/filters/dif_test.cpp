// The DIF filter through the real open and close calls: detection, the
// header, the kinds of number values, strings, the failures, lines longer
// than the old limit, and the export with its round trip.
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/sheet_test.h"

namespace {

using sheettest::Cell;
using sheettest::ErrorCode;
using sheettest::Sheet;

constexpr const char *kHeader =
    "TABLE\r\n0,1\r\n\"t\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";

// Lines joined with CR LF.
std::string Lines(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\r\n";
  return s;
}
// A file of the header and these data lines.
std::string DifFile(const std::vector<std::string> &data) { return kHeader + Lines(data); }
// One row holding one number value.
std::string OneNumber(const std::string &number, const std::string &indicator) {
  return DifFile({"-1,0", "BOT", "0," + number, indicator, "-1,0", "EOD"});
}

std::string DataFile(const char *name) {
  const char *dir = std::getenv("TX26_TEST_DATA");
  return std::string(dir ? dir : "tests/data") + "/dif/" + name;
}

// The cells an import hands to the callback, in order.
std::vector<Cell> &Delivered() {
  static std::vector<Cell> cells;
  return cells;
}
int16_t Deliver(int16_t event, intptr_t param) {
  if (event == TXE_STORE) {
    // The cell is in the cursor cell; moving the cursor would lose it.
    auto *ctx = reinterpret_cast<FILECTX *>(param);
    Cell c;
    TFILEGETCURSOR(ctx, &c.row, &c.col, nullptr);
    TFILECELLGETATTRIBUTES(ctx, &c.type, &c.width, &c.decimals, &c.flags);
    if (c.type == CELL_SHORT) TFILECELLGETSHORT(ctx, &c.ivalue);
    char text[TX_CELL_TEXT] = "";
    if (c.type == CELL_TEXT) TFILECELLGETALPHA(ctx, text, sizeof text);
    c.text = text;
    Delivered().push_back(c);
  }
  return 1;
}

class Dif : public sheettest::ToolkitTest {
 protected:
  Sheet ReadDif(const std::string &bytes, uint32_t flags = 0) { return Read("DIF", bytes, flags, "in.dif"); }
};

TEST_F(Dif, RegistersOneFormat) {
  char buf[64];
  ASSERT_EQ(TSYSGETFORMATNAME(16, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "DIF");
  ASSERT_EQ(TSYSGETFORMATINFO("dif", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Data Interchange Format");
  testfiles::write_bytes(Path("a.dif"), OneNumber("1", "V"));
  FILECTX *h = Open(Path("a.dif"), "DIF");
  ASSERT_NE(h, nullptr);
  uint32_t flags = 0;
  char filter[32];
  TFILEGETINFO(h, nullptr, filter, nullptr, &flags);
  EXPECT_STREQ(filter, "DIF");
  EXPECT_EQ(flags, TXF_READ | TXF_CAPS_20);  // capabilities 0x1A8
  int16_t type, width, decimals;
  uint32_t cflags;
  ASSERT_EQ(TFILECOLGETATTRIBUTES(h, 0, &type, &width, &decimals, &cflags, nullptr, 0), 1);
  EXPECT_EQ(type, CELL_TEXT);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(cflags, CELLF_LEFT);
  TFILECLOSE(h);
}

TEST_F(Dif, DetectsTheFirstTwoLines) {
  struct Case {
    std::string bytes;
    bool dif;
  } cases[] = {
      {OneNumber("1", "V"), true},
      {"table\n0,1\n", true},
      {"TABLE\r\n0", true},
      {"TABLE\r\n1,0\r\n", false},
      {"TABLE\r\n\r\n0,1\r\n", false},
      {"TABLE \r\n0,1\r\n", false},
      {"TABLES\r\n0,1\r\n", false},
      {"TABLE\r\n", false},
      {"", false},
      {"ID;PTabulex\r\n", false},
  };
  for (const Case &c : cases) {
    testfiles::write_bytes(Path("probe"), c.bytes);
    const std::string format = GuessedFormat(Path("probe"));
    EXPECT_EQ(format == "DIF", c.dif) << c.bytes << " taken for " << format;
  }
}

// The Part's own example: a short and a text.
TEST_F(Dif, ReadsRowsOfNumbersAndStrings) {
  Sheet s = ReadDif(DifFile({"-1,0", "BOT", "0,12", "V", "1,0", "\"ab\"", "-1,0", "BOT", "1,0", "\"\"", "0,-3", "V",
                         "-1,0", "EOD"}));
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 2);
  ASSERT_EQ(s.cols, 2);
  EXPECT_EQ(s.at(0, 0).type, CELL_SHORT);
  EXPECT_EQ(s.at(0, 0).ivalue, 12);
  EXPECT_EQ(s.at(0, 0).width, 7);
  EXPECT_EQ(s.at(0, 0).flags, CELLF_LEFT | CELLF_GENERAL);
  EXPECT_EQ(s.at(0, 1).type, CELL_TEXT);
  EXPECT_EQ(s.at(0, 1).text, "ab");
  EXPECT_EQ(s.at(0, 1).width, 5);
  // A blank written as an empty string is a text cell without text.
  EXPECT_EQ(s.at(1, 0).type, CELL_TEXT);
  EXPECT_EQ(s.at(1, 0).text, "");
  EXPECT_EQ(s.at(1, 1).ivalue, -3);
}

// What the number text and the value indicator make of a number value.
TEST_F(Dif, ClassifiesNumberValues) {
  constexpr uint32_t L = CELLF_LEFT, G = CELLF_GENERAL;
  struct Case {
    const char *number, *indicator;
    sheettest::Want want;
  } cases[] = {
      {"3.25", "V", {CELL_DOUBLE, 3.25, 9, 2, L | CELLF_FIXED}},
      {"1.5E3", "V", {CELL_DOUBLE, 1500, 9, 3, L | CELLF_SCIENTIFIC | CELLF_FIXED}},
      {"2e-3", "V", {CELL_DOUBLE, 0.002, 9, 2, L | CELLF_SCIENTIFIC | G}},
      {"$1,200", "V", {CELL_SHORT, 1200, 7, 0, L | CELLF_CURRENCY | G}},
      {"$1,234.50", "V", {CELL_DOUBLE, 1234.5, 9, 2, L | CELLF_CURRENCY | CELLF_FIXED}},
      {"1,234", "V", {CELL_SHORT, 1234, 7, 0, L | CELLF_THOUSANDS | G}},
      {"50%", "V", {CELL_DOUBLE, 0.5, 9, 2, L | CELLF_PERCENT | G}},
      {"12.5%", "V", {CELL_DOUBLE, 0.125, 9, 2, L | CELLF_PERCENT | CELLF_FIXED}},
      {"1", "TRUE", {CELL_SHORT, 1, 7, 0, L | CELLF_BOOL}},
      {"0", "false", {CELL_SHORT, 0, 7, 0, L | CELLF_BOOL}},
      {"0", "NA", {CELL_EMPTY, 0, 0, 0, L | CELLF_ERROR}},
      {"7", "ERROR", {CELL_SHORT, 7, 7, 0, L | CELLF_ERROR}},
      {"70000", "V", {CELL_DOUBLE, 70000, 7, 0, L | G}},
      {"-32768", "V", {CELL_SHORT, -32768, 7, 0, L | G}},
      {"2.9", "X", {CELL_DOUBLE, 2.9, 9, 1, L | CELLF_FIXED}},
      {"", "V", {CELL_SHORT, 0, 7, 0, L | G}},
      {"-.5", "V", {CELL_DOUBLE, -0.5, 9, 1, L | CELLF_FIXED}},
      {"5.", "V", {CELL_DOUBLE, 5, 9, 0, L | CELLF_FIXED}},
      {"007", "V", {CELL_SHORT, 7, 7, 0, L | G}},
      {"+5", "V", {CELL_SHORT, 5, 7, 0, L | G}},
      {" 5", "V", {CELL_SHORT, 5, 7, 0, L | G}},
      {"12345678901234567890", "V", {CELL_DOUBLE, 12345678901234567890.0, 7, 0, L | G}},
      {"12/25/95", "V", {CELL_DOUBLE, 2450076, 9, 2, L | CELLF_DATE_MDY | G}},
      {"18:30", "V", {CELL_DOUBLE, 18.5 / 24, 9, 2, L | CELLF_TIME_HMS | G}},
      {"1/2/2000 12:00", "V", {CELL_DOUBLE, 2451545.5, 9, 2, L | CELLF_DATETIME | G}},
  };
  for (const Case &c : cases) {
    Sheet s = ReadDif(OneNumber(c.number, c.indicator));
    ASSERT_EQ(s.result, 1) << c.number;
    ASSERT_EQ(s.cols, 1) << c.number;
    sheettest::ExpectCell(s.at(0, 0), c.want, std::string(c.number) + " / " + c.indicator);
  }
}

TEST_F(Dif, SkipsHeaderItemsAndUnknownValues) {
  // Any topic before DATA is passed over; type indicators other than -1, 0
  // and 1 and markers other than BOT and EOD are ignored.
  std::string bytes = "TABLE\r\n0,1\r\n\"\"\r\nLABEL\r\n1,0\r\n\"name\"\r\nCOMMENT\r\n0,0\r\n\"x\"\r\nDATA\r\n0,0\r\n\"\"\r\n" +
                      Lines({"-1,0", "BOT", "2,5", "\"skip\"", "-1,0", "MARK", "0,4", "V", "-1,0", "EOD", "0,9", "V"});
  Sheet s = ReadDif(bytes);
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 1);
  ASSERT_EQ(s.cols, 1);
  EXPECT_EQ(s.at(0, 0).ivalue, 4);
}

TEST_F(Dif, FailuresOfTheFile) {
  struct Case {
    std::string bytes;
    int16_t error;
  } cases[] = {
      // A pair line without a comma, in the header and in the data.
      {"TABLE\r\n0\r\n\"\"\r\n", TX26_ERR_DATA_CORRUPT},
      {DifFile({"-1,0", "BOT", "012", "V", "-1,0", "EOD"}), TX26_ERR_DATA_CORRUPT},
      // An empty line, a header cut short: a failed import names its
      // reason (the file is corrupt).
      {DifFile({"-1,0", "BOT", "0,1", "", "-1,0", "EOD"}), TX26_ERR_DATA_CORRUPT},
      {"TABLE\r\n0,1\r\n\r\n", TX26_ERR_DATA_CORRUPT},
      {"TABLE\r\n0,1\r\n", TX26_ERR_DATA_CORRUPT},
      // A value before the first BOT, one beyond the last column.
      {DifFile({"0,1", "V", "-1,0", "EOD"}), TX26_ERR_LIMIT_EXCEEDED},
      {DifFile({"-1,0", "BOT"}) + [] {
         std::string s;
         for (int i = 0; i < 257; ++i) s += "0,1\r\nV\r\n";
         return s;
       }() + Lines({"-1,0", "EOD"}),
       TX26_ERR_LIMIT_EXCEEDED},
  };
  for (const Case &c : cases) {
    for (uint32_t flags : {0u, TXF_ABORTOK}) {
      Sheet s = ReadDif(c.bytes, flags);
      EXPECT_EQ(s.result, 0) << c.bytes;
      EXPECT_EQ(s.error, c.error) << c.bytes;
    }
  }
}

TEST_F(Dif, WithoutEodTheValuesReadAreDeliveredAndTheImportFails) {
  testfiles::write_bytes(Path("cut.dif"), DifFile({"-1,0", "BOT", "0,1", "V", "1,0", "\"x\"", "-1,0", "BOT", "0,2", "V"}));
  Delivered().clear();
  FILECTX *h = nullptr;
  TSYSCLEARERRORCODE();
  EXPECT_EQ(TFILEOPENREADEX(&h, Path("cut.dif").c_str(), "DIF", 0, Deliver), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ErrorCode(), TX26_ERR_DATA_CORRUPT);
  ASSERT_EQ(Delivered().size(), 3u);
  EXPECT_EQ(Delivered()[1].text, "x");
  EXPECT_EQ(Delivered()[2].row, 1);
  EXPECT_EQ(Delivered()[2].ivalue, 2);
}

// Lines are read whole: a string line longer than 512 characters (our own
// export writes up to 1,024) gives its first 511 characters and leaves the
// next value where it is.
TEST_F(Dif, LongLinesStayOneLine) {
  const std::string quotes(600, '"');  // 300 quotes, doubled
  const std::string letters(700, 'a');
  Sheet s = ReadDif(DifFile({"-1,0", "BOT", "1,0", "\"" + quotes + "\"", "1,0", "\"" + letters + "\"", "0," + std::string(600, '1'),
                         "V", "0,5", "V", "-1,0", "EOD"}));
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 4);
  EXPECT_EQ(s.at(0, 0).text, std::string(300, '"'));
  EXPECT_EQ(s.at(0, 0).width, 512);
  EXPECT_EQ(s.at(0, 1).text, std::string(511, 'a'));
  EXPECT_EQ(s.at(0, 3).ivalue, 5);
  // A long topic is one line too.
  s = ReadDif("TABLE\r\n0,1\r\n\"\"\r\n" + std::string(2000, 'T') + "\r\n0,0\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n" +
              Lines({"-1,0", "BOT", "0,8", "V", "-1,0", "EOD"}));
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).ivalue, 8);
}

TEST_F(Dif, ValuesAcrossARefillOfTheLineReader) {
  // A first value long enough that each line after it falls, for one of
  // the shifts, across the end of the reader's 32 KiB buffer.
  const std::string quotes(600, '"');
  for (size_t shift = 0; shift < 760; shift += 3) {
    Sheet s = ReadDif(DifFile({"-1,0", "BOT", "1,0", "\"" + std::string(32000 + shift, 'p') + "\"", "1,0",
                               "\"a \"\"b\"\"\"", "0,12.50", "V", "0,7", "TRUE", "1,0", "\"" + quotes + "\"",
                               "0,1.5E3", "V", "-1,0", "EOD"}));
    ASSERT_EQ(s.result, 1) << shift;
    ASSERT_EQ(s.cols, 6) << shift;
    EXPECT_EQ(s.at(0, 0).width, 512) << shift;
    EXPECT_EQ(s.at(0, 1).text, "a \"b\"") << shift;
    EXPECT_EQ(s.at(0, 1).width, 10) << shift;
    EXPECT_EQ(s.at(0, 2).type, CELL_DOUBLE) << shift;
    EXPECT_EQ(s.at(0, 2).dvalue, 12.5) << shift;
    EXPECT_EQ(s.at(0, 2).decimals, 2) << shift;
    EXPECT_EQ(s.at(0, 3).ivalue, 7) << shift;
    EXPECT_TRUE(s.at(0, 3).flags & CELLF_BOOL) << shift;
    EXPECT_EQ(s.at(0, 4).text, std::string(300, '"')) << shift;
    EXPECT_EQ(s.at(0, 5).dvalue, 1500) << shift;
    EXPECT_TRUE(s.at(0, 5).flags & CELLF_SCIENTIFIC) << shift;
  }
}

TEST_F(Dif, StringsLoseOnePairOfQuotesAndTheDoublingInside) {
  struct Case {
    const char *line, *text;
  } cases[] = {
      {"\"say \"\"hi\"\"\"", "say \"hi\""},  // as the export writes it
      {"\"quote \"x\"\"", "quote \"x\""},     // a writer that does not double
      {"\"\"\"\"", "\""},
      {"\"abc", "abc"},
      {"abc\"", "abc\""},
      {"a\"\"b", "a\"\"b"},  // not in quotes: as it stands
      {"\"", ""},
  };
  for (const Case &c : cases) {
    Sheet s = ReadDif(DifFile({"-1,0", "BOT", "1,0", c.line, "-1,0", "EOD"}));
    ASSERT_EQ(s.result, 1) << c.line;
    EXPECT_EQ(s.at(0, 0).text, c.text) << c.line;
  }
}

TEST_F(Dif, ReadsTheFixtureOfEveryKind) {
  Sheet s = ReadSheet(DataFile("every_kind.dif"), "");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 3);
  ASSERT_EQ(s.cols, 4);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"name", "a;b", "say \"hi\"", ""}));
  EXPECT_EQ(s.texts(1), (std::vector<std::string>{"TRUE", "$1,200", "12.50%", "12/25/1995"}));
  EXPECT_EQ(s.at(2, 0).type, CELL_EMPTY);
  EXPECT_EQ(s.at(2, 0).flags & CELLF_ERROR, CELLF_ERROR);
  EXPECT_DOUBLE_EQ(s.at(2, 1).dvalue, 1.5e-7);
  EXPECT_EQ(s.at(2, 2).text, "06:05:07");
  EXPECT_EQ(s.at(2, 3).type, CELL_DOUBLE);
  EXPECT_EQ(s.at(2, 3).dvalue, 70000);
}

TEST_F(Dif, ExportsTheHeaderRowsAndEod) {
  std::string file = Write("DIF", {sheettest::Short(0, 0, 1), sheettest::Text(0, 1, "a"), sheettest::Short(1, 1, 2)},
                           "out.dif");
  EXPECT_EQ(file, Lines({"TABLE", "0,1", "\"Tabulex\"", "VECTORS", "0,2", "\"\"", "TUPLES", "0,2", "\"\"", "DATA", "0,0",
                         "\"\"", "-1,0", "BOT", "0,1", "V", "1,0", "\"a\"", "-1,0", "BOT", "1,0", "\"\"", "0,2", "V", "-1,0",
                         "EOD"}));
}

// The two lines of each kind of cell.
TEST_F(Dif, ExportsEachKindOfCell) {
  using sheettest::Double;
  using sheettest::Out;
  using sheettest::Short;
  struct Case {
    Out cell;
    const char *first, *second;
  } cases[] = {
      {Short(0, 0, 1, CELLF_BOOL), "0,1", "TRUE"},
      {Short(0, 0, 0, CELLF_BOOL), "0,0", "FALSE"},
      {Short(0, 0, 1234, CELLF_CURRENCY), "0,$1,234", "V"},
      {Short(0, 0, -1234, CELLF_THOUSANDS), "0,-1,234", "V"},
      {Short(0, 0, -7), "0,-7", "V"},
      {Double(0, 0, 0.125, 1, CELLF_PERCENT), "0,12.5%", "V"},
      {Double(0, 0, 1234.5, 2, CELLF_CURRENCY), "0,$1,234.50", "V"},
      {Double(0, 0, 12345.678, 2, CELLF_SCIENTIFIC), "0,1.23E+04", "V"},
      {Double(0, 0, 3.14159, 3), "0,3.142", "V"},
      {Double(0, 0, 1, 0, CELLF_BOOL), "0,1", "V"},
      {Double(0, 0, 2451544.75, 0, CELLF_DATE_MDY), "0,01/01/2000", "V"},
      {Double(0, 0, 2451544.75, 0, CELLF_DATE_MD), "0,01/01", "V"},
      {Double(0, 0, 2451544.75, 0, CELLF_DATE_MY), "0,01/2000", "V"},
      {Double(0, 0, 2451544.75, 0, CELLF_DATETIME), "0,01/01/2000 18:00", "V"},
      {Double(0, 0, 2451544.75, 0, CELLF_DATETIME | CELLF_TIME_HMS), "0,01/01/2000 18:00:00", "V"},
      {Double(0, 0, 0.75, 0, CELLF_TIME_HMS), "0,18:00:00", "V"},
      {sheettest::Text(0, 0, "say \"hi\""), "1,0", "\"say \"\"hi\"\"\""},
  };
  for (const Case &c : cases) {
    std::string file = Write("DIF", {c.cell}, "out.dif");
    const std::string want = Lines({"-1,0", "BOT", c.first, c.second, "-1,0", "EOD"});
    ASSERT_GE(file.size(), want.size());
    EXPECT_EQ(file.substr(file.size() - want.size()), want) << c.first;
  }
}

// What we write we read back: values, texts of every length, the display
// forms that the number text carries.
TEST_F(Dif, RoundTrip) {
  using sheettest::Double;
  using sheettest::Text;
  const std::string longest(511, '"');
  Write("DIF",
        {sheettest::Short(0, 0, -32768), Double(0, 1, 3.25, 2, CELLF_FIXED), Text(0, 2, "say \"hi\""), Text(0, 3, longest),
         Double(1, 0, 0.125, 1, CELLF_PERCENT), Double(1, 1, 2451544.0, 0, CELLF_DATE_MDY),
         sheettest::Short(1, 2, 1, CELLF_BOOL), Double(1, 3, 70000, 0)},
        "rt.dif");
  Sheet s = ReadSheet(Path("rt.dif"), "");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 2);
  ASSERT_EQ(s.cols, 4);
  EXPECT_EQ(s.at(0, 0).ivalue, -32768);
  EXPECT_DOUBLE_EQ(s.at(0, 1).dvalue, 3.25);
  EXPECT_EQ(s.at(0, 2).text, "say \"hi\"");
  EXPECT_EQ(s.at(0, 3).text, longest);
  EXPECT_DOUBLE_EQ(s.at(1, 0).dvalue, 0.125);
  EXPECT_EQ(s.at(1, 0).flags & CELLF_PERCENT, CELLF_PERCENT);
  EXPECT_EQ(s.at(1, 1).dvalue, 2451544.0);
  EXPECT_EQ(s.at(1, 1).flags & CELLF_DATE_MDY, CELLF_DATE_MDY);
  EXPECT_EQ(s.at(1, 2).text, "TRUE");
  EXPECT_EQ(s.at(1, 3).dvalue, 70000);
}

TEST_F(Dif, AFailedWriteFailsTheExport) {
  EXPECT_EQ(WriteError("/dev/full", "DIF", {sheettest::Short(0, 0, 1)}), TX26_ERR_DISK_SPACE);
}

}  // namespace
