// Real release 3 and 4 worksheets of other projects (the sample corpus,
// given by the environment variable TX26_CORPUS; by default
// ../shared/corpus beside the source tree): every file that detection takes
// imports with the values the sample notes give and the cells the peer
// readers dumped (reference/ beside the samples); every other file is
// refused by detection and, read as WK3 all the same, fails cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/system/registry.h"
#include "wk3_test_util.h"

namespace {

using namespace wk3test;

constexpr double kBase = 2415018;

// "WK3" or "WK4" by the first record, "" for neither.
std::string VersionOf(const std::string &path) {
  const std::string head = ReadFile(path).substr(0, 6);
  if (head.size() < 6 || head.compare(0, 4, std::string("\0\0\x1A\0", 4)) != 0) return "";
  const uint16_t version = Get16(reinterpret_cast<const uint8_t *>(head.data()) + 4);
  return version == 0x1000 ? "WK3" : version == 0x1002 ? "WK4" : "";
}

class Wk3Corpus : public Wk3Test {
 protected:
  void SetUp() override {
    Wk3Test::SetUp();
    corpus_ = testfiles::corpus_dir();
    if (testfiles::files_in(corpus_ + "/lotus-wk3").empty())
      GTEST_SKIP() << "no sample corpus at " << corpus_ << " (set TX26_CORPUS)";
  }
  FILECTX *OpenSample(const std::string &name) {
    FILECTX *ctx = Open(corpus_ + "/" + name, "");
    EXPECT_NE(ctx, nullptr) << name << ": error " << Error();
    return ctx;
  }
  std::string corpus_;
};

TEST_F(Wk3Corpus, EveryFileImportsOrIsRefusedByDetection) {
  int16_t filter = -1, wk3 = -1, wk4 = -1;
  ASSERT_EQ(FormatLookup("WK3", &filter, &wk3), 1);
  ASSERT_EQ(FormatLookup("WK4", &filter, &wk4), 1);
  int imported = 0;
  for (const char *folder : {"lotus-wk3", "lotus-wk4", "lotus-123", "lotus-wk1"}) {
    for (const std::string &path : testfiles::files_in(corpus_ + "/" + folder)) {
      const std::string version = VersionOf(path);
      EXPECT_EQ(WK3_ISFILETHISFORMAT(path.c_str(), wk3), version == "WK3" ? 1 : 0) << path;
      EXPECT_EQ(WK3_ISFILETHISFORMAT(path.c_str(), wk4), version == "WK4" ? 1 : 0) << path;
      FILECTX *ctx = Open(path, "WK3");
      if (!version.empty()) {
        ASSERT_NE(ctx, nullptr) << path << ": error " << Error();
        int32_t rows = 0;
        TFILEGETACTIVESIZE(ctx, &rows, nullptr, nullptr);
        EXPECT_GT(rows, 0) << path;
        ++imported;
      } else if (!ctx) {  // read all the same: it fails with a reason
        EXPECT_TRUE(Error() == 14 || Error() == 16 || Error() == 123) << path << ": error " << Error();
      }
      if (ctx) TFILECLOSE(ctx);
    }
  }
  EXPECT_EQ(imported, 8);  // 4 WK3 and 4 WK4 files
}

// The example grid that Quattro saved for releases 3 and 4: the truth
// values are the formulas TRUE and FALSE, the date is day 41689 in the
// date form of the row's formats record.
TEST_F(Wk3Corpus, SheetJsWriteGrid) {
  for (const char *name : {"lotus-wk3/sheetjs_write_L3.wk3", "lotus-wk4/sheetjs_write_L45.wk4"}) {
    FILECTX *ctx = OpenSample(name);
    if (!ctx) continue;
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    EXPECT_EQ(rows, 4) << name;
    EXPECT_EQ(cols, 4) << name;
    struct Want {
      int32_t row;
      int16_t col;
      double value;
      const char *text;
    } want[] = {{0, 0, 1, nullptr},   {0, 1, 2, nullptr}, {0, 2, 3, nullptr},
                {1, 0, 1, "TRUE"},    {1, 1, 0, "FALSE"}, {1, 3, 0, "sheetjs"},
                {2, 0, 0, "foo"},     {2, 1, 0, "bar"},   {2, 2, 41689 + kBase, "02/19/2014"},
                {2, 3, 0.3, nullptr}, {3, 0, 0, "baz"},   {3, 2, 0, "qux"}};
    for (const Want &w : want) {
      Got g = CellAt(ctx, w.row, w.col);
      if (g.type != CELL_TEXT) {
        // 0.3 is stored as the extended real next above it: 0.30000000000000004
        // as a double, as Gnumeric reads it too.
        EXPECT_NEAR(Number(g), w.value, 1e-15) << name << " " << w.row << "," << w.col;
      }
      if (w.text) {
        EXPECT_EQ(g.text, w.text) << name << " " << w.row << "," << w.col;
      }
    }
    EXPECT_NE(CellAt(ctx, 1, 0).flags & CELLF_FORMULA, 0u);
    for (auto [r, c] : {std::pair{0, 3}, {1, 2}, {3, 1}, {3, 3}})
      EXPECT_EQ(CellAt(ctx, r, int16_t(c)).type, CELL_EMPTY) << name << " " << r << "," << c;
    TFILECLOSE(ctx);
  }
}

// The line-break samples: a label and a formula whose cached value is a
// text, in the string value record after it. Texts are kept as stored:
// Lotus writes a line break as bytes of its multi-byte character set
// (Quattro: 01 0D 01 0A; release 9: 0F 2D 0F 2A), which are not decoded.
TEST_F(Wk3Corpus, LineBreakSamples) {
  struct Case {
    const char *name;
    const char *label;
    const char *formula;
    bool test_row;
  } cases[] = {
      {"lotus-wk3/sheetjs_crlfq9.wk3", "abcdef", "abc\x01\r\x01\ndef", true},
      {"lotus-wk4/sheetjs_crlfq9.wk4", "abcdef", "abc\x01\r\x01\ndef", true},
      {"lotus-wk3/sheetjs_CRLFR9.WK3", "abc\x0f-\x0f*def", "abc\x0f-\x0f*def", false},
      {"lotus-wk4/sheetjs_CRLFR9.WK4", "abc\x0f-\x0f*def", "abc\x0f-\x0f*def", false},
  };
  for (const Case &c : cases) {
    FILECTX *ctx = OpenSample(c.name);
    if (!ctx) continue;
    EXPECT_EQ(CellAt(ctx, 0, 0).text, "Normal") << c.name;
    EXPECT_EQ(CellAt(ctx, 0, 1).text, c.label) << c.name;
    EXPECT_EQ(CellAt(ctx, 1, 0).text, "Formula") << c.name;
    Got formula = CellAt(ctx, 1, 1);
    EXPECT_EQ(formula.type, CELL_TEXT) << c.name;
    EXPECT_EQ(formula.text, c.formula) << c.name;
    EXPECT_NE(formula.flags & CELLF_FORMULA, 0u) << c.name;
    if (c.test_row) {
      EXPECT_EQ(CellAt(ctx, 2, 0).text, "Test") << c.name;
    }
    TFILECLOSE(ctx);
  }
}

// Every cell agrees with a peer's dump: Gnumeric's (full precision, dates
// as yyyy/mm/dd, starting at the first used cell) for the WK4 sample it
// and LibreOffice agree on, LibreOffice's (values as shown, dates as
// mm/dd/yyyy, starting at A1) for the WK3 sample Gnumeric cannot read.
TEST_F(Wk3Corpus, CellsAgreeWithPeerDumps) {
  struct Case {
    const char *name;
    const char *reference;
    bool from_first_cell;
  } cases[] = {
      {"lotus-wk4/opf_testLotus123-lotusftp.wk4", "gnumeric-1.12.55.sheet0", true},
      {"lotus-wk3/opf_PEYTREND.WK3", "libreoffice-7.4.7.Sheet1", false},
  };
  for (const Case &c : cases) {
    const std::string path = corpus_ + "/" + c.name;
    const std::string file = path.substr(path.rfind('/') + 1);
    const std::string ref = path.substr(0, path.rfind('/')) + "/reference/" + file + "." + c.reference + ".csv";
    const auto grid = read_csv(ReadFile(ref));
    ASSERT_FALSE(grid.empty()) << "no reference " << ref;
    FILECTX *ctx = OpenSample(c.name);
    if (!ctx) continue;
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    std::map<std::pair<int32_t, int16_t>, Got> ours;
    int32_t top = c.from_first_cell ? rows : 0;
    int16_t left = c.from_first_cell ? int16_t(cols) : 0;
    for (int32_t r = 0; r < rows; ++r) {
      for (int16_t col = 0; col < int16_t(cols); ++col) {
        Got g = CellAt(ctx, r, col);
        if (g.type == CELL_EMPTY || (g.type == CELL_TEXT && g.text.empty())) continue;
        ours[{r, col}] = g;
        if (c.from_first_cell) {
          top = std::min(top, r);
          left = std::min(left, col);
        }
      }
    }
    int compared = 0;
    for (size_t r = 0; r < grid.size(); ++r) {
      for (size_t col = 0; col < grid[r].size(); ++col) {
        const std::string &want = grid[r][col];
        const auto at = std::make_pair(int32_t(r) + top, int16_t(int(col) + left));
        const std::string where =
            std::string(c.name) + " " + std::to_string(at.first) + "," + std::to_string(at.second);
        auto it = ours.find(at);
        if (want.empty()) {
          EXPECT_TRUE(it == ours.end()) << where << ": ours, not the peer's";
          continue;
        }
        if (it == ours.end()) {
          ADD_FAILURE() << where << ": missing, the peer has " << want;
          continue;
        }
        const Got g = it->second;
        ours.erase(it);
        ++compared;
        int a, b, n;
        if (g.type == CELL_TEXT) {
          EXPECT_EQ(g.text, want) << where;
        } else if (std::sscanf(want.c_str(), "%d/%d/%d", &a, &b, &n) == 3) {
          // Ours shows a date as mm/dd/yyyy.
          char shown[32];
          if (c.from_first_cell)
            std::snprintf(shown, sizeof shown, "%02d/%02d/%04d", b, n, a);
          else
            std::snprintf(shown, sizeof shown, "%02d/%02d/%04d", a, b, n);
          EXPECT_EQ(g.text, shown) << where << ": " << want;
        } else {
          // The peer's text is exact to its last digit.
          const size_t point = want.find('.');
          const int shown = point == std::string::npos ? 0 : int(want.size() - point - 1);
          EXPECT_NEAR(Number(g), std::strtod(want.c_str(), nullptr), 0.5 * std::pow(10.0, -shown) + 1e-12) << where;
        }
      }
    }
    EXPECT_TRUE(ours.empty()) << c.name << ": " << ours.size() << " cells the peer does not show";
    EXPECT_GT(compared, 60) << c.name;
    TFILECLOSE(ctx);
  }
}

}  // namespace
