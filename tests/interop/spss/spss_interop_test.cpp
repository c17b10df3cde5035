// SPSS portable files exchanged with PSPP and R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/test_util.h"
#include "tests/support/files.h"

namespace {

bool Have(const char *program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool HaveRForeign() {
  return Have("Rscript") && std::system("Rscript -e 'library(foreign)' >/dev/null 2>&1") == 0;
}

// Runs a shell command in dir; true when it succeeded.
bool Shell(const std::string &dir, const std::string &cmd) {
  std::string full = "cd '" + dir + "' && " + cmd + " >peer.log 2>&1";
  return std::system(full.c_str()) == 0;
}

std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> SplitBlanks(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// One value of the data set: a number, a text, or missing ("").
struct Value {
  enum Kind { kMissing, kNumber, kText } kind;
  double number = 0;
  std::string text;
};
Value N(double v) { return {Value::kNumber, v, ""}; }
Value T(const char *s) { return {Value::kText, 0, s}; }
const Value M = {Value::kMissing, 0, ""};

// A number as a title/data file prints it matches the value within the
// precision of the print: its decimals, or 7 significant digits in
// exponent form.
void ExpectPrinted(const std::string &field, double value) {
  double got = std::strtod(field.c_str(), nullptr);
  double tol;
  size_t e = field.find('E');
  if (e != std::string::npos) {
    tol = std::fabs(value) * 1e-6;
  } else {
    size_t dot = field.find('.');
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(field.size() - dot - 1);
    tol = 0.5 * std::pow(10.0, -decimals) * 1.000001;
  }
  EXPECT_NEAR(got, value, tol) << field;
}

// A number as a peer prints it in full.
void ExpectExact(const std::string &field, double value) {
  double got = std::strtod(field.c_str(), nullptr);
  EXPECT_NEAR(got, value, std::fabs(value) * 1e-12) << field;
}

// A field as a reader shows it: "*" or "" for missing values, texts as
// they are, numbers printed (title/data) or in full (peers).
void ExpectValue(const Value &v, const std::string &got, const std::string &missing, bool printed) {
  switch (v.kind) {
    case Value::kMissing:
      EXPECT_EQ(got, missing);
      break;
    case Value::kText:
      EXPECT_EQ(got, v.text);
      break;
    case Value::kNumber:
      if (printed) {
        ExpectPrinted(got, v.number);
      } else {
        ExpectExact(got, v.number);
      }
      break;
  }
}

}  // namespace

TEST(SpssInterop, PsppWritesWeRead) {
  if (!Have("pspp")) GTEST_SKIP() << "pspp not installed (apt-get install pspp): PSPP-written files not checked";
  vtest::TempDir dir;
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
  auto r = vtest::RunVantimex(dir.path(), {"-spss", "w.por", "-vant", "w"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  EXPECT_EQ(vtest::ReadFile(dir / "w.ti"), "ID ## Case identifier\r\nCITY ## City name\r\nSCORE\r\nBIG\r\nTINY\r\n");

  const std::vector<std::vector<Value>> expected = {
      {N(1), T("New_York"), N(1.5), N(3000000), N(0.0001)},
      {N(2), T("Oslo"), N(-12.25), N(1234567.891), N(1e-20)},
      {N(3), M, M, N(7), N(0)},
      {N(4), T("A_b_c"), N(100), M, N(-2.5e30)},
  };
  std::istringstream da(vtest::ReadFile(dir / "w.da"));
  size_t row = 0;
  for (std::string line; std::getline(da, line); ++row) {
    ASSERT_LT(row, expected.size());
    auto fields = SplitBlanks(line);
    ASSERT_EQ(fields.size(), expected[row].size()) << line;
    for (size_t c = 0; c < fields.size(); ++c) {
      const Value &v = expected[row][c];
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c));
      ExpectValue(v, fields[c], "*", true);
    }
  }
  EXPECT_EQ(row, expected.size());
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
    ASSERT_EQ(r.exit_code, 0) << r.module_out;
  }
  // Rows of (name, values...) as a peer shows them: header, then cases.
  void Compare(const std::vector<std::vector<std::string>> &rows) {
    ASSERT_EQ(rows.size(), expected_.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ID", "NAME", "X", "BIG"}));
    for (size_t i = 0; i < expected_.size(); ++i) {
      ASSERT_EQ(rows[i + 1].size(), 4u);
      for (size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE("case " + std::to_string(i) + " column " + std::to_string(c));
        const Value &v = expected_[i][c];
        ExpectValue(v, Trim(rows[i + 1][c]), "", false);
      }
    }
  }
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
  Compare(testfiles::read_csv(vtest::ReadFile(dir_ / "w.csv")));
}

TEST_F(OurPortableFile, RForeignReadsIt) {
  if (!HaveRForeign()) GTEST_SKIP() << "R with the foreign package not installed (apt-get install r-cran-foreign)";
  vtest::WriteFile(dir_ / "read.R",
                   "suppressMessages(library(foreign))\n"
                   "d <- read.spss('w.por', to.data.frame = TRUE)\n"
                   "out <- as.data.frame(lapply(d, function(x) if (is.numeric(x)) ifelse(is.na(x), '', "
                   "sprintf('%.17g', x)) else ifelse(is.na(x), '', as.character(x))), stringsAsFactors = FALSE)\n"
                   "write.csv(out, 'w.csv', row.names = FALSE)\n"
                   "l <- attr(d, 'variable.labels')\n"
                   "writeLines(paste(names(l), l, sep = '='), 'labels.txt')\n");
  ASSERT_TRUE(Shell(dir_.path(), "Rscript read.R")) << vtest::ReadFile(dir_ / "peer.log");
  Compare(testfiles::read_csv(vtest::ReadFile(dir_ / "w.csv")));
  EXPECT_EQ(vtest::ReadFile(dir_ / "labels.txt"), "ID=Case identifier\nNAME=Person name\nX=\nBIG=\n");
}
