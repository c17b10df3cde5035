// Real Excel 5.0 workbooks of other projects (the sample corpus, given by
// the environment variable TX26_CORPUS; by default ../shared/corpus beside
// the source tree): every file is recognised and imports, or fails with a
// reason, and holds the values the sample notes give. (Every cell against
// xlrd's reading: tests/interop/excel.)
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "xls5_test_util.h"

namespace {

using namespace xls5test;

constexpr const char *kFolder = "excel-biff5";

class Xls5Corpus : public Xls5Test {
 protected:
  void SetUp() override {
    Xls5Test::SetUp();
    corpus_ = testfiles::corpus_dir();
    if (!testfiles::is_dir(corpus_ + "/" + kFolder))
      GTEST_SKIP() << "no sample corpus at " << corpus_ << " (set TX26_CORPUS)";
  }
  std::string File(const std::string &name) const { return corpus_ + "/" + kFolder + "/" + name; }
  // The file opened with its format guessed (every file's guess is
  // checked below).
  FILECTX *Open(const std::string &name, uint32_t flags = 0) {
    FILECTX *ctx = ToolkitTest::Open(File(name), "", flags);
    EXPECT_NE(ctx, nullptr) << name << ": error " << Error();
    return ctx;
  }
  static double Number(const Got &g) { return sheettest::NumberOf(g); }
  static std::string Date(FILECTX *ctx, int32_t row, int16_t col) { return sheettest::DateAt(ctx, row, col); }
  std::string corpus_;
};

// Every workbook is XLS5 and imports; the three encrypted ones fail with
// 16; the raw worksheet stream is no workbook of either format.
TEST_F(Xls5Corpus, EveryFileImportsOrFailsWithItsReason) {
  const std::set<std::string> encrypted = {"edr_Test_git_issue_242_xor_pwd_password.xls", "poi_60284.xls",
                                           "sheetjs_biff5_password_2002_40_xor.xls"};
  const std::string raw = "edr_Test_git_issue_368_header.xls";
  int files = 0;
  for (const std::string &path : testfiles::files_in(corpus_ + "/" + kFolder)) {
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".xls") != 0) continue;
    ++files;
    const std::string name = path.substr(path.rfind('/') + 1);
    char format[32] = {};
    TSYSCLEARERRORCODE();
    const int16_t guessed = TSYSGUESSFILEFORMAT(path.c_str(), format, sizeof format);
    if (name == raw) {
      EXPECT_EQ(guessed, 0) << name << " as " << format;
      continue;
    }
    EXPECT_EQ(guessed, 1) << name;
    EXPECT_STREQ(format, "XLS5") << name;
    sheettest::Sheet s = ReadSheet(path, "XLS5");
    if (encrypted.count(name)) {
      EXPECT_EQ(s.result, 0) << name;
      EXPECT_EQ(s.error, TX26_ERR_PASSWORD) << name;
    } else {
      EXPECT_EQ(s.result, 1) << name << ": " << s.error;
      EXPECT_TRUE(s.error == 0 || s.error == TX26_ERR_FILTER) << name << ": " << s.error;
    }
  }
  EXPECT_EQ(files, 52);
}

// The sheet of the Excel 2.x to 4.0 samples, saved by Excel 5.0 in the
// 1904 date system.
TEST_F(Xls5Corpus, As3xlsSheet) {
  FILECTX *ctx = Open("edr_as3xls_BIFF5.xls");
  if (!ctx) return;
  const double row0[] = {1, 0, 10.22, 14.754317602356753, 21.04107572533686};
  for (int16_t c : {0, 2, 3, 4}) EXPECT_EQ(Number(CellAt(ctx, 0, c)), row0[c]) << c;
  EXPECT_EQ(CellAt(ctx, 0, 1).text, "Hi");
  EXPECT_EQ(CellAt(ctx, 1, 1).text, "How");
  EXPECT_EQ(Date(ctx, 1, 2), "2007-02-22");
  EXPECT_EQ(Date(ctx, 2, 2), "2002-01-19");
  EXPECT_EQ(CellAt(ctx, 3, 2).text, "Saturday");
  EXPECT_EQ(CellAt(ctx, 6, 2).text, "Goog");
  const struct {
    int32_t row;
    double value;
  } column2[] = {{4, 0.33}, {5, 19}, {7, 12.19}, {8, 99}, {9, 1385729.234}};
  for (const auto &w : column2) EXPECT_EQ(Number(CellAt(ctx, w.row, 2)), w.value) << w.row;
  EXPECT_NE(CellAt(ctx, 0, 3).flags & CELLF_FORMULA, 0u);
  TFILECLOSE(ctx);
}

