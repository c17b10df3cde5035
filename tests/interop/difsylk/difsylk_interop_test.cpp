// DIF and SYLK files exchanged with independent programs, made at test
// time. Gnumeric (ssconvert), LibreOffice and SheetJS write one table in
// both formats; we read each file with the values a different peer reads
// from it. Our files of another table are read by ssconvert and
// LibreOffice with the values we wrote. Cells are compared only where the
// peer is sound (see each rule below and ../shared/oracles/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/peers.h"
#include "tests/support/sheet_test.h"
#include "toolkit/files/cellvalue.h"

namespace {

using sheettest::Sheet;

constexpr double kBase = 2415018;

bool Have(const std::string &program) { return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveSheetJs() {
  return Have("node") &&
         std::system(("node '" DIFSYLK_INTEROP_DIR "/sheetjs.js' dump /dev/null >/dev/null 2>&1")) == 0;
}

// A cell as a peer shows it: its kind ('s' text, 'n' number, 'b' truth
// value, '?' a CSV field of either) and its text.
struct PeerCell {
  char kind;
  std::string value;
};
using Grid = std::map<std::pair<int, int>, PeerCell>;

std::string Escape(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\\' ? "\\\\" : std::string(1, c);
  return out;
}

// Days from 30 December 1899 of a date (the toolkit's own calendar,
// tested on its own).
double DayCount(int y, int m, int d) { return DateToSerial(int16_t(d), int16_t(m), int16_t(y)) - kBase; }

// A peer's text of a number: plain, a percentage, money, a truth value,
// or a date m/d/yyyy with an optional time (as a day count).
bool PeerNumber(const std::string &text, double *value) {
  if (text == "TRUE" || text == "FALSE") {
    *value = text == "TRUE";
    return true;
  }
  int m, d, y, hh = 0, mm = 0, ss = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &m, &d, &y, &hh, &mm, &ss) >= 3) {
    *value = DayCount(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
  }
  std::string plain;
  for (char c : text)
    if (c != '$' && c != ',' && c != '%') plain += c;
  if (plain.empty()) return false;
  char *end = nullptr;
  *value = std::strtod(plain.c_str(), &end);
  if (text.back() == '%') *value /= 100;
  return *end == '\0';
}

// The table the peers write: one cell a line as sheetjs.js reads it.
struct TableCell {
  int row, col;
  char kind;  // s, n, b, d (a day count)
  const char *value;
};
const TableCell kPeerTable[] = {
    {0, 0, 's', "id"},        {0, 1, 's', "name"},        {0, 2, 's', "amount"},      {0, 3, 's', "when"},
    {0, 4, 's', "flag"},      {0, 5, 's', "note"},        {1, 0, 'n', "1"},           {1, 1, 's', "Alpha"},
    {1, 2, 'n', "3.5"},       {1, 3, 'd', "44259"},       {1, 4, 'b', "TRUE"},        {1, 5, 's', "first"},
    {2, 0, 'n', "-2"},        {2, 1, 's', "Beta; two"},   {2, 2, 'n', "0.25"},        {2, 3, 'd', "36525"},
    {2, 4, 'b', "FALSE"},     {2, 5, 's', "say \"hi\""},  {3, 0, 'n', "70000"},       {3, 1, 's', "Gamma, Inc"},
    {3, 2, 'n', "1234567.891"}, {3, 3, 'd', "36585"},     {3, 4, 'b', "TRUE"},        {3, 5, 's', "x"},
    {4, 0, 'n', "12345678901234"}, {4, 2, 'n', "-0.001"}, {4, 5, 's', "last"},
};

const TableCell *TableAt(int row, int col) {
  for (const TableCell &t : kPeerTable)
    if (t.row == row && t.col == col) return &t;
  return nullptr;
}

// Our table: cells with display forms, and which peer reads each soundly
// in each format.
enum : unsigned { kGnumericDif = 1, kGnumericSylk = 2, kLibreDif = 4, kLibreSylk = 8, kAll = 15 };
struct OurCell {
  sheettest::Out cell;
  unsigned peers;
  const char *why_not = "";  // why a peer is left out
};
const OurCell kOurTable[] = {
    {sheettest::Text(0, 0, "name"), kAll},
    {sheettest::Text(0, 1, "say \"hi\""), kAll & ~kGnumericDif, "Gnumeric's DIF reader keeps both quotes of a doubled one"},
    {sheettest::Text(0, 2, "a;b"), kAll},
    {sheettest::Text(0, 3, "with, comma"), kAll},
    {sheettest::Short(1, 0, 0), kAll},
    {sheettest::Short(1, 1, -5), kAll},
    {sheettest::Short(1, 2, 32767), kAll},
    {sheettest::Short(1, 3, -32768), kAll},
    {sheettest::Double(2, 0, 1.5, 1), kAll},
    {sheettest::Double(2, 1, -1234.5678, 4), kAll},
    {sheettest::Double(2, 2, 6.02e23, 2, CELLF_SCIENTIFIC), kAll},
    {sheettest::Double(2, 3, 0.1, 1), kAll},
    {sheettest::Double(3, 0, 1e-9, 2, CELLF_SCIENTIFIC), kAll},
    {sheettest::Double(3, 1, 1.0 / 3, 16), kAll},
    {sheettest::Double(3, 2, 70000, 0), kAll},
    {sheettest::Double(3, 3, 123456789.125, 3), kAll},
    {sheettest::Short(4, 0, 1, CELLF_BOOL), kAll & ~kLibreSylk, "LibreOffice reads KTRUE as 0"},
    {sheettest::Short(4, 1, 0, CELLF_BOOL), kAll & ~kGnumericDif, "Gnumeric's DIF reader takes FALSE for TRUE"},
    {sheettest::Double(4, 2, kBase + 41689, 0, CELLF_DATE_MDY), kAll & ~kGnumericDif,
     "Gnumeric's DIF reader reads plain numbers only"},
    {sheettest::Double(4, 3, 0.125, 1, CELLF_PERCENT), kAll & ~kGnumericDif, "as above"},
    {sheettest::Double(5, 0, -1234.5, 2, CELLF_CURRENCY), kAll & ~kGnumericDif, "as above"},
    {sheettest::Double(5, 1, kBase + 41689.75, 0, CELLF_DATETIME | CELLF_TIME_HMS), kAll & ~kGnumericDif, "as above"},
    // A DIF string line cannot hold a line end; SYLK escapes it, which
    // Gnumeric does not undo.
    {sheettest::Text(5, 2, "two\nlines"), kLibreSylk, "only SYLK escapes line ends; Gnumeric shows the escape"},
};

class DifSylkInterop : public sheettest::ToolkitTest {
 protected:
  // Runs a command in the test directory; its output goes to peer.log.
  bool Shell(const std::string &cmd) {
    const std::string full = "cd '" + dir_.path() + "' && (" + cmd + ") >>peer.log 2>&1";
    const bool ok = std::system(full.c_str()) == 0;
    if (!ok) ADD_FAILURE() << cmd << "\n" << testfiles::read_bytes(Path("peer.log"));
    return ok;
  }

