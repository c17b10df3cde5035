// BMDP New System files: the signature, the names of /VA, the values of /DA,
// the writer's sections and line breaking, and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "converter/bmdpns.h"
#include "converter/columns.h"
#include "converter/skeleton.h"
#include "tests/converter/bmdp_failing_source.h"
#include "tests/converter/read_source.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

using Cells = std::vector<std::string>;
using Names = std::vector<std::string>;

std::string TestData(const std::string &name) { return vtest::TestDataPath("converter/bmdp/" + name); }

// A New System file with these /VA lines and /DA text (LF line ends; the
// reader takes CR LF alike).
std::string Ns(const std::string &names, const std::string &data) {
  return std::string("nsnsd\x01", 6) + std::string(3, '\0') + "\n0,0,10,10,1000\n[OIL]\n[ENDOIL]\n\n[DATA]\n/VA\n" + names +
         "\n/VS\n/CS\n/VT\n/DA\n" + data + "\a\n[VARINFO]\n";
}

vtest::SourceRead ReadNs(const std::string &bytes) { return vtest::ReadSource(FMT_BMDPNS, bytes); }

}  // namespace

TEST(BmdpnsReader, ExampleFile) {
  // Names broken after a comma, a name split over two lines, a name of two
  // 30-character parts (kept to 30); values running over line ends, in
  // quotes, "*" and "**" missing (also "**" as the last value of the data).
  vtest::SourceRead r = ReadNs(vtest::ReadFile(TestData("example.nsf")));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (Names{"AGE", "SEX", "INCOME", "BIRTHPLACE", "A_NAME_OF_SIXTY_CHARACTERS_IN_", "CITY"}));
  EXPECT_EQ(r.cells, (Cells{"1:23.5", "1:M", "1:1200", "1:Oslo", "1:7", "1:New_York",  //
                            "9:*", "1:F", "9:**", "1:Rio", "1:8", "1:X",              //
                            "1:40.25", "1:F", "1:300", "9:*", "1:9", "9:**"}));
  const char *formats[] = {"F5.2", "A1", "F4.0", "A4", "F1.0", "A8"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(ColumnFormat[i], formats[i]) << i;
}

