// BMDP portable and New System conversions end to end: the line option from
// the command line, the source checks, and nothing left behind by a failed
// conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/converter/test_util.h"

using vtest::RunVantimex;

namespace {

std::string TestData(const std::string &name) { return vtest::TestDataPath("converter/bmdp/" + name); }

}  // namespace

TEST(BmdpRun, LineOptionFromTheCommandLine) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "zero.por", vtest::ReadFile(TestData("binary.por")));
  // Option 0 reads a zero byte as a blank; option 1 refuses it in the
  // title/data and New System writers, which pass the option to the cells.
  auto r = RunVantimex(dir.path(), {"-bmdp", "zero.por", "-vant", "t", "/0"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"), "  1   *     3\r\n  4 5_6    * \r\n");
  for (const char *target : {"-vant", "-bmdpns"}) {
    SCOPED_TRACE(target);
    r = RunVantimex(dir.path(), {"-bmdp", "zero.por", target, "u.nsf", "/ 1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.module_out, "*SYSERR - BMDP port file consists hex 0 data\n");
  }
  // The SAS and SPSS writers read the cells with option 0.
  r = RunVantimex(dir.path(), {"-bmdp", "zero.por", "-sas", "z.xpt", "/1"});
  EXPECT_EQ(r.exit_code, 0) << r.module_out;

  // Records of 85 characters: refused under option 2 in every writer's
  // scan pass.
  std::string wide = vtest::ReadFile(TestData("example.por"));
  wide.replace(wide.find("(2F8.2,A4,5X/F6.1)  "), 20, "(2F8.2,A4,65X/F6.1) ");
  vtest::WriteFile(dir / "wide.por", wide);
  r = RunVantimex(dir.path(), {"-bmdp", "wide.por", "-spss", "w.por", "/2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "*SYSERR - data line in BMDP port file exceed 80 bytes. (wrong data)\n");
  r = RunVantimex(dir.path(), {"-bmdp", "wide.por", "-spss", "w.por", "/1"});
  EXPECT_EQ(r.exit_code, 0) << r.module_out;
}

TEST(BmdpRun, SourceChecks) {
  vtest::TempDir dir;
  vtest::WriteFile(dir / "text.txt", "just some text\r\n");
  auto r = RunVantimex(dir.path(), {"-bmdp", "text.txt", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "\"text.txt\" is not a BMDP file. Please check!\n");
  r = RunVantimex(dir.path(), {"-bmdpns", "text.txt", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "\"text.txt\" is not a BMDP New System file. Please check!\n");
  r = RunVantimex(dir.path(), {"-bmdpns", "nosuch.nsf", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "Error in opening the file \"nosuch.nsf\". File may not exist.\n");
}

TEST(BmdpRun, FailedConversionsLeaveNothingBehind) {
  // The New System writer makes its target and its scratch file before the
  // scan pass finds the source's fault; both are gone after it.
  vtest::TempDir dir;
  vtest::WritePair(dir / "bad", "A\r\nB\r\n", "1 2\r\n3 x\r\n");
  for (const char *kind : {"-bmdpns", "-bmdp"}) {
    SCOPED_TRACE(kind);
    auto r = RunVantimex(dir.path(), {"-vant", "bad", kind, "out"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.module_out,
              "ERROR - Both alpha-numeric data and numeric data are not allowed in the\nsame column  (at column = "
              "2).\n");
    EXPECT_EQ(vtest::DirectoryEntries(dir.path()), (std::vector<std::string>{"_module.out", "bad.da", "bad.ti"}));
  }
}