  // The peers' table as sheetjs.js reads it, and as CSV for Gnumeric and
  // LibreOffice (which type the fields: TRUE, numbers and yyyy-mm-dd).
  void WriteTables() {
    std::string tsv, csv;
    int last_row = 0;
    std::vector<std::string> row;
    auto flush = [&] {
      for (size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + row[i];
      csv += "\r\n";
      row.clear();
    };
    for (const TableCell &t : kPeerTable) {
      tsv += std::to_string(t.row) + "\t" + std::to_string(t.col) + "\t" + t.kind + "\t" + Escape(t.value) + "\n";
      while (last_row < t.row) {
        flush();
        ++last_row;
      }
      row.resize(size_t(t.col) + 1);
      std::string field = t.value;
      if (t.kind == 'd') {
        int16_t d = 0, m = 0, y = 0;
        DateFromSerial(int32_t(std::atoi(t.value) + kBase), &d, &m, &y);
        char iso[32];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
        field = iso;
      } else if (t.kind == 's') {
        std::string q = "\"";
        for (char c : field) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        field = q + "\"";
      }
      row[size_t(t.col)] = field;
    }
    flush();
    testfiles::write_bytes(Path("table.txt"), tsv);
    testfiles::write_bytes(Path("table.csv"), csv);
  }

  // A private profile, so that the run needs no other LibreOffice state.
  std::string Soffice() const {
    return "soffice -env:UserInstallation=file://" + Path("lo-profile") + " --headless --norestore --nolockcheck ";
  }

  // The peer writes the table as name.dif and name.slk.
  bool PeerWrites(const std::string &peer) {
    WriteTables();
    if (peer == "gnumeric")
      return Shell("ssconvert -T Gnumeric_dif:dif table.csv gnumeric.dif") &&
             Shell("ssconvert -T Gnumeric_sylk:sylk table.csv gnumeric.slk");
    if (peer == "libreoffice")
      return Shell(Soffice() + "--infilter='CSV:44,34,76,1,,0,false,true' --convert-to dif --outdir lo table.csv") &&
             Shell(Soffice() + "--infilter='CSV:44,34,76,1,,0,false,true' --convert-to slk --outdir lo table.csv") &&
             Shell("mv lo/table.dif libreoffice.dif && mv lo/table.slk libreoffice.slk");
    return Shell("node '" DIFSYLK_INTEROP_DIR "/sheetjs.js' write dif table.txt sheetjs.dif") &&
           Shell("node '" DIFSYLK_INTEROP_DIR "/sheetjs.js' write sylk table.txt sheetjs.slk");
  }

  // The non-empty cells a peer reads from a file.
  Grid PeerReads(const std::string &peer, const std::string &file) {
    Grid g;
    if (peer == "sheetjs") {
      const std::string out = file + ".sheetjs.txt";
      if (!Shell("node '" DIFSYLK_INTEROP_DIR "/sheetjs.js' dump '" + file + "' >'" + out + "'")) return g;
      const std::string text = testfiles::read_bytes(Path(out));
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
        if (t3 == std::string::npos) continue;
        g[{std::atoi(line.c_str()), std::atoi(line.c_str() + t1 + 1)}] = {line[t2 + 1], testpeers::Unescape(line.substr(t3 + 1))};
      }
      return g;
    }
    std::string csv;
    if (peer == "gnumeric") {
      // Raw values: dates as day counts, numbers in full.
      const std::string out = file + ".gnumeric.csv";
      if (!Shell("ssconvert -T Gnumeric_stf:stf_assistant -O 'separator=, quoting-mode=always format=raw' '" + file +
                 "' '" + out + "'"))
        return g;
      csv = testfiles::read_bytes(Path(out));
    } else {
      const std::string stem = file.substr(0, file.rfind('.'));
      if (!Shell(Soffice() + "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false' "
                             "--outdir lo '" + file + "'"))
        return g;
      csv = testfiles::read_bytes(Path("lo/" + stem + ".csv"));
    }
    auto rows = testfiles::read_csv(csv);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty()) g[{int(r), int(c)}] = {'?', rows[r][c]};
    return g;
  }
};

