// Separated-value files exchanged with independent peers. Python's csv
// module, ssconvert and LibreOffice write CSV and TSV from one table, which
// we read as texts (CSV, TAB) and as typed values (ISV, TXT); our CSV, QSV
// and TAB files are read by Python's csv module (texts) and by ssconvert
// (typed). The peers run through asv_peers.py, in one batch per direction;
// a missing peer skips its tests with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/peers.h"
#include "tests/toolkit/filters/asv_util.h"

namespace {

using asvtest::Sheet;
using testpeers::kPython;
using testpeers::RunCapture;

struct PeerCell {
  int32_t row;
  int16_t col;
  char kind;  // 's' text, 'n' number
  std::string value;
};


// The table every peer writes and we write (table.txt: column 0 a value
// of each kind that matters, column 1 a plain text beside it).
const std::vector<PeerCell> &Table() {
  static const std::vector<PeerCell> cells = [] {
    std::vector<PeerCell> out;
    std::ifstream in(ASV_TABLE, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string r, c, kind, v;
      std::getline(f, r, '\t');
      std::getline(f, c, '\t');
      std::getline(f, kind, '\t');
      std::getline(f, v);
      out.push_back({std::atoi(r.c_str()), int16_t(std::atoi(c.c_str())), kind[0], testpeers::Unescape(v)});
    }
    return out;
  }();
  return cells;
}

bool HavePython() { return testpeers::HavePython("csv"); }

bool IsText(const PeerCell &c) { return c.kind == 's'; }

// Whether a peer carries the value into its CSV at all: LibreOffice's flat
// ODS reader drops a TAB inside a cell, so its files never hold one.
bool PeerCarries(const std::string &peer, const PeerCell &c) {
  return !(peer == "libreoffice" && c.value.find('\t') != std::string::npos);
}

void ExpectNumber(double got, const std::string &want, const std::string &what) {
  double v = std::strtod(want.c_str(), nullptr);
  EXPECT_NEAR(got, v, std::fabs(v) * 1e-15) << what;
}

// One directory for the whole suite: the peers' files are made once.
class AsvInterop : public asvtest::AsvTest {
 protected:
  // The peers' files: made once by the ctest fixture asv_peer_samples
  // (ASV_PEER_SAMPLES names its folder), or here when run by hand.
  static void SetUpTestSuite() {
    std::string status;
    if (const char *made = std::getenv("ASV_PEER_SAMPLES")) {
      peer_dir_ = made;
      status = asvtest::ReadAll(peer_dir_ + "/status.txt");
    } else {
      char tmpl[] = "/tmp/tx26-asv-peers-XXXXXX";
      if (!mkdtemp(tmpl)) return;
      peer_dir_ = tmpl;
      own_dir_ = true;
      if (HavePython())
        status = RunCapture(std::string(kPython) + " '" + ASV_PEERS + "' write '" + ASV_TABLE + "' '" + peer_dir_ +
                            "' 2>&1");
    }
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ok ", 0) == 0) writers_[line.substr(3)] = "";
      if (line.rfind("skip ", 0) == 0) {
        size_t colon = line.find(':');
        writers_[line.substr(5, colon - 5)] = line.substr(colon + 1);
      }
    }
  }
  static void TearDownTestSuite() {
    if (own_dir_ && std::system(("rm -rf '" + peer_dir_ + "'").c_str()) != 0) ADD_FAILURE() << "rm " << peer_dir_;
  }

  // The reason a peer's files are missing, or "" when they exist.
  static std::string WriterMissing(const std::string &peer) {
    if (!HavePython()) return std::string(kPython) + " with the csv module is not installed";
    auto it = writers_.find(peer);
    if (it == writers_.end()) return "asv_peers.py said nothing of " + peer;
    return it->second;
  }

  static std::string peer_dir_;
  static bool own_dir_;
  static std::map<std::string, std::string> writers_;  // peer -> "" or why it was skipped
};
std::string AsvInterop::peer_dir_;
bool AsvInterop::own_dir_ = false;
std::map<std::string, std::string> AsvInterop::writers_;

class PeerWrites : public AsvInterop, public ::testing::WithParamInterface<const char *> {};

// Reads a peer's file with one of our formats and checks every cell of
// the table: as the text the peer wrote (numbers compared by value, as
// each peer prints them its own way), or typed (numbers become numbers,
// texts, date-like ones included, stay texts).
void CheckPeerFile(const std::string &peer, const Sheet &s, const std::string &what_file, bool typed) {
  ASSERT_EQ(s.result, 1) << what_file;
  EXPECT_EQ(s.rows, int32_t(Table().size() / 2)) << what_file;
  for (const PeerCell &c : Table()) {
    if (!PeerCarries(peer, c)) continue;
    const asvtest::Cell &got = s.at(c.row, c.col);
    std::string what = what_file + " row " + std::to_string(c.row) + " " + c.value;
    if (IsText(c)) {
      EXPECT_EQ(got.type, CELL_TEXT) << what;
      EXPECT_EQ(got.text, c.value) << what;
    } else if (!typed) {
      EXPECT_EQ(got.type, CELL_TEXT) << what;
      ExpectNumber(std::strtod(got.text.c_str(), nullptr), c.value, what);
    } else {
      EXPECT_TRUE(got.type == CELL_SHORT || got.type == CELL_DOUBLE) << what;
      ExpectNumber(got.type == CELL_SHORT ? got.ivalue : got.dvalue, c.value, what);
    }
  }
}

