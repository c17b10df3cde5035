// Our Excel 2.x, 3.x and 4.0 files read by independent readers: xlrd
// (xlrd_cells.py: values, texts, dates, booleans), LibreOffice headless
// (values and texts, through CSV) and Gnumeric's ssconvert (raw values:
// numbers of every version; texts, dates and booleans of 3.x and 4.0, as
// Gnumeric drops the texts of Excel 2.x files without XF records). Each
// peer must show exactly the cells we wrote. Tests skip with a message when
// a peer is not installed (tests/interop/install_peers.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peers.h"
#include "tests/toolkit/filters/xls_test_util.h"
#include "tx26wd16.h"

namespace {

using namespace xlstest;

enum Kind { kNumber, kDate, kTime, kText, kBool };

// A cell of the sheet we export: a short (is_short) or double value, a
// date (day number since Excel's day 0), a time of day, a text, a truth
// value.
struct Value {
  int32_t row;
  int16_t col;
  Kind kind;
  double number;
  const char *text;
  uint32_t flags;
  int16_t decimals;
  bool is_short;
};

const std::string &LongText() {
  static const std::string s(300, 'z');
  return s;
}

const std::vector<Value> &Sheet() {
  static const std::vector<Value> v = {
      {0, 0, kNumber, 7, nullptr, 0, 0, true},  // Gnumeric's CSV starts at the first cell it keeps
      {0, 4, kText, 0, "name", CELLF_LEFT, 0, false},
      {0, 1, kText, 0, "with, comma", CELLF_RIGHT, 0, false},
      {0, 2, kText, 0, "say \"hi\"", CELLF_CENTER, 0, false},
      {0, 3, kText, 0, nullptr, 0, 0, false},  // LongText(), cut to 255
      {1, 0, kNumber, 0, nullptr, 0, 0, true},
      {1, 1, kNumber, -5, nullptr, 0, 0, true},
      {1, 2, kNumber, 32767, nullptr, 0, 0, true},
      {1, 3, kNumber, -32768, nullptr, CELLF_UNPROTECTED, 0, true},
      {2, 0, kNumber, 1.5, nullptr, 0, 1, false},
      {2, 1, kNumber, -1234.5678, nullptr, 0, 4, false},
      {2, 2, kNumber, 6.02e23, nullptr, 0, 0, false},
      {2, 3, kNumber, 1e-10, nullptr, 0, 0, false},
      {3, 0, kNumber, 123456789.125, nullptr, 0, 3, false},
      {3, 1, kNumber, 0.1, nullptr, 0, 1, false},
      {3, 2, kDate, 41689, nullptr, CELLF_DATE_MDY, 0, false},
      {3, 3, kDate, 36526, nullptr, CELLF_DATE_MDY, 0, false},
      {4, 0, kNumber, 3.14159, nullptr, CELLF_FIXED, 2, false},
      {4, 1, kNumber, -1234.5, nullptr, CELLF_CURRENCY, 2, false},
      {4, 2, kNumber, 0.125, nullptr, CELLF_PERCENT, 1, false},
      {4, 3, kNumber, 12345.678, nullptr, CELLF_SCIENTIFIC, 2, false},
      {5, 0, kBool, 1, nullptr, CELLF_BOOL, 0, true},
      {5, 1, kBool, 0, nullptr, CELLF_BOOL, 0, false},
      {5, 2, kTime, 0.75, nullptr, CELLF_TIME_HMS, 0, false},
      {5, 3, kNumber, 1234567.25, nullptr, CELLF_THOUSANDS, 0, false},
      {6, 0, kDate, 45000.5, nullptr, CELLF_DATETIME, 0, false},
      {300, 7, kNumber, 42.25, nullptr, 0, 2, false},  // a later row block
  };
  return v;
}

std::string TextOf(const Value &v) { return v.text ? v.text : LongText().substr(0, 255); }

using Grid = std::map<std::pair<int32_t, int16_t>, std::string>;

// The non-empty fields of a CSV text by place.
Grid CsvGrid(const std::string &csv) {
  Grid g;
  const auto rows = testfiles::read_csv(csv);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) g[{int32_t(r), int16_t(c)}] = rows[r][c];
  return g;
}

// A number as a peer printed it ("12.5%" is 0.125), or NaN.
double Number(const std::string &s) {
  const bool percent = !s.empty() && s.back() == '%';
  const std::string digits = percent ? s.substr(0, s.size() - 1) : s;
  char *end = nullptr;
  const double d = std::strtod(digits.c_str(), &end);
  if (digits.empty() || !end || *end != '\0') return std::nan("");
  return percent ? d / 100 : d;
}

