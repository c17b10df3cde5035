// Real Excel 2.x, 3.x and 4.0 worksheets of other projects (the sample
// corpus, given by the environment variable TX26_CORPUS; by default
// ../shared/corpus beside the source tree): every file is recognised as
// the version of its folder and imports, with the values the sample notes
// give. (Every cell against xlrd's reading: tests/interop/excel.)
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/system/registry.h"
#include "xls_test_util.h"

namespace {

using namespace xlstest;

struct Folder {
  const char *name;
  const char *format;
};
constexpr Folder kFolders[] = {{"excel-biff2", "XLS2"}, {"excel-biff3", "XLS3"}, {"excel-biff4", "XLS4"}};

class XlsCorpus : public XlsTest {
 protected:
  void SetUp() override {
    XlsTest::SetUp();
    corpus_ = testfiles::corpus_dir();
    if (!testfiles::is_dir(corpus_)) GTEST_SKIP() << "no sample corpus at " << corpus_ << " (set TX26_CORPUS)";
  }
  // The file opened with the format guessed (which must be format).
  FILECTX *Open(const std::string &name, const char *format) {
    const std::string path = corpus_ + "/" + name;
    FILECTX *ctx = ToolkitTest::Open(path, "");
    EXPECT_NE(ctx, nullptr) << path << ": error " << Error();
    if (!ctx) return nullptr;
    char guessed[32] = {};
    TFILEGETINFO(ctx, nullptr, nullptr, guessed, nullptr);
    EXPECT_STREQ(guessed, format) << path;
    return ctx;
  }
  static double Number(const Got &g) { return g.type == CELL_SHORT ? g.ivalue : g.dvalue; }
  static std::string Date(FILECTX *ctx, int32_t row, int16_t col) { return sheettest::DateAt(ctx, row, col); }
  std::string corpus_;
};

// Every file of the three folders is its folder's format and no other,
// and imports; the files without XF records record 124 on the way.
TEST_F(XlsCorpus, EveryFileIsItsVersionAndImports) {
  int files = 0;
  for (const Folder &folder : kFolders) {
    for (const std::string &path : testfiles::files_in(corpus_ + "/" + folder.name)) {
      if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".xls") != 0) continue;
      ++files;
      for (const Folder &f : kFolders) {
        int16_t filter = -1, index = -1;
        ASSERT_EQ(FormatLookup(f.format, &filter, &index), 1);
        EXPECT_EQ(XLS_ISFILETHISFORMAT(path.c_str(), index), &f == &folder ? 1 : 0) << path << " as " << f.format;
      }
      sheettest::Sheet s = ReadSheet(path, folder.format);
      EXPECT_EQ(s.result, 1) << path;
      EXPECT_TRUE(s.error == 0 || s.error == TX26_ERR_FILTER) << path << ": " << s.error;
      EXPECT_GT(s.rows, 0) << path;
    }
  }
  EXPECT_EQ(files, 16);
}

// The same sheet saved as Excel 2.x, 3.x and 4.0 (1904 date system).
TEST_F(XlsCorpus, As3xlsSheetInEveryVersion) {
  for (const char *version : {"2", "3", "4"}) {
    const std::string name = std::string("excel-biff") + version + "/edr_as3xls_BIFF" + version + ".xls";
    FILECTX *ctx = Open(name, (std::string("XLS") + version).c_str());
    if (!ctx) continue;
    const double row0[] = {1, 0, 10.22, 14.754317602356753, 21.04107572533686};
    for (int16_t c = 0; c < 5; ++c)
      if (c != 1) {
        EXPECT_EQ(Number(CellAt(ctx, 0, c)), row0[c]) << name << " 0," << c;
      }
    EXPECT_EQ(CellAt(ctx, 0, 1).text, "Hi") << name;
    EXPECT_EQ(Number(CellAt(ctx, 1, 0)), 2) << name;
    EXPECT_EQ(CellAt(ctx, 1, 1).text, "How") << name;
    EXPECT_EQ(Date(ctx, 1, 2), "2007-02-22") << name;
    EXPECT_EQ(Number(CellAt(ctx, 2, 0)), 3) << name;
    EXPECT_EQ(CellAt(ctx, 2, 1).text, "are") << name;
    EXPECT_EQ(Date(ctx, 2, 2), "2002-01-19") << name;
    EXPECT_EQ(CellAt(ctx, 3, 2).text, "Saturday") << name;
    EXPECT_EQ(CellAt(ctx, 6, 2).text, "Goog") << name;
    const struct {
      int32_t row;
      double value;
    } column2[] = {{4, 0.33}, {5, 19}, {7, 12.19}, {8, 99}, {9, 1385729.234}};
    for (const auto &w : column2) EXPECT_EQ(Number(CellAt(ctx, w.row, 2)), w.value) << name << " " << w.row;
    EXPECT_NE(CellAt(ctx, 0, 3).flags & CELLF_FORMULA, 0u) << name;
    TFILECLOSE(ctx);
  }
}

