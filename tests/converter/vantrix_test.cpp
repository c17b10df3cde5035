// Title and data files: the reader operations, the reader through the
// writer skeleton, and the writer fed by a small in-test source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "converter/columns.h"
#include "converter/skeleton.h"
#include "converter/vantrix.h"
#include "tests/converter/test_util.h"

using namespace vantimex;

namespace {

// Mode kReadDos turns CR LF into one '\n', so the readers under test see the same line end for
// both styles.
std::unique_ptr<TextFile> OpenText(const std::string &path) {
  return TextFile::Open(path, TextFile::Mode::kReadDos);
}

// Names (and labels) of a title file, read as the writers read them.
std::vector<std::pair<std::string, std::string>> Names(const std::string &title, int count, int *last = nullptr) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "t.ti", title);
  auto f = OpenText(dir / "t.ti");
  std::vector<std::pair<std::string, std::string>> out;
  std::string name, label;
  for (int i = 0; i < count; ++i) {
    int r = GetVANTRIXVarName(f.get(), i, count, name, &label);
    if (last) *last = r;
    // Result -1 still carries a valid name, that of a last line without a line end, so it is
    // stored before the loop stops. Other negative results stop the loop with nothing stored.
    if (r < 0 && r != -1) break;
    out.emplace_back(name, label);
    if (r == -1) break;
  }
  return out;
}

// The cells of a data file, as (result, text) pairs, for count columns.
std::vector<std::pair<int, std::string>> Cells(const std::string &data, int count) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "t.da", data);
  auto f = OpenText(dir / "t.da");
  std::vector<std::pair<int, std::string>> out;
  std::string text;
  // The guard gives the column (guard % count) and also caps the loop at 100 cells, so a reader
  // that never reports an end fails the comparison instead of hanging the test.
  for (int guard = 0; guard < 100; ++guard) {
    int r = GetVantrixDataCell(f.get(), guard % count, text);
    // The cell is stored before the stop, so each expected list closes with the negative result
    // that ended it.
    out.emplace_back(r, text);
    if (r < 0) break;
  }
  return out;
}

using Cell = std::pair<int, std::string>;

}  // namespace

TEST(VantrixNames, ExtensionsAndSeparators) {
  std::string ti, da;
  EXPECT_EQ(MakeVANTRIXNames("survey", ti, da), 1);
  EXPECT_EQ(ti, "survey.ti");
  EXPECT_EQ(da, "survey.da");
  EXPECT_EQ(MakeVANTRIXNames("./survey", ti, da), 1);
  EXPECT_EQ(ti, "./survey.ti");
  // The dots of a leading "." or ".." are not taken for an extension.
  EXPECT_EQ(MakeVANTRIXNames("..\\data\\survey", ti, da), 1);
  EXPECT_EQ(MakeVANTRIXNames("survey.ti", ti, da), -9);
  EXPECT_EQ(MessageBuffer,
            "Please provide no extension (.ti) for the BMDP/VANTRIX file \"survey\"."
            "\nVANTIMEX program will append \".ti\" and \".da\" to the BMDP/VANTRIX filename.\n");
  // The last dot decides, also inside a directory name.
  EXPECT_EQ(MakeVANTRIXNames("dir.v2/survey", ti, da), -9);
  EXPECT_NE(MessageBuffer.find("(.v2/survey)"), std::string::npos);
  // A long path is never cut.
  std::string longpath(2000, 'p');
  // The message must quote all 2000 characters, which a fixed-size message buffer could not hold.
  EXPECT_EQ(MakeVANTRIXNames((longpath + ".x").c_str(), ti, da), -9);
  EXPECT_NE(MessageBuffer.find(longpath + "\"."), std::string::npos);
}

