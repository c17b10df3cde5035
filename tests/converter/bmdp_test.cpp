// BMDP portable files: the layout from the format statement under each line
// option, the data records, the byte check, the writer's layout, and the
// mended faults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter/bmdp.h"
#include "converter/columns.h"
#include "converter/skeleton.h"
#include "tests/converter/bmdp_failing_source.h"
#include "tests/converter/read_source.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

using Cells = std::vector<std::string>;

std::string Dos(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A BMDP portable file laid out as the writer lays it out (header, variable
// numbers, names, type record), with the format statement's lines and the
// data records as given; CR LF line ends.
std::string Bmdp(int count, const std::vector<std::string> &statement, const std::vector<std::string> &records) {
  char line[128];
  std::snprintf(line, sizeof line, "%4d%4d%-8s%-8s%8s%24s%8s%4d%4d%4d%4d\n", 3, count, "TEST", "DATA", "04/08/91",
                "13:02:53", "", 0, 0, 2, 4);
  std::string s = line, numbers = "   3", names, types;
  for (int i = 1; i <= count; ++i) {
    if (numbers.size() % 81 == 80) numbers += "\n";
    std::snprintf(line, sizeof line, "%4d", i);
    numbers += line;
    if (i > 1 && (i - 1) % 10 == 0) names += "\n";
    std::snprintf(line, sizeof line, "V%-7d", i);
    names += line;
  }
  std::snprintf(line, sizeof line, "%4d%4d%4d%4d\n", 5, 1, 0, 4 * count);
  s += numbers + "\n" + names + "\n" + line + "   0   0   0   0\n";
  for (const std::string &l : statement) s += l + "\n";
  for (const std::string &r : records) s += r + "\n";
  return Dos(s);
}

// The layout as numbers: a width per field, -k for a skip of k, -1000 for a
// record break, 0 at the end; a layout that repeats is shown repeated until
// every variable has a field.
std::string LayoutText(int count) {
  std::string s;
  int fields = 0;
  do {
    for (const BmdpLayoutEntry &e : BmdpLayout) {
      if (e.kind == BmdpLayoutEntry::kField) ++fields;
      s += std::to_string(e.kind == BmdpLayoutEntry::kField  ? e.size
                          : e.kind == BmdpLayoutEntry::kSkip ? -e.size
                                                             : -1000) +
           ", ";
    }
  } while (BmdpLayoutRepeats && fields < count && !BmdpLayout.empty());
  return s + "0";
}

std::string Formats(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(i ? " " : "") + ColumnFormat[i];
  return s;
}

std::string TestData(const std::string &name) { return vtest::TestDataPath("converter/bmdp/" + name); }

}  // namespace

TEST(BmdpLayout, StatementExamplesUnderEachOption) {
  struct Case {
    std::vector<std::string> statement;
    int count;
    const char *layout;   // under every option unless refused
    const char *formats;
    bool refused_under_2;
  };
  const Case cases[] = {
      // Two records per case, the first 25 characters wide.
      {{"(2F8.2,A4,5X/F6.1)"}, 4, "8, 8, 4, -5, -1000, 6, 0", "F8.2 F8.2 A4 F6.1", false},
      // Fewer items than variables: the statement is used again, one record
      // per variable, under every option (the item stands alone in its
      // parentheses).
      {{"(F8.2)"}, 3, "8, -1000, 8, -1000, 8, -1000, 0", "F8.2 F8.2 F8.2", false},
      {{"(F8.2,F6.1)"}, 3, "8, 6, -1000, 8, 6, -1000, 0", "F8.2 F6.1 F8.2", true},
      // Over three lines, F10.3 split after its point.
      {{"(F8.2,F10.", "3,A4,", "G14.6)"}, 4, "8, 10, 4, 14, 0", "F8.2 F10.3 A4 G14.6", false},
      // A repeat count before a group counts for its first item.
      {{"(2(F3.0,1X),A2)"}, 3, "3, 3, -1, 2, 0", "F3.0 F3.0 A2", false},
  };
  for (const Case &c : cases) {
    for (int option : {0, 1, 2}) {
      SCOPED_TRACE(c.statement[0] + " option " + std::to_string(option));
      vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, Bmdp(c.count, c.statement, {}), option);
      if (option == 2 && c.refused_under_2) {
        EXPECT_EQ(r.result, RESULT_FAILED);
        EXPECT_EQ(MessageBuffer, "*SYSERR check BMDP port file internal format statement.");
        continue;
      }
      ASSERT_EQ(r.result, 1) << MessageBuffer;
      EXPECT_EQ(LayoutText(c.count), c.layout);
      EXPECT_EQ(Formats(c.count), c.formats);
    }
  }
}