TEST(BmdpnsReader, NameLists) {
  struct Case {
    const char *names;
    Names expected;
  };
  const Case cases[] = {
      {"'AGE','SEX','INCOME'.", {"AGE", "SEX", "INCOME"}},
      {"'AGE','SEX',\r\n'INCOME'.", {"AGE", "SEX", "INCOME"}},
      {"'AGE','SE\nX','INCOME'.", {"AGE", "SEX", "INCOME"}},
      {"'ONE NAME WITH BLANKS','X'.", {"ONE NAME WITH BLANKS", "X"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.names);
    std::string data;
    for (size_t i = 0; i < c.expected.size(); ++i) data += "1 ";
    vtest::SourceRead r = ReadNs(Ns(c.names, data));
    ASSERT_EQ(r.result, 1) << MessageBuffer;
    EXPECT_EQ(r.names, c.expected);
  }
  vtest::SourceRead r = ReadNs(Ns("", ""));
  EXPECT_EQ(r.result, RESULT_IO_FAILED);
  EXPECT_EQ(MessageBuffer, "Error in getting number of variables (num=0).");
}

TEST(BmdpnsReader, ValuesAndTheirLimits) {
  // A text of 80 characters in quotes, as the writer writes it, is read;
  // one of 81 is not.
  std::string t80(80, 'x');
  vtest::SourceRead r = ReadNs(Ns("'T','N'.", "\"" + t80 + "\" 1\n\"ab\" 2"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.cells, (Cells{"1:" + t80, "1:1", "1:ab", "1:2"}));
  r = ReadNs(Ns("'T','N'.", "\"" + t80 + "y\" 1"));
  EXPECT_EQ(r.result, RESULT_VALUE_TOO_LONG);
  EXPECT_EQ(MessageBuffer, "*Error - very long strange data found.\n" + t80);
  // Too few values, and a column of texts and numbers.
  r = ReadNs(Ns("'A','B'.", "1 2 3"));
  EXPECT_EQ(r.result, RESULT_FAILED);
  EXPECT_EQ(MessageBuffer,
            "The number of variable names in the title file is not equal to the number\nof columns in the data file.");
  r = ReadNs(Ns("'A'.", "1 \"x\""));
  EXPECT_EQ(r.result, RESULT_FAILED);
  EXPECT_EQ(MessageBuffer,
            "ERROR - Both alpha-numeric data and numeric data are not allowed in the\nsame column  (at column = 1).");
  // Without a /DA section; with a bad signature.
  std::string no_data = Ns("'A'.", "1");
  no_data.replace(no_data.find("/DA"), 3, "/XX");
  r = ReadNs(no_data);
  EXPECT_EQ(r.result, RESULT_IO_FAILED);
  EXPECT_EQ(MessageBuffer, "Error - cannot find /DA section in New System file");
  std::string other = Ns("'A'.", "1");
  other[5] = '\x02';
  r = ReadNs(other);
  EXPECT_EQ(r.result, 0);
  const std::string tail = "\" is not a BMDP New System file. Please check!";
  ASSERT_GT(MessageBuffer.size(), tail.size());
  EXPECT_EQ(MessageBuffer.substr(MessageBuffer.size() - tail.size()), tail);
}

namespace {

class BmdpnsWriter : public ::testing::Test {
 protected:
  int Write(int code, const std::string &source, const std::string &target = "out.nsf") {
    MessageBuffer.clear();
    std::string path = target[0] == '/' ? target : dir_ / target;
    return tobmdpns(code, (dir_ / source).c_str(), path.c_str(), 0);
  }
  int WritePair(const std::string &title, const std::string &data) {
    vtest::WritePair(dir_ / "s", title, data);
    return Write(FMT_VANTRIX, "s");
  }
  vtest::TempDir dir_;
};

}  // namespace

TEST_F(BmdpnsWriter, ExampleFileByteForByte) {
  // AGE F5.1 gives the settings 5,1,1,0,1,2,0,0; New York is written as
  // "New_York" and a blank; two cases give /CS 1,2.
  vtest::WriteFile(dir_ / "people.por", vtest::ReadFile(TestData("people.por")));
  ASSERT_EQ(Write(FMT_BMDP, "people.por"), 1) << MessageBuffer;
  EXPECT_EQ(vtest::ReadFile(dir_ / "out.nsf"), vtest::ReadFile(TestData("written.nsf")));
  vtest::SourceRead r = ReadNs(vtest::ReadFile(dir_ / "out.nsf"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (Names{"AGE", "CITY"}));
  EXPECT_EQ(r.cells, (Cells{"1:23.5", "1:New_York", "1:102.0", "1:Oslo"}));
}

TEST_F(BmdpnsWriter, ListsBrokenAfterACommaAndNoCases) {
  std::string title;
  for (int i = 1; i <= 30; ++i) title.append("VARIAB").append(std::to_string(10 + i)).append("\r\n");
  ASSERT_EQ(WritePair(title, ""), 1) << MessageBuffer;
  std::string bytes = vtest::ReadFile(dir_ / "out.nsf");
  size_t va = bytes.find("/VA\r\n") + 5, vs = bytes.find("\r\n/VS\r\n");
  std::string names = bytes.substr(va, vs - va);
  EXPECT_EQ(names.substr(0, names.find("\r\n")),
            "'VARIAB11','VARIAB12','VARIAB13','VARIAB14','VARIAB15','VARIAB16','VARIAB17',");
  for (size_t at = 0, end; at < names.size(); at = end + 2) {
    end = std::min(names.find("\r\n", at), names.size());
    EXPECT_LE(end - at, 80u);
    EXPECT_EQ(names[end - 1], end == names.size() ? '.' : ',');
  }
  // No cases: nothing after /CS; the data end at once.
  EXPECT_NE(bytes.find("\r\n/CS\r\n\r\n/VT\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n/DA\r\n\a\r\n[VARINFO]"), std::string::npos);
  vtest::SourceRead r = ReadNs(bytes);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names.size(), 30u);
  EXPECT_EQ(r.names[29], "VARIAB40");
  EXPECT_TRUE(r.cells.empty());
}

TEST_F(BmdpnsWriter, NoTargetOrScratchFileLeftAfterAFailure) {
  {
    vtest::FailingSource source(RESULT_READ_ERROR, "", "*Error in fgetc() at GetVantrixDataCell().");
    EXPECT_EQ(WritePair("A\r\nB\r\n", "1 2\r\n"), RESULT_READ_ERROR);
    EXPECT_EQ(MessageBuffer, "*Error in fgetc() at GetVantrixDataCell().");
    EXPECT_EQ(vtest::DirectoryEntries(dir_.path()), (std::vector<std::string>{"s.da", "s.ti"}));
  }
  // A name that would read back as two names (and move every value after
  // it) is refused.
  for (const char *name : {"A.B", "A,B", "O'NEIL"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WritePair(std::string("X\r\n") + name + "\r\n", "1 2\r\n"), RESULT_FAILED);
    EXPECT_EQ(MessageBuffer, "ERROR - The variable name \"" + std::string(name) +
                                 "\" (variable 2) cannot be written to a BMDP New System file:\na name is not empty "
                                 "and holds none of the characters ' , and . (nor a line end).");
    EXPECT_EQ(vtest::DirectoryEntries(dir_.path()), (std::vector<std::string>{"s.da", "s.ti"}));
  }
  // The target cannot be created; a device is never removed.
  EXPECT_EQ(Write(FMT_VANTRIX, "s", "missing/out.nsf"), RESULT_FAILED);
  EXPECT_EQ(MessageBuffer, "Error in open file for output (tobmdpns)");
  EXPECT_LT(Write(FMT_VANTRIX, "s", "/dev/full"), 0);
  EXPECT_TRUE(vtest::FileExists("/dev/full"));
}

TEST_F(BmdpnsWriter, ReadsBackItsOwnFiles) {
  // Texts of 80 characters, blanks inside texts (as "_"), missing values
  // of both kinds, records over several lines.
  std::string t80(80, 'q');
  std::string title, row1, row2;
  for (int i = 0; i < 12; ++i) {
    title.append("N").append(std::to_string(i)).append("\r\n");
    row1 += "1234.125 ";
    row2 += "* ";
  }
  ASSERT_EQ(WritePair(title + "T\r\n", row1 + t80 + "\r\n" + row2 + "*\r\n"), 1) << MessageBuffer;
  std::string bytes = vtest::ReadFile(dir_ / "out.nsf");
  size_t da = bytes.find("/DA\r\n") + 5;
  std::string record;
  for (int i = 0; i < 8; ++i) record += "1234.125 ";
  EXPECT_EQ(bytes.substr(da, 74), record + "\r\n");
  vtest::SourceRead r = ReadNs(bytes);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  ASSERT_EQ(r.cells.size(), 26u);
  EXPECT_EQ(r.cells[12], "1:" + t80);
  EXPECT_EQ(r.cells[13], "9:*");
  EXPECT_EQ(r.cells[25], "9:*");
}