class ExcelExportInterop : public XlsExportTest {
 protected:
  // Writes Sheet() as the format; the file's name in the test directory.
  std::string ExportSheet(const char *format) {
    const std::string name = std::string("ours") + format + ".xls";
    FILECTX *ctx = Create(format, name);
    if (!ctx) return "";
    for (int16_t c = 0; c < 8; ++c) TFILECOLSETATTRIBUTES(ctx, uint16_t(c), CELL_DOUBLE, 12, 0, 0, nullptr);
    for (const Value &v : Sheet()) {
      TFILESETCURSOR(ctx, v.row, v.col, 0);
      if (v.kind == kText) {
        TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, 0, 0, v.flags);
        TFILECELLSETALPHA(ctx, v.text ? v.text : LongText().c_str());
      } else if (v.is_short) {
        TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 0, v.decimals, v.flags);
        TFILECELLSETSHORT(ctx, int16_t(v.number));
      } else {
        const double d = v.kind == kDate ? v.number + kBase : v.number;
        TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 0, v.decimals, v.flags);
        TFILECELLSETDOUBLE(ctx, &d);
      }
    }
    EXPECT_EQ(Close(ctx), 0) << format;
    return name;
  }

  // Runs a command in the test directory; false (and a failure with its
  // output) when it fails.
  bool Shell(const std::string &cmd) const {
    const std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >peer.out 2>&1";
    const bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << testfiles::read_bytes(Path("peer.out"));
    return ok;
  }

  // Every cell a peer shows must be one we wrote, with its value; every
  // cell we wrote that the peer is asked about must be there. check says
  // whether a cell is compared, expect whether the peer's text is right.
  template <class Check, class Expect>
  void ExpectCells(const Grid &peer, const std::string &who, Check &&check, Expect &&expect) {
    ASSERT_FALSE(peer.empty()) << who << " read nothing";
    Grid left = peer;
    int compared = 0;
    for (const Value &v : Sheet()) {
      auto it = left.find({v.row, v.col});
      const std::string at = who + " " + std::to_string(v.row) + "," + std::to_string(v.col);
      if (!check(v)) {
        if (it != left.end()) left.erase(it);
        continue;
      }
      if (it == left.end()) {
        ADD_FAILURE() << at << ": missing";
        continue;
      }
      EXPECT_TRUE(expect(v, it->second)) << at << ": " << it->second;
      left.erase(it);
      ++compared;
    }
    for (const auto &[at, text] : left)
      ADD_FAILURE() << who << " " << at.first << "," << at.second << ": not ours: " << text;
    EXPECT_GT(compared, 10) << who;
  }
};

// xlrd: numbers to the last bit, texts, dates as day numbers (times of day
// as the fraction), booleans.
TEST_F(ExcelExportInterop, XlrdReadsWhatWeWrote) {
  if (!testpeers::HavePython("xlrd")) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed (python3-xlrd)";
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    const std::string name = ExportSheet(format);
    ASSERT_TRUE(Shell(std::string(testpeers::kPython) + " " EXCEL_INTEROP_DIR "/xlrd_cells.py '" + name + "'"));
    Grid peer;
    std::map<std::pair<int32_t, int16_t>, char> kinds;
    for (const testfiles::PeerLine &l : testfiles::read_peer_lines(testfiles::read_bytes(Path("peer.out")))) {
      peer[{l.row, l.col}] = l.value;
      kinds[{l.row, l.col}] = l.kind;
    }
    ExpectCells(
        peer, std::string("xlrd/") + format, [](const Value &) { return true; },
        [&](const Value &v, const std::string &got) {
          const char kind = kinds[{v.row, v.col}];
          switch (v.kind) {
            case kText:
              return kind == 's' && testpeers::Unescape(got) == TextOf(v);
            case kBool:
              return kind == 'b' && Number(got) == v.number;
            case kDate:
            case kTime:
              return kind == 'd' && Number(got) == v.number;
            case kNumber:
              break;
          }
          return kind == 'n' && Number(got) == v.number;
        });
  }
}

// LibreOffice: numbers as they stand (CSV with the cell contents, not as
// shown, though percentages keep their sign) and texts; dates, times and
// truth values are shown in its own forms and not compared.
TEST_F(ExcelExportInterop, LibreOfficeReadsValuesAndTexts) {
  if (!testpeers::Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    const std::string name = ExportSheet(format);
    ASSERT_TRUE(Shell("soffice -env:UserInstallation=file://" + Path("lo-profile") +
                      " --headless --norestore --nolockcheck"
                      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false'"
                      " --outdir lo '" + name + "'"));
    const Grid peer = CsvGrid(testfiles::read_bytes(Path("lo/" + name.substr(0, name.size() - 4) + ".csv")));
    ExpectCells(
        peer, std::string("libreoffice/") + format, [](const Value &v) { return v.kind == kNumber || v.kind == kText; },
        [](const Value &v, const std::string &got) {
          if (v.kind == kText) return got == TextOf(v);
          // Its CSV holds 15 significant digits.
          return std::fabs(Number(got) - v.number) <= std::fabs(v.number) * 1e-14;
        });
  }
}

// Gnumeric's raw values: numbers (to the last bit) of every version; of
// 3.x and 4.0 also the texts, dates and times as day numbers, truth values.
TEST_F(ExcelExportInterop, GnumericReadsWhatWeWrote) {
  if (!testpeers::Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  for (const char *format : {"XLS2", "XLS3", "XLS4"}) {
    const bool two = format[3] == '2';
    const std::string name = ExportSheet(format);
    const std::string csv = name + ".csv";
    ASSERT_TRUE(Shell("ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, quoting-mode=auto format=raw' '" +
                      name + "' '" + csv + "'"));
    if (!two) {
      EXPECT_EQ(testfiles::read_bytes(Path("peer.out")), "") << format << ": Gnumeric complained";
    }
    ExpectCells(
        CsvGrid(testfiles::read_bytes(Path(csv))), std::string("gnumeric/") + format,
        [two](const Value &v) { return !two || v.kind == kNumber; },
        [](const Value &v, const std::string &got) {
          if (v.kind == kText) return got == TextOf(v);
          if (v.kind == kBool) return got == (v.number ? "TRUE" : "FALSE");
          // Raw values are printed to 17 significant digits at most.
          return std::fabs(Number(got) - v.number) <= std::fabs(v.number) * 1e-16;
        });
  }
}

}  // namespace
