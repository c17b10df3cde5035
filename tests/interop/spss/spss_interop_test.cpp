// SPSS portable files exchanged with PSPP and R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_util.h"
#include "tests/converter/values.h"
#include "tests/support/files.h"

using vtest::Have;
using vtest::M;
using vtest::N;
using vtest::Shell;
using vtest::T;
using vtest::Value;

// Exchanges SPSS portable files with PSPP and R. PSPP first writes a file from a syntax script,
// and the converter must read it with the expected titles and values. For the other direction the
// fixture's SetUp makes w.por from a title/data pair, each test has its peer write w.csv from it,
// and Compare holds that CSV against expected_. A test whose peer is not installed is skipped.
TEST(SpssInterop, PsppWritesWeRead) {
  if (!Have("pspp")) GTEST_SKIP() << "pspp not installed (apt-get install pspp): PSPP-written files not checked";
  vtest::TempDir dir;
  // No row holds the missing-value codes 99 or 'none', so declaring them turns no value into a
  // missing one; the declarations only have to be read past.
  vtest::WriteFile(dir / "w.sps",
                   "DATA LIST LIST /id (F4.0) city (A12) score (F8.3) big (F12.2) tiny (E12.4).\n"
                   "BEGIN DATA.\n"
                   "1 \"New York\" 1.5 3000000 0.0001\n"
                   "2 \"Oslo\" -12.25 1234567.891 1e-20\n"
                   "3 \"\" . 7 0\n"
                   "4 \"A b c\" 100 . -2.5e30\n"
                   "END DATA.\n"
                   "VARIABLE LABELS id 'Case identifier' city 'City name'.\n"
                   "VALUE LABELS id 1 'one' /city 'Oslo' 'capital'.\n"
                   "MISSING VALUES id (99) city ('none').\n"
                   "EXPORT OUTFILE='w.por'.\n");
  ASSERT_TRUE(Shell(dir.path(), "pspp w.sps")) << vtest::ReadFile(dir / "peer.log");
  // Values stay as typed although id 1 and 'Oslo' carry value labels. The empty text and the .
  // fields become M, and each space in "A b c" becomes an underscore.
  const std::vector<std::vector<Value>> expected = {
      {N(1), T("New_York"), N(1.5), N(3000000), N(0.0001)},
      {N(2), T("Oslo"), N(-12.25), N(1234567.891), N(1e-20)},
      {N(3), M, M, N(7), N(0)},
      {N(4), T("A_b_c"), N(100), M, N(-2.5e30)},
  };
  vtest::ExpectConvertsTo(dir.path(), "-spss", "w.por",
                          "ID ## Case identifier\r\nCITY ## City name\r\nSCORE\r\nBIG\r\nTINY\r\n", expected);
}

namespace {

// A title/data pair converted to w.por by the converter.
class OurPortableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    vtest::WritePair(dir_ / "s", "ID ## Case identifier\r\nNAME ## Person name\r\nX\r\nBIG\r\n",
                     "1 Ann 0.125 2500000\r\n"
                     "2 Bob_Jr -3.75 *\r\n"
                     "3 * 1234.5 1e-20\r\n"
                     "4 Zoe 0 -1.5e+30\r\n"
                     "5 Al 29.9999999999 1234567.5\r\n");
    auto r = vtest::RunVantimex(dir_.path(), {"-vant", "s", "-spss", "w.por"});
    // Being fatal, this check keeps the test body from running a peer when the conversion failed.
    ASSERT_EQ(r.exit_code, 0) << r.module_out;
  }
  void Compare() {
    vtest::ExpectPeerRows(testfiles::read_csv(vtest::ReadFile(dir_ / "w.csv")), {"ID", "NAME", "X", "BIG"}, expected_,
                          false);
  }
  // GoogleTest builds a new fixture object for each test, so each peer gets its own directory and
  // w.por, and no w.csv is left over from another test.
  vtest::TempDir dir_;
  const std::vector<std::vector<Value>> expected_ = {
      {N(1), T("Ann"), N(0.125), N(2500000)},
      {N(2), T("Bob_Jr"), N(-3.75), M},
      {N(3), M, N(1234.5), N(1e-20)},
      {N(4), T("Zoe"), N(0), N(-1.5e30)},
      {N(5), T("Al"), N(29.9999999999), N(1234567.5)},
  };
};

}  // namespace

TEST_F(OurPortableFile, PsppReadsIt) {
  if (!Have("pspp-convert")) GTEST_SKIP() << "pspp-convert not installed (apt-get install pspp)";
  ASSERT_TRUE(Shell(dir_.path(), "pspp-convert w.por w.csv")) << vtest::ReadFile(dir_ / "peer.log");
  EXPECT_EQ(vtest::ReadFile(dir_ / "peer.log"), "");  // no warnings either
  Compare();
}

TEST_F(OurPortableFile, RForeignReadsIt) {
  if (!vtest::HaveR("foreign")) GTEST_SKIP() << "R with the foreign package not installed (apt-get install r-cran-foreign)";
  vtest::WriteFile(dir_ / "read.R",
                   "suppressMessages(library(foreign))\n"
                   "d <- read.spss('w.por', to.data.frame = TRUE)\n" +
                       std::string(vtest::kRWriteCsv) +
                       "l <- attr(d, 'variable.labels')\n"
                   "writeLines(paste(names(l), l, sep = '='), 'labels.txt')\n");
  ASSERT_TRUE(Shell(dir_.path(), "Rscript read.R")) << vtest::ReadFile(dir_ / "peer.log");
  Compare();
  // Variables without a label are listed too, with nothing after the equals sign, as X and BIG
  // show.
  EXPECT_EQ(vtest::ReadFile(dir_ / "labels.txt"), "ID=Case identifier\nNAME=Person name\nX=\nBIG=\n");
}