TEST(BmdpLayout, MendedStatementFaults) {
  // A statement of more items than the old fixed table held: 40 fields
  // with a skip between each two.
  std::string wide = "(";
  for (int i = 0; i < 40; ++i) wide += i ? ",1X,F7.2" : "F7.2";
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, Bmdp(40, {wide + ")"}, {}));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(BmdpLayout.size(), 79u);
  EXPECT_STREQ(ColumnFormat[39], "F7.2");

  struct Case {
    const char *statement;
    int count;
    const char *message;
  };
  const Case refused[] = {
      // A skip of 1000 columns is no record break: the record is too long.
      {"(F2.0,1000X,F2.0)", 2, "*SYSERR - data line in BMDP port file exceed 900 bytes. (wrong data)"},
      // A statement that gives no variable a format would repeat forever.
      {"(5X)", 1, "*SYSERR check BMDP port file internal format statement: it gives no variable a format."},
      {"(F0.0)", 1,
       "*SYSERR check BMDP port file internal format statement: the item \"F0.0\" needs a width from 1 to 80 and "
       "fewer decimals than its width."},
      {"(F81.2)", 1,
       "*SYSERR check BMDP port file internal format statement: the item \"F81.2\" needs a width from 1 to 80 and "
       "fewer decimals than its width."},
      {"(F8.8)", 1,
       "*SYSERR check BMDP port file internal format statement: the item \"F8.8\" needs a width from 1 to 80 and "
       "fewer decimals than its width."},
      {"(A4,A)", 2,
       "*SYSERR check BMDP port file internal format statement: the item \"A\" needs a width from 1 to 80 and "
       "fewer decimals than its width."},
      {"(F8.2,", 1, "*SYSERR - the BMDP port file ends before its format statement is complete."},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.statement);
    r = vtest::ReadSource(FMT_BMDP, Bmdp(c.count, {c.statement}, {}));
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(MessageBuffer, c.message);
  }
  // "0X" skips nothing and does not end the layout.
  r = vtest::ReadSource(FMT_BMDP, Bmdp(2, {"(F2.0,0X,F2.0)"}, {" 1 2"}));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.cells, (Cells{"1: 1", "1: 2"}));
}

TEST(BmdpLayout, LineLimitsOf80And900) {
  // The longest record is 85 characters: refused under option 2 (80).
  for (int option : {0, 1, 2}) {
    SCOPED_TRACE(option);
    vtest::SourceRead r =
        vtest::ReadSource(FMT_BMDP, Bmdp(2, {"(F80.2,F5.1)"}, {std::string(76, ' ') + "1.00  2.5"}), option);
    if (option == 2) {
      EXPECT_EQ(r.result, RESULT_FAILED);
      EXPECT_EQ(MessageBuffer, "*SYSERR - data line in BMDP port file exceed 80 bytes. (wrong data)");
    } else {
      ASSERT_EQ(r.result, 1) << MessageBuffer;
      EXPECT_EQ(r.cells, (Cells{"1:" + std::string(76, ' ') + "1.00", "1:  2.5"}));
    }
  }
  // A record of exactly 80 characters is read whole under option 2.
  std::string record = std::string(36, ' ') + "12.5" + std::string(35, ' ') + "-7.25";
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, Bmdp(2, {"(F40.1,F40.2)"}, {record}), 2);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.cells, (Cells{"1:" + std::string(36, ' ') + "12.5", "1:" + std::string(35, ' ') + "-7.25"}));
  // A data record longer than the limit is refused, not read on as the
  // next record.
  r = vtest::ReadSource(FMT_BMDP, Bmdp(2, {"(F40.1,F40.2)"}, {record + " 9", record}), 2);
  EXPECT_EQ(r.result, RESULT_FAILED);
  EXPECT_EQ(MessageBuffer, "*SYSERR - data line in BMDP port file exceed 80 bytes. (wrong data)");
  EXPECT_EQ(r.cells, Cells{});
}

