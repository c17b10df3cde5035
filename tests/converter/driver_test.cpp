// The program end to end: command line, exit codes, the message file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dirent.h>

#include "tests/converter/test_util.h"

using vtest::RunVantimex;

namespace {

// Tests compare this text in full with the program's output, so a change to the usage message,
// even in its blanks, must be made here too.
const char kUsage[] =
    "\nVANTIMEX -format1 filename1 -format2 filename2"
    "\n              (source)           (target)\n"
    "\n  where  -format = -bmdp | -bmdpns | -vant | -sas | -spss"
    "\n"
    "\nExample: vantimex -bmdp survival.por -vant survival"
    "\n         Above example will convert BMDP port file \"survival.por\""
    "\n         to VANTRIX title file \"survival.ti\" and VANTRIX data file"
    "\n         \"survival.da\".\n"
    "\nComment: For BMDP port file, please provide a file name with extension"
    "\n         name (such as \".por\") if any."
    "\n         For VANTRIX files, please do NOT provide the extension names."
    "\n         The program will create them (.ti and .da)."
    "\n";

// Names beginning with a dot are not counted, which leaves out "." and "..". A folder that cannot
// be opened gives 0.
int CountEntries(const std::string &dir) {
  int n = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(CommandLine, UsageAndExitCode2) {
  vtest::TempDir dir;
  // The rows cover too few and too many arguments, unknown keywords, a missing dash and bad
  // options. A keyword must match as a whole, so "-sass" is no "-sas". A fifth argument needs the
  // slash as well as an accepted digit: "/3", a bare "/" and "1" all fail.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-vant", "a", "-sas"},
      {"-vant", "a", "-sas", "b", "/1", "extra"},
      {"-xyz", "a", "-vant", "b"},
      {"-vant", "a", "-sass", "b"},
      {"vant", "a", "-sas", "b"},
      {"-vant", "a", "sas", "b"},
      {"-", "a", "-sas", "b"},
      {"-vant", "a", "-sas", "b", "/3"},
      {"-vant", "a", "-sas", "b", "/"},
      {"-vant", "a", "-sas", "b", "/  "},
      {"-vant", "a", "-sas", "b", "1"},
  };
  for (const auto &args : cases) {
    // The empty case needs its own label, since args[0] and args.back() are undefined on an empty
    // vector.
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " " + args.back());
    auto r = RunVantimex(dir.path(), args);
    // Exit code 2 is for a command line that cannot be used; a conversion that fails gives 1.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.module_out, kUsage);
  }
}