// Compares our reading of a peer's file with another peer's.
void ExpectSameCells(const Sheet &ours, Grid theirs, const std::string &what, bool (*skip)(const TableCell &)) {
  ASSERT_EQ(ours.result, 1) << what << ": error " << ours.error;
  ASSERT_FALSE(theirs.empty()) << what << ": the peer read nothing";
  int compared = 0;
  for (const sheettest::Cell &c : ours.cells) {
    const TableCell *t = TableAt(c.row, c.col);
    auto it = theirs.find({c.row, c.col});
    const std::string where = what + " at " + std::to_string(c.row) + "," + std::to_string(c.col);
    const bool blank = c.type == CELL_EMPTY || (c.type == CELL_TEXT && c.text.empty());
    if (t && skip(*t)) {
      if (it != theirs.end()) theirs.erase(it);
      continue;
    }
    if (blank) {
      EXPECT_TRUE(it == theirs.end()) << where << ": the peer has " << it->second.value;
      continue;
    }
    if (it == theirs.end()) {
      ADD_FAILURE() << where << ": the peer has nothing, we have " << c.text;
      continue;
    }
    const PeerCell p = it->second;
    theirs.erase(it);
    ++compared;
    if (c.type == CELL_TEXT) {
      EXPECT_EQ(c.text, p.value) << where;
      continue;
    }
    double v = 0;
    ASSERT_TRUE(PeerNumber(p.value, &v)) << where << ": " << p.value;
    const double mine = c.type == CELL_SHORT ? c.ivalue : c.dvalue;
    EXPECT_EQ(mine, v) << where << ": the peer read " << p.value;
  }
  for (const auto &[at, p] : theirs)
    ADD_FAILURE() << what << ": the peer has " << p.value << " at " << at.first << "," << at.second << ", we have nothing";
  EXPECT_GE(compared, 20) << what;
}

bool SkipNone(const TableCell &) { return false; }
// Gnumeric's DIF reader takes FALSE for TRUE and keeps both quotes of a
// doubled one.
bool SkipGnumericDif(const TableCell &t) { return t.kind == 'b' || std::string(t.value).find('"') != std::string::npos; }
// LibreOffice's DIF writer puts what a cell shows into the number line
// ("0,TRUE", "0,2021-03-04"), which is no number for any reader.
bool SkipLibreDif(const TableCell &t) { return t.kind == 'b' || t.kind == 'd' || SkipGnumericDif(t); }