TEST(BmdpReader, ExampleFile) {
  // (2F8.2,A4,5X/F6.1): two records a case. Two asterisks among blanks,
  // or only blanks, are missing; -1.5 in an F6.1 field is -1.5.
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, vtest::ReadFile(TestData("example.por")));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"AGE", "WEIGHT", "CITY", "SCORE"}));
  EXPECT_EQ(r.cells, (Cells{"1:   23.50", "1:   71.25", "1:Oslo", "1:  -1.5",       //
                            "9:   **   ", "9:        ", "1:R o", "1:  12.0",        //
                            "1:    0.00", "1:  -12.00", "9:****", "9:      "}));
  EXPECT_EQ(LayoutText(4), "8, 8, 4, -5, -1000, 6, 0");
  // A case cut short by the end of the file fails.
  std::string bytes = vtest::ReadFile(TestData("example.por"));
  r = vtest::ReadSource(FMT_BMDP, bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2));
  EXPECT_EQ(r.result, BMDP_RECORD_UNREAD);
  EXPECT_EQ(MessageBuffer, "Error in fgets() (at GetBMDPDataCell) (col=3)");
}

TEST(BmdpReader, NamesOverSeveralLines) {
  // 25 variables: two lines of numbers and three of names.
  std::string statement = "(25F3.0)";
  std::string record;
  for (int i = 1; i <= 25; ++i) record += std::string(i < 10 ? "  " : " ") + std::to_string(i);
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, Bmdp(25, {statement}, {record}));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  ASSERT_EQ(r.names.size(), 25u);
  EXPECT_EQ(r.names[0], "V1");
  EXPECT_EQ(r.names[10], "V11");
  EXPECT_EQ(r.names[24], "V25");
  EXPECT_EQ(r.cells[24], "1: 25");
}

TEST(BmdpReader, BinaryCodesUnderEachOption) {
  struct Case {
    std::string record;
    int option;
    int result;
    const char *after;  // the record after the check, or the message
  };
  const std::string zero(1, '\0'), code("\x80\x75", 2), code4 = zero + zero + code;
  const Case cases[] = {
      {"12" + code + "34", 0, RESULT_OK, "12**34"},
      {"12" + code + "34", 2, RESULT_OK, "12**34"},
      {code4 + "1", 0, RESULT_OK, "****1"},
      {code4 + "1", 1, RESULT_OK, "****1"},
      {code4 + "1", 2, BMDP_BAD_MISSING, "*SYSERR - BMDP port file consists of wrong missing data."},
      {"1" + zero + "2" + zero + zero + "3", 0, RESULT_OK, "1 2  3"},
      {"1" + zero + "2", 1, BMDP_HEX_ZERO, "*SYSERR - BMDP port file consists hex 0 data"},
      {"1" + zero + "2", 2, BMDP_HEX_ZERO, "*SYSERR - BMDP port file consists hex 0 data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + c.after);
    std::string record = c.record;
    MessageBuffer.clear();
    EXPECT_EQ(CheckBmdpLine(record, c.option), c.result);
    EXPECT_EQ(c.result == RESULT_OK ? record : MessageBuffer, c.after);
  }
  // In a file: "**" is a missing value, and a zero byte under option 1
  // fails the conversion.
  std::string bytes = vtest::ReadFile(TestData("binary.por"));
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, bytes, 0);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.cells, (Cells{"1:  1", "9:  **", "1:   3", "1:  4", "1:5 6", "9:****"}));
  // Under option 1 a zero byte fails the conversion (-1 from the check
  // would read as the end of the data).
  r = vtest::ReadSource(FMT_BMDP, bytes, 1);
  EXPECT_EQ(r.result, RESULT_FAILED);
  EXPECT_EQ(MessageBuffer, "*SYSERR - BMDP port file consists hex 0 data");
  EXPECT_EQ(r.cells, (Cells{"1:  1", "9:  **", "1:   3"}));
}

TEST(BmdpReader, NotABmdpFile) {
  vtest::TempDir dir;
  std::string good = Bmdp(2, {"(2F2.0)"}, {" 1 2"});
  std::string header = good.substr(0, good.find('\r'));
  // (Pieces joined with append: GCC 12 warns of overlapping copies in a
  // chain of operator+ that cannot happen.)
  auto join = [](std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string &p : parts) out.append(p);
    return out;
  };
  const std::string cases[] = {
      "",
      header.substr(0, 15),                                         // too short for a name
      join({header, "  \r\n"}),                                     // 82 characters with its line end
      join({"   5", header.substr(4), "\r\n"}),                     // kind 5
      join({header.substr(0, 4), "   0", header.substr(8), "\r\n"}),  // no variables
      join({header.substr(0, 4), " 1 2", header.substr(8), "\r\n"}),  // no number
      join({header.substr(0, 8), "T\x01ST", header.substr(12), "\r\n"}),
      join({header.substr(0, 8), "T\xC3\xA9ST", header.substr(12), "\r\n"}),
  };
  const std::string message = join({"\"", dir / "f.por", "\" is not a BMDP file. Please check!"});
  for (const std::string &c : cases) {
    vtest::WriteFile(dir / "f.por", c);
    MessageBuffer.clear();
    EXPECT_EQ(IsBMDPFile((dir / "f.por").c_str()), 0) << c;
    EXPECT_EQ(MessageBuffer, message);
  }
  vtest::WriteFile(dir / "f.por", good);
  EXPECT_EQ(IsBMDPFile((dir / "f.por").c_str()), 1);
}