// Excel 2.0's own file: no XF records, the format in each cell's
// attribute bytes ("<i>" 0.00 for row i).
TEST_F(XlsCorpus, Excel2FormatsInTheAttributeBytes) {
  FILECTX *ctx = Open("excel-biff2/edr_Test_git_issue_368_formats.xls", "XLS2");
  if (!ctx) return;
  EXPECT_EQ(Error(), TX26_ERR_FILTER);
  for (int32_t r = 0; r < 42; ++r) {
    Got g = CellAt(ctx, r, 0);
    EXPECT_EQ(Number(g), r % 10) << r;
    EXPECT_EQ(g.flags, CELLF_FIXED) << r;
    EXPECT_EQ(g.decimals, 2) << r;
  }
  TFILECLOSE(ctx);
}

// Hand-made Excel 2.x files of ExcelDataReader: cells whose XF is given by
// the record before them (IXFE, which the import does not read: their
// values come, their formats do not), BIFF3 labels with XF indices beyond
// the 2.x range.
TEST_F(XlsCorpus, HandMadeExcel2Files) {
  if (FILECTX *ctx = Open("excel-biff2/edr_Test_git_issue_368_ixfe.xls", "XLS2")) {
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "BIFF2");
    EXPECT_EQ(Number(CellAt(ctx, 0, 1)), 1234.5678);
    EXPECT_EQ(Number(CellAt(ctx, 0, 2)), 1234);
    EXPECT_EQ(CellAt(ctx, 1, 0).text, "BIFF2!");
    EXPECT_EQ(Number(CellAt(ctx, 1, 1)), 8765.4321);
    EXPECT_EQ(Number(CellAt(ctx, 1, 2)), 4321);
    TFILECLOSE(ctx);
  }
  if (FILECTX *ctx = Open("excel-biff2/edr_Test_git_issue_368_label_xf.xls", "XLS2")) {
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "BIFF3-5 record in BIFF2 worksheet with XF 60");
    EXPECT_EQ(CellAt(ctx, 1, 0).text, "Same with XF 70 (ignored by Excel)");
    EXPECT_EQ(CellAt(ctx, 2, 0).text, "Same with XF 70 via IXFE");
    TFILECLOSE(ctx);
  }
  if (FILECTX *ctx = Open("excel-biff2/edr_Test_git_issue_375_ixfe_rowmap.xls", "XLS2")) {
    int32_t rows = 0;
    TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
    EXPECT_EQ(rows, 100);
    for (int32_t r = 0; r < 100; ++r) EXPECT_NEAR(Number(CellAt(ctx, r, 0)), 1234 + r + r / 10.0, 1e-9) << r;
    TFILECLOSE(ctx);
  }
}

