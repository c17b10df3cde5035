// Values of a data set as the converter's title/data files and the peers'
// dumps show them, compared within the precision each prints; and the small
// calls that run a peer program.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/test_util.h"

namespace vtest {

// One value of a data set: a number, a text, or missing.
struct Value {
  enum Kind { kMissing, kNumber, kText } kind;
  double number = 0;
  std::string text;
};
inline Value N(double v) { return {Value::kNumber, v, ""}; }
inline Value T(const char *s) { return {Value::kText, 0, s}; }
inline const Value M = {Value::kMissing, 0, ""};

// A number as a title/data file (or a peer's fixed-point dump) prints it
// matches the value within the precision of the print: its decimals, or 7
// significant digits in exponent form.
inline void ExpectPrinted(const std::string &field, double value) {
  double got = std::strtod(field.c_str(), nullptr);
  double tol;
  size_t e = field.find_first_of("Ee");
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
inline void ExpectExact(const std::string &field, double value) {
  double got = std::strtod(field.c_str(), nullptr);
  EXPECT_NEAR(got, value, std::fabs(value) * 1e-12) << field;
}

// A field as a reader shows it: `missing` for missing values, texts as they
// are, numbers printed (title/data) or in full (peers).
inline void ExpectValue(const Value &v, const std::string &got, const std::string &missing, bool printed) {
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

inline std::vector<std::string> SplitBlanks(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

inline std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Checks the data file of a title/data pair (CR LF lines, blank-separated,
// "*" for missing values) against the expected cases.
inline void ExpectDataFile(const std::string &data, const std::vector<std::vector<Value>> &expected) {
  std::istringstream da(data);
  size_t row = 0;
  for (std::string line; std::getline(da, line); ++row) {
    ASSERT_LT(row, expected.size()) << line;
    auto fields = SplitBlanks(line);
    ASSERT_EQ(fields.size(), expected[row].size()) << line;
    for (size_t c = 0; c < fields.size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c));
      ExpectValue(expected[row][c], fields[c], "*", true);
    }
  }
  EXPECT_EQ(row, expected.size());
}

// Converts `file` in dir (of the kind of `keyword`, as "-spss") to the pair
// dir/w and checks its title file and its cases.
inline void ExpectConvertsTo(const std::string &dir, const std::string &keyword, const std::string &file,
                             const std::string &title, const std::vector<std::vector<Value>> &cases) {
  auto r = RunVantimex(dir, {keyword, file, "-vant", "w"});
  ASSERT_EQ(r.exit_code, 0) << r.module_out;
  EXPECT_EQ(r.module_out, "*** Done ***\n");
  EXPECT_EQ(ReadFile(dir + "/w.ti"), title);
  ExpectDataFile(ReadFile(dir + "/w.da"), cases);
}

// Rows of a data set as a peer dumps them (header of names, then cases;
// missing values empty), checked against the names and the cases; numbers
// as the peer prints them (printed) or in full.
inline void ExpectPeerRows(const std::vector<std::vector<std::string>> &rows, const std::vector<std::string> &names,
                           const std::vector<std::vector<Value>> &cases, bool printed) {
  ASSERT_EQ(rows.size(), cases.size() + 1);
  EXPECT_EQ(rows[0], names);
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(rows[i + 1].size(), names.size());
    for (size_t c = 0; c < names.size(); ++c) {
      SCOPED_TRACE("case " + std::to_string(i) + " column " + std::to_string(c));
      ExpectValue(cases[i][c], Trim(rows[i + 1][c]), "", printed);
    }
  }
}

// R lines that write the data frame d to w.csv: numbers in full, missing
// values empty.
inline constexpr char kRWriteCsv[] =
    "out <- as.data.frame(lapply(d, function(x) if (is.numeric(x)) ifelse(is.na(x), '', "
    "sprintf('%.17g', x)) else ifelse(is.na(x), '', as.character(x))), stringsAsFactors = FALSE)\n"
    "write.csv(out, 'w.csv', row.names = FALSE)\n";

inline bool Have(const char *program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Whether Rscript runs and has the package.
inline bool HaveR(const char *package) {
  std::string cmd = std::string("Rscript -e 'library(") + package + ")' >/dev/null 2>&1";
  return Have("Rscript") && std::system(cmd.c_str()) == 0;
}

// Runs a shell command (the program's own text, no outside input) in dir,
// its output in dir/peer.log; true when it succeeded.
inline bool Shell(const std::string &dir, const std::string &cmd) {
  std::string full = "cd '" + dir + "' && " + cmd + " >peer.log 2>&1";
  return std::system(full.c_str()) == 0;
}

}  // namespace vtest