namespace {

// Runs tobmdp on a title/data pair at the examples' date.
class BmdpWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm tm = vtest::ExampleDate();
    SetClockForTest(&tm);
  }
  void TearDown() override { SetClockForTest(nullptr); }
  int Write(const std::string &title, const std::string &data, const std::string &target = "out.por") {
    vtest::WritePair(dir_ / "s", title, data);
    MessageBuffer.clear();
    std::string path = target[0] == '/' ? target : dir_ / target;
    return tobmdp(FMT_VANTRIX, (dir_ / "s").c_str(), path.c_str(), 0);
  }
  // The lines of the written file (CR LF line ends checked).
  std::vector<std::string> Lines(const std::string &target = "out.por") {
    std::string bytes = vtest::ReadFile(dir_ / target);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < bytes.size(); at = end + 2) {
      end = bytes.find("\r\n", at);
      EXPECT_NE(end, std::string::npos);
      if (end == std::string::npos) break;
      lines.push_back(bytes.substr(at, end - at));
    }
    return lines;
  }
  vtest::TempDir dir_;
};

}  // namespace

TEST_F(BmdpWriter, ExampleFileByteForByte) {
  // A text column of width 10 is written as A4 (code " -40", values cut
  // to 4), F8.2 as "  82", G14.6 as " 146"; a column with no value as
  // F1.0; missing values as fields of "*".
  ASSERT_EQ(Write("ID ## Case identifier\r\nCITY\r\nSCORE\r\nBIG\r\nNONE\r\n",
                  "1 Copenhagen 12345.67 2500000 *\r\n"
                  "2 * -0.5 * *\r\n"
                  "3 Rio_de_Jan 7 -1.5e+30 *\r\n",
                  "example.por"),
            1)
      << MessageBuffer;
  EXPECT_EQ(vtest::ReadFile(dir_ / "example.por"), vtest::ReadFile(TestData("written.por")));
  // Read back: the values as they were, texts cut to 4.
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, vtest::ReadFile(dir_ / "example.por"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names, (std::vector<std::string>{"ID", "CITY", "SCORE", "BIG", "NONE"}));
  EXPECT_EQ(r.cells, (Cells{"1:1", "1:Cope", "1:12345.67", "1: 2.500000E+006", "9:*",  //
                            "1:2", "9:****", "1:   -0.50", "9:**************", "9:*",   //
                            "1:3", "1:Rio_", "1:    7.00", "1:-1.500000E+030", "9:*"}));
}

TEST_F(BmdpWriter, RecordsOfAtMost80Characters) {
  // 25 numeric variables of width 4: records of 80 and 20 characters, and
  // "/" in the statement in place of the "," after the 20th item.
  std::string title, data;
  for (int i = 1; i <= 25; ++i) {
    title.append("V").append(std::to_string(i)).append("\r\n");
    data.append(std::to_string(1000 + i)).append(" ");
  }
  ASSERT_EQ(Write(title, data + "\r\n" + data + "\r\n"), 1) << MessageBuffer;
  std::vector<std::string> lines = Lines();
  std::string statement;
  for (int i = 1; i <= 25; ++i) statement += std::string(i == 1 ? "(" : i == 21 ? "/" : ",") + "F4.0";
  statement += ")";
  ASSERT_EQ(statement.size(), 126u);
  // Header, two number lines, three name lines, the type record over three
  // lines, the statement over two lines (padded to 128), four records.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[0].substr(0, 16), "   3  25out     ");
  EXPECT_EQ(lines[0].substr(64), "   0   0  32   4");
  EXPECT_EQ(lines[1].size(), 80u);
  EXPECT_EQ(lines[2], "  20  21  22  23  24  25");
  EXPECT_EQ(lines[6], "   5   1   0 100");
  std::string codes;
  for (int i = 0; i < 20; ++i) codes += "  40";
  EXPECT_EQ(lines[7], codes);
  EXPECT_EQ(lines[8], "  40  40  40  40  40");
  EXPECT_EQ(lines[9], "   0   0   0   0");
  EXPECT_EQ(lines[10] + lines[11], statement + "  ");
  EXPECT_EQ(lines[10].size(), 80u);
  for (int rec : {12, 14}) {
    EXPECT_EQ(lines[static_cast<size_t>(rec)].size(), 80u);
    EXPECT_EQ(lines[static_cast<size_t>(rec)].substr(0, 8), "10011002");
    EXPECT_EQ(lines[static_cast<size_t>(rec) + 1], "10211022102310241025");
  }
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, vtest::ReadFile(dir_ / "out.por"), 2);
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  ASSERT_EQ(r.cells.size(), 50u);
  EXPECT_EQ(r.cells[24], "1:1025");
  EXPECT_EQ(r.cells[25], "1:1001");
}