TEST_F(DifSylkInterop, GnumericFilesReadAsSheetJsReadsThem) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  if (!HaveSheetJs()) GTEST_SKIP() << "node with the SheetJS package (npm xlsx) is not installed";
  ASSERT_TRUE(PeerWrites("gnumeric"));
  // Its DIF is guessed; its SYLK only when three P records begin it.
  ExpectSameCells(ReadSheet(Path("gnumeric.dif"), ""), PeerReads("sheetjs", "gnumeric.dif"), "gnumeric.dif", SkipNone);
  ExpectSameCells(ReadSheet(Path("gnumeric.slk"), "SYLK"), PeerReads("sheetjs", "gnumeric.slk"), "gnumeric.slk",
                  SkipNone);
}

TEST_F(DifSylkInterop, LibreOfficeFilesReadAsGnumericReadsThem) {
  if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  ASSERT_TRUE(PeerWrites("libreoffice"));
  // Neither of its files carries the records that a guess looks for.
  ExpectSameCells(ReadSheet(Path("libreoffice.dif"), "DIF"), PeerReads("gnumeric", "libreoffice.dif"), "libreoffice.dif",
                  SkipLibreDif);
  ExpectSameCells(ReadSheet(Path("libreoffice.slk"), "SYLK"), PeerReads("gnumeric", "libreoffice.slk"), "libreoffice.slk",
                  SkipNone);
}

TEST_F(DifSylkInterop, SheetJsFilesReadAsGnumericReadsThem) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  if (!HaveSheetJs()) GTEST_SKIP() << "node with the SheetJS package (npm xlsx) is not installed";
  ASSERT_TRUE(PeerWrites("sheetjs"));
  ExpectSameCells(ReadSheet(Path("sheetjs.dif"), "DIF"), PeerReads("gnumeric", "sheetjs.dif"), "sheetjs.dif",
                  SkipGnumericDif);
  ExpectSameCells(ReadSheet(Path("sheetjs.slk"), "SYLK"), PeerReads("gnumeric", "sheetjs.slk"), "sheetjs.slk", SkipNone);
}

// Our files of kOurTable, read by a peer: every cell it reads soundly has
// the value we wrote, and it reads nothing we did not write.
class OursReadByPeers : public DifSylkInterop {
 protected:
  void Export(const std::string &name, const char *format) {
    std::vector<sheettest::Out> cells;
    for (const OurCell &o : kOurTable)
      if (std::string(format) == "SYLK" || o.peers & (kGnumericDif | kLibreDif)) cells.push_back(o.cell);
    Write(format, cells, name);
  }

  void ExpectOurTable(const Grid &peer, unsigned who, const std::string &what, double tolerance) {
    ASSERT_FALSE(peer.empty()) << what << ": the peer read nothing";
    Grid left = peer;
    for (const OurCell &o : kOurTable) {
      auto it = left.find({o.cell.row, o.cell.col});
      const std::string where = what + " at " + std::to_string(o.cell.row) + "," + std::to_string(o.cell.col);
      if (!(o.peers & who)) {
        if (it != left.end()) left.erase(it);
        continue;
      }
      if (it == left.end()) {
        ADD_FAILURE() << where << ": the peer read nothing there";
        continue;
      }
      const std::string got = it->second.value;
      left.erase(it);
      if (o.cell.type == CELL_TEXT) {
        EXPECT_EQ(got, o.cell.text) << where;
        continue;
      }
      double v = 0;
      ASSERT_TRUE(PeerNumber(got, &v)) << where << ": " << got;
      double want = o.cell.value;
      if (o.cell.flags & CELLF_DATE_MASK) want -= kBase;
      EXPECT_NEAR(v, want, std::fabs(want) * tolerance) << where << ": the peer read " << got;
    }
    for (const auto &[at, p] : left) ADD_FAILURE() << what << ": a cell we did not write at " << at.first << "," << at.second;
  }
};

TEST_F(OursReadByPeers, Gnumeric) {
  if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  Export("ours.dif", "DIF");
  Export("ours.slk", "SYLK");
  ExpectOurTable(PeerReads("gnumeric", "ours.dif"), kGnumericDif, "gnumeric/ours.dif", 0);
  ExpectOurTable(PeerReads("gnumeric", "ours.slk"), kGnumericSylk, "gnumeric/ours.slk", 0);
}

TEST_F(OursReadByPeers, LibreOffice) {
  if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
  Export("ours.dif", "DIF");
  Export("ours_sylk.slk", "SYLK");
  // Its CSV holds 15 significant digits.
  ExpectOurTable(PeerReads("libreoffice", "ours.dif"), kLibreDif, "libreoffice/ours.dif", 1e-14);
  ExpectOurTable(PeerReads("libreoffice", "ours_sylk.slk"), kLibreSylk, "libreoffice/ours.slk", 1e-14);
}

}  // namespace
