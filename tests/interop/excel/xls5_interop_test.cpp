// Excel 5.0 workbooks against an independent reader: Excel 95 files that
// Gnumeric (ssconvert), LibreOffice ("MS Excel 95") and SheetJS (biff5)
// write at test time, their Book streams as plain files, and the samples
// of the corpus import with the cells xlrd (xlrd_cells.py, Debian's
// python3) reads from them, cell for cell; an Excel 97 file is no XLS5.
// (Our Excel 5.0 export is not built yet, so there is no file of ours for
// a peer to read.) Tests skip with a message when a peer is missing.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peers.h"
#include "tests/toolkit/filters/xls5_test_util.h"
#include "tx26wd16.h"

namespace {

using namespace xls5test;

bool Quiet(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
bool Have(const char *program) { return Quiet(std::string("command -v ") + program); }
bool HavePython(const char *module) { return Quiet(std::string("/usr/bin/python3 -c 'import ") + module + "'"); }


// What the comparison found: the cells both have alike, and a line for
// each cell that differs or that only one side has.
struct Comparison {
  int same = 0;
  std::vector<std::string> differences;
};

// How one of our cells matches a cell of xlrd: its kind (n number, d
// date, s text, b truth value, e error) and value.
bool Matches(const Got &g, char kind, const std::string &value) {
  const double number = sheettest::NumberOf(g);
  const bool numeric = g.type == CELL_SHORT || g.type == CELL_DOUBLE;
  const double peer = std::strtod(value.c_str(), nullptr);
  switch (kind) {
    case 's':
      return g.type == CELL_TEXT && g.text == testpeers::Unescape(value);
    case 'n':
      return numeric && !(g.flags & (CELLF_DATE_MASK | CELLF_TIME_MASK | CELLF_BOOL | CELLF_ERROR)) && number == peer;
    case 'd':  // a date is our serial, a time of day its fraction
      if (g.type != CELL_DOUBLE) return false;
      if (g.flags & CELLF_DATE_MASK) return std::abs(g.dvalue - kBase - peer) < 1e-9;
      return (g.flags & CELLF_TIME_HMS) && g.dvalue == peer;
    case 'b':
      return g.type == CELL_SHORT && (g.flags & CELLF_BOOL) && g.ivalue == std::atoi(value.c_str());
    case 'e':  // a formula's error keeps no code
      return numeric && (g.flags & CELLF_ERROR) && number == ((g.flags & CELLF_FORMULA) ? 0 : peer);
    default:
      return false;
  }
}

class Xls5Interop : public Xls5Test {
 protected:
  void SetUp() override {
    Xls5Test::SetUp();
    if (!HavePython("xlrd")) GTEST_SKIP() << "xlrd for /usr/bin/python3 is not installed (python3-xlrd)";
  }

  // Runs a command in the test directory; false (and a failure with its
  // output) when it fails.
  bool Shell(const std::string &cmd) const {
    const std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >peer.out 2>&1";
    const bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << testfiles::read_bytes(Path("peer.out"));
    return ok;
  }

  // Our cells of the file, read as the format, against xlrd's; false when
  // xlrd cannot read the file (its complaint in *why).
  bool Compare(const std::string &path, const char *format, Comparison *out, std::string *why = nullptr) {
    const std::string cmd = "cd '" + dir_.path() + "' && /usr/bin/python3 " EXCEL_INTEROP_DIR "/xlrd_cells.py '" +
                            path + "' >peer.out 2>peer.err";
    if (std::system(cmd.c_str()) != 0) {
      if (why) *why = testfiles::read_bytes(Path("peer.err"));
      return false;
    }
    std::map<std::pair<int32_t, int16_t>, testfiles::PeerLine> peer;
    for (const testfiles::PeerLine &l : testfiles::read_peer_lines(testfiles::read_bytes(Path("peer.out"))))
      peer[{l.row, l.col}] = l;
    sheettest::Sheet sheet = ReadSheet(path, format);
    if (sheet.result != 1) {
      out->differences.push_back("the import failed with " + std::to_string(sheet.error));
      return true;
    }
    for (const Got &g : sheet.cells) {
      const std::string at = std::to_string(g.row) + "," + std::to_string(g.col) + ": ";
      const auto it = peer.find({g.row, g.col});
      if (g.type == CELL_EMPTY || (g.type == CELL_TEXT && g.text.empty())) {
        if (it != peer.end()) out->differences.push_back(at + "xlrd only, " + it->second.value);
        continue;
      }
      if (it == peer.end()) {
        out->differences.push_back(at + "ours only, " + g.text);
        continue;
      }
      if (Matches(g, it->second.kind, it->second.value))
        ++out->same;
      else
        out->differences.push_back(at + "ours " + g.text + ", xlrd " + it->second.kind + " " + it->second.value);
      peer.erase(it);
    }
    for (const auto &[at, l] : peer)  // outside our extent
      out->differences.push_back(std::to_string(at.first) + "," + std::to_string(at.second) + ": xlrd only, " +
                                 l.value);
    return true;
  }

  // The file is guessed as the format and imports with xlrd's cells.
  void ExpectXlrdCells(const std::string &path, const char *format) {
    char guessed[32] = {};
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TSYSGUESSFILEFORMAT(path.c_str(), guessed, sizeof guessed), 1) << path;
    EXPECT_STREQ(guessed, format) << path;
    Comparison c;
    std::string why;
    ASSERT_TRUE(Compare(path, format, &c, &why)) << path << ": xlrd fails: " << why;
    EXPECT_GT(c.same, 0) << path;
    EXPECT_EQ(c.differences, std::vector<std::string>{}) << path;
  }

  // The "Book" stream of a compound file as a plain file, taken out by
  // python3-olefile.
  bool PlainBook(const std::string &from, const std::string &to) {
    return Shell("/usr/bin/python3 -c \"import olefile, sys; sys.stdout.buffer.write(olefile.OleFileIO('" + from +
                 "').openstream('Book').read())\" >'" + to + "'");
  }

  // A sheet of numbers, texts, truth values, dates and formulas, and 3000
  // rows more, as CSV for the peers to read and write as Excel 95.
  void WriteCsv() const {
    std::string csv = "name,count,ratio,flag,note,when,calc\r\n"
                      "alpha,1,0.5,TRUE,\"with, comma\",2014-02-19,=B2*2\r\n"
                      "beta,-32768,-1234.5678,FALSE,\"say \"\"hi\"\"\",1999-12-31,=\"ab\"&\"cd\"\r\n"
                      "gamma,32767,6.02E+23,,\"two\nlines\",,=B3+0.25\r\n"
                      "," "40000,1E-10,65535," + std::string(250, 'x') + ",,\r\n"
                      "delta,4294967296,1E+300,-1,0.1,,\r\n";
    for (int i = 0; i < 3000; ++i) {
      char row[96];
      std::snprintf(row, sizeof row, "row%d,%d,%.17g,%d,t%d,,\r\n", i, i, i * 0.25 - 3.5, i % 7, i);
      csv += row;
    }
    testfiles::write_bytes(Path("in.csv"), csv);
  }
};

// Each peer's Excel 95 file is XLS5 and its Book stream XLS5NonOle; both
// import with the cells xlrd reads.
TEST_F(Xls5Interop, PeerWorkbooksImportWithTheCellsXlrdReads) {
  WriteCsv();
  std::vector<std::string> books;
  if (Have("ssconvert")) {
    ASSERT_TRUE(Shell("ssconvert -T Gnumeric_Excel:excel_biff7 in.csv gnumeric.xls"));
    books.push_back("gnumeric.xls");
  } else {
    std::printf("ssconvert (gnumeric) is not installed: its workbook skipped\n");
  }
  if (Have("soffice")) {
    const std::string profile = Path("lo/user");
    ASSERT_TRUE(Shell("mkdir -p '" + profile + "' && cp " XLS5_TEST_DATA "/libreoffice_excel95_export.xcu '" + profile +
                      "/registrymodifications.xcu'"));
    ASSERT_TRUE(Shell("soffice -env:UserInstallation=file://" + Path("lo") +
                      " --headless --norestore --nolockcheck --convert-to 'xls:MS Excel 95' --outdir lo_out in.csv"));
    books.push_back("lo_out/in.xls");
  } else {
    std::printf("soffice (LibreOffice) is not installed: its workbook skipped\n");
  }
  if (Quiet("node " EXCEL_INTEROP_DIR "/sheetjs_biff5.js --check")) {
    ASSERT_TRUE(Shell("node " EXCEL_INTEROP_DIR "/sheetjs_biff5.js in.csv sheetjs.xls"));
    books.push_back("sheetjs.xls");
  } else {
    std::printf("node with SheetJS (npm xlsx) is not installed: its workbook skipped\n");
  }
  if (books.empty()) GTEST_SKIP() << "no peer writes Excel 95 here";
  const bool olefile = HavePython("olefile");
  for (const std::string &book : books) {
    ExpectXlrdCells(Path(book), "XLS5");
    if (olefile && PlainBook(Path(book), Path(book + ".book"))) ExpectXlrdCells(Path(book + ".book"), "XLS5NonOle");
  }
  if (!olefile) std::printf("python3-olefile is not installed: the plain Book streams skipped\n");
}

// An Excel 97 workbook keeps its records in a stream named "Workbook":
// opened as XLS5 it is refused (10), and no Excel 5.0 format takes it.
TEST_F(Xls5Interop, Excel97WorkbookIsNoXls5) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  testfiles::write_bytes(Path("in.csv"), "a,1\r\nb,2\r\n");
  ASSERT_TRUE(Shell("ssconvert -T Gnumeric_Excel:excel_biff8 in.csv biff8.xls"));
  sheettest::Sheet s = ReadSheet(Path("biff8.xls"), "XLS5");
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.error, TX26_ERR_FILE_OPEN);
  char guessed[32] = {};
  TSYSCLEARERRORCODE();
  TSYSGUESSFILEFORMAT(Path("biff8.xls").c_str(), guessed, sizeof guessed);
  EXPECT_NE(std::string(guessed).rfind("XLS5", 0), 0u) << guessed;
}

