// SAS transport files exchanged with R (haven, foreign) and readstat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_util.h"
#include "tests/converter/values.h"
#include "tests/support/files.h"

using vtest::M;
using vtest::N;
using vtest::Shell;
using vtest::T;
using vtest::Value;

// Exchanges SAS transport files with outside tools in both directions. In the first test R's haven
// writes a file and the converter must read it with the expected titles and values. The fixture
// goes the other way: SetUp converts a title/data pair to w.xpt, a test lets its peer turn that
// into w.csv, and Compare checks the CSV against expected_, so the peer has to run before Compare.
// Each test skips itself when its peer is not installed.
TEST(SasInterop, HavenWritesWeRead) {
  if (!vtest::HaveR("haven")) GTEST_SKIP() << "R with the haven package not installed (apt-get install r-cran-haven)";
  vtest::TempDir dir;
  // The last case ends in a blank text: its data end inside the last case.
  vtest::WriteFile(dir / "w.R",
                   "suppressMessages(library(haven))\n"
                   "d <- data.frame(ID = c(1, 2, 3, 4), CITY = c('New York', 'Oslo', '', ''),\n"
                   "  SCORE = c(1.5, -12.25, NA, 100), BIG = c(3e6, 1234567.891, 7, NA),\n"
                   "  TINY = c(1e-4, 1e-20, 0, -2.5e30), NOTE = c('a', 'bb', 'ccc', ''),\n"
                   "  stringsAsFactors = FALSE)\n"
                   "attr(d$ID, 'label') <- 'Case identifier'\n"
                   "attr(d$CITY, 'label') <- 'City name'\n"
                   "write_xpt(d, 'w.xpt', version = 5, name = 'DATA')\n");
  ASSERT_TRUE(Shell(dir.path(), "Rscript w.R")) << vtest::ReadFile(dir / "peer.log");
  // Blank text and NA both come back as missing: row 3 gives M for CITY '' and for SCORE NA. The
  // space in 'New York' comes back as an underscore.
  vtest::ExpectConvertsTo(dir.path(), "-sas", "w.xpt",
                          "ID ## Case identifier\r\nCITY ## City name\r\nSCORE\r\nBIG\r\nTINY\r\nNOTE\r\n",
                          {
                              {N(1), T("New_York"), N(1.5), N(3000000), N(1e-4), T("a")},
                              {N(2), T("Oslo"), N(-12.25), N(1234567.891), N(1e-20), T("bb")},
                              {N(3), M, M, N(7), N(0), T("ccc")},
                              {N(4), M, N(100), M, N(-2.5e30), M},
                          });
}

namespace {

// A title/data pair converted to w.xpt by the converter.
class OurTransportFile : public ::testing::Test {
 protected:
  // The * fields are missing values, and X of row 4 is written as -0.00 but expected as plain 0.
  // Change expected_ together with these rows.
  void SetUp() override {
    vtest::WritePair(dir_ / "s", "ID ## Case identifier\r\nNAME ## Person name\r\nX\r\nBIG\r\nNOTE\r\n",
                     "1 Ann 0.125 2500000 x\r\n"
                     "2 Bob_Jr -3.75 * yy\r\n"
                     "3 * 1234.5 1e-20 zzz\r\n"
                     "4 Zoe -0.00 -1.5e+30 w\r\n"
                     "5 Al 29.9999999999 1234567.5 *\r\n");
    auto r = vtest::RunVantimex(dir_.path(), {"-vant", "s", "-sas", "w.xpt"});
    // A fatal failure here makes GoogleTest skip the test body, so no peer runs on a w.xpt that
    // was not made.
    ASSERT_EQ(r.exit_code, 0) << r.module_out;
  }
  // Pass true for a peer that rounds: with six decimals 1e-20 prints as 0.000000 and 29.9999999999
  // as 30.000000, so the CSV cannot hold the exact values.
  void Compare(bool printed) {
    vtest::ExpectPeerRows(testfiles::read_csv(vtest::ReadFile(dir_ / "w.csv")), {"ID", "NAME", "X", "BIG", "NOTE"},
                          expected_, printed);
  }
  vtest::TempDir dir_;
  const std::vector<std::vector<Value>> expected_ = {
      {N(1), T("Ann"), N(0.125), N(2500000), T("x")},
      {N(2), T("Bob_Jr"), N(-3.75), M, T("yy")},
      {N(3), M, N(1234.5), N(1e-20), T("zzz")},
      {N(4), T("Zoe"), N(0), N(-1.5e30), T("w")},
      {N(5), T("Al"), N(29.9999999999), N(1234567.5), M},
  };
};

}  // namespace

TEST_F(OurTransportFile, RForeignReadsIt) {
  if (!vtest::HaveR("foreign")) GTEST_SKIP() << "R with the foreign package not installed (apt-get install r-cran-foreign)";
  // lookup.xport gives one element per member: their names open lookup.txt, and the first member's
  // variables follow as name|type|width|label, where an empty label leaves a trailing bar.
  vtest::WriteFile(dir_ / "read.R",
                   "suppressMessages(library(foreign))\n"
                   "d <- read.xport('w.xpt')\n" +
                       std::string(vtest::kRWriteCsv) +
                       "l <- lookup.xport('w.xpt')[[1]]\n"
                   "writeLines(c(names(lookup.xport('w.xpt')), paste(l$name, l$type, l$width, l$label, sep = '|')), "
                   "'lookup.txt')\n");
  ASSERT_TRUE(Shell(dir_.path(), "Rscript read.R")) << vtest::ReadFile(dir_ / "peer.log");
  Compare(false);
  // The member is named after the file; texts are as wide as their longest
  // value, numbers 8 bytes.
  EXPECT_EQ(vtest::ReadFile(dir_ / "lookup.txt"),
            "W\nID|numeric|8|Case identifier\nNAME|character|6|Person name\nX|numeric|8|\nBIG|numeric|8|\n"
            "NOTE|character|3|\n");
}

TEST_F(OurTransportFile, ReadstatReadsIt) {
  if (!vtest::Have("readstat")) GTEST_SKIP() << "readstat not installed (apt-get install readstat)";
  ASSERT_TRUE(Shell(dir_.path(), "readstat w.xpt w.csv")) << vtest::ReadFile(dir_ / "peer.log");
  // readstat prints numbers with six decimals.
  Compare(true);
}