TEST(VantrixTitle, CountsVariableLines) {
  vtest::TempDir dir;
  struct Case {
    std::string text;
    int result;
    const char *message;
  };
  // A last line without a line end counts as a variable ("A\nB" gives 2), but one of blanks only
  // is a data error. The length limit is checked on both sides, 254 accepted and 255 refused. The
  // literal "\x01" "A" is split because A is a hex digit and would otherwise join the escape. A
  // byte above 0x7F, as in "\xc4gypten", is a legal start of a name.
  const Case cases[] = {
      {"AGE\r\nSEX ## Sex\r\n## a comment\r\n\r\n   \r\n  ## indented comment\r\nINCOME\r\n\r\n", 3, ""},
      {"A\nB", 2, ""},
      {std::string(254, 'x') + "\r\n", 1, ""},
      {std::string(255, 'x') + "\r\n", -1, "*Error - VANTRIX title file has line longer than 254 char."},
      {"A\r\nB\bC\r\n", -1, "*Error - Char. \\b, \\r or \\f detected in title file."},
      {"A\rB\r\n", -1, "*Error - Char. \\b, \\r or \\f detected in title file."},
      {"\x01" "A\r\n", -1, "*Data Error in VANTRIX title file."},
      {"A\r\n   ", -1, "*Data Error in VANTRIX title file."},
      {"## only\r\n\r\n", -1, "ERROR - Number of variables in the VANTRIX title file = 0."},
      {"\xc4gypten\r\n", 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    vtest::WriteFile(dir / "t.ti", c.text);
    auto f = OpenText(dir / "t.ti");
    // The buffer is shared by the cases, and the successful ones expect it empty, so the text of
    // an earlier failure has to go first.
    MessageBuffer.clear();
    EXPECT_EQ(GetVANTRIXNumVar(f.get()), c.result);
    EXPECT_EQ(MessageBuffer, c.message);
  }
}

TEST(VantrixTitle, NamesAndLabels) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Names("AGE ## Age in years\r\n", 1), (std::vector<P>{{"AGE", "Age in years"}}));
  // Names are cut to 8 characters, so LONGNAME12 becomes LONGNAME and ABCDEFG#X becomes ABCDEFG#.
  // A single # belongs to the name; a label needs ##.
  EXPECT_EQ(Names("LONGNAME12\r\nA#B\r\nAB#\r\nABCDEFG#X\r\n", 4),
            (std::vector<P>{{"LONGNAME", ""}, {"A#B", ""}, {"AB#", ""}, {"ABCDEFG#", ""}}));
  // Comments, empty and blank lines hold no variable, in the name pass too.
  EXPECT_EQ(Names("## comment\r\n\r\n   \r\n  ## x\r\nX\t##\t lab # el\r\nMY VAR\r\n", 2),
            (std::vector<P>{{"X", "lab # el"}, {"MY VAR", ""}}));
  std::string longlabel(130, 'L');
  auto named = Names("V ## " + longlabel + "\r\n", 1);
  // A label is cut to 120 characters without an error.
  EXPECT_EQ(named[0].second, std::string(120, 'L'));
  // A last line without its line end still gives its name (result -1).
  int last = 0;
  EXPECT_EQ(Names("A\r\nB ## b", 2, &last), (std::vector<P>{{"A", ""}, {"B", "b"}}));
  EXPECT_EQ(last, -1);
}

