// The dBASE samples of the shared corpus (TX26_CORPUS, by default the corpus
// beside the repository; skipped with a message when it is absent): what
// format is guessed for each table and what it imports as, or that it is
// refused cleanly, and the values the samples' notes give. The tables of
// other xBase dialects (FoxPro, Visual FoxPro, dBASE 7) are no format of
// ours; read as III Plus, those whose header agrees with the III layout
// import, the others are refused as corrupt.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/support/corpus.h"
#include "tests/support/sheet_test.h"
#include "tx26wd16.h"

namespace {

using sheettest::Sheet;

struct Outcome {
  const char *file;
  const char *guessed;  // null: no format takes it
  int16_t result;       // read as guessed, else as DBF3PLUS
  int16_t error;
  int32_t rows;
  uint16_t cols;
};

const Outcome kOutcomes[] = {
    {"dbfread_invalid_value.dbf", "DBF3PLUS", 1, 0, 3, 2},
    {"dbfread_memotest.dbf", nullptr, 0, 14, 0, 0},  // Visual FoxPro 0x30: its backlink follows the descriptors
    {"dbfread_people.dbf", "DBF3PLUS", 1, 0, 3, 2},
    {"foreign_sids.dbf", "DBF3PLUS", 1, 0, 100, 14},
    {"infused_cp1251.dbf", nullptr, 0, 14, 0, 0},  // 0x30
    {"infused_dbase_02.dbf", "DBF2", 1, 0, 9, 14},
    {"infused_dbase_03.dbf", "DBF3PLUS", 1, 0, 14, 31},
    {"infused_dbase_03_cyrillic.dbf", "DBF3PLUS", 1, 0, 2, 2},
    {"infused_dbase_30.dbf", nullptr, 0, 14, 0, 0},
    {"infused_dbase_31.dbf", nullptr, 0, 14, 0, 0},
    {"infused_dbase_32.dbf", nullptr, 0, 14, 0, 0},
    {"infused_dbase_83.dbf", "DBF3PLUS", 1, 0, 67, 15},
    {"infused_dbase_8b.dbf", "DBF4", 1, 0, 10, 6},
    {"infused_dbase_8c.dbf", nullptr, 0, 14, 0, 0},  // dBASE 7: 48-byte descriptors
    {"infused_dbase_f5.dbf", nullptr, 1, 0, 975, 59},  // FoxPro 2 shares the III layout
    {"infused_mazovia.dbf", nullptr, 0, 14, 0, 0},
    {"infused_polygon.dbf", "DBF3PLUS", 1, 0, 0, 0},  // no fields
    {"lo_numeric-field-with-zero-by-excel.dbf", "DBF3PLUS", 1, 0, 12, 1},
    {"lo_numeric-field-with-zero-saved-by-calc.dbf", "DBF3PLUS", 1, 0, 12, 1},
    {"sheetjs_d11.dbf", nullptr, 0, 14, 0, 0},
    {"sheetjs_vfp3.dbf", nullptr, 0, 14, 0, 0},
    {"sheetjs_wps_write.dbf", "DBF3PLUS", 1, 0, 3, 4},
};

class DbfCorpus : public sheettest::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    dir_ = testcorpus::Dir("dbase");
    if (testcorpus::Files(dir_, ".dbf").empty())
      GTEST_SKIP() << "no dBASE samples at " << dir_ << " (set TX26_CORPUS to the corpus folder)";
  }
  std::string Sample(const std::string &name) const { return dir_ + "/" + name; }
  Sheet Table(const std::string &name, const char *format = "") const { return ReadSheet(Sample(name), format); }
  std::string dir_;
};

TEST_F(DbfCorpus, EverySampleImportsOrIsRefusedCleanly) {
  std::set<std::string> listed;
  for (const Outcome &o : kOutcomes) {
    listed.insert(o.file);
    char name[32] = "";
    TSYSCLEARERRORCODE();
    const int16_t guessed = TSYSGUESSFILEFORMAT(Sample(o.file).c_str(), name, sizeof name);
    if (o.guessed) {
      EXPECT_EQ(guessed, 1) << o.file;
      EXPECT_STREQ(name, o.guessed) << o.file;
    } else {
      EXPECT_EQ(guessed, 0) << o.file << " taken as " << name;
    }
    Sheet s = Table(o.file, o.guessed ? o.guessed : "DBF3PLUS");
    EXPECT_EQ(s.result, o.result) << o.file;
    EXPECT_EQ(s.error, o.error) << o.file;
    EXPECT_EQ(s.rows, o.rows) << o.file;
    EXPECT_EQ(s.cols, o.cols) << o.file;
  }
  for (const std::string &file : testcorpus::Files(dir_, ".dbf"))
    EXPECT_TRUE(listed.count(file)) << file << ": a new sample; add what it gives";
}

TEST_F(DbfCorpus, PeopleAndTheDeletedGuy) {
  Sheet s = Table("dbfread_people.dbf");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text, "Alice           ");
  EXPECT_EQ(s.at(0, 1).text, "03/01/1987");
  EXPECT_EQ(s.at(1, 1).text, "11/12/1980");
  EXPECT_EQ(s.at(2, 0).text, "Deleted Guy     ");
  EXPECT_EQ(s.at(2, 1).text, "12/22/1979");
  EXPECT_EQ(s.at(1, 0).flags & CELLF_DELETED, 0u);
  EXPECT_EQ(s.at(2, 0).flags & CELLF_DELETED, CELLF_DELETED);
  // The same table with a date that is none: the text, not a made-up date.
  s = Table("dbfread_invalid_value.dbf");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 1).type, CELL_TEXT);
  EXPECT_EQ(s.at(0, 1).text, "NotAYear");
  EXPECT_EQ(s.at(1, 1).text, "11/12/1980");
}

