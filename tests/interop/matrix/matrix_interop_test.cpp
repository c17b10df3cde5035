// The conversion matrix's SPSS and SAS legs, read by independent peers: the
// file each other kind converts to is read by PSPP and R foreign (SPSS
// portable) or by R foreign and readstat (SAS transport), and its names and
// values are those the leg keeps (tests/converter/matrix.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/converter/matrix.h"
#include "tests/support/files.h"

using namespace vmatrix;

namespace {

// The sources and the legs to SPSS and SAS, made once.
class MatrixLegs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new vtest::TempDir;
    MakeSources(dir_->path());
    for (int t : {kSpss, kSas})
      for (int s = 0; s < kKindCount; ++s) {
        if (s == t) continue;
        auto r = vtest::RunVantimex(dir_->path(), {Flag(s), SourceFile(s), Flag(t), LegFile(s, t)});
        ASSERT_EQ(r.exit_code, 0) << KindName(s) << " to " << KindName(t) << ": " << r.module_out;
      }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Runs `command` (with FILE replaced by each leg's file) for every leg to
  // t and checks the CSV it writes to w.csv.
  static void ReadEveryLeg(int t, const std::string &command) {
    for (int s = 0; s < kKindCount; ++s) {
      if (s == t) continue;
      SCOPED_TRACE(KindName(s) + " to " + KindName(t));
      std::string cmd = command;
      cmd.replace(cmd.find("FILE"), 4, LegFile(s, t));
      ::remove((dir_->path() + "/w.csv").c_str());
      ASSERT_TRUE(vtest::Shell(dir_->path(), cmd)) << vtest::ReadFile(*dir_ / "peer.log");
      ExpectPeerRows(testfiles::read_csv(vtest::ReadFile(*dir_ / "w.csv")), s, t);
    }
  }
  static std::string RScript(const std::string &read) {
    vtest::WriteFile(*dir_ / "read.R", "suppressMessages(library(foreign))\nargs <- commandArgs(TRUE)\nd <- " + read +
                                           "\n" + vtest::kRWriteCsv);
    return "Rscript read.R FILE";
  }
  static vtest::TempDir *dir_;
};

vtest::TempDir *MatrixLegs::dir_ = nullptr;

}  // namespace

TEST_F(MatrixLegs, PsppReadsTheSpssLegs) {
  if (!vtest::Have("pspp-convert")) GTEST_SKIP() << "pspp-convert not installed (apt-get install pspp)";
  ReadEveryLeg(kSpss, "pspp-convert FILE w.csv");
}

TEST_F(MatrixLegs, RForeignReadsTheSpssLegs) {
  if (!vtest::HaveR("foreign")) GTEST_SKIP() << "R with the foreign package not installed (apt-get install r-cran-foreign)";
  ReadEveryLeg(kSpss, RScript("read.spss(args[1], to.data.frame = TRUE)"));
}

TEST_F(MatrixLegs, RForeignReadsTheSasLegs) {
  if (!vtest::HaveR("foreign")) GTEST_SKIP() << "R with the foreign package not installed (apt-get install r-cran-foreign)";
  ReadEveryLeg(kSas, RScript("read.xport(args[1])"));
}

TEST_F(MatrixLegs, ReadstatReadsTheSasLegs) {
  if (!vtest::Have("readstat")) GTEST_SKIP() << "readstat not installed (apt-get install readstat)";
  ReadEveryLeg(kSas, "readstat FILE w.csv");
}