// Peer CSV as CSV and ISV, peer TSV as TAB and TXT.
TEST_P(PeerWrites, WeReadItsFiles) {
  const std::string peer = GetParam();
  std::string why = WriterMissing(peer);
  if (!why.empty()) GTEST_SKIP() << peer << " skipped:" << why;
  struct Way {
    const char *ext, *format;
    bool typed;
  } ways[] = {{".csv", "CSV", false}, {".tsv", "TAB", false}, {".csv", "ISV", true}, {".tsv", "TXT", true}};
  for (const Way &w : ways) {
    std::string file = peer + w.ext;
    CheckPeerFile(peer, ReadFile(peer_dir_ + "/" + file, w.format), file + " as " + w.format, w.typed);
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerWrites, ::testing::Values("pycsv", "gnumeric", "libreoffice"));

// Our CSV, QSV and TAB files of the table, read by Python's csv module and
// by ssconvert, in one call.
class PeerReads : public AsvInterop {
 protected:
  struct Read {
    std::string skipped;  // why, when the reader could not read it
    std::map<std::pair<int32_t, int16_t>, PeerCell> cells;
  };
  // file -> reader -> cells
  std::map<std::string, std::map<std::string, Read>> ReadOurFiles() {
    std::vector<asvtest::AsvTest::Out> out;
    for (const PeerCell &c : Table()) {
      if (IsText(c)) {
        out.push_back(Text(c.row, c.col, c.value));
      } else if (c.value == "42" || c.value == "-7") {
        out.push_back(Short(c.row, c.col, int16_t(std::atoi(c.value.c_str()))));
      } else {
        size_t dot = c.value.find('.');
        int16_t decimals = dot == std::string::npos ? 0 : int16_t(c.value.size() - dot - 1);
        uint32_t flags = c.value.find('e') != std::string::npos ? CELLF_SCIENTIFIC : 0;
        out.push_back(Double(c.row, c.col, std::strtod(c.value.c_str(), nullptr), decimals, flags));
      }
    }
    std::string args;
    for (auto [format, delim] : {std::pair{"CSV", ","}, std::pair{"QSV", ","}, std::pair{"TAB", "\\t"}}) {
      std::string name = std::string("ours.") + format;
      Write(format, out, name);
      args += " '" + Path(name) + "' '" + delim + "'";
    }
    std::map<std::string, std::map<std::string, Read>> result;
    std::istringstream lines(RunCapture(std::string(kPython) + " '" + ASV_PEERS + "' read" + args + " 2>&1"));
    Read *current = nullptr;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream head(line);
      std::string tag, file, reader;
      if (line.rfind("#file ", 0) == 0 || line.rfind("#skip ", 0) == 0) {
        head >> tag >> file >> reader;
        std::string format = file.substr(file.rfind('.') + 1);
        if (!reader.empty() && reader.back() == ':') reader.pop_back();
        current = &result[format][reader];
        if (tag == "#skip") current->skipped = line;
        continue;
      }
      if (!current) continue;
      PeerCell c{};
      std::string kind;
      std::istringstream f(line);
      std::string r, col, v;
      std::getline(f, r, '\t');
      std::getline(f, col, '\t');
      std::getline(f, kind, '\t');
      std::getline(f, v);
      c.row = std::atoi(r.c_str());
      c.col = int16_t(std::atoi(col.c_str()));
      c.kind = kind.empty() ? '?' : kind[0];
      c.value = testpeers::Unescape(v);
      current->cells[{c.row, c.col}] = c;
    }
    return result;
  }
};

// The text each of our cells is written as.
std::string Written(const PeerCell &c) {
  if (IsText(c)) return c.value;
  if (c.value == "1e+300") return "1E+300";
  return c.value;
}

bool LooksLikeADate(const std::string &s) { return s == "2023-01-05" || s == "1.2.2000" || s == "555-1234"; }

// What ssconvert makes of a text of ours: it takes texts that look like
// dates for dates whatever their quotes (none is checked), makes a CR in
// a text LF, and trims the blanks around the fields of a TAB-separated
// file.
std::string AsSsconvertReads(const std::string &format, const std::string &text) {
  std::string want = text;
  for (char &ch : want)
    if (ch == '\r') ch = '\n';
  if (format == "TAB") {
    want.erase(0, want.find_first_not_of(' '));
    want.erase(want.find_last_not_of(' ') + 1);
  }
  return want;
}

TEST_F(PeerReads, PythonCsvAndSsconvertReadOurFiles) {
  if (!HavePython()) GTEST_SKIP() << kPython << " with the csv module is not installed";
  const bool ssconvert = std::system("command -v ssconvert >/dev/null 2>&1") == 0;
  auto files = ReadOurFiles();
  for (const std::string format : {"CSV", "QSV", "TAB"}) {
    for (const std::string reader : {"pycsv", "gnumeric"}) {
      if (reader == "gnumeric" && !ssconvert) continue;
      const Read &read = files[format][reader];
      ASSERT_TRUE(read.skipped.empty()) << read.skipped;
      EXPECT_EQ(read.cells.size(), Table().size()) << format << " " << reader;
      for (const PeerCell &c : Table()) {
        std::string what = format + " by " + reader + " row " + std::to_string(c.row) + " " + c.value;
        auto it = read.cells.find({c.row, c.col});
        ASSERT_NE(it, read.cells.end()) << what;
        const PeerCell &got = it->second;
        if (reader == "pycsv") {
          EXPECT_EQ(got.value, Written(c)) << what;
        } else if (!IsText(c)) {
          EXPECT_EQ(got.kind, 'n') << what;
          ExpectNumber(std::strtod(got.value.c_str(), nullptr), c.value, what);
        } else if (!LooksLikeADate(c.value)) {
          EXPECT_EQ(got.kind, 's') << what;
          EXPECT_EQ(got.value, AsSsconvertReads(format, c.value)) << what;
        }
      }
    }
  }
  if (!ssconvert) GTEST_SKIP() << "ssconvert is not installed: only Python's csv module read our files";
}

}  // namespace
