// What the checks of our Excel files against independent readers share:
// a sheet of every kind of cell (values, texts, dates, times, truth
// values, a later row block) exported as a format, a peer program run in
// the test's directory, CSV output by place, numbers as peers print them,
// and the comparison of a peer's cells with the sheet.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peers.h"
#include "tests/toolkit/filters/xls_test_util.h"
#include "tx26wd16.h"

namespace exportpeers {

using namespace xlstest;


enum Kind { kNumber, kDate, kTime, kText, kBool };

// A cell of the sheet we export: a short (is_short) or double value, a
// date (day number since Excel's day 0), a time of day, a text, a truth
// value.
struct Value {
  int32_t row;
  int16_t col;
  Kind kind;
  double number;
  const char *text;
  uint32_t flags;
  int16_t decimals;
  bool is_short;
};

inline const std::string &LongText() {
  static const std::string s(300, 'z');
  return s;
}

inline const std::vector<Value> &Sheet() {
  static const std::vector<Value> v = {
      {0, 0, kNumber, 7, nullptr, 0, 0, true},  // Gnumeric's CSV starts at the first cell it keeps
      {0, 4, kText, 0, "name", CELLF_LEFT, 0, false},
      {0, 1, kText, 0, "with, comma", CELLF_RIGHT, 0, false},
      {0, 2, kText, 0, "say \"hi\"", CELLF_CENTER, 0, false},
      {0, 3, kText, 0, nullptr, 0, 0, false},  // LongText(), cut to 255
      {1, 0, kNumber, 0, nullptr, 0, 0, true},
      {1, 1, kNumber, -5, nullptr, 0, 0, true},
      {1, 2, kNumber, 32767, nullptr, 0, 0, true},
      {1, 3, kNumber, -32768, nullptr, CELLF_UNPROTECTED, 0, true},
      {2, 0, kNumber, 1.5, nullptr, 0, 1, false},
      {2, 1, kNumber, -1234.5678, nullptr, 0, 4, false},
      {2, 2, kNumber, 6.02e23, nullptr, 0, 0, false},
      {2, 3, kNumber, 1e-10, nullptr, 0, 0, false},
      {3, 0, kNumber, 123456789.125, nullptr, 0, 3, false},
      {3, 1, kNumber, 0.1, nullptr, 0, 1, false},
      {3, 2, kDate, 41689, nullptr, CELLF_DATE_MDY, 0, false},
      {3, 3, kDate, 36526, nullptr, CELLF_DATE_MDY, 0, false},
      {4, 0, kNumber, 3.14159, nullptr, CELLF_FIXED, 2, false},
      {4, 1, kNumber, -1234.5, nullptr, CELLF_CURRENCY, 2, false},
      {4, 2, kNumber, 0.125, nullptr, CELLF_PERCENT, 1, false},
      {4, 3, kNumber, 12345.678, nullptr, CELLF_SCIENTIFIC, 2, false},
      {5, 0, kBool, 1, nullptr, CELLF_BOOL, 0, true},
      {5, 1, kBool, 0, nullptr, CELLF_BOOL, 0, false},
      {5, 2, kTime, 0.75, nullptr, CELLF_TIME_HMS, 0, false},
      {5, 3, kNumber, 1234567.25, nullptr, CELLF_THOUSANDS, 0, false},
      {6, 0, kDate, 45000.5, nullptr, CELLF_DATETIME, 0, false},
      {300, 7, kNumber, 42.25, nullptr, 0, 2, false},  // a later row block
  };
  return v;
}

inline std::string TextOf(const Value &v) { return v.text ? v.text : LongText().substr(0, 255); }

using Grid = std::map<std::pair<int32_t, int16_t>, std::string>;

// The non-empty fields of a CSV text by place.
inline Grid CsvGrid(const std::string &csv) {
  Grid g;
  const auto rows = testfiles::read_csv(csv);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) g[{int32_t(r), int16_t(c)}] = rows[r][c];
  return g;
}

// A number as a peer printed it ("12.5%" is 0.125), or NaN.
inline double Number(const std::string &s) {
  const bool percent = !s.empty() && s.back() == '%';
  const std::string digits = percent ? s.substr(0, s.size() - 1) : s;
  char *end = nullptr;
  const double d = std::strtod(digits.c_str(), &end);
  if (digits.empty() || !end || *end != '\0') return std::nan("");
  return percent ? d / 100 : d;
}

class ExcelExportInterop : public XlsExportTest {
 protected:
  // Writes Sheet() as the format, with the print header and footer when
  // given; the file's name in the test directory.
  std::string ExportSheet(const char *format, const char *header = nullptr, const char *footer = nullptr) {
    const std::string name = std::string("ours") + format + ".xls";
    FILECTX *ctx = Create(format, name);
    if (!ctx) return "";
    if (header) TFILESETPRINTHEADER(ctx, header);
    if (footer) TFILESETPRINTFOOTER(ctx, footer);
    for (int16_t c = 0; c < 8; ++c) TFILECOLSETATTRIBUTES(ctx, uint16_t(c), CELL_DOUBLE, 12, 0, 0, nullptr);
    for (const Value &v : Sheet()) {
      TFILESETCURSOR(ctx, v.row, v.col, 0);
      if (v.kind == kText) {
        TFILECELLSETATTRIBUTES(ctx, CELL_TEXT, 0, 0, v.flags);
        TFILECELLSETALPHA(ctx, v.text ? v.text : LongText().c_str());
      } else if (v.is_short) {
        TFILECELLSETATTRIBUTES(ctx, CELL_SHORT, 0, v.decimals, v.flags);
        TFILECELLSETSHORT(ctx, int16_t(v.number));
      } else {
        const double d = v.kind == kDate ? v.number + kBase : v.number;
        TFILECELLSETATTRIBUTES(ctx, CELL_DOUBLE, 0, v.decimals, v.flags);
        TFILECELLSETDOUBLE(ctx, &d);
      }
    }
    EXPECT_EQ(Close(ctx), 0) << format;
    return name;
  }

  // Runs a command in the test directory; false (and a failure with its
  // output) when it fails.
  bool Shell(const std::string &cmd) const {
    const std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >peer.out 2>&1";
    const bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << testfiles::read_bytes(Path("peer.out"));
    return ok;
  }

  // Every cell a peer shows must be one we wrote, with its value; every
  // cell we wrote that the peer is asked about must be there. check says
  // whether a cell is compared, expect whether the peer's text is right.
  template <class Check, class Expect>
  void ExpectCells(const Grid &peer, const std::string &who, Check &&check, Expect &&expect) {
    ASSERT_FALSE(peer.empty()) << who << " read nothing";
    Grid left = peer;
    int compared = 0;
    for (const Value &v : Sheet()) {
      auto it = left.find({v.row, v.col});
      const std::string at = who + " " + std::to_string(v.row) + "," + std::to_string(v.col);
      if (!check(v)) {
        if (it != left.end()) left.erase(it);
        continue;
      }
      if (it == left.end()) {
        ADD_FAILURE() << at << ": missing";
        continue;
      }
      EXPECT_TRUE(expect(v, it->second)) << at << ": " << it->second;
      left.erase(it);
      ++compared;
    }
    for (const auto &[at, text] : left)
      ADD_FAILURE() << who << " " << at.first << "," << at.second << ": not ours: " << text;
    EXPECT_GT(compared, 10) << who;
  }
};

}  // namespace exportpeers
