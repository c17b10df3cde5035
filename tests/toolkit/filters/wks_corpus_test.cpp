// Real worksheets of other projects (the sample corpus, given by the
// environment variable TX26_CORPUS; by default ../shared/corpus beside the
// source tree): every Lotus release 1 and 2, Symphony and Quattro file
// imports, with the values the sample notes give and the cells a peer
// reader (Gnumeric) dumped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/system/registry.h"
#include "wks_test_util.h"

namespace {

using namespace wkstest;

// The format of a file by its first record, as the five formats know it;
// "" for none of them (the first format of a shared version word).
std::string LotusFormatOf(const std::string &path) {
  std::string head = ReadFile(path).substr(0, 6);
  if (head.size() < 6 || head.compare(0, 4, std::string("\0\0\2\0", 4)) != 0) return "";
  switch (Get16(reinterpret_cast<const uint8_t *>(head.data()) + 4)) {
    case 0x0404:
      return "WKS";
    case 0x0A0B:
      return "WKQ";
    case 0x0406:
      return "WK1";
    case 0x0405:
      return "WRK";
    default:
      return "";
  }
}

class WksCorpus : public LotusTest {
 protected:
  void SetUp() override {
    LotusTest::SetUp();
    corpus_ = testfiles::corpus_dir();
    if (!testfiles::is_dir(corpus_)) GTEST_SKIP() << "no sample corpus at " << corpus_ << " (set TX26_CORPUS)";
  }
  FILECTX *Open(const std::string &path, const char *format = "") {
    FILECTX *ctx = nullptr;
    TSYSCLEARERRORCODE();
    EXPECT_EQ(TFILEOPENREAD(&ctx, path.c_str(), format, 0), 1) << path << ": error " << Error();
    return ctx;
  }
  std::string corpus_;
};

// Every file of the Lotus, Quattro and Works folders is either one of the
// five formats, and then it imports, or none of them for every format.
TEST_F(WksCorpus, EveryFileImportsOrIsRefusedByDetection) {
  const char *formats[] = {"WKS", "WKQ", "WK1", "WR1", "WRK"};
  int imported = 0;
  for (const char *folder : {"lotus-wks", "lotus-wk1", "quattro", "msworks-wks", "lotus-wk3", "lotus-123"}) {
    for (const std::string &path : testfiles::files_in(corpus_ + "/" + folder)) {
      std::string format = LotusFormatOf(path);
      for (const char *f : formats) {
        int16_t filter = -1, index = -1;
        ASSERT_EQ(FormatLookup(f, &filter, &index), 1);
        bool want = format == f || (format == "WK1" && std::string(f) == "WR1");
        EXPECT_EQ(WKS_ISFILETHISFORMAT(path.c_str(), index), want ? 1 : 0) << path << " as " << f;
      }
      if (format.empty()) continue;
      FILECTX *ctx = Open(path, format.c_str());
      if (!ctx) continue;
      ++imported;
      int32_t rows = 0;
      TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
      EXPECT_GT(rows, 0) << path;
      TFILECLOSE(ctx);
    }
  }
  EXPECT_EQ(imported, 11);  // 3 WKS, 7 WK1 and one Works file with a WKS first record
}

// The example grid that Quattro saved as release 1A and 2 files: booleans
// are formulas giving 1 and 0, the date is day 41689.
TEST_F(WksCorpus, SheetJsWriteGrid) {
  for (const char *name : {"lotus-wks/sheetjs_write_L1.wks", "lotus-wk1/sheetjs_write_L2.wk1"}) {
    FILECTX *ctx = Open(corpus_ + "/" + name);
    if (!ctx) continue;
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 4);
    struct Want {
      int32_t row;
      int16_t col;
      double value;
      const char *text;
    } want[] = {{0, 0, 1, nullptr},     {0, 1, 2, nullptr},     {0, 2, 3, nullptr},     {1, 0, 1, nullptr},
                {1, 1, 0, nullptr},     {1, 3, 0, "sheetjs"},   {2, 0, 0, "foo"},       {2, 1, 0, "bar"},
                {2, 2, 41689 + 2415018.0, nullptr}, {2, 3, 0.3, nullptr}, {3, 0, 0, "baz"}, {3, 2, 0, "qux"}};
    for (const Want &w : want) {
      Got g = CellAt(ctx, w.row, w.col);
      if (w.text) {
        EXPECT_EQ(g.text, w.text) << name << " " << w.row << "," << w.col;
      } else {
        double v = g.type == CELL_SHORT ? g.ivalue : g.dvalue;
        EXPECT_NEAR(v, w.value, 1e-12) << name << " " << w.row << "," << w.col;
      }
    }
    EXPECT_EQ(CellAt(ctx, 1, 2).type, CELL_EMPTY);
    EXPECT_EQ(CellAt(ctx, 3, 1).type, CELL_EMPTY);
    int16_t day, month, year;
    TFILESETCURSOR(ctx, 2, 2, 0);
    TFILECELLGETDATE(ctx, &day, &month, &year);
    EXPECT_EQ(year * 10000 + month * 100 + day, 20140219) << name;
    EXPECT_NE(CellAt(ctx, 1, 0).flags & CELLF_FORMULA, 0u);
    TFILECLOSE(ctx);
  }
}