// SheetJS's example grid, saved by Excel and by Quattro Pro: truth values,
// a date, texts.
TEST_F(Xls5Corpus, WriteSamplesOfTwoWriters) {
  for (const char *name : {"sheetjs_biff5_write.xls", "sheetjs_write_57.xls"}) {
    FILECTX *ctx = Open(name);
    if (!ctx) continue;
    EXPECT_EQ(Number(CellAt(ctx, 0, 0)), 1) << name;
    EXPECT_EQ(Number(CellAt(ctx, 0, 2)), 3) << name;
    EXPECT_EQ(Number(CellAt(ctx, 1, 0)), 1) << name;
    EXPECT_EQ(Number(CellAt(ctx, 1, 1)), 0) << name;
    EXPECT_EQ(CellAt(ctx, 1, 3).text, "sheetjs") << name;
    EXPECT_EQ(CellAt(ctx, 2, 0).text, "foo") << name;
    EXPECT_EQ(Date(ctx, 2, 2), "2014-02-19") << name;
    EXPECT_EQ(CellAt(ctx, 3, 2).text, "qux") << name;
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    EXPECT_EQ(rows, 4) << name;
    EXPECT_EQ(cols, 4) << name;
    TFILECLOSE(ctx);
  }
}

// Line breaks in a text and in a formula's cached text, from Excel 5.0,
// Lotus 1-2-3 and a later Excel.
TEST_F(Xls5Corpus, LineBreakSamples) {
  for (const char *name : {"sheetjs_CRLFX5_5.XLS", "sheetjs_CRLFR9_5.XLS", "sheetjs_crlf5.xls"}) {
    FILECTX *ctx = Open(name);
    if (!ctx) continue;
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "Normal") << name;
    EXPECT_NE(CellAt(ctx, 0, 1).text.find("abc"), std::string::npos) << name;  // LF, or Lotus's CR LF
    Got formula = CellAt(ctx, 1, 1);
    EXPECT_EQ(formula.type, CELL_TEXT) << name;
    EXPECT_NE(formula.text.find("abc"), std::string::npos) << name;
    EXPECT_NE(formula.flags & CELLF_FORMULA, 0u) << name;
    TFILECLOSE(ctx);
  }
}

// The same day numbers in a 1900 and a 1904 workbook, each beside the
// text of its date (the toolkit's calendar has no 29 February 1900, so
// the 1900 dates before March come one day early).
TEST_F(Xls5Corpus, BothDateSystems) {
  for (const char *name : {"sheetjs_1904_1900_biff5.xls", "sheetjs_1904_1904_biff5.xls"}) {
    FILECTX *ctx = Open(name);
    if (!ctx) continue;
    for (int32_t r = 0; r < 5; ++r) {
      if (Number(CellAt(ctx, r, 0)) < 61 && std::string(name).find("1900_") != std::string::npos) continue;
      EXPECT_EQ(Date(ctx, r, 1), CellAt(ctx, r, 2).text) << name << " " << r;
    }
    TFILECLOSE(ctx);
  }
}

// The print header and footer of Excel 95 (Windows-1252 bytes), on a
// sheet without cells.
TEST_F(Xls5Corpus, HeaderAndFooter) {
  FILECTX *ctx = Open("edr_Test_git_issue_224_simple_95.xls");
  if (!ctx) return;
  char text[300] = {};
  TFILEGETPRINTHEADER(ctx, text, sizeof text);
  EXPECT_STREQ(text, "&LLeft \xE5\xE4\xF6 &T&CCenter \xE5\xE4\xF6 &D&RRight  \xE5\xE4\xF6 &P");
  TFILEGETPRINTFOOTER(ctx, text, sizeof text);
  EXPECT_STREQ(text, "&LLeft \xE5\xE4\xF6 &P&CFooter \xE5\xE4\xF6 &P&RRight \xE5\xE4\xF6 &D");
  TFILECLOSE(ctx);
}