TEST(VantrixData, CellsAndClasses) {
  // The result tells where a value stands: 1 for one with more to follow on its line, 0 for one
  // that ends its line, 9 for a missing value, and -1 for the end of the file.
  EXPECT_EQ(Cells("1 * 3\r\n", 3), (std::vector<Cell>{{1, "1"}, {9, "*"}, {0, "3"}, {-1, ""}}));
  // Empty lines are skipped, a tab separates like a blank, and blanks after the last value do not
  // hide the line end. Only a lone "*" or "." is missing, so "*x" is an ordinary text.
  EXPECT_EQ(Cells("\r\n\r\n.\t*x  \r\n\r\n", 2), (std::vector<Cell>{{9, "."}, {0, "*x"}, {-1, ""}}));
  // Out of range: too large is missing, too small is 0.
  EXPECT_EQ(Cells("4e32 1e-40\n", 2), (std::vector<Cell>{{9, "4e32"}, {0, "0"}, {-1, ""}}));
  // A last value without a line end; a last missing value is reported as
  // missing, and the end comes with the next call.
  EXPECT_EQ(Cells("1 2", 2), (std::vector<Cell>{{1, "1"}, {-1, "2"}}));
  EXPECT_EQ(Cells("1 *", 2), (std::vector<Cell>{{1, "1"}, {9, "*"}, {-1, ""}}));
  EXPECT_EQ(Cells("1 .", 2), (std::vector<Cell>{{1, "1"}, {9, "."}, {-1, ""}}));
  std::string v80(80, 'v');
  EXPECT_EQ(Cells(v80 + "\r\n", 1), (std::vector<Cell>{{0, v80}, {-1, ""}}));
  // 80 characters is the longest cell accepted. The 81st gives -3, and the message quotes the
  // first 80.
  auto too_long = Cells(v80 + "w\r\n", 1);
  EXPECT_EQ(too_long.back().first, -3);
  EXPECT_EQ(MessageBuffer, "*Error - very long strange data found.\n" + v80);
}

TEST(VantrixData, MissingValueAtALineEnd) {
  // A missing value that ends its line says so, as any value there does
  // (also one that the range check makes missing), so a case split after
  // it is a mismatch, in the cell reader and in the scan pass; in the last
  // column it ends its case.
  EXPECT_EQ(Cells("* 4e32\r\n2 .\r\n", 2),
            (std::vector<Cell>{{9, "*"}, {CELL_MISSING_LINE_END, "4e32"}, {1, "2"}, {CELL_MISSING_LINE_END, "."},
                               {-1, ""}}));
  const std::string mismatch =
      "The number of variable names in the title file is not equal to the number\nof columns in the data file.";
  vtest::TempDir dir;
  // In each of these the split case still holds three values in all, such as "1 *" followed by
  // "2", so counting values would not notice. Only the line end reported with the missing value,
  // or after it is reached too early, shows the mismatch.
  for (const char *data : {"1 *\r\n2\r\n4 5 6\r\n", "1 4e32\r\n2\r\n4 5 6\r\n", "1 2 3\r\n*\r\n4 5\r\n"}) {
    SCOPED_TRACE(data);
    vtest::WriteFile(dir / "t.da", data);
    auto f = OpenText(dir / "t.da");
    MessageBuffer.clear();
    EXPECT_EQ(GetVANTRIXFileInfo(f.get(), 3, 0), -9);
    EXPECT_EQ(MessageBuffer, mismatch);
  }
  // Here the missing values stand in column 3 of 3, where a line end is due, so the scan accepts
  // both lines.
  vtest::WriteFile(dir / "t.da", "1 2 *\r\n4 5 4e32\r\n");
  auto f = OpenText(dir / "t.da");
  EXPECT_EQ(GetVANTRIXFileInfo(f.get(), 3, 0), 1);
  // The cells through the writer skeleton: missing, and the split case is
  // a mismatch there too.
  vtest::WritePair(dir / "s", "A\r\nB\r\nC\r\n", "1 2 *\r\n4 5 4e32\r\n1 *\r\n2\r\n");
  WriterRun run(FMT_VANTRIX, (dir / "s").c_str(), 0);
  ASSERT_EQ(run.Open(), 1);
  ASSERT_EQ(run.Count(), 3);
  ASSERT_EQ(run.GoToData(), 1);
  std::vector<std::string> seen;
  std::string text;
  RowStep step = RowStep::kCell;
  // Nine cells would be three full cases, but the eighth, "*" in column 2 of the third case, ends
  // its line too early. It is stored before the loop condition sees kMismatch, so it closes the
  // expected list.
  for (int i = 0; i < 9 && step == RowStep::kCell; ++i) {
    int r;
    step = run.ReadCell(i % 3, text, &r, 0);
    seen.push_back(std::to_string(r) + ":" + text);
  }
  EXPECT_EQ(step, RowStep::kMismatch);
  // The skeleton hands on a missing value at a line end as plain 9: the third and sixth cells show
  // 9, not CELL_MISSING_LINE_END.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "1:2", "9:*", "1:4", "1:5", "9:4e32", "1:1", "9:*"}));
  EXPECT_EQ(MessageBuffer, mismatch);
}

