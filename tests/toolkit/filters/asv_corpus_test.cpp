// The separated-text samples of the shared corpus (TX26_CORPUS, by default
// the corpus beside the repository): every file imports as each of the
// eight formats without a crash, and what matters in each is as recorded
// in tests/data/asv/CORPUS.md. Skipped with a message when the corpus is
// absent.
#include <algorithm>
#include <filesystem>

#include "asv_util.h"
#include "tests/support/corpus.h"

namespace {

using asvtest::Sheet;

class AsvCorpus : public asvtest::AsvTest {
 protected:
  void SetUp() override {
    AsvTest::SetUp();
    dir_corpus_ = testcorpus::Dir("csv");
    if (testcorpus::Files(dir_corpus_).empty())
      GTEST_SKIP() << "no corpus at " << dir_corpus_ << " (set TX26_CORPUS to the corpus folder)";
  }
  Sheet Corpus(const std::string &name, const char *format) { return ReadFile(dir_corpus_ + "/" + name, format); }
  std::string dir_corpus_;
};

TEST_F(AsvCorpus, EveryFileImportsAsEveryFormat) {
  for (const std::string &name : testcorpus::Files(dir_corpus_)) {
    for (const char *format : {"TAB", "TXT", "CSV", "QSV", "ISV", "SSV", "SIV", "ETV"}) {
      Sheet s = Corpus(name, format);
      // Only more than 256 fields in a line refuse a file.
      if (s.result == 0) {
        EXPECT_EQ(s.error, 161) << name << " " << format;
      }
      EXPECT_LE(s.cols, 256) << name << " " << format;
    }
  }
}

TEST_F(AsvCorpus, WhatEachFileGives) {
  // A quoted field holding line breaks (TAB-separated).
  Sheet s = Corpus("lo_cell-with-line-break.csv", "TAB");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"one\ntwo\nthree", "normal cell"}));

  // Stray quotes in unquoted fields: TAB takes them as they stand; the
  // field that begins with a lone quote takes the last line, as it does
  // for Python's csv module, ssconvert and LibreOffice. TXT counts the
  // quotes and keeps three rows.
  s = Corpus("lo_malformed-quotes_tsv_named.xls", "TAB");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 2);
  EXPECT_EQ(s.at(1, 4).text, "=\"ABCTTT5055\"");
  EXPECT_EQ(s.at(1, 10).text, "=\"74581507");
  s = Corpus("lo_malformed-quotes_tsv_named.xls", "TXT");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 3);
  EXPECT_EQ(s.at(1, 4).text, "=ABCTTT5055");

  // CR LF inside a quoted field comes back as LF; the byte-order mark
  // stays in the first cell.
  s = Corpus("sheetjs_crlf.csv", "CSV");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.rows, 3);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"\xEF\xBB\xBFNormal", "abc\ndef"}));
  EXPECT_EQ(s.texts(1), (std::vector<std::string>{"Formula", "abc\ndef"}));
  EXPECT_EQ(s.texts(2), (std::vector<std::string>{"Test", ""}));

  s = Corpus("lo_empty-cells-to-paste.csv", "CSV");
  ASSERT_EQ(s.result, 1);
  ASSERT_EQ(s.cols, 4);
  EXPECT_EQ(s.texts(1), (std::vector<std::string>{"Apple", "", "", "Orange"}));
  EXPECT_EQ(s.at(1, 1).type, CELL_EMPTY);

  // Blanks around numbers go; texts that are not one number stay texts.
  s = Corpus("lo_skip-spaces.csv", "ISV");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(1, 0).type, CELL_SHORT);
  EXPECT_EQ(s.at(1, 1).type, CELL_DOUBLE);
  EXPECT_DOUBLE_EQ(s.at(1, 1).dvalue, 20.234);
  EXPECT_EQ(s.at(1, 3).flags, CELLF_PLUSMINUS);
  EXPECT_EQ(s.at(1, 4).text, "2345a");
  EXPECT_EQ(s.at(3, 2).type, CELL_TEXT);  // '3-23.34'
  EXPECT_EQ(s.at(5, 0).type, CELL_TEXT);  // '10,000.344': the comma is the decimal mark here

  s = Corpus("sheetjs_quattro_write.csv", "ISV");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(2, 2).text, "02/19/14");
  EXPECT_EQ(s.at(2, 2).type, CELL_TEXT);
  EXPECT_EQ(s.at(2, 3).type, CELL_DOUBLE);

  s = Corpus("sheetjs_types_61.tsv", "TXT");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(2, 1).type, CELL_DOUBLE);  // '$12.34'
  EXPECT_DOUBLE_EQ(s.at(2, 1).dvalue, 12.34);
  EXPECT_EQ(s.at(3, 1).text, "1234%");

  // A CR alone is no line end: a file of CR-only lines is one row.
  s = Corpus("sheetjs_ErrorTypes.csv", "CSV");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.rows, 1);
}

}  // namespace