// Error values as formula results and as constants: both are error cells.
TEST_F(XlsCorpus, Excel3ErrorValues) {
  FILECTX *ctx = Open("excel-biff3/edr_Test_git_issue_466_biff3.xls", "XLS3");
  if (!ctx) return;
  const int16_t codes[] = {0x07, 0x2A, 0x0F, 0x1D, 0x17};  // #DIV/0! #N/A #VALUE! #NAME? #REF!
  for (int16_t c = 0; c < 5; ++c) {
    Got formula = CellAt(ctx, 0, c);
    EXPECT_EQ(formula.flags & (CELLF_FORMULA | CELLF_ERROR), CELLF_FORMULA | CELLF_ERROR) << c;
    Got constant = CellAt(ctx, 1, c);
    EXPECT_EQ(constant.type, CELL_SHORT) << c;
    EXPECT_EQ(constant.ivalue, codes[c]) << c;
    EXPECT_NE(constant.flags & CELLF_ERROR, 0u) << c;
  }
  TFILECLOSE(ctx);
}

// The texts and numbers Apache POI's extractor finds in its two samples
// (8-bit texts: the curly quotes are Windows-1252 bytes).
TEST_F(XlsCorpus, PoiSamples) {
  struct Case {
    const char *name, *format;
    std::vector<std::string> texts;
  } cases[] = {
      {"excel-biff3/poi_testEXCEL_3.xls",
       "XLS3",
       {"Season beginning August", "USDA", "347", "228", "1981/82", "Table C-13--Lemons"}},
      {"excel-biff4/poi_testEXCEL_4.xls",
       "XLS4",
       {"Size", "Returns", "11", "784", "151", "0.398", "624", "Table 10 -- Examination Coverage:",
        "Recommended and Average Recommended Additional Tax After", "Individual income tax returns, total",
        "$100,000 or more", "S corporation returns, Form 1120S [10,15]",
        "individual income tax return \x93short forms.\x94"}},
  };
  for (const Case &c : cases) {
    sheettest::Sheet s = ReadSheet(corpus_ + "/" + c.name, c.format);
    ASSERT_EQ(s.result, 1) << c.name;
    std::string all;
    for (const Got &g : s.cells) {
      all += g.text;
      if (g.type == CELL_SHORT || g.type == CELL_DOUBLE) {
        char number[64];
        std::snprintf(number, sizeof number, " %.15g", g.type == CELL_SHORT ? g.ivalue : g.dvalue);
        all += number;
      }
      all += '\n';
    }
    for (const std::string &t : c.texts) EXPECT_NE(all.find(t), std::string::npos) << c.name << ": " << t;
  }
}

// Texts with line breaks, and a formula whose cached text (in the STRING
// record) has CR LF; the samples hold no third row. Lotus 1-2-3 wrote the
// text cell with CR LF too.
TEST_F(XlsCorpus, SheetJsLineBreakSamples) {
  const struct {
    const char *name, *format, *text;
  } files[] = {{"excel-biff2/sheetjs_CRLFX5_2.XLS", "XLS2", "abc\ndef"},
               {"excel-biff3/sheetjs_CRLFX5_3.XLS", "XLS3", "abc\ndef"},
               {"excel-biff4/sheetjs_CRLFX5_4.XLS", "XLS4", "abc\ndef"},
               {"excel-biff4/sheetjs_CRLFR9_4.XLS", "XLS4", "abc\r\ndef"}};
  for (const auto &f : files) {
    FILECTX *ctx = Open(f.name, f.format);
    if (!ctx) continue;
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "Normal") << f.name;
    EXPECT_EQ(CellAt(ctx, 0, 1).text, f.text) << f.name;
    EXPECT_EQ(CellAt(ctx, 1, 0).text, "Formula") << f.name;
    Got formula = CellAt(ctx, 1, 1);
    EXPECT_EQ(formula.type, CELL_TEXT) << f.name;
    EXPECT_EQ(formula.text, "abc\r\ndef") << f.name;
    EXPECT_NE(formula.flags & CELLF_FORMULA, 0u) << f.name;
    int32_t rows = 0;
    TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
    EXPECT_EQ(rows, 2) << f.name;
    TFILECLOSE(ctx);
  }
}

TEST_F(XlsCorpus, Excel4WithoutFormats) {
  FILECTX *ctx = Open("excel-biff4/xlrd_biff4_no_format_no_window2.xls", "XLS4");
  if (!ctx) return;
  EXPECT_EQ(CellAt(ctx, 0, 0).type, CELL_TEXT);
  TFILECLOSE(ctx);
}

}  // namespace