TEST(VantrixData, ScanPass) {
  vtest::TempDir dir;
  struct Case {
    std::string data;
    int count;
    int result;
    std::vector<std::string> formats;
  };
  const std::string mismatch =
      "The number of variable names in the title file is not equal to the number\nof columns in the data file.";
  // Each format is wide enough for the widest value of its column. In the first case 1 and -12.5
  // need 5 characters with 1 decimal (F5.1), New_York needs A8, and 0.5 and 1234.25 need F7.2.
  // Missing values do not widen a column, so one that holds nothing else stays F0.0. A large
  // number such as 2500000 switches to the exponent format G14.6.
  const Case cases[] = {
      {"1 New_York 0.5\r\n-12.5 Oslo 1234.25\r\n* * *\r\n", 3, 1, {"F5.1", "A8", "F7.2"}},
      {"1 2\r\n3 4", 2, 1, {"F1.0", "F1.0"}},
      {"1 2500000\r\n", 2, 1, {"F1.0", "G14.6"}},
      {"* .\r\n", 2, 1, {"F0.0", "F0.0"}},
      {"1 2\r\n3\r\n4\r\n", 2, -9, {}},  // a case split over two lines
      {"1 2 3\r\n", 2, -9, {}},          // one value too many
      {"1 2\r\nx 3\r\n", 2, -9, {}},     // a text in a numeric column
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    vtest::WriteFile(dir / "t.da", c.data);
    auto f = OpenText(dir / "t.da");
    EXPECT_EQ(GetVANTRIXFileInfo(f.get(), c.count, 0), c.result);
    for (size_t i = 0; i < c.formats.size(); ++i) EXPECT_STREQ(ColumnFormat[i], c.formats[i].c_str());
    // A text in a numeric column has a message of its own, which counts columns from 1. The first
    // character of the data picks out that case.
    if (c.result == -9 && c.data[0] == 'x') {
      EXPECT_NE(MessageBuffer.find("(at column = 1)"), std::string::npos);
    }
  }
  vtest::WriteFile(dir / "t.da", "1 2\r\n3\r\n4\r\n");
  auto f = OpenText(dir / "t.da");
  GetVANTRIXFileInfo(f.get(), 2, 0);
  EXPECT_EQ(MessageBuffer, mismatch);
}

TEST(VantrixReader, ThroughTheWriterSkeleton) {
  vtest::TempDir dir;
  // The title and the data both end without a line end, and an empty line stands between two
  // cases, so the edge cases of the cell and name readers pass through the skeleton together.
  vtest::WritePair(dir / "s", "A ## first\r\nB\r\nC", "1 x 2.5\r\n\r\n* y *\r\n3 z 4");
  WriterRun run(FMT_VANTRIX, (dir / "s").c_str(), 0);
  // OpenCountScan returns the number of variables, and ReadName and GoToData follow it in that
  // order.
  ASSERT_EQ(run.OpenCountScan(), 3);
  std::string name, label;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // The last name also gives 1 here, although GetVANTRIXVarName itself returns -1 for a line
    // without its end.
    ASSERT_EQ(run.ReadName(i, name, &label), 1);
    names.push_back(name + "|" + label);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A|first", "B|", "C|"}));
  ASSERT_EQ(run.GoToData(), 1);
  std::vector<std::string> seen;
  std::string text;
  for (bool done = false; !done;) {
    for (int col = 0; col < 3 && !done; ++col) {
      int r;
      RowStep step = run.ReadCell(col, text, &r, 0);
      ASSERT_NE(step, RowStep::kFail);
      ASSERT_NE(step, RowStep::kMismatch);
      if (step == RowStep::kEnd) break;
      seen.push_back(std::to_string(r) + ":" + text);
      // kLastCell comes with a value, here "4" with result -1, so the cell is stored before the
      // loop ends. kEnd comes without one and is tested earlier.
      if (step == RowStep::kLastCell) done = true;
    }
    if (seen.size() % 3) break;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "1:x", "0:2.5", "9:*", "1:y", "9:*", "1:3", "1:z", "-1:4"}));
}