TEST_F(DbfCorpus, ShapefileAttributes) {
  Sheet s = Table("foreign_sids.dbf");
  ASSERT_EQ(s.result, 1);
  struct Want {
    int32_t row;
    int16_t col;
    double value;
  } want[] = {{0, 0, 0.114}, {0, 1, 1.442}, {0, 2, 1825}, {0, 8, 1091}, {0, 9, 1}, {0, 11, 1364},
              {1, 0, 0.061}, {1, 1, 1.231}, {1, 2, 1827}, {1, 8, 487}};
  for (const Want &w : want) EXPECT_DOUBLE_EQ(s.at(w.row, w.col).dvalue, w.value) << w.row << "," << w.col;
  EXPECT_EQ(s.at(0, 4).text.substr(0, 5), "Ashe ");
  EXPECT_EQ(s.at(0, 5).text, "37009");
  EXPECT_EQ(s.at(1, 5).text, "37005");
  EXPECT_EQ(s.at(0, 8).decimals, 6);
}

TEST_F(DbfCorpus, DbaseTwo) {
  FILECTX *h = Open(Sample("infused_dbase_02.dbf"), "");
  ASSERT_NE(h, nullptr);
  const char *names[] = {"EMP:NMBR", "LAST", "FIRST", "ADDR", "CITY", "ZIP:CODE", "PHONE",
                         "SSN", "HIREDATE", "TERMDATE", "CLASS", "DEPT", "PAYRATE", "START:PAY"};
  const int widths[] = {3, 10, 10, 20, 15, 10, 9, 11, 8, 8, 3, 3, 8, 8};
  int sum = 1;
  for (uint16_t c = 0; c < 14; ++c) {
    int16_t type = 0, width = 0, decimals = 0;
    char name[20] = "";
    ASSERT_EQ(TFILECOLGETATTRIBUTES(h, c, &type, &width, &decimals, nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, names[c]);
    EXPECT_EQ(width, widths[c]) << names[c];
    EXPECT_EQ(type, c == 0 || c >= 12 ? CELL_DOUBLE : CELL_TEXT) << names[c];
    if (c >= 12) {
      EXPECT_EQ(decimals, 3) << names[c];  // as the descriptor has it
    }
    sum += width;
  }
  EXPECT_EQ(sum, 127);
  TFILECLOSE(h);
}

TEST_F(DbfCorpus, MemoTablesGiveBlockNumbers) {
  Sheet s = Table("infused_dbase_83.dbf");
  ASSERT_EQ(s.result, 1);
  const double numbers[] = {87, 2, 0, 0, 87};
  for (int16_t c = 0; c < 5; ++c) EXPECT_DOUBLE_EQ(s.at(0, c).dvalue, numbers[c]) << c;
  EXPECT_EQ(s.at(0, 5).text.substr(0, 2), "1 ");
  EXPECT_EQ(s.at(0, 6).text.substr(0, 22), "Assorted Petits Fours ");
  EXPECT_EQ(s.at(0, 7).text.substr(0, 26), "graphics/00000001/t_1.jpg ");
  EXPECT_EQ(s.at(0, 11).flags, CELLF_MEMO);
  EXPECT_GT(s.at(0, 11).dvalue, 0);  // the block of the text in the .dbt, which is not read
  EXPECT_DOUBLE_EQ(s.at(0, 12).dvalue, 5.51);
  EXPECT_EQ(s.at(0, 13).ivalue, 1);
  EXPECT_EQ(s.at(0, 14).ivalue, 1);

  s = Table("infused_dbase_8b.dbf");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(0, 0).text.substr(0, 4), "One ");
  EXPECT_DOUBLE_EQ(s.at(0, 1).dvalue, 1);
  EXPECT_EQ(s.at(0, 2).text, "01/01/1970");
  EXPECT_EQ(s.at(0, 3).ivalue, 1);
  EXPECT_NEAR(s.at(0, 4).dvalue, 1.23456789012346, 1e-14);
  EXPECT_EQ(s.at(0, 5).flags, CELLF_MEMO);
}

TEST_F(DbfCorpus, NumbersWithZerosAndTextsOfWps) {
  const double want[] = {30, 2, 1, 1, 2, 6, 1, 1, 2, 0, 25400, 10};
  for (const char *name : {"lo_numeric-field-with-zero-by-excel.dbf", "lo_numeric-field-with-zero-saved-by-calc.dbf"}) {
    Sheet s = Table(name);
    ASSERT_EQ(s.result, 1) << name;
    for (int32_t r = 0; r < 12; ++r) EXPECT_DOUBLE_EQ(s.at(r, 0).dvalue, want[r]) << name << " " << r;
  }
  Sheet s = Table("sheetjs_wps_write.dbf");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.texts(0), (std::vector<std::string>{"TRUE    ", "FALSE   ", "        ", "sheetjs "}));
  EXPECT_EQ(s.texts(1), (std::vector<std::string>{"foo     ", "bar     ", "41689   ", "0.3     "}));
}

// FoxPro 2 (0xF5) is not guessed, but named as III Plus it reads: its
// fields are those of the III layout.
TEST_F(DbfCorpus, FoxProTwoReadAsDbaseThree) {
  Sheet s = Table("infused_dbase_f5.dbf", "DBF3PLUS");
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.at(3, 10).text, "06/30/1870");
}

}  // namespace