TEST(CommandLine, OptionsAndKeywordsAccepted) {
  vtest::TempDir dir;
  // Blanks between the slash and the digit are skipped, and text after the digit is ignored.
  for (const char *option : {"/ 2", "/1abc", "/0", "/   1"}) {
    auto r = RunVantimex(dir.path(), {"-vant", "nosuch", "-SAS", "out", option});
    EXPECT_EQ(r.exit_code, 1) << option;
    // Reaching the file error proves that the arguments were accepted, as a refused option would
    // have given the usage text and exit code 2.
    EXPECT_EQ(r.module_out, "Error in opening the file \"nosuch.ti\". File may not exist.\n");
  }
  // Keywords ignore case: -SPSS is -spss.
  auto r = RunVantimex(dir.path(), {"-SPSS", "a.por", "-spss", "b.por"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "ERROR - SOURCE format and TARGET format cannot be the same.\n");
}

TEST(CommandLine, SameKindFailsBeforeAnyFileIsOpened) {
  vtest::TempDir dir;
  // The source does not exist either, so an attempt to open it first would show up as a different
  // message.
  auto r = RunVantimex(dir.path(), {"-vant", "nosuch", "-VANT", "other"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "ERROR - SOURCE format and TARGET format cannot be the same.\n");
  EXPECT_EQ(CountEntries(dir.path()), 1);  // only _module.out
}

TEST(CommandLine, VariableLimit) {
  vtest::TempDir dir;
  std::string title, data;
  // This makes 1001 names, V0 to V1000, one above the limit. The data row gets as many values, so
  // the run cannot fail on unequal counts instead.
  for (int i = 0; i < 1001; ++i) {
    title.append("V").append(std::to_string(i)).append("\r\n");
    data += "1 ";
  }
  vtest::WritePair(dir / "big", title, data + "\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "big", "-sas", "big.xpt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "The datafile has 1001 variables which exceeds the program limit of 1000.\n");
}

TEST(CommandLine, EveryKindIsBuilt) {
  vtest::TempDir dir;
  vtest::WritePair(dir / "s", "A\r\nB\r\n", "1 2\r\n3 4\r\n");
  auto r = RunVantimex(dir.path(), {"-vant", "s", "-bmdp", "s.por"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  r = RunVantimex(dir.path(), {"-bmdp", "s.por", "-vant", "t"});
  EXPECT_EQ(r.exit_code, 0);
  // The values return byte for byte because each column holds one-digit whole numbers, so the
  // column width of 1 adds no padding.
  EXPECT_EQ(vtest::ReadFile(dir / "t.da"), "1 2\r\n3 4\r\n");

  // The writer skeleton runs steps 1 to 3 first: a bad source fails there.
  vtest::WritePair(dir / "bad", "A\r\nB\r\n", "1 2\r\n3\r\n");
  r = RunVantimex(dir.path(), {"-vant", "bad", "-bmdpns", "bad.ns"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out,
            "The number of variable names in the title file is not equal to the number\nof columns in the data "
            "file.\n");
  // The run stops before the target is created, so a failed conversion leaves no partial file
  // under that name.
  EXPECT_FALSE(vtest::FileExists(dir / "bad.ns"));
}

TEST(CommandLine, PathsInMessages) {
  vtest::TempDir dir;
  // The name holds "%s" and "%n" to show that a path is printed as plain text and not used as a
  // print format.
  auto r = RunVantimex(dir.path(), {"-vant", "a%sb%n", "-sas", "out"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.module_out, "Error in opening the file \"a%sb%n.ti\". File may not exist.\n");
  // An extension is refused before any file is looked for: no "survey" pair exists yet, but the
  // message is about ".dat".
  r = RunVantimex(dir.path(), {"-vant", "survey.dat", "-sas", "out"});
  EXPECT_EQ(r.module_out,
            "Please provide no extension (.dat) for the BMDP/VANTRIX file \"survey\".\nVANTIMEX program will "
            "append \".ti\" and \".da\" to the BMDP/VANTRIX filename.\n\n");
  // "./survey" has no extension.
  vtest::WritePair(dir / "survey", "A\r\n", "1\r\n");
  // The leading dot belongs to the folder part. The pair written above must be found and
  // converted, not refused for an extension.
  r = RunVantimex(dir.path(), {"-vant", "./survey", "-sas", "out"});
  EXPECT_EQ(r.module_out, "*** Done ***\n");
}

TEST(CommandLine, MessageFileCannotBeCreated) {
  vtest::TempDir dir;
  // A folder with the message file's name blocks its creation even for a privileged user, whom
  // permission bits would not stop.
  ASSERT_EQ(mkdir((dir / "_module.out").c_str(), 0755), 0);
  auto r = RunVantimex(dir.path(), {"-vant", "a"});
  EXPECT_EQ(r.exit_code, 2);
  // Without a message file the text goes to standard error. It is searched for, not compared
  // whole, so other output there does no harm.
  EXPECT_NE(r.err.find(kUsage), std::string::npos);
  r = RunVantimex(dir.path(), {"-vant", "nosuch", "-sas", "x"});
  // The exit code still tells a failed conversion from a usage error when the message file is
  // unavailable.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Error in opening the file \"nosuch.ti\". File may not exist.\n"), std::string::npos);
}