// The line-break samples: a label, and a formula whose value is a text in
// the string record after it. The text is the cached one, as stored.
TEST_F(WksCorpus, LineBreakSamples) {
  struct Case {
    const char *name;
    const char *formula_text;
    bool has_test_row;
  } cases[] = {
      {"lotus-wks/sheetjs_crlfq9.wks", "abc\r\ndef", true},
      {"lotus-wk1/sheetjs_crlfq9.wk1", "abc\r\ndef", true},
      {"lotus-wk1/sheetjs_CRLFR9.WK1", "abcdef", false},      // the cached value has no line break
      {"msworks-wks/sheetjs_crlfw4_2.wks", nullptr, false},  // Works: the formula is a record of its own
  };
  for (const Case &c : cases) {
    FILECTX *ctx = Open(corpus_ + "/" + c.name);
    if (!ctx) continue;
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "Normal") << c.name;
    EXPECT_EQ(CellAt(ctx, 1, 0).text, "Formula") << c.name;
    if (c.formula_text) {
      EXPECT_EQ(CellAt(ctx, 0, 1).text, "abcdef") << c.name;
      Got f = CellAt(ctx, 1, 1);
      EXPECT_EQ(f.type, CELL_TEXT) << c.name;
      EXPECT_EQ(f.text, c.formula_text) << c.name;
    } else if (std::string(c.name).find("msworks") != std::string::npos) {
      EXPECT_EQ(CellAt(ctx, 0, 1).text, "abc\r\ndef");
      EXPECT_EQ(CellAt(ctx, 1, 1).type, CELL_EMPTY);
    } else {
      EXPECT_EQ(CellAt(ctx, 1, 1).text, c.formula_text) << c.name;
    }
    if (c.has_test_row) {
      EXPECT_EQ(CellAt(ctx, 2, 0).text, "Test") << c.name;
    }
    TFILECLOSE(ctx);
  }
}

// Every cell agrees with Gnumeric's dump (full-precision numbers, dates as
// yyyy/mm/dd), except number cells holding an infinity: Gnumeric shows
// them as #NUM!, we keep the value the file stores.
TEST_F(WksCorpus, CellsAgreeWithGnumeric) {
  const char *files[] = {"lotus-wks/opf_testLotus123.wks", "lotus-wk1/opf_KSBASE.WK1", "lotus-wk1/opf_PEYNEVAL.WK1",
                         "lotus-wk1/opf_PF.WK1", "lotus-wk1/opf_PFVALUES.WK1"};
  for (const char *name : files) {
    std::string path = corpus_ + "/" + name;
    std::string slash = std::string(name).substr(std::string(name).find('/') + 1);
    std::string ref = path.substr(0, path.rfind('/')) + "/reference/" + slash + ".gnumeric-1.12.55.sheet0.csv";
    std::string csv = ReadFile(ref);
    if (csv.empty()) {
      ADD_FAILURE() << "no reference " << ref;
      continue;
    }
    FILECTX *ctx = Open(path);
    if (!ctx) continue;
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    // Ours, and where the first used row and column are (Gnumeric's dump
    // starts there).
    std::map<std::pair<int32_t, int16_t>, Got> ours;
    int32_t top = rows;
    int16_t left = int16_t(cols);
    for (int32_t r = 0; r < rows; ++r) {
      for (int16_t c = 0; c < cols; ++c) {
        Got g = CellAt(ctx, r, c);
        if (g.type == CELL_EMPTY || (g.type == CELL_TEXT && g.text.empty())) continue;
        ours[{r, c}] = g;
        top = std::min(top, r);
        left = std::min(left, c);
      }
    }
    int compared = 0, infinities = 0;
    auto grid = read_csv(csv);
    for (size_t r = 0; r < grid.size(); ++r) {
      for (size_t c = 0; c < grid[r].size(); ++c) {
        const std::string &want = grid[r][c];
        auto at = std::make_pair(int32_t(r) + top, int16_t(int(c) + left));
        auto it = ours.find(at);
        if (want.empty()) {
          EXPECT_TRUE(it == ours.end()) << name << " " << at.first << "," << at.second << ": ours, not Gnumeric's";
          continue;
        }
        ++compared;
        if (it == ours.end()) {
          ADD_FAILURE() << name << " " << at.first << "," << at.second << ": missing, Gnumeric has " << want;
          continue;
        }
        const Got g = it->second;
        ours.erase(it);
        if (g.type == CELL_TEXT) {
          EXPECT_EQ(g.text, want) << name << " " << at.first << "," << at.second;
        } else if (want == "#NUM!") {
          EXPECT_TRUE(std::isinf(g.dvalue)) << name << " " << at.first << "," << at.second;
          ++infinities;
        } else if (want.size() == 10 && want[4] == '/' && want[7] == '/') {
          int16_t day, month, year;
          TFILESETCURSOR(ctx, at.first, at.second, 0);
          TFILECELLGETDATE(ctx, &day, &month, &year);
          char text[32];
          std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
          EXPECT_EQ(text, want) << name << " " << at.first << "," << at.second;
        } else {
          double v = g.type == CELL_SHORT ? g.ivalue : g.dvalue;
          double w = std::strtod(want.c_str(), nullptr);
          EXPECT_NEAR(v, w, std::fabs(w) * 1e-15) << name << " " << at.first << "," << at.second;
        }
      }
    }
    EXPECT_TRUE(ours.empty()) << name << ": " << ours.size() << " cells Gnumeric does not show";
    EXPECT_GT(compared, 30) << name;
    EXPECT_EQ(infinities, std::string(name).find("KSBASE") != std::string::npos ? 6 : 0) << name;
    TFILECLOSE(ctx);
  }
}

}  // namespace
