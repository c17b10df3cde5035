// The SYLK samples of the shared corpus (TX26_CORPUS, by default the corpus
// beside the repository): every file imports as SYLK or fails with its
// reason, and what matters in each is as recorded in
// tests/data/sylk/CORPUS.md. Skipped with a message when the corpus is
// absent.
#include <map>

#include "tests/support/corpus.h"

namespace {

using sheettest::Sheet;

constexpr double kBase = 2415018;

class SylkCorpus : public testcorpus::CorpusTest {
 protected:
  const char *family() const override { return "sylk"; }
  Sheet Corpus(const std::string &name) { return ReadSheet(CorpusPath(name), "SYLK"); }
};

TEST_F(SylkCorpus, EveryFileImportsOrFailsCleanly) {
  // The files that do not import, with their codes: Excel's width record
  // for its 16,384 columns; cell records that hold only a comment.
  const std::map<std::string, int16_t> failing = {
      {"phpss_issue.2267c.slk", TX26_ERR_LIMIT_EXCEEDED},
      {"sheetjs_defined_names_simple.slk", TX26_ERR_LIMIT_EXCEEDED},
      {"phpss_issue.2276.slk", TX26_ERR_DATA_CORRUPT},  // cells of comments only
  };
  // The files whose fourth line is no P record are not guessed.
  const std::map<std::string, std::string> not_guessed = {
      {"gnumeric_encoding.sylk", "CSV"}, {"phpss_issue.2276.slk", "CSV"}, {"sheetjs_write_.slk", "CSV"}};
  for (const std::string &name : files_) {
    auto guess = not_guessed.find(name);
    EXPECT_EQ(GuessedFormat(CorpusPath(name)), guess == not_guessed.end() ? "SYLK" : guess->second) << name;
    Sheet s = Corpus(name);
    auto fail = failing.find(name);
    if (fail == failing.end()) {
      EXPECT_EQ(s.result, 1) << name << " error " << s.error;
      EXPECT_GT(s.cells.size(), 0u) << name;
    } else {
      EXPECT_EQ(s.result, 0) << name;
      EXPECT_EQ(s.error, fail->second) << name;
    }
  }
}

TEST_F(SylkCorpus, WhatEachFileGives) {
  // Excel 2011 (Macintosh line ends): SheetJS's example with a date and
  // booleans.
  Sheet s = Corpus("sheetjs_write.slk");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 4);
  sheettest::ExpectRows(s, {{"1", "2", "3", ""}, {"TRUE", "FALSE", "", "sheetjs"}, {"foo", "bar", "02/19/2014", "0.3"},
                            {"baz", "", "qux", ""}},
                        "sheetjs_write.slk");
  EXPECT_DOUBLE_EQ(s.at(2, 2).dvalue, 41689.6041666667 + kBase);

  // Quattro Pro: booleans as formulas with 1 and 0, the date a plain number.
  s = Corpus("sheetjs_write_.slk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(1, 0).ivalue, 1);
  EXPECT_EQ(s.at(1, 1).ivalue, 0);
  EXPECT_EQ(s.at(1, 3).text, "sheetjs");
  EXPECT_EQ(s.at(2, 2).ivalue, 0);  // 41689 beyond a short: a double
  EXPECT_EQ(s.at(2, 2).dvalue, 41689);
  EXPECT_DOUBLE_EQ(s.at(2, 3).dvalue, 0.3);

  // Line ends inside texts, as Excel escapes them.
  s = Corpus("sheetjs_crlf_crlf.slk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"Normal", "abc\ndef"}));
  EXPECT_EQ(s.texts(1), (std::vector<std::string>{"Formula", "abc\r\ndef"}));
  EXPECT_EQ(s.at(2, 0).text, "Test");

  // What PhpSpreadsheet asserts of its template: a doubled semicolon in a
  // text, a date (dd/mm/yyyy there) and a fraction format.
  s = Corpus("phpss_SylkTest.slk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(3, 0).text, "Test with (;) in string");
  EXPECT_EQ(s.at(9, 0).dvalue, 22269 + kBase);
  EXPECT_EQ(s.at(9, 0).flags & CELLF_DATE_MASK, CELLF_DATE_MDY);
  EXPECT_DOUBLE_EQ(s.at(10, 0).dvalue, 1.5);

  // Gnumeric's large sample (Macintosh line ends): a title repeated in
  // column Q, texts with a CR inside.
  s = Corpus("gnumeric_app_b5.sylk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 16).text, "  Table B.5  Daily Data Volume (GB/day) in 3-Month Epoch");
  EXPECT_EQ(s.at(3, 2).text, "C\r(3Q 97)");
  EXPECT_DOUBLE_EQ(s.at(4, 15).dvalue, 21.957);

  // Escapes other than those of line ends stay as they are.
  s = Corpus("gnumeric_encoding.sylk");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, "! = \x1bN!");
}

}  // namespace