TEST_F(BmdpWriter, NoTargetLeftAfterAFailure) {
  {
    // A case cut short after the target was made: the mismatch, with the
    // cell's place; the target is removed.
    vtest::FailingSource source(CELL_FILE_END, "3", nullptr);
    EXPECT_EQ(Write("A\r\nB\r\n", "1 2\r\n"), RESULT_FAILED);
    EXPECT_EQ(MessageBuffer,
              "The number of variable names in the title file is not equal to the number\nof columns in the data "
              "file.\n(wCol=0, numvar=2, str=3)\n");
    EXPECT_FALSE(vtest::FileExists(dir_ / "out.por"));
  }
  {
    // A read failure: its message stands; an old file of that name is gone
    // too (it was overwritten).
    vtest::FailingSource source(RESULT_READ_ERROR, "", "*Error in fgetc() at GetVantrixDataCell().");
    vtest::WriteFile(dir_ / "out.por", "old");
    EXPECT_EQ(Write("A\r\nB\r\n", "1 2\r\n"), RESULT_READ_ERROR);
    EXPECT_EQ(MessageBuffer, "*Error in fgetc() at GetVantrixDataCell().");
    EXPECT_FALSE(vtest::FileExists(dir_ / "out.por"));
  }
  // A source that fails its scan pass makes no target.
  EXPECT_EQ(Write("A\r\nB\r\n", "1 2\r\n3 4 5\r\n"), RESULT_FAILED);
  EXPECT_FALSE(vtest::FileExists(dir_ / "out.por"));
  // A device is never removed.
  EXPECT_LT(Write("A\r\n", "1\r\n", "/dev/full"), 0);
  EXPECT_EQ(MessageBuffer.rfind("SYSERR: Fail to write or close the file \"/dev/full\"", 0), 0u) << MessageBuffer;
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A target that cannot be created.
  EXPECT_EQ(Write("A\r\n", "1\r\n", "missing/out.por"), RESULT_FAILED);
  EXPECT_EQ(MessageBuffer, "Error: open file \"" + dir_ / "missing/out.por" + "\" for output fail. (errno=2)");
}

TEST_F(BmdpWriter, NamesThatLookLikeAStatement) {
  // The eleventh name begins a names line with "(": the statement is the
  // one after the names.
  std::string title, data;
  for (int i = 1; i <= 11; ++i) {
    title.append(i == 11 ? "(A4)" : "V").append(i == 11 ? "" : std::to_string(i)).append("\r\n");
    data.append(std::to_string(i)).append(" ");
  }
  ASSERT_EQ(Write(title, data + "\r\n"), 1) << MessageBuffer;
  vtest::SourceRead r = vtest::ReadSource(FMT_BMDP, vtest::ReadFile(dir_ / "out.por"));
  ASSERT_EQ(r.result, 1) << MessageBuffer;
  EXPECT_EQ(r.names[10], "(A4)");
  EXPECT_EQ(r.cells[10], "1:11");
}

TEST_F(BmdpWriter, HeaderNameReadersAccept) {
  // Bytes of the target's name that the header cannot hold become "_".
  ASSERT_EQ(Write("A\r\n", "1\r\n", "caf\xC3\xA9.por"), 1) << MessageBuffer;
  EXPECT_EQ(Lines("caf\xC3\xA9.por")[0].substr(8, 8), "caf__   ");
  EXPECT_EQ(IsBMDPFile((dir_ / "caf\xC3\xA9.por").c_str()), 1);
}