// A workbook without a CODEPAGE record: 5 rows of 11 columns.
TEST_F(Xls5Corpus, NoCodePage) {
  FILECTX *ctx = Open("edr_Test_git_issue_231_NoCodePage.xls");
  if (!ctx) return;
  int32_t rows = 0;
  uint16_t cols = 0;
  TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(cols, 11);
  EXPECT_EQ(CellAt(ctx, 0, 1).text, "titolo");
  TFILECLOSE(ctx);
}

// Rich texts (RSTRING records) and formula texts whose STRING follows a
// shared formula's SHRFMLA.
TEST_F(Xls5Corpus, RichTextsAndSharedFormulaTexts) {
  if (FILECTX *ctx = Open("sheetjs_biff5_rich_text_stress.xls")) {
    EXPECT_EQ(CellAt(ctx, 1, 1).text, "this text is bold, sure enough");
    EXPECT_EQ(CellAt(ctx, 3, 1).text, "this text is underlined, sure enough");
    TFILECLOSE(ctx);
  }
  if (FILECTX *ctx = Open("sheetjs_biff5_number_format.xls")) {
    Got shared = CellAt(ctx, 1, 2);
    EXPECT_EQ(shared.text, "General");
    EXPECT_NE(shared.flags & CELLF_FORMULA, 0u);
    EXPECT_EQ(CellAt(ctx, 3, 3).text, "12345.68");
    TFILECLOSE(ctx);
  }
}

// A hidden row, and Excel 95's COLINFO for the columns up to 256, which
// sets no column (DEFCOLWIDTH's 8 stays).
TEST_F(Xls5Corpus, RowsAndWidths) {
  FILECTX *ctx = Open("sheetjs_biff5_comments_stress_test.xls", TXF_ROWATTR);
  if (!ctx) return;
  int16_t value = -1;
  TFILEROWGETATTRIBUTES(ctx, 2, &value);
  EXPECT_EQ(value, 0);
  TFILEROWGETATTRIBUTES(ctx, 1, &value);
  EXPECT_NE(value, 0);
  int16_t type = 0, width = 0, decimals = 0;
  uint32_t flags = 0;
  ASSERT_EQ(TFILECOLGETATTRIBUTES(ctx, 2, &type, &width, &decimals, &flags, nullptr, 0), 1);
  EXPECT_EQ(width, 8);
  TFILECLOSE(ctx);
}

// Texts and numbers Apache POI finds, in a workbook with an embedded
// object; a compound file whose Book holds only a chart and its data
// imports with no cells.
TEST_F(Xls5Corpus, PoiSamples) {
  sheettest::Sheet s = ReadSheet(File("poi_testEXCEL_5.xls"), "XLS5");
  ASSERT_EQ(s.result, 1);
  std::string all;
  for (const Got &g : s.cells) {
    all += g.text;
    if (g.type == CELL_SHORT || g.type == CELL_DOUBLE) {
      char number[64];
      std::snprintf(number, sizeof number, " %.15g", Number(g));
      all += number;
    }
    all += '\n';
  }
  for (const char *t : {"Sample Excel", "15", "169", "13"}) EXPECT_NE(all.find(t), std::string::npos) << t;
  sheettest::Sheet chart = ReadSheet(File("poi_64130.xls"), "XLS5");
  EXPECT_EQ(chart.result, 1);
  EXPECT_EQ(chart.rows, 0);
}

// The worksheet stream without a compound file or globals, which mixes
// records of Excel 2.x: it imports when named XLS5NonOle, with the cells
// of Excel 3.x to 5.0 records only (its XF records are Excel 4.0's, so
// its cells name no XF of ours).
TEST_F(Xls5Corpus, RawWorksheetStream) {
  sheettest::Sheet s = ReadSheet(File("edr_Test_git_issue_368_header.xls"), "XLS5NonOle");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.error, TX26_ERR_FILTER);
  EXPECT_EQ(s.rows, 2);
  EXPECT_EQ(s.at(1, 0).text, "BIFF3-5");
  EXPECT_EQ(s.at(1, 1).dvalue, 8765.4321);
  EXPECT_EQ(Number(s.at(1, 2)), 4321);
  EXPECT_EQ(s.at(0, 0).type, CELL_EMPTY);
  EXPECT_EQ(ReadSheet(File("edr_Test_git_issue_368_header.xls"), "XLS5").error, TX26_ERR_FILE_OPEN);
}

}  // namespace
