// What the Lotus interop tests share: finding the peers, reading the CSV
// they write, the sheet of known values we export (kSheet) and the checks
// of what a peer shows of it, and the comparison of one of our imports
// with Gnumeric's reading of the same file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/toolkit/filters/wks_test_util.h"
#include "tx26wd16.h"

namespace lotuspeers {

using namespace wkstest;

inline bool Have(const char *program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// node with the SheetJS package where make_wk1.js looks for it.
inline bool HaveSheetJs() {
  if (!Have("node")) return false;
  std::string cmd = std::string("node ") + LOTUS_INTEROP_DIR + "/make_wk1.js /dev/null >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

using Grid = std::map<std::pair<int, int>, std::string>;

// The non-empty fields of a CSV text by (row, column), rows from first_row.
inline Grid CsvGrid(const std::string &text, size_t first_row = 0) {
  Grid g;
  auto rows = read_csv(text);
  for (size_t r = first_row; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty()) g[{int(r - first_row), int(c)}] = rows[r][c];
  return g;
}

// A number as a peer shows it: "$-1,234.50", "12.5%", "6.02E+023".
inline bool PeerNumber(std::string text, double *value) {
  double scale = 1;
  if (!text.empty() && text.back() == '%') {
    text.pop_back();
    scale = 0.01;
  }
  std::string plain;
  for (char c : text)
    if (c != '$' && c != ',') plain += c;
  if (plain.empty()) return false;
  char *end = nullptr;
  *value = std::strtod(plain.c_str(), &end) * scale;
  return *end == '\0';
}

// A date shown as m/d/y (two or four digits of year) as yyyy-mm-dd.
inline std::string PeerDate(const std::string &text) {
  int m, d, y;
  if (std::sscanf(text.c_str(), "%d/%d/%d", &m, &d, &y) != 3) return "";
  if (y < 100) y += y < 50 ? 2000 : 1900;
  char iso[32];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
  return iso;
}

enum Kind { kShort, kDouble, kDate, kText };
// Which peers compare a cell: Gnumeric's raw values always; the others show
// what a format makes of it, which is compared where it is a plain number,
// percentage, date or text.
enum Peers { kAll, kGnumericOnly };

struct Value {
  int row, col;
  Kind kind;
  double number;  // shorts and doubles; day count from 30 December 1899 for dates
  const char *text;  // texts; yyyy-mm-dd for dates
  uint32_t flags;
  int16_t decimals;
  Peers peers;
};

inline constexpr double kBase = 2415018;

inline const Value kSheet[] = {
    {0, 0, kText, 0, "name", 0, 0, kAll},
    {0, 1, kText, 0, "with, comma", CELLF_RIGHT, 0, kAll},
    {0, 2, kText, 0, "say \"hi\"", CELLF_CENTER, 0, kAll},
    {0, 3, kText, 0, "-", CELLF_REPEAT, 0, kGnumericOnly},
    {1, 0, kShort, 0, nullptr, 0, 0, kAll},
    {1, 1, kShort, -5, nullptr, CELLF_UNPROTECTED, 0, kAll},
    {1, 2, kShort, 32767, nullptr, 0, 0, kAll},
    {1, 3, kShort, -32768, nullptr, 0, 0, kAll},
    {2, 0, kDouble, 1.5, nullptr, 0, 0, kAll},
    {2, 1, kDouble, -1234.5678, nullptr, 0, 0, kAll},
    {2, 2, kDouble, 6.02e23, nullptr, 0, 0, kAll},
    {2, 3, kDouble, 1e-10, nullptr, 0, 0, kAll},
    {3, 0, kDouble, 123456789.125, nullptr, 0, 0, kAll},
    {3, 1, kDouble, 0.1, nullptr, 0, 0, kAll},
    {3, 2, kDate, 41689, "2014-02-19", CELLF_DATE_MDY, 0, kAll},
    {3, 3, kDate, 36526, "2000-01-01", CELLF_DATE_MDY, 0, kAll},
    {4, 0, kDouble, 3.14159, nullptr, CELLF_FIXED, 2, kAll},
    {4, 1, kDouble, -1234.5, nullptr, CELLF_CURRENCY, 2, kAll},
    {4, 2, kDouble, 0.125, nullptr, CELLF_PERCENT, 1, kAll},
    {4, 3, kDouble, 12345.678, nullptr, CELLF_SCIENTIFIC, 2, kAll},
    {5, 0, kDouble, 0.75, nullptr, CELLF_TIME_HMS, 0, kGnumericOnly},
    {5, 1, kDate, 41689.5, "2014-02-19", CELLF_DATETIME, 0, kGnumericOnly},
    {5, 2, kDouble, 3, nullptr, CELLF_PLUSMINUS, 0, kGnumericOnly},
    {5, 3, kDouble, 1234567.25, nullptr, CELLF_THOUSANDS, 0, kAll},
    {300, 7, kDouble, 42.25, nullptr, 0, 0, kAll},
};

class LotusInterop : public LotusTest {
 protected:
  // Runs a command in the test directory; its output goes to peer.log.
  bool Shell(const std::string &cmd) const {
    std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >>peer.log 2>&1";
    bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << ReadFile(Path("peer.log"));
    return ok;
  }

  // Writes kSheet through the open and close calls.
  void Export(const std::string &name, const char *format) {
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENWRITE(&ctx, Path(name).c_str(), format, 0), 1) << Error();
    for (const Value &v : kSheet) {
      TFILESETCURSOR(ctx, v.row, int16_t(v.col), 0);
      int16_t type = v.kind == kShort ? CELL_SHORT : v.kind == kText ? CELL_TEXT : CELL_DOUBLE;
      TFILECELLSETATTRIBUTES(ctx, type, 0, v.decimals, v.flags);
      double d = v.kind == kDate ? v.number + kBase : v.number;
      if (v.kind == kShort) TFILECELLSETSHORT(ctx, int16_t(v.number));
      if (v.kind == kText) TFILECELLSETALPHA(ctx, v.text);
      if (type == CELL_DOUBLE) TFILECELLSETDOUBLE(ctx, &d);
    }
    TFILESETCURSOR(ctx, 0, 0, 0);
    TSYSCLEARERRORCODE();
    ASSERT_EQ(TFILECLOSE(ctx), 1);
    ASSERT_EQ(Error(), 0);
  }

  // Gnumeric's raw values (dates as day counts), with its CSV starting at A1.
  Grid Gnumeric(const std::string &name) {
    std::string out = name + ".gnumeric.csv";
    if (!Shell("ssconvert -I Gnumeric_lotus:lotus -T Gnumeric_stf:stf_assistant "
               "-O 'separator=, quoting-mode=always format=raw' '" + name + "' '" + out + "'"))
      return {};
    return CsvGrid(ReadFile(Path(out)));
  }

  // Compares what a peer shows of kSheet. tolerance: relative, for numbers.
  void ExpectSheet(const Grid &peer, const char *who, double tolerance, bool raw_dates) {
    ASSERT_FALSE(peer.empty()) << who << " read nothing";
    Grid left = peer;
    for (const Value &v : kSheet) {
      auto it = left.find({v.row, v.col});
      if (it == left.end()) {
        ADD_FAILURE() << who << ": no cell at " << v.row << "," << v.col;
        continue;
      }
      std::string got = it->second;
      left.erase(it);
      if (v.peers == kGnumericOnly && !raw_dates) continue;
      std::string where = std::string(who) + " at " + std::to_string(v.row) + "," + std::to_string(v.col) + ": " + got;
      if (v.kind == kText) {
        EXPECT_EQ(got, v.text) << where;
      } else if (v.kind == kDate && !raw_dates) {
        EXPECT_EQ(PeerDate(got), v.text) << where;
      } else {
        double d = 0;
        ASSERT_TRUE(PeerNumber(got, &d)) << where;
        EXPECT_NEAR(d, v.number, std::fabs(v.number) * tolerance) << where;
      }
    }
    for (const auto &[at, text] : left) ADD_FAILURE() << who << ": a cell we did not write at " << at.first << "," << at.second << ": " << text;
  }

  // What libwps shows (values with 6 significant digits); its first line is
  // a made-up header (Col1,Col2,...).
  Grid Libwps(const std::string &name) {
    std::string out = name + ".libwps.csv";
    if (!Shell("wks2csv -f , -t '\"' '" + name + "' >'" + out + "'")) return {};
    return CsvGrid(ReadFile(Path(out)), 1);
  }

  // What LibreOffice shows, read with the import filter named; a private
  // profile, so that the run needs no other LibreOffice state.
  Grid LibreOffice(const std::string &name, const char *infilter) {
    std::string profile = Path("lo-profile");
    if (!Shell("soffice -env:UserInstallation=file://" + profile + " --headless --norestore --nolockcheck --infilter=" +
               infilter +
               " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false' "
               "--outdir lo '" + name + "'"))
      return {};
    return CsvGrid(ReadFile(Path("lo/" + name.substr(0, name.rfind('.')) + ".csv")));
  }

  // A peer's file read by us, guessed as the format: every cell is the one
  // Gnumeric reads (texts, numbers to the last bit, empty cells).
  void ExpectReadAsGnumericReads(const std::string &name, const char *format, int min_compared) {
    Grid gnumeric = Gnumeric(name);
    ASSERT_FALSE(gnumeric.empty());
    FILECTX *ctx = nullptr;
    ASSERT_EQ(TFILEOPENREAD(&ctx, Path(name).c_str(), "", 0), 1) << Error();
    char guessed[32] = {};
    TFILEGETINFO(ctx, nullptr, nullptr, guessed, nullptr);
    EXPECT_STREQ(guessed, format);
    int32_t rows = 0;
    uint16_t cols = 0;
    TFILEGETACTIVESIZE(ctx, &rows, &cols, nullptr);
    int compared = 0;
    for (int32_t r = 0; r < rows; ++r) {
      for (int16_t c = 0; c < int16_t(cols); ++c) {
        TFILESETCURSOR(ctx, r, c, 0);
        int16_t type = 0;
        TFILECELLGETATTRIBUTES(ctx, &type, nullptr, nullptr, nullptr);
        auto it = gnumeric.find({r, c});
        std::string where = name + " " + std::to_string(r) + "," + std::to_string(c);
        if (type == CELL_TEXT) {
          char text[TX_CELL_TEXT];
          TFILECELLGETALPHA(ctx, text, sizeof text);
          if (!*text) {
            EXPECT_TRUE(it == gnumeric.end()) << where;
            continue;
          }
          ASSERT_TRUE(it != gnumeric.end()) << where << ": " << text;
          EXPECT_EQ(it->second, text) << where;
        } else if (type == CELL_SHORT || type == CELL_DOUBLE) {
          double v = 0;
          int16_t s = 0;
          if (type == CELL_SHORT && TFILECELLGETSHORT(ctx, &s)) v = s;
          if (type == CELL_DOUBLE) TFILECELLGETDOUBLE(ctx, &v);
          ASSERT_TRUE(it != gnumeric.end()) << where << ": " << v;
          EXPECT_EQ(std::strtod(it->second.c_str(), nullptr), v) << where;
        } else {
          EXPECT_TRUE(it == gnumeric.end()) << where << ": gnumeric has " << it->second;
          continue;
        }
        gnumeric.erase(it);
        ++compared;
      }
    }
    TFILECLOSE(ctx);
    EXPECT_TRUE(gnumeric.empty()) << gnumeric.size() << " cells Gnumeric read and we did not";
    EXPECT_GE(compared, min_compared);
  }
};

}  // namespace lotuspeers
