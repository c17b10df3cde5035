// SPSS portable conversions end to end, and the sample files of the corpus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/converter/test_util.h"

using vtest::RunVantimex;

namespace {

// Fixes the date stamp of the files the program writes.
class FixedClock {
 public:
  // The date reaches the program through environment variables, so the object must be created
  // before RunVantimex is called and live until it returns. The fixed zone keeps the time digits
  // the same on machines set to other zones.
  FixedClock() {
    setenv("SOURCE_DATE_EPOCH", "671115773", 1);  // 1991-04-08 13:02:53 UTC
    setenv("TZ", "UTC", 1);
  }
  // Both variables are removed, so later tests in this process run with the real clock.
  ~FixedClock() {
    unsetenv("SOURCE_DATE_EPOCH");
    unsetenv("TZ");
  }
};

}  // namespace

TEST(SpssRun, BothDirectionsEndWithDone) {
  vtest::TempDir dir;
  FixedClock clock;
  vtest::WritePair(dir / "s", "ID ## Case id\r\nCITY\r\nX\r\n", "1 New_York 2.5\r\n2 * *\r\n3 Oslo -0.125\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  std::string por = vtest::ReadFile(dir / "s.por");
  // Strings carry their length in front: 8/19910408 is the date and 6/130253 the time. The sixth
  // line ends after three digits of the time, hence the line break inside it. The next record is
  // tag 1 with length 10 in base 30, a text of 30 characters.
  EXPECT_NE(por.find("SPSSPORTA8/199104086/130\r\n253110/Import/Export form BMDP"), std::string::npos);

  r = RunVantimex(dir.path(), {"-spss", "s.por", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  EXPECT_EQ(vtest::ReadFile(dir / "t.ti"), "ID ## Case id\r\nCITY\r\nX\r\n");
  // The portable file does not keep the layout of the input: columns are aligned again, and 2.5
  // gains decimals because -0.125 needs three.
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"),
            "1 New_York  2.500\r\n"
            "2     *       *  \r\n"
            "3 Oslo     -0.125\r\n");
}

TEST(SpssRun, DamagedSourcesExitWithTheirMessage) {
  vtest::TempDir dir;
  struct Case {
    const char *file;
    std::string bytes;
    const char *message;
  };
  // Filler lines are enough up to the signature, which must stand in the sixth line after 56
  // characters.
  std::string header;
  for (int i = 0; i < 5; ++i) header += std::string(79, 'x') + "\r\n";
  header += std::string(56, 'x') + "SPSSPORTA8/199104086/130\r\n";
  // In bad.por, 253 completes the time and G is no record tag. In cut.por, the one variable is a
  // string of width 3, and its value announces 3 characters but has 2.
  const Case cases[] = {
      {"text.por", "A plain text file\r\nof two lines\r\n", "* The file is not SPSS portfile format.\n"},
      {"empty.por", "", "* Error in fgets() (from is_SPSSFile). errno=0\n"},
      // A good header, then a record that no portable file holds.
      {"bad.por", header + "253G41/ZZZZ\r\n", "* The file is not SPSS portfile format.\n"},
      // The data end inside a string.
      {"cut.por", header + "25341/73/1/S1/3/0/1/3/0/F3/ab",
       "* Error: the SPSS portfile ends inside a record (in spss_read()).\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    vtest::WriteFile(dir / c.file, c.bytes);
    auto r = RunVantimex(dir.path(), {"-spss", c.file, "-vant", "out"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.module_out, c.message);
  }
  // A file that cannot be opened is reported differently from one with wrong contents.
  auto r = RunVantimex(dir.path(), {"-spss", "nosuch.por", "-vant", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "Error in opening the file \"nosuch.por\". File may not exist.\n");
}

TEST(SpssRun, CaseSplitAfterAMissingValueFails) {
  vtest::TempDir dir;
  const char *mismatch =
      "The number of variable names in the title file is not equal to the number\nof columns in the data file.\n";
  // Both inputs hold six values for three names, which would make two full cases if a case could
  // run on into the next line. The value 4e32 counts as missing, like the star.
  for (const char *data : {"1 *\r\n2\r\n4 5 6\r\n", "1 4e32\r\n2\r\n4 5 6\r\n"}) {
    SCOPED_TRACE(data);
    vtest::WritePair(dir / "s", "A\r\nB\r\nC\r\n", data);
    auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.module_out, mismatch);
  }
  // A missing value in the last column still ends its case.
  vtest::WritePair(dir / "s", "A\r\nB\r\nC\r\n", "1 2 *\r\n4 5 6\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
  // The next run reads the file made here, so a failure must stop the test.
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  r = RunVantimex(dir.path(), {"-spss", "s.por", "-vant", "t"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"), "1 2 *\r\n4 5 6\r\n");
}

TEST(SpssRun, TextsBeginningWithStarSurvive) {
  // Texts such as "*abc" are texts: a column of only such texts, and one
  // where they are the longest, come back whole.
  vtest::TempDir dir;
  // The lone star in the third line is a missing value, in contrast to the texts that merely begin
  // with one.
  vtest::WritePair(dir / "s", "A\r\nB\r\nN\r\n", "*abc ab 1\r\n*x *abcdef 2\r\n* abcd 3\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  r = RunVantimex(dir.path(), {"-spss", "s.por", "-vant", "t"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  // A is 4 wide for "*abc" and B 7 wide for "*abcdef"; the missing value stands in the middle of
  // its column.
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"),
            "*abc ab      1\r\n"
            "*x   *abcdef 2\r\n"
            "  *  abcd    3\r\n");
}

TEST(SpssRun, NamesThatNoReaderAcceptsAreRefused) {
  vtest::TempDir dir;
  struct Case {
    const char *title;
    const char *name;
    int variable;
  };
  // Reserved words are refused in either case, as "with" shows. The characters _, # and $ are
  // allowed inside a name but not at its start.
  const Case refused[] = {
      {"A;B\r\n", "A;B", 1},     {"OK\r\n1A\r\n", "1A", 2}, {"BY\r\n", "BY", 1},
      {"x\r\nwith\r\n", "with", 2}, {"MY VAR\r\n", "MY VAR", 1}, {"_A\r\n", "_A", 1},
      {"#X\r\n", "#X", 1},     {"x\r\n$Y\r\n", "$Y", 2},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.title);
    // The data must have as many columns as the title has names, or the run would fail for that
    // mismatch instead of the name.
    std::string data = std::string(c.variable == 2 ? "1 2" : "1") + "\r\n";
    vtest::WritePair(dir / "s", c.title, data);
    ::remove((dir / "s.por").c_str());
    auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.module_out, "ERROR - The variable name \"" + std::string(c.name) + "\" (variable " +
                                std::to_string(c.variable) +
                                ") cannot be written to an SPSS portable file.\nA name begins with a letter or @, "
                                "holds only letters, digits and . _ $ # @, and is none of ALL AND BY EQ GE GT "
                                "LE LT NE NOT OR TO WITH.\n");
    // The target was removed before the run, so this shows that a refused name leaves no file
    // behind.
    EXPECT_FALSE(vtest::FileExists(dir / "s.por"));
  }
  // Valid names, also ones that are reserved words or equal only before
  // the cut to 8 characters.
  vtest::WritePair(dir / "s", "@a.b_$#9\r\nX#\r\nY$\r\nBYE\r\nLONGNAME1\r\nLONGNAME2\r\nTOO\r\n",
                   "1 2 3 4 5 6 7\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "s.por"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  r = RunVantimex(dir.path(), {"-spss", "s.por", "-vant", "t"});
  // Both long names are cut to LONGNAME and the duplicate is accepted. BYE and TOO pass because
  // only a whole name counts as a reserved word.
  EXPECT_EQ(vtest::ReadFile(dir / "t.ti"), "@a.b_$#9\r\nX#\r\nY$\r\nBYE\r\nLONGNAME\r\nLONGNAME\r\nTOO\r\n");
}

TEST(SpssRun, TargetThatIsTheSourceIsRefused) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\n", "1\r\n");
  // Gives the portable file the name p.ti on purpose: converting it to the pair "p" would write
  // its titles to that same file.
  ASSERT_EQ(RunVantimex(dir.path(), {"-vant", "s", "-spss", "p.ti"}).exit_code, 0);
  std::string before = vtest::ReadFile(dir / "p.ti");
  auto r = RunVantimex(dir.path(), {"-spss", "p.ti", "-vant", "p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "ERROR - The target file \"p.ti\" is the source file (or the message file); writing it "
                          "would destroy it.\n");
  EXPECT_EQ(vtest::ReadFile(dir / "p.ti"), before);
  // A hard link is the same file too.
  ASSERT_EQ(link((dir / "s.da").c_str(), (dir / "same.por").c_str()), 0);
  // The two names differ, so comparing paths would not find this; the check has to recognise the
  // file itself.
  r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "same.por"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(vtest::ReadFile(dir / "s.da"), "1\r\n");
}

TEST(SpssRun, FullDiskFails) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\n", "1\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-spss", "/dev/full"});
  EXPECT_EQ(r.exit_code, 1);
  // On Linux, writes to /dev/full fail for lack of space. With so little output the error may
  // appear only when buffers are flushed at closing, so that step must be checked too.
  EXPECT_EQ(r.module_out.rfind("SYSERR: Fail to write or close the file \"/dev/full\"", 0), 0u) << r.module_out;
}

// Every portable file of the corpus converts to a title/data pair with as
// many cases as an independent reader found.
TEST(SpssCorpus, SamplesConvert) {
  std::string folder;
  std::vector<std::string> files;
  if (!vtest::CorpusFiles(TX26_CORPUS_DEFAULT, "spss-por", ".por", &folder, &files))
    GTEST_SKIP() << "corpus folder " << folder << " not found (set TX26_CORPUS)";
  // A folder that exists but has no samples fails, instead of passing without a check.
  ASSERT_FALSE(files.empty());
  vtest::TempDir dir;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    auto r = RunVantimex(dir.path(), {"-spss", folder + "/" + f, "-vant", "out"});
    EXPECT_EQ(r.exit_code, 0) << r.module_out;
    EXPECT_EQ(r.module_out, "*** Done ***\n");
    std::ifstream ref(folder + "/reference/" + f + ".pspp-1.6.2.csv");
    // The reference is optional; without one, just the exit code and the message are checked.
    if (!ref) continue;
    size_t rows = 0;
    for (std::string line; std::getline(ref, line);) ++rows;
    std::string data = vtest::ReadFile(dir / "out.da");
    // The reference has a heading line, which the data file lacks: 11 lines there mean 10 cases,
    // so 10 line ends in out.da.
    EXPECT_EQ(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')), rows - 1);
  }
}