// --- tovant fed by a small in-test source ---------------------------------

namespace {

// Variables and cells that the Fake functions below hand to tovant. Those are free functions with
// no object of their own, so they share g_fake. Each test fills names and cells before it runs;
// next is the reading position, moved by FakeCell and set back by FakeInfo.
struct FakeSource {
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<Cell> cells;  // in reading order
  size_t next = 0;
};
FakeSource g_fake;

int FakeNumVar(TextFile *) { return static_cast<int>(g_fake.names.size()); }
// Plays the scan pass: it walks the flat cell list, wrapping the column after count cells, and
// sets the column formats that the writer aligns by. count must not be 0.
int FakeInfo(TextFile *, int count, int) {
  InitColumnFormats(count);
  int col = 0;
  for (const Cell &c : g_fake.cells) {
    // Only cells with result 1 shape a format. A last cell given as -1 adds no width, so its text
    // has to fit what the earlier cells set.
    if (c.first == 1) {
      if (IsNotNumber(c.second.c_str()))
        SetAlphaFormat(c.second.c_str(), col, static_cast<int>(c.second.size()));
      else
        SetNumericFormat(TextToNumber(c.second.c_str()), col);
    }
    col = (col + 1) % count;
  }
  // The cell pass must start at the first cell, also when a test runs tovant again with a new
  // list.
  g_fake.next = 0;
  return 1;
}
int FakeName(TextFile *, int index, int, std::string &name, std::string *label) {
  name = g_fake.names[static_cast<size_t>(index)].first;
  if (label) *label = g_fake.names[static_cast<size_t>(index)].second;
  return 1;
}
// Returns the cells strictly in list order and ignores the column asked for. The stored result
// goes out unchanged, so a test can place a failure such as -4, or a last value with -1, anywhere
// in the list. Past the end it gives -1 with an empty text, as the real cell reader does.
int FakeCell(TextFile *, int, std::string &text, int) {
  if (g_fake.next >= g_fake.cells.size()) {
    text.clear();
    return -1;
  }
  const Cell &c = g_fake.cells[g_fake.next++];
  text = c.second;
  return c.first;
}
const ReaderOps kFake = {nullptr, FakeNumVar, FakeInfo, FakeName, FakeCell, nullptr};

// Runs tovant with the fake reader in the place of the SAS one. The file src is empty because the
// fakes never look at their TextFile. The reader table outlives a single test, so TearDown passes
// nullptr to take kFake out again.
class ToVant : public ::testing::Test {
 protected:
  void SetUp() override {
    ReplaceReaderForTest(FMT_SAS, &kFake);
    vtest::WriteFile(dir_ / "src", "");
  }
  void TearDown() override { ReplaceReaderForTest(FMT_SAS, nullptr); }
  int Run(const std::string &target) { return tovant(FMT_SAS, (dir_ / "src").c_str(), target.c_str(), 0); }
  vtest::TempDir dir_;
};

}  // namespace