// The samples of other projects: every cell xlrd reads from a workbook,
// texts as the bytes of the file. xlrd cannot read the encrypted ones
// (we refuse them, 16), a Book whose first sheet is a chart's data
// (BOF version 0x0580) and one whose phonetic records it misreads.
TEST_F(Xls5Interop, CorpusSamplesImportWithTheCellsXlrdReads) {
  const std::string corpus = testfiles::corpus_dir("excel-biff5");
  if (!testfiles::is_dir(corpus)) GTEST_SKIP() << "no sample corpus at " << corpus << " (set TX26_CORPUS)";
  const std::map<std::string, const char *> unread = {
      {"edr_Test_git_issue_242_xor_pwd_password.xls", "encrypted"},
      {"poi_60284.xls", "encrypted"},
      {"sheetjs_biff5_password_2002_40_xor.xls", "encrypted"},
      {"poi_64130.xls", "BIFF version"},
      {"sheetjs_biff5_phonetic_text.xls", "unpack"},
      {"edr_Test_git_issue_368_header.xls", "unpack"},  // no workbook: not XLS5
  };
  int compared = 0;
  for (const std::string &path : testfiles::files_in(corpus)) {
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".xls") != 0) continue;
    const std::string name = path.substr(path.rfind('/') + 1);
    Comparison c;
    std::string why;
    const bool read = Compare(path, "XLS5", &c, &why);
    if (const auto it = unread.find(name); it != unread.end()) {
      EXPECT_FALSE(read) << name << ": xlrd reads it now";
      EXPECT_NE(why.find(it->second), std::string::npos) << name << ": " << why;
      continue;
    }
    ASSERT_TRUE(read) << name << ": xlrd fails: " << why;
    EXPECT_EQ(c.differences, std::vector<std::string>{}) << name;
    ++compared;
  }
  EXPECT_EQ(compared, 46);
}

}  // namespace
