// Excel 2.x, 3.x and 4.0 worksheets against an independent reader: files
// written by SheetJS (make_xls.js, run by node) and the samples of the
// corpus import with the cells xlrd (xlrd_cells.py, Debian's python3)
// reads from them, cell for cell. Our own files read by the peers are in
// excel_export_interop_test.cpp.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "tests/toolkit/filters/xls_test_util.h"
#include "tx26wd16.h"

namespace {

using namespace xlstest;

bool Run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveXlrd() { return Run("/usr/bin/python3 -c 'import xlrd'"); }
bool HaveSheetJs() { return Run("node " EXCEL_INTEROP_DIR "/make_xls.js biff2 /dev/null"); }

// A cell as xlrd_cells.py prints it.
struct PeerCell {
  char kind;  // n d s b e
  std::string value;
};
using PeerCells = std::map<std::pair<int32_t, int16_t>, PeerCell>;

// Texts as the script escapes them.
std::string Escaped(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

class ExcelInterop : public XlsTest {
 protected:
  void SetUp() override {
    XlsTest::SetUp();
    if (!HaveXlrd()) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed (python3-xlrd)";
  }

  // Runs a command in the test directory; false (and a failure with its
  // output) when it fails.
  bool Shell(const std::string &cmd) const {
    std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >peer.out 2>&1";
    bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << testfiles::read_bytes(Path("peer.out"));
    return ok;
  }

  PeerCells Xlrd(const std::string &path) {
    PeerCells cells;
    if (!Shell("/usr/bin/python3 " EXCEL_INTEROP_DIR "/xlrd_cells.py '" + path + "'")) return cells;
    for (const testfiles::PeerLine &l : testfiles::read_peer_lines(testfiles::read_bytes(Path("peer.out"))))
      cells[{l.row, l.col}] = {l.kind, l.value};
    return cells;
  }

  // Imports the file (the format guessed, which must be want_format) and
  // compares every cell with xlrd's. Error values of formulas are error
  // cells of value 0: the code is not kept.
  void ExpectSameCells(const std::string &path, const char *want_format) {
    PeerCells peer = Xlrd(path);
    ASSERT_FALSE(peer.empty()) << "xlrd read nothing from " << path;
    char format[32] = {};
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TSYSGUESSFILEFORMAT(path.c_str(), format, sizeof format), 1) << path;
    EXPECT_STREQ(format, want_format) << path;
    sheettest::Sheet sheet = ReadSheet(path, want_format);
    ASSERT_EQ(sheet.result, 1) << path << ": error " << sheet.error;
    int compared = 0;
    for (const Got &g : sheet.cells) {
      const std::string at = path + " " + std::to_string(g.row) + "," + std::to_string(g.col);
      auto it = peer.find({g.row, g.col});
      if (g.type == CELL_EMPTY || (g.type == CELL_TEXT && g.text.empty())) {
        EXPECT_TRUE(it == peer.end()) << at << ": xlrd has " << it->second.value;
        continue;
      }
      if (it == peer.end()) {
        ADD_FAILURE() << at << ": ours only, " << g.text;
        continue;
      }
      const PeerCell p = it->second;
      peer.erase(it);
      ++compared;
      const double number = g.type == CELL_SHORT ? g.ivalue : g.dvalue;
      const bool numeric = g.type == CELL_SHORT || g.type == CELL_DOUBLE;
      switch (p.kind) {
        case 's':
          EXPECT_EQ(g.type, CELL_TEXT) << at;
          EXPECT_EQ(Escaped(g.text), p.value) << at;
          break;
        case 'n':
          EXPECT_TRUE(numeric) << at;
          EXPECT_EQ(g.flags & (CELLF_DATE_MASK | CELLF_TIME_MASK | CELLF_BOOL | CELLF_ERROR), 0u) << at;
          EXPECT_EQ(number, std::strtod(p.value.c_str(), nullptr)) << at;
          break;
        case 'd':
          // A date is our serial; a time of day keeps its fraction.
          EXPECT_EQ(g.type, CELL_DOUBLE) << at;
          if (g.flags & CELLF_DATE_MASK) {
            EXPECT_NEAR(g.dvalue - kBase, std::strtod(p.value.c_str(), nullptr), 1e-9) << at;
          } else {
            EXPECT_NE(g.flags & CELLF_TIME_HMS, 0u) << at;
            EXPECT_EQ(g.dvalue, std::strtod(p.value.c_str(), nullptr)) << at;
          }
          break;
        case 'b':
          EXPECT_EQ(g.type, CELL_SHORT) << at;
          EXPECT_NE(g.flags & CELLF_BOOL, 0u) << at;
          EXPECT_EQ(g.ivalue, std::stoi(p.value)) << at;
          break;
        case 'e':
          EXPECT_TRUE(numeric) << at;
          EXPECT_NE(g.flags & CELLF_ERROR, 0u) << at;
          EXPECT_EQ(number, g.flags & CELLF_FORMULA ? 0 : std::stoi(p.value)) << at;
          break;
        default:
          ADD_FAILURE() << at << ": kind " << p.kind;
      }
    }
    for (const auto &[at, p] : peer)
      ADD_FAILURE() << path << " " << at.first << "," << at.second << ": xlrd only, " << p.value;
    EXPECT_GT(compared, 0) << path;
  }
};

// SheetJS writes no XF or FORMAT records (so dates are plain numbers and
// every cell records 124) and Excel 2.x cell records under the BOF of
// each version.
TEST_F(ExcelInterop, SheetJsFilesImportWithTheCellsXlrdReads) {
  if (!HaveSheetJs()) GTEST_SKIP() << "node with SheetJS (npm xlsx) is not installed";
  for (const char *version : {"2", "3", "4"}) {
    const std::string name = Path(std::string("sheetjs") + version + ".xls");
    ASSERT_TRUE(Shell("node " EXCEL_INTEROP_DIR "/make_xls.js biff" + std::string(version) + " '" + name + "'"));
    ExpectSameCells(name, (std::string("XLS") + version).c_str());
    // A larger sheet, read the same.
    const std::string big = Path(std::string("big") + version + ".xls");
    ASSERT_TRUE(Shell("node " EXCEL_INTEROP_DIR "/make_xls.js biff" + std::string(version) + " '" + big + "' 2000"));
    ExpectSameCells(big, (std::string("XLS") + version).c_str());
  }
}

// The samples of other projects: the same cells as xlrd reads, texts as
// the bytes of the file.
TEST_F(ExcelInterop, CorpusSamplesImportWithTheCellsXlrdReads) {
  const std::string corpus = testfiles::corpus_dir();
  if (!testfiles::is_dir(corpus)) GTEST_SKIP() << "no sample corpus at " << corpus << " (set TX26_CORPUS)";
  int files = 0;
  for (const char *version : {"2", "3", "4"}) {
    for (const std::string &path : testfiles::files_in(corpus + "/excel-biff" + version)) {
      if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".xls") != 0) continue;
      ExpectSameCells(path, (std::string("XLS") + version).c_str());
      ++files;
    }
  }
  EXPECT_EQ(files, 16);
}

}  // namespace
