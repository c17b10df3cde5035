// The DIF samples of the shared corpus (TX26_CORPUS, by default the corpus
// beside the repository): every file is taken for DIF and imports or fails
// with its reason, and what matters in each is as recorded in
// tests/data/dif/CORPUS.md. Skipped with a message when the corpus is
// absent.
#include <set>

#include "tests/support/corpus.h"

namespace {

using sheettest::Sheet;

class DifCorpus : public testcorpus::CorpusTest {
 protected:
  const char *family() const override { return "dif"; }
  Sheet Corpus(const std::string &name) { return ReadSheet(CorpusPath(name), "DIF"); }
};

TEST_F(DifCorpus, EveryFileImportsOrFailsCleanly) {
  std::set<std::string> failed;
  for (const std::string &name : files_) {
    EXPECT_EQ(GuessedFormat(CorpusPath(name)), "DIF") << name;
    Sheet s = Corpus(name);
    if (!s.result) {
      failed.insert(name);
      EXPECT_TRUE(s.error == 0 || s.error == TX26_ERR_DATA_CORRUPT || s.error == TX26_ERR_LIMIT_EXCEEDED) << name;
    }
    EXPECT_LE(s.cols, TX_MAX_COLS) << name;
  }
  // An empty line before EOD ends the import there.
  EXPECT_EQ(failed, std::set<std::string>{"lo_tdf150599.dif"});
}

TEST_F(DifCorpus, WhatEachFileGives) {
  // Excel's export of SheetJS's example: booleans as TRUE and FALSE
  // values, the date as the text 2/19/14 (a two-digit year is 19xx), 0.3 a
  // string.
  Sheet s = Corpus("sheetjs_write.dif");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 4);
  sheettest::ExpectRows(s, {{"1", "2", "3", ""}, {"TRUE", "FALSE", "", "sheetjs"}, {"foo", "bar", "02/19/1914", "0.3"},
                            {"baz", "", "qux", ""}},
                        "sheetjs_write.dif");
  EXPECT_EQ(s.at(1, 1).flags & CELLF_BOOL, CELLF_BOOL);

  // Quattro's: booleans as 1 and 0, the date as its day count.
  s = Corpus("sheetjs_write_.dif");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(1, 0).ivalue, 1);
  EXPECT_EQ(s.at(1, 1).ivalue, 0);
  EXPECT_EQ(s.at(2, 2).dvalue, 41689);
  EXPECT_DOUBLE_EQ(s.at(2, 3).dvalue, 0.3);

  // Gnumeric's sample (LF line ends), as Gnumeric reads it.
  s = Corpus("gnumeric_sample.dif");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 7);
  EXPECT_EQ(s.at(0, 0).text, "Simple Spreadsheet");
  EXPECT_EQ(s.texts(2), (std::vector<std::string>{"One", "Two", "Three", "Four"}));
  EXPECT_EQ(s.at(3, 3).ivalue, 4);
  EXPECT_DOUBLE_EQ(s.at(4, 2).dvalue, 3.3);
  EXPECT_EQ(s.at(5, 0).text, "/=");
  EXPECT_DOUBLE_EQ(s.at(6, 3).dvalue, 8.4);

  // Error values: 0 with the error flag; FALSE stays false.
  s = Corpus("sheetjs_ErrorTypes.dif");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 10);
  EXPECT_EQ(s.at(1, 0).flags & CELLF_ERROR, CELLF_ERROR);
  EXPECT_EQ(s.at(1, 2).text, "#NULL?");
  EXPECT_EQ(s.at(1, 6).ivalue, 16);
  EXPECT_EQ(s.texts(1)[8], "FALSE");

  // An empty line before EOD: the import ends there with 0 (corrupt).
  s = Corpus("lo_tdf150599.dif");
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.error, TX26_ERR_DATA_CORRUPT);
}

}  // namespace
