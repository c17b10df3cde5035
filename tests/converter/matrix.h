// The conversion matrix: one small data set (numbers, texts, labels,
// missing values) in each of the five kinds, converted to every other kind,
// and what each leg is expected to keep. The sources are made from the
// title/data pair by the program itself; the New System source then gets a
// name longer than 8 characters, as such files may hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_util.h"
#include "tests/converter/values.h"

namespace vmatrix {

using vtest::M;
using vtest::N;
using vtest::T;
using vtest::Value;

enum Kind { kBmdp, kBmdpns, kVant, kSas, kSpss, kKindCount };

struct KindInfo {
  const char *keyword;
  const char *extension;  // "" for the title/data pair
  bool labels;            // the kind carries labels
};
inline constexpr KindInfo kKinds[kKindCount] = {
    {"bmdp", ".bmdp", false}, {"bmdpns", ".nsf", false}, {"vant", "", true}, {"sas", ".xpt", true}, {"spss", ".por", true},
};

inline std::string KindName(int k) { return kKinds[k].keyword; }
// The command-line keyword of a kind, as "-sas".
inline std::string Flag(int k) { return std::string("-").append(kKinds[k].keyword); }
// The source file of a kind, and the target of the leg from s to t.
inline std::string SourceFile(int k) { return std::string("src_") + kKinds[k].keyword + kKinds[k].extension; }
inline std::string LegFile(int s, int t) {
  return std::string(kKinds[s].keyword) + "_to_" + kKinds[t].keyword + kKinds[t].extension;
}

struct Variable {
  const char *name, *label;
};
inline const std::vector<Variable> kVariables = {
    {"ID", "Case identifier"},
    {"CITY", "City of residence"},
    {"SCORE", "Score on the final test, as marked by the examiner"},
    {"BIG", ""},
    {"NOTE", "Note"},
    {"INCOME_P", "Yearly income"},
};
// The name that the New System source holds for INCOME_P.
inline constexpr char kLongName[] = "INCOME_PER_YEAR";

// The cases as the title/data pair holds them (blanks inside texts as "_").
inline const std::vector<std::vector<Value>> kCases = {
    {N(1), T("New_York"), N(1.5), N(2500000), T("a"), N(100)},
    {N(2), T("Oslo"), N(-12.25), M, T("bb"), N(200.5)},
    {N(3), M, M, N(1234567.891), T("ccc"), M},
    {N(4), T("Rio_de_Janeiro"), N(1.23456789), N(-3e10), M, N(0)},
};

inline std::string MasterTitle() {
  std::string s;
  for (const Variable &v : kVariables) s.append(v.name).append(*v.label ? " ## " : "").append(v.label).append("\r\n");
  return s;
}
inline std::string MasterData() {
  return "1 New_York 1.5 2500000 a 100\r\n"
         "2 Oslo -12.25 * bb 200.5\r\n"
         "3 * * 1234567.891 ccc *\r\n"
         "4 Rio_de_Janeiro 1.23456789 -3e10 * 0\r\n";
}

// The losses of the leg from s to t, each as the formats cause it:
// - BMDP portable files carry no labels and cut texts to 4 characters (A4);
// - BMDP New System files carry no labels (and hold blanks inside texts as
//   "_", as the title/data pair does);
// - SAS transport files keep 40 characters of a label;
// - names are cut to 8 characters (the New System source's long name);
// - numbers keep the precision of their column format (6 decimals, or 7
//   digits in exponent form), which the comparison allows for.
inline bool Involves(int s, int t, int k) { return s == k || t == k; }

inline std::vector<std::pair<std::string, std::string>> ExpectedVariables(int s, int t) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Variable &v : kVariables) {
    std::string label = kKinds[s].labels && kKinds[t].labels ? v.label : "";
    if (Involves(s, t, kSas) && label.size() > 40) label.resize(40);
    out.push_back({v.name, label});
  }
  return out;
}

inline std::vector<std::vector<Value>> ExpectedCases(int s, int t) {
  std::vector<std::vector<Value>> out = kCases;
  if (Involves(s, t, kBmdp))
    for (auto &row : out)
      for (Value &v : row)
        if (v.kind == Value::kText && v.text.size() > 4) v.text.resize(4);
  return out;
}

// The variables of a title file as the title/data reader takes them: the
// name is what comes before "##", cut to 8 characters; the label follows.
inline std::vector<std::pair<std::string, std::string>> TitleVariables(const std::string &title) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t at = 0, end; (end = title.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = title.substr(at, end - at);
    size_t hashes = line.find("##");
    std::string name = line.substr(0, std::min<size_t>(hashes, 8));
    std::string label = hashes == std::string::npos ? "" : line.substr(hashes + 2);
    out.push_back({vtest::Trim(name), label.substr(std::min(label.find_first_not_of(" \t"), label.size()))});
  }
  return out;
}

// Makes the source of every kind in dir from the title/data pair src_vant.
inline void MakeSources(const std::string &dir) {
  vtest::WritePair(dir + "/" + SourceFile(kVant), MasterTitle(), MasterData());
  for (int k = 0; k < kKindCount; ++k) {
    if (k == kVant) continue;
    auto r = vtest::RunVantimex(dir, {"-vant", SourceFile(kVant), Flag(k), SourceFile(k)});
    ASSERT_EQ(r.exit_code, 0) << KindName(k) << ": " << r.module_out;
  }
  std::string ns = vtest::ReadFile(dir + "/" + SourceFile(kBmdpns));
  size_t at = ns.find("'INCOME_P'");
  ASSERT_NE(at, std::string::npos);
  vtest::WriteFile(dir + "/" + SourceFile(kBmdpns), ns.replace(at, 10, std::string("'").append(kLongName).append("'")));
}

// Rows of a peer's dump (names, then the cases; missing values empty)
// checked against what the leg from s keeps.
inline void ExpectPeerRows(const std::vector<std::vector<std::string>> &rows, int s, int t) {
  std::vector<std::vector<Value>> cases = ExpectedCases(s, t);
  ASSERT_EQ(rows.size(), cases.size() + 1);
  for (size_t c = 0; c < kVariables.size(); ++c) EXPECT_EQ(rows[0][c], kVariables[c].name);
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(rows[i + 1].size(), kVariables.size());
    for (size_t c = 0; c < kVariables.size(); ++c) {
      SCOPED_TRACE("case " + std::to_string(i) + " column " + std::to_string(c));
      const Value &v = cases[i][c];
      std::string got = vtest::Trim(rows[i + 1][c]);
      if (v.kind == Value::kNumber) {
        // Column-format precision: 6 decimals, or 7 significant digits.
        double d = std::strtod(got.c_str(), nullptr);
        EXPECT_NEAR(d, v.number, std::max(0.5e-6 * 1.000001, std::fabs(v.number) * 1e-6)) << got;
      } else {
        vtest::ExpectValue(v, got, "", true);
      }
    }
  }
}

}  // namespace vmatrix