TEST_F(ToVant, WritesAlignedColumns) {
  // The blanks after CITY are padding and do not reach the title file, while a label that itself
  // contains ## is written as it is.
  g_fake.names = {{"CITY  ", "City name"}, {"POP", ""}, {"BIG", "Big ## numbers"}, {"NONE", ""}};
  g_fake.cells = {{1, "New York"}, {1, "8.5"},     {1, "2500000"}, {9, ""},
                  {1, "Oslo"},     {1, "-12.25"},  {9, ""},        {9, ""},
                  {9, ""},         {1, "0"},       {1, "1"},       {9, ""}};
  ASSERT_EQ(Run(dir_ / "out"), 1) << MessageBuffer;
  EXPECT_EQ(vtest::ReadFile(dir_ / "out.ti"), "CITY ## City name\r\nPOP\r\nBIG ## Big ## numbers\r\nNONE\r\n");
  // A blank inside a text becomes "_", since blanks separate values. POP holds 8.5, -12.25 and 0,
  // so it is 6 wide with 2 decimals, and 8.5 is written as "  8.50". Texts are padded on the right
  // and numbers on the left. A "*" goes near the middle of its column: after 4 blanks in the 8 of
  // CITY, after 7 in the 14 of BIG.
  EXPECT_EQ(vtest::ReadFile(dir_ / "out.da"),
            "New_York   8.50  2.500000E+006 *\r\n"
            "Oslo     -12.25        *       *\r\n"
            "    *      0.00  1.000000E+000 *\r\n");
}

TEST_F(ToVant, LastCaseWithoutLineEndAndFailures) {
  g_fake.names = {{"A", ""}, {"B", ""}};
  // The -1 with a text is a real value, and its line still gets a CR LF.
  g_fake.cells = {{1, "1"}, {1, "2"}, {1, "3"}, {-1, "4"}};
  ASSERT_EQ(Run(dir_ / "out"), 1);
  EXPECT_EQ(vtest::ReadFile(dir_ / "out.da"), "1 2\r\n3 4\r\n");

  // The same -1 with an empty text means that the data stop in the middle of a case, after column
  // 1 of 2, which is a mismatch.
  g_fake.cells = {{1, "1"}, {1, "2"}, {1, "3"}, {-1, ""}};
  EXPECT_EQ(Run(dir_ / "out"), -9);
  EXPECT_EQ(MessageBuffer,
            "The number of variable names in the title file is not equal to the number\nof columns in the data file.");

  // A failure of the cell reader comes back from tovant with its own number.
  g_fake.cells = {{1, "1"}, {-4, ""}};
  EXPECT_EQ(Run(dir_ / "out"), -4);

  // The cell list still holds the -4, yet the result is -1: the title file fails to open before
  // any cell is read.
  EXPECT_EQ(Run(dir_ / "missing/out"), -1);
  EXPECT_EQ(MessageBuffer, "Error in opening the file \"" + (dir_ / "missing/out.ti") +
                               "\". File may not exist.");

  // The source itself is never a target.
  g_fake.cells = {{1, "1"}, {1, "2"}};
  vtest::WriteFile(dir_ / "src.ti", "");
  // The base name src makes the title file src.ti, which is the source of this very call; opening
  // it for writing would destroy the input.
  EXPECT_EQ(tovant(FMT_SAS, (dir_ / "src.ti").c_str(), (dir_ / "src").c_str(), 0), -9);
  EXPECT_NE(MessageBuffer.find("is the source file"), std::string::npos);
}

TEST_F(ToVant, FullDiskIsAFailure) {
  g_fake.names = {{"A", ""}};
  g_fake.cells = {{1, "1"}};
  // Both files on a full disk: the writes land in a buffer, so the failure
  // shows when the file is flushed and closed.
  ASSERT_EQ(symlink("/dev/full", (dir_ / "out.ti").c_str()), 0);
  EXPECT_EQ(Run(dir_ / "out"), -1);
  // rfind with position 0 tests for a prefix, so the message may go on after the file name.
  EXPECT_EQ(MessageBuffer.rfind("SYSERR: Fail to write or close the file \"" + (dir_ / "out.ti") + "\"", 0), 0u)
      << MessageBuffer;
  // A new base name leaves out2.ti an ordinary file, so this time the failure must come from the
  // data file.
  ASSERT_EQ(symlink("/dev/full", (dir_ / "out2.da").c_str()), 0);
  EXPECT_EQ(Run(dir_ / "out2"), -1);
  EXPECT_NE(MessageBuffer.find("out2.da"), std::string::npos);
}
